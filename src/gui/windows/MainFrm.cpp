// The generated layout comes first: its parameters bear the global window names.
#include "ui_MainFrm.h"

#include "gui/windows/MainFrm.h"

#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "core/translation/LanguageSelection.h"
#include "core/translation/SettingsProblemText.h"
#include "gui/widgets/Anchors.h"
#include "gui/widgets/AutoSizeLabel.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/MenuCaption.h"
#include "gui/widgets/TranslateForm.h"
#include "gui/windows/AboutFrm.h"
#include "gui/windows/AccessKeys.h"
#include "gui/windows/ActivityFrm.h"
#include "gui/windows/AddTaskFrm.h"
#include "gui/windows/Dialog.h"
#include "gui/windows/IntervalFrm.h"
#include "gui/windows/TaskActions.h"
#include "gui/windows/TaskGrid.h"
#include "gui/windows/TaskResultMarks.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QWindow>

TFrmMain *FrmMain = nullptr;

namespace {
constexpr QSize ClientSize(434, 322);
} // namespace

// The steps build on each other: the grid wraps the table that setupUi creates, the task actions
// take that grid, the hints use the task actions, and FormCreate comes last because it translates
// and fills what the others have made.
TFrmMain::TFrmMain(Scheduler &scheduler, ChosenLanguage &language, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TFrmMain), m_scheduler(scheduler), m_language(language)
{
    ui->setupUi(this);
    AutoSizeLabels(this);
    setWindowIcon(QIcon(QStringLiteral(":/tovrane/icon.png")));
    ui->lblInterval->setAttribute(Qt::WA_AlwaysShowToolTips);
    m_taskGrid = std::make_unique<TaskGrid>(*ui->sgTask, m_scheduler);
    // F10 opens the menu bar at its first menu.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // Asking for value(0) gives a null action for an empty menu bar, where indexing would go out
    // of range.
    connect(menuKey, &QShortcut::activated, this,
            [this] { ui->MainMenu1->setActiveAction(ui->MainMenu1->actions().value(0)); });
    ui->Home->setToolTip(HomePageUrl());

    // The resize handler runs after the anchors have placed the controls:
    // filters installed later run first.
    ui->ClientArea->resize(ClientSize);
    ui->ClientArea->installEventFilter(this);
    auto *anchors = new Anchors(ui->ClientArea);
    for (QWidget *control : std::initializer_list<QWidget *>{ui->cbKeepOnTop, ui->btnInterval, ui->btnAddTask,
                                                             ui->btnCleanTask, ui->btnRefreshTask})
        anchors->Anchor(control, akTop | akRight);
    anchors->Anchor(ui->sgTask, akLeft | akTop | akRight | akBottom);
    // ClientSize leaves out the menu bar, so its height is added: a bar 22 pixels high makes the
    // window 434 by 344.
    resize(ClientSize.width(), ClientSize.height() + ui->MainMenu1->sizeHint().height());

    connect(ui->cbKeepOnTop, &QCheckBox::clicked, this, Guarded([this] { cbKeepOnTopClick(); }));
    connect(ui->Home, &QAction::triggered, this, Guarded([this] { HomeClick(); }));
    connect(ui->About, &QAction::triggered, this, Guarded([this] { AboutClick(); }));
    connect(ui->Activity, &QAction::triggered, this, Guarded([this] { ActivityClick(); }));
    connect(ui->btnInterval, &QPushButton::clicked, this, Guarded([this] { btnIntervalClick(); }));
    connect(ui->btnAddTask, &QPushButton::clicked, this, Guarded([this] { btnAddTaskClick(); }));
    connect(ui->btnCleanTask, &QPushButton::clicked, this, Guarded([this] { btnCleanTaskClick(); }));
    connect(ui->btnRefreshTask, &QPushButton::clicked, this, Guarded([this] { btnRefreshTaskClick(); }));
    new FormShowFilter(this, [this] { FormShow(); });

    // The label follows the scheduler's signal and does no counting itself. Its first text comes
    // from FormCreate, before any signal has arrived.
    connect(&m_scheduler, &Scheduler::CountdownChanged, this,
            [this](const QString &text) { SetLabelText(ui->lblInterval, text); });
    // A paused countdown stands still in grey.
    ui->lblInterval->setEnabled(!m_scheduler.IsPaused());
    // The line above covers a scheduler that is already paused when the window is created; this
    // signal covers the changes after that.
    connect(&m_scheduler, &Scheduler::PausedChanged, ui->lblInterval,
            [this](bool paused) { ui->lblInterval->setEnabled(!paused); });

    m_taskActions = std::make_unique<TaskActions>(*this, *ui->sgTask, *m_taskGrid, m_scheduler, m_language);
    ui->MainMenu1->insertMenu(ui->About, m_taskActions->TasksMenu());
    CreateWaitingHints();
    ui->lblTask->setBuddy(ui->sgTask);
    AssignAccessKeys(this);
    // Ctrl+Q closes the window as its close button does.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
    RunHandler([this] { FormCreate(); });
}

