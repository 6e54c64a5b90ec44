// The generated layout comes first: its parameters bear the global window names.
#include "ui_MainFrm.h"

#include "windows/MainFrm.h"

#include "moving/Scheduler.h"
#include "moving/ShellHelper.h"
#include "platform/Anchors.h"
#include "platform/AutoSizeLabel.h"
#include "platform/ErrorHandler.h"
#include "platform/Form.h"
#include "platform/MenuCaption.h"
#include "settings/TaskSlots.h"
#include "translation/LangHelper.h"
#include "translation/LanguageSelection.h"
#include "windows/AboutFrm.h"
#include "windows/ActivityFrm.h"
#include "windows/AddTaskFrm.h"
#include "windows/IntervalFrm.h"
#include "windows/TaskResultMarks.h"

#include <QCloseEvent>
#include <QEvent>
#include <QWindow>

// Assigned by ApplicationWindows after the constructor has returned, so code that runs during
// construction still finds it null.
TFrmMain *FrmMain = nullptr;

namespace {
// The size of the area below the menu bar; the constructor adds the menu's height to get the
// window's.
constexpr QSize ClientSize(434, 322);
constexpr int FileTypeColumnWidth = 100;
constexpr int FolderColumnWidth = 170;
} // namespace

// The order matters: the controls exist before anything is anchored or connected, and FormCreate
// runs last because it fills the language menu and the grid's title row.
TFrmMain::TFrmMain(Scheduler &scheduler, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TFrmMain), m_scheduler(scheduler)
{
    ui->setupUi(this);
    AutoSizeLabels(this);
    setWindowIcon(QIcon(QStringLiteral(":/tovrane/icon.png")));
    ui->lblInterval->setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->sgTask->SetColCount(3);
    ui->sgTask->SetRowCount(2);
    ui->sgTask->SetFixedRows(1);
    ui->Home->setToolTip(HomePageUrl());

    // The resize handler runs after the anchors have placed the controls:
    // filters installed later run first.
    ui->ClientArea->resize(ClientSize);
    ui->ClientArea->installEventFilter(this);
    auto *anchors = new Anchors(ui->ClientArea);
    for (QWidget *control : std::initializer_list<QWidget *>{ui->cbKeepOnTop, ui->btnInterval, ui->btnAddTask, ui->btnCleanTask, ui->btnRefreshTask})
        anchors->anchor(control, akTop | akRight);
    anchors->anchor(ui->sgTask, akLeft | akTop | akRight | akBottom);
    resize(ClientSize.width(), ClientSize.height() + ui->MainMenu1->sizeHint().height());

    // The clicked signal comes from the user only; setting the box from code would not run the
    // handler.
    connect(ui->cbKeepOnTop, &QCheckBox::clicked, this, Guarded([this] { cbKeepOnTopClick(); }));
    connect(ui->Home, &QAction::triggered, this, Guarded([this] { HomeClick(); }));
    connect(ui->About, &QAction::triggered, this, Guarded([this] { AboutClick(); }));
    connect(ui->Activity, &QAction::triggered, this, Guarded([this] { ActivityClick(); }));
    connect(ui->btnInterval, &QPushButton::clicked, this, Guarded([this] { btnIntervalClick(); }));
    connect(ui->btnAddTask, &QPushButton::clicked, this, Guarded([this] { btnAddTaskClick(); }));
    connect(ui->sgTask, &QTableWidget::cellClicked, this, Guarded([this] { sgTaskClick(); }));
    connect(ui->btnCleanTask, &QPushButton::clicked, this, Guarded([this] { btnCleanTaskClick(); }));
    connect(ui->btnRefreshTask, &QPushButton::clicked, this, Guarded([this] { btnRefreshTaskClick(); }));
    new FormShowFilter(this, [this] { FormShow(); });

    // Brings later countdown texts only; FormCreate puts the first one into the label.
    connect(&m_scheduler, &Scheduler::CountdownChanged, this,
            [this](const QString &text) { SetLabelText(ui->lblInterval, text); });
    // A paused countdown stands still in grey.
    ui->lblInterval->setEnabled(!m_scheduler.IsPaused());
    connect(&m_scheduler, &Scheduler::PausedChanged, ui->lblInterval, [this](bool paused) { ui->lblInterval->setEnabled(!paused); });

    RunHandler([this] { FormCreate(); });
}

TFrmMain::~TFrmMain()
{
    // Frees only the structure of pointers; the widgets are children of the window and go with it.
    delete ui;
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps Qt from closing the window, which is hidden instead. Without a
    // callback, or when it answers false, the close takes its normal course.
    if (m_closeHides && m_closeHides()) {
        event->ignore();
        hide();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Watches the client area, not the window, and hands the event on, so the area still handles its
// own resize.
bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ClientArea && event->type() == QEvent::Resize)
        RunHandler([this] { FormResize(); });
    return QMainWindow::eventFilter(watched, event);
}