// Four signals lead to ShowWaitingChanges: a changed run list, a started interval, a lost service
// (through ServiceLost) and a changed result of the settings check. It must be called after
// m_taskActions is created, because ShowWaitingChanges uses that without a test.
void TFrmMain::CreateWaitingHints()
{
    // A line under the grid for each thing that waits, shown only while one does.
    auto *hints = new QStatusBar(this);
    hints->setObjectName(QStringLiteral("WaitingHints"));
    hints->setSizeGripEnabled(false);
    m_waitingHint = new QLabel(hints);
    m_waitingHint->setObjectName(QStringLiteral("lblWaiting"));
    m_waitingHint->setWordWrap(true);
    // The stretch factor gives the label the full width of the bar, over which its wrapped lines
    // spread.
    hints->addWidget(m_waitingHint, 1);
    setStatusBar(hints);
    hints->hide();
    connect(&m_scheduler, &Scheduler::RunListChanged, this, [this] { RunHandler([this] { ShowWaitingChanges(); }); });
    connect(&m_scheduler, &Scheduler::IntervalStarted, this, [this] { RunHandler([this] { ShowWaitingChanges(); }); });
    connect(&m_scheduler, &Scheduler::RemoteLost, this, [this] { RunHandler([this] { ServiceLost(); }); });
    connect(&m_scheduler.SettingsCheck(), &SettingsReadCheck::Changed, this,
            [this] { RunHandler([this] { ShowWaitingChanges(); }); });
}

QString TFrmMain::RunnerLine() const
{
    // An empty text means that this window runs the schedule, and ShowWaitingChanges then adds no
    // line. The cases have no default, so a compiler can warn of a new runner that is not handled;
    // the return below the switch covers a value outside the list.
    switch (m_scheduler.ScheduleRunner()) {
    case Scheduler::Runner::Here:
        return {};
    case Scheduler::Runner::Service:
        return GetLangMessage(CurrentLanguage(), QStringLiteral("ViewingService"),
                              QStringLiteral("This window shows the schedule that the background service runs."));
    case Scheduler::Runner::Nobody:
        return GetLangMessage(CurrentLanguage(), QStringLiteral("ServiceStopped"),
                              QStringLiteral("The background service has stopped: nothing runs the schedule now."));
    }
    return {};
}

// Builds all the hints anew on each call, so it may be called at any time after the constructor
// has set up the hints, and as often as needed. A window that runs its own schedule, with unlisted
// tasks and a waiting interval, shows two lines; with nothing to tell, the bar is hidden and takes
// no room.
void TFrmMain::ShowWaitingChanges()
{
    QStringList lines;
    if (const QString runner = RunnerLine(); !runner.isEmpty())
        lines << runner;
    // Settings that cannot be read before what waits, which follows from them.
    const QString settingsProblem = SettingsProblemText(m_scheduler.SettingsCheck().Problem(), CurrentLanguage());
    if (!settingsProblem.isEmpty())
        lines << settingsProblem;
    // Until FormShow has loaded the run list, a difference from the stored tasks is to be expected
    // and says nothing to the user.
    const bool tasksWait = m_gridFilled && m_scheduler.StoredTasksDiffer();
    // The service reads the saved tasks again at the end of each countdown; this window only on Refresh Task.
    if (tasksWait && m_scheduler.ScheduleRunner() == Scheduler::Runner::Service)
        lines << GetLangMessage(CurrentLanguage(), QStringLiteral("TasksWaitingService"),
                                QStringLiteral("Saved tasks are not in the list yet: the service takes them up when its "
                                               "countdown ends, or now on Refresh Task."));
    else if (tasksWait)
        lines << GetLangMessage(CurrentLanguage(), QStringLiteral("TasksWaiting"),
                                QStringLiteral("Saved tasks are not in the list yet: Refresh Task lists them."));
    // Marked in the highlight colour, which keeps the text's width.
    QPalette refreshColours = palette();
    if (tasksWait)
        refreshColours.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
    // The palette is set in both cases. It starts from the window's own colours, so the highlight
    // goes away again once no tasks wait.
    ui->btnRefreshTask->setPalette(refreshColours);

    const QString interval = m_scheduler.WaitingInterval();
    if (!interval.isEmpty())
        lines << GetLangMessage(CurrentLanguage(), QStringLiteral("IntervalWaiting"),
                                QStringLiteral("The saved interval %1 starts at the next reset."))
                     .arg(interval);
    // Told on every pass, also when no interval waits, so that the task actions drop the state
    // again.
    m_taskActions->SetIntervalWaiting(!interval.isEmpty());
    m_waitingHint->setText(lines.join(u'\n'));
    statusBar()->setVisible(!lines.isEmpty());
}

// The hints come first, so they say that the service has stopped whether or not there is an offer
// to run the schedule here. Without a function set through SetRunHereOffer, no question is asked.
void TFrmMain::ServiceLost()
{
    ShowWaitingChanges();
    if (!m_runHere)
        return;
    // Asked without blocking: the window stays usable, and says why nothing runs.
    auto *question = new QMessageBox(QMessageBox::Question, windowTitle(),
                                     GetLangMessage(CurrentLanguage(), QStringLiteral("RunHereQuestion"),
                                                    QStringLiteral("Tovrane's background service has stopped, so "
                                                                   "nothing runs the schedule now. Run it in this window?")),
                                     QMessageBox::Yes | QMessageBox::No, this);
    question->setObjectName(QStringLiteral("RunHereQuestion"));
    question->button(QMessageBox::Yes)
        ->setText(GetLangMessage(CurrentLanguage(), QStringLiteral("RunHere"), QStringLiteral("Run Here")));
    question->button(QMessageBox::No)
        ->setText(GetLangMessage(CurrentLanguage(), QStringLiteral("RunHereNot"), QStringLiteral("Not Now")));
    // The box was made with new and nothing keeps a pointer to it: it deletes itself when it
    // closes, and a later loss of the service makes a new one.
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Only Yes is connected. Not Now, or closing the box, leaves the schedule without a runner and
    // the hint in place.
    connect(question->button(QMessageBox::Yes), &QPushButton::clicked, this, Guarded([this] { m_runHere(); }));
    question->open();
}

TFrmMain::~TFrmMain()
{
    // Frees the generated structure, not the widgets. The members go next, in reverse order of
    // declaration, so m_taskActions is gone before the m_taskGrid it was given; the widgets follow
    // as children of the window.
    delete ui;
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // The close button and Ctrl+Q both arrive here. A missing callback counts as false and lets
    // the close go on.
    if (m_closeHides && m_closeHides()) {
        // An ignored close event leaves the window on the screen, so it has to be hidden in a step
        // of its own.
        event->ignore();
        hide();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Looks at the resize and passes the event on: the base class's answer is returned, so the client
// area still handles its own resize.
bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ClientArea && event->type() == QEvent::Resize)
        RunHandler([this] { FormResize(); });
    return QMainWindow::eventFilter(watched, event);
}

QString TFrmMain::CurrentLanguage() const
{
    return m_language.Name();
}