// Applies the default language first, so the window has texts before the user picks one, then adds
// one menu entry per available language.
void TFrmMain::InitLangSelection()
{
    m_currentLanguage = DefaultLanguage;
    TranslateForm(this, m_currentLanguage);
    for (const QString &name : GetLanguageList()) {
        auto *entry = new QAction(this);
        // The caption is the only place that holds the entry's language; MyClick reads it back
        // from there.
        SetMenuCaption(entry, name);
        ui->Language->addAction(entry);
        connect(entry, &QAction::triggered, this, Guarded([this, entry] { MyClick(entry); }));
    }
}

void TFrmMain::MyClick(QAction *Sender)
{
    m_currentLanguage = MenuCaption(Sender);
    // Only this window is translated now; the Add Task dialog asks for the language when it is
    // next shown.
    TranslateForm(this, m_currentLanguage);
}

void TFrmMain::cbKeepOnTopClick()
{
    // Changed on the native window, which stays shown: the show handler does not run again.
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, ui->cbKeepOnTop->isChecked());
}

void TFrmMain::HomeClick()
{
    OpenWithShell(HomePageAddress(m_currentLanguage));
}

void TFrmMain::AboutClick()
{
    if (FrmAbout)
        ShowForm(FrmAbout);
}

void TFrmMain::ShowLastResults(HistoryRecorder &history)
{
    // The language is passed as a function, so the marks get the one current at the time they ask,
    // not the one at this call.
    m_lastResults = new TaskResultMarks(*ui->sgTask, history, [this] { return m_currentLanguage; });
}

void TFrmMain::ActivityClick()
{
    // Without a task argument the window opens on the history of every task.
    if (FrmActivity)
        FrmActivity->ShowFor(m_currentLanguage);
}

// SetCells takes the column before the row, so these three calls fill the title row 0. The folder
// widths hold until FormResize sets them anew.
void TFrmMain::FormCreate()
{
    InitLangSelection();
    ui->sgTask->SetCells(0, 0, QStringLiteral("File Type"));
    ui->sgTask->SetCells(1, 0, QStringLiteral("From"));
    ui->sgTask->SetCells(2, 0, QStringLiteral("To"));
    ui->sgTask->SetColWidths(0, FileTypeColumnWidth);
    ui->sgTask->SetColWidths(1, FolderColumnWidth);
    ui->sgTask->SetColWidths(2, FolderColumnWidth);
    SetLabelText(ui->lblInterval, m_scheduler.CountdownText());
}

void TFrmMain::Timer1Timer()
{
    // The label is not touched here; a new text arrives through CountdownChanged.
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

// Adds one row per task of the run list; each lands rowOffset rows above the new last row.
void TFrmMain::appendTaskRows(int rowOffset)
{
    StringGrid *grid = ui->sgTask;
    for (const TaskRecord &task : m_scheduler.RunList()) {
        grid->SetRowCount(grid->RowCount() + 1);
        // With offset 2 on the initial two rows, the first task makes three rows and lands in row
        // 1, the second makes four and lands in row 2, so the empty row stays last. With offset 1
        // on the title row alone, the first task makes two rows and lands in row 1, the last.
        const int row = grid->RowCount() - rowOffset;
        grid->SetCells(0, row, task.FileType);
        grid->SetCells(1, row, task.From);
        grid->SetCells(2, row, task.To);
    }
}

void TFrmMain::FormShow()
{
    // The grid comes with a title row and one empty row, which stays below the
    // tasks. Shown again from the tray, the window keeps its grid.
    if (m_gridFilled)
        return;
    m_gridFilled = true;
    // The run list must be read before the rows are made from it.
    m_scheduler.ReloadTasks();
    appendTaskRows(2);
}

void TFrmMain::sgTaskClick()
{
    // The grid selects the clicked row by itself.
}

void TFrmMain::btnCleanTaskClick()
{
    // The grid keeps the tasks that are still stored when they could not be cleared.
    if (!ClearAllTasks())
        return HandleError(GetLangMessage(m_currentLanguage, SaveFailedKey, SaveFailedDefault));
    // Reached only once the stored tasks are gone: the grid drops to its title row and the run
    // list is emptied with it, so that the two keep agreeing.
    ui->sgTask->SetRowCount(1);
    m_scheduler.ClearRunList();
}

void TFrmMain::btnRefreshTaskClick()
{
    // Cuts the grid back to its title row first; otherwise the reloaded tasks would be added below
    // the old ones and appear twice.
    ui->sgTask->SetRowCount(1);
    m_scheduler.ReloadTasks();
    appendTaskRows(1);
}

void TFrmMain::FormResize()
{
    // Integer division truncating toward zero, as C++ does.
    const int width = (ui->sgTask->width() - 100) / 2;
    // The two folder columns share what the file type column's 100 pixels leave: a grid 441 wide
    // gives 341 / 2 = 170 each, with one pixel left over.
    ui->sgTask->SetColWidths(1, width);
    ui->sgTask->SetColWidths(2, width);
}