// Meant to run once, from FormCreate: a second call would add the language entries again and
// connect Changed twice. The first translation is done here directly, as the signal is connected
// only at the end.
void TFrmMain::InitLangSelection()
{
    TranslateForm(this, CurrentLanguage());
    // The entry of the current language is marked.
    auto *entries = new QActionGroup(this);
    for (const QString &name : GetLanguageList()) {
        auto *entry = new QAction(this);
        SetMenuCaption(entry, name);
        entry->setCheckable(true);
        entry->setChecked(name == CurrentLanguage());
        // An action group is exclusive by default, so checking one entry takes the mark from the
        // one before.
        entries->addAction(entry);
        ui->Language->addAction(entry);
        connect(entry, &QAction::triggered, this, Guarded([this, entry] { MyClick(entry); }));
    }
    connect(&m_language, &ChosenLanguage::Changed, this, Guarded([this] { LanguageChanged(); }));
}

// The entry's caption is the language's name, read back with the counterpart of the SetMenuCaption
// that wrote it. The window is not translated here: that follows in LanguageChanged, when the
// shared ChosenLanguage reports the change.
void TFrmMain::MyClick(QAction *entry)
{
    m_language.Choose(MenuCaption(entry));
}

void TFrmMain::LanguageChanged()
{
    TranslateForm(this, CurrentLanguage());
    // The hint lines are put together in code from several messages, so they are built again in
    // the new language.
    ShowWaitingChanges();
}

void TFrmMain::cbKeepOnTopClick()
{
    // Changed on the native window, which stays shown: the show handler does not run again.
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, ui->cbKeepOnTop->isChecked());
}

void TFrmMain::HomeClick() const
{
    OpenOrSay(HomePageAddress(CurrentLanguage()), CurrentLanguage());
}

void TFrmMain::AboutClick()
{
    if (FrmAbout)
        ShowForm(FrmAbout);
}

// LastResults returns null until this has been called. The marks ask the grid for a row's note
// through the callback, which reaches the grid through this window.
void TFrmMain::ShowLastResults(HistoryRecorder &history)
{
    m_lastResults = new TaskResultMarks(*ui->sgTask, history, m_language);
    m_lastResults->SetRowNote([this](int row, const QString &language) { return m_taskGrid->RowNoteOf(row, language); });
}

void TFrmMain::ActivityClick()
{
    if (FrmActivity)
        FrmActivity->ShowFor(CurrentLanguage(), 0, this);
}

void TFrmMain::FormCreate()
{
    InitLangSelection();
    // The column titles are the same in every language: the language files do not replace them.
    m_taskGrid->ShowTitles();
    SetLabelText(ui->lblInterval, m_scheduler.CountdownText());
}

// Passes the tick on to the scheduler; a new countdown text comes back through CountdownChanged.
void TFrmMain::Timer1Timer()
{
    m_scheduler.Tick();
}

void TFrmMain::btnIntervalClick()
{
    if (FrmInterval)
        ShowForm(FrmInterval);
}

void TFrmMain::btnAddTaskClick()
{
    if (FrmAddTask)
        ShowForm(FrmAddTask);
}

void TFrmMain::FormShow()
{
    // The grid comes with a title row and one empty row, which stays below the
    // tasks. Shown again from the tray, the window keeps its grid.
    if (m_gridFilled)
        return;
    // Set before the tasks are loaded, so a ShowWaitingChanges that a signal sets off during the
    // load already compares the stored tasks with the list.
    m_gridFilled = true;
    m_scheduler.ReloadTasks();
    m_taskGrid->ShowTasks(0);
    ShowWaitingChanges();
}

void TFrmMain::btnCleanTaskClick()
{
    m_taskActions->ClearAll();
}

void TFrmMain::btnRefreshTaskClick()
{
    // The empty rows go: the grid shows the stored tasks alone.
    m_taskGrid->Clear();
    m_scheduler.ReloadTasks();
    m_taskGrid->ShowTasks(0);
}

// Reached through eventFilter after the anchors have given the grid its new size, so the columns
// are fitted to the new width and not to the old one.
void TFrmMain::FormResize()
{
    m_taskGrid->FitColumns();
}
