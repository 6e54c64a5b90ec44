// The generated layout comes first: its parameters bear the global window names.
#include "ui_MainFrm.h"

#include "gui/windows/MainFrm.h"

#include "core/scheduling/PauseSchedule.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/settings/TaskSlots.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "core/translation/LanguageSelection.h"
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
#include "gui/windows/EditTaskFrm.h"
#include "gui/windows/IntervalFrm.h"
#include "gui/windows/PreviewFrm.h"
#include "gui/windows/TaskResultMarks.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QWindow>

TFrmMain *FrmMain = nullptr;

namespace {
constexpr QSize ClientSize(434, 322);
constexpr int FileTypeColumnWidth = 100;
constexpr int FolderColumnWidth = 170;
} // namespace

TFrmMain::TFrmMain(Scheduler &scheduler, ChosenLanguage &language, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TFrmMain), m_scheduler(scheduler), m_language(language)
{
    ui->setupUi(this);
    AutoSizeLabels(this);
    setWindowIcon(QIcon(QStringLiteral(":/tovrane/icon.png")));
    ui->lblInterval->setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->sgTask->SetColCount(3);
    ui->sgTask->SetRowCount(2);
    ui->sgTask->SetFixedRows(1);
    // Tab moves on to the next control; the arrow keys move between cells.
    ui->sgTask->setTabKeyNavigation(false);
    // F10 opens the menu bar at its first menu.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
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
    resize(ClientSize.width(), ClientSize.height() + ui->MainMenu1->sizeHint().height());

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

    connect(&m_scheduler, &Scheduler::CountdownChanged, this,
            [this](const QString &text) { SetLabelText(ui->lblInterval, text); });
    // A paused countdown stands still in grey.
    ui->lblInterval->setEnabled(!m_scheduler.IsPaused());
    connect(&m_scheduler, &Scheduler::PausedChanged, ui->lblInterval,
            [this](bool paused) { ui->lblInterval->setEnabled(!paused); });

    CreateTaskControls();
    CreateWaitingHints();
    ui->lblTask->setBuddy(ui->sgTask);
    AssignAccessKeys(this);
    // Ctrl+Q closes the window as its close button does.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
    RunHandler([this] { FormCreate(); });
}

void TFrmMain::CreateTaskControls()
{
    const auto action = [this](QObject *owner, const char *name, const QString &text, auto handler) {
        auto *created = new QAction(text, owner);
        created->setObjectName(QString::fromLatin1(name));
        connect(created, &QAction::triggered, this, Guarded(handler));
        return created;
    };
    // The menu is the window's child, so that the language walk reaches its entries.
    m_taskMenu = new QMenu(this);
    m_taskMenu->setObjectName(QStringLiteral("TaskMenu"));
    m_taskMenu->addAction(action(this, "TaskEdit", QStringLiteral("Edit..."), [this] { EditTaskClick(); }));
    m_taskMenu->addAction(action(this, "TaskDelete", QStringLiteral("Delete"), [this] { DeleteTaskClick(); }));
    m_switchOff = new QAction(QStringLiteral("Switched Off"), this);
    m_switchOff->setObjectName(QStringLiteral("TaskSwitchOff"));
    m_switchOff->setCheckable(true);
    connect(m_switchOff, &QAction::triggered, this, Guarded([this] { SwitchOffClick(m_switchOff->isChecked()); }));
    m_taskMenu->addAction(m_switchOff);
    m_taskMenu->addAction(action(this, "TaskRunNow", QStringLiteral("Run Now"), [this] { RunTaskNowClick(); }));
    m_taskMenu->addAction(action(this, "TaskPreview", QStringLiteral("Preview"), [this] { PreviewTaskClick(); }));
    AssignMenuKeys(m_taskMenu);

    auto *tasks = new QMenu(QStringLiteral("Tasks"), this);
    tasks->setObjectName(QStringLiteral("TasksMenu"));
    m_pauseAll = new QAction(QStringLiteral("Pause All"), this);
    m_pauseAll->setObjectName(QStringLiteral("PauseAll"));
    m_pauseAll->setCheckable(true);
    m_pauseAll->setChecked(m_scheduler.IsPaused());
    connect(m_pauseAll, &QAction::triggered, this, Guarded([this] { PauseAllClick(m_pauseAll->isChecked()); }));
    // Paused from the tray too.
    connect(&m_scheduler, &Scheduler::PausedChanged, m_pauseAll, &QAction::setChecked);
    tasks->addAction(m_pauseAll);
    tasks->addAction(action(this, "RunAllNow", QStringLiteral("Run All Now"), [this] { m_scheduler.RunNow(); }));
    m_undo = action(this, "UndoTaskChange", QStringLiteral("Undo"), [this] { UndoClick(); });
    m_undo->setShortcut(QKeySequence::Undo);
    m_undo->setEnabled(false);
    tasks->addAction(m_undo);
    m_startNewInterval = action(this, "StartNewInterval", QStringLiteral("Start New Interval Now"),
                                [this] { m_scheduler.StartNewInterval(); });
    m_startNewInterval->setEnabled(false);
    tasks->addAction(m_startNewInterval);
    ui->MainMenu1->insertMenu(ui->About, tasks);

    m_editTask = new TFrmEditTask(this);
    m_preview = new TFrmPreview(this);
    connect(&m_scheduler, &Scheduler::PreviewFinished, this, [this](const TaskRecord &task, const MoverExit &exit) {
        RunHandler([this, task, exit] { m_preview->Show(ReadMoverPreview(exit), task, CurrentLanguage()); });
    });
    connect(m_editTask, &TFrmEditTask::Saved, this, [this](const TaskRecord &task, const TaskSlotsUndo &undo) {
        RunHandler([this, task, undo] { TaskSaved(task, undo); });
    });

    ui->sgTask->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->sgTask, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        RunHandler([this, position] { ShowTaskMenu(ui->sgTask->viewport()->mapToGlobal(position)); });
    });
    ui->sgTask->installEventFilter(this);
}

void TFrmMain::CreateWaitingHints()
{
    // A line under the grid for each thing that waits, shown only while one does.
    auto *hints = new QStatusBar(this);
    hints->setObjectName(QStringLiteral("WaitingHints"));
    hints->setSizeGripEnabled(false);
    m_waitingHint = new QLabel(hints);
    m_waitingHint->setObjectName(QStringLiteral("lblWaiting"));
    hints->addWidget(m_waitingHint, 1);
    setStatusBar(hints);
    hints->hide();
    connect(&m_scheduler, &Scheduler::RunListChanged, this, [this] { RunHandler([this] { ShowWaitingChanges(); }); });
    connect(&m_scheduler, &Scheduler::IntervalStarted, this, [this] { RunHandler([this] { ShowWaitingChanges(); }); });
}

void TFrmMain::ShowWaitingChanges()
{
    QStringList lines;
    const bool tasksWait = m_gridFilled && m_scheduler.StoredTasksDiffer();
    if (tasksWait)
        lines << GetLangMessage(CurrentLanguage(), QStringLiteral("TasksWaiting"),
                                QStringLiteral("Saved tasks are not in the list yet: Refresh Task lists them."));
    // Marked in the highlight colour, which keeps the text's width.
    QPalette refreshColours = palette();
    if (tasksWait)
        refreshColours.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
    ui->btnRefreshTask->setPalette(refreshColours);

    const QString interval = m_scheduler.WaitingInterval();
    if (!interval.isEmpty())
        lines << GetLangMessage(CurrentLanguage(), QStringLiteral("IntervalWaiting"),
                                QStringLiteral("The saved interval %1 starts at the next reset."))
                     .arg(interval);
    m_startNewInterval->setEnabled(!interval.isEmpty());
    m_waitingHint->setText(lines.join(u'\n'));
    statusBar()->setVisible(!lines.isEmpty());
}

TFrmMain::~TFrmMain()
{
    delete ui;
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    if (m_closeHides && m_closeHides()) {
        event->ignore();
        hide();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ClientArea && event->type() == QEvent::Resize)
        RunHandler([this] { FormResize(); });
    if (watched == ui->sgTask && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Menu: {
            const QRect cell = ui->sgTask->visualRect(ui->sgTask->currentIndex());
            RunHandler([this, cell] { ShowTaskMenu(ui->sgTask->viewport()->mapToGlobal(cell.center())); });
            return true;
        }
        case Qt::Key_Delete:
            RunHandler([this] { DeleteTaskClick(); });
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            RunHandler([this] { EditTaskClick(); });
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QString TFrmMain::CurrentLanguage() const
{
    return m_language.Name();
}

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
        entries->addAction(entry);
        ui->Language->addAction(entry);
        connect(entry, &QAction::triggered, this, Guarded([this, entry] { MyClick(entry); }));
    }
    connect(&m_language, &ChosenLanguage::Changed, this, Guarded([this] { LanguageChanged(); }));
}

void TFrmMain::MyClick(QAction *entry)
{
    m_language.Choose(MenuCaption(entry));
}

void TFrmMain::LanguageChanged()
{
    TranslateForm(this, CurrentLanguage());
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

void TFrmMain::ShowLastResults(HistoryRecorder &history)
{
    m_lastResults = new TaskResultMarks(*ui->sgTask, history, m_language);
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
void TFrmMain::AppendTaskRows(int rowOffset)
{
    StringGrid *grid = ui->sgTask;
    for (const TaskRecord &task : m_scheduler.RunList()) {
        grid->SetRowCount(grid->RowCount() + 1);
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
    m_scheduler.ReloadTasks();
    AppendTaskRows(2);
    MarkSwitchedOffRows();
    ShowWaitingChanges();
}

void TFrmMain::sgTaskClick()
{
    // The grid selects the clicked row by itself.
}

void TFrmMain::btnCleanTaskClick()
{
    // The grid keeps the tasks that are still stored when they could not be cleared.
    TaskSlotsUndo undo;
    if (!ClearAllTasks(&undo))
        return HandleError(GetLangMessage(CurrentLanguage(), SaveFailedKey, SaveFailedDefault));
    RememberUndo(undo);
    ui->sgTask->SetRowCount(1);
    m_scheduler.ClearRunList();
}

void TFrmMain::btnRefreshTaskClick()
{
    ui->sgTask->SetRowCount(1);
    m_scheduler.ReloadTasks();
    AppendTaskRows(1);
    MarkSwitchedOffRows();
}

void TFrmMain::FormResize()
{
    // Integer division truncating toward zero, as C++ does.
    const int width = (ui->sgTask->width() - 100) / 2;
    ui->sgTask->SetColWidths(1, width);
    ui->sgTask->SetColWidths(2, width);
}

std::optional<TaskRecord> TFrmMain::CurrentTask() const
{
    // Grid rows 1 on show the run list in its order.
    const int current = ui->sgTask->currentRow();
    if (current < 0)
        return std::nullopt;
    const int index = current + ui->sgTask->FixedRows() - 1;
    if (index < 0 || index >= m_scheduler.RunList().size())
        return std::nullopt;
    return m_scheduler.RunList().at(index);
}

void TFrmMain::ShowTaskMenu(const QPoint &position)
{
    const std::optional<TaskRecord> task = CurrentTask();
    if (!task)
        return;
    m_switchOff->setChecked(!task->Enabled);
    m_taskMenu->popup(position);
}

void TFrmMain::EditTaskClick()
{
    if (const std::optional<TaskRecord> task = CurrentTask())
        m_editTask->Edit(*task, FrmAddTask ? FrmAddTask->FileTypeChoices() : QStringList(), CurrentLanguage());
}

void TFrmMain::TaskSaved(const TaskRecord &task, const TaskSlotsUndo &undo)
{
    RememberUndo(undo);
    m_scheduler.UpdateTask(task);
    ShowTaskRows(m_scheduler.RunList().size());
}

void TFrmMain::RememberUndo(const TaskSlotsUndo &undo)
{
    m_lastChange = std::make_unique<TaskSlotsUndo>(undo);
    m_undo->setEnabled(true);
}

void TFrmMain::UndoClick()
{
    if (!m_lastChange)
        return;
    switch (UndoTaskChange(*m_lastChange)) {
    case UndoResult::NotWritten:
        return ShowSaveFailed();
    case UndoResult::ChangedSince:
        m_lastChange.reset();
        m_undo->setEnabled(false);
        return HandleError(GetLangMessage(CurrentLanguage(), QStringLiteral("UndoChangedSince"),
                                          QStringLiteral("Not undone: Config.ini was changed since.")));
    case UndoResult::Done:
        break;
    }
    m_lastChange.reset();
    m_undo->setEnabled(false);
    const qsizetype listedBefore = m_scheduler.RunList().size();
    m_scheduler.ReloadTasks();
    ShowTaskRows(listedBefore);
}

void TFrmMain::DeleteTaskClick()
{
    const std::optional<TaskRecord> task = CurrentTask();
    if (!task)
        return;
    TaskSlotsUndo undo;
    if (!ClearTask(task->Slot, &undo))
        return ShowSaveFailed();
    RememberUndo(undo);
    const qsizetype listedBefore = m_scheduler.RunList().size();
    m_scheduler.RemoveTask(task->Slot);
    ShowTaskRows(listedBefore);
}

void TFrmMain::SwitchOffClick(bool switchedOff)
{
    std::optional<TaskRecord> task = CurrentTask();
    if (!task)
        return;
    TaskSlotsUndo undo;
    if (!SetTaskEnabled(task->Slot, !switchedOff, &undo))
        return ShowSaveFailed();
    RememberUndo(undo);
    task->Enabled = !switchedOff;
    m_scheduler.UpdateTask(*task);
    MarkSwitchedOffRows();
}

void TFrmMain::RunTaskNowClick()
{
    if (const std::optional<TaskRecord> task = CurrentTask())
        m_scheduler.RunTaskNow(task->Slot);
}

void TFrmMain::PreviewTaskClick()
{
    const std::optional<TaskRecord> task = CurrentTask();
    if (!task)
        return;
    QString problem;
    if (!m_scheduler.PreviewTask(task->Slot, problem) && !problem.isEmpty())
        HandleError(problem);
}

void TFrmMain::PauseAllClick(bool paused)
{
    if (!PauseSchedule(m_scheduler, paused))
        ShowSaveFailed();
}

void TFrmMain::ShowSaveFailed()
{
    HandleError(GetLangMessage(CurrentLanguage(), SaveFailedKey, SaveFailedDefault));
}

void TFrmMain::ShowTaskRows(qsizetype listedBefore)
{
    StringGrid *grid = ui->sgTask;
    const int current = grid->currentRow();
    const QList<TaskRecord> &tasks = m_scheduler.RunList();
    const qsizetype emptyRows = std::max<qsizetype>(0, grid->RowCount() - 1 - listedBefore);
    grid->SetRowCount(static_cast<int>(1 + tasks.size() + emptyRows));
    for (int row = 1; row < grid->RowCount(); ++row) {
        const TaskRecord task = row <= tasks.size() ? tasks.at(row - 1) : TaskRecord();
        grid->SetCells(0, row, task.FileType);
        grid->SetCells(1, row, task.From);
        grid->SetCells(2, row, task.To);
    }
    MarkSwitchedOffRows();
    grid->setCurrentCell(std::min(current, grid->rowCount() - 1), 0);
}

void TFrmMain::MarkSwitchedOffRows()
{
    StringGrid *grid = ui->sgTask;
    const QList<TaskRecord> &tasks = m_scheduler.RunList();
    const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
    for (int index = 0; index < tasks.size(); ++index) {
        const int viewRow = grid->ViewRow(index + 1);
        for (int col = 0; col < grid->columnCount(); ++col) {
            QTableWidgetItem *cell = grid->item(viewRow, col);
            if (!cell)
                continue;
            cell->setData(Qt::ForegroundRole, tasks[index].Enabled ? QVariant() : QVariant(grey));
            if (col == 0)
                cell->setData(Qt::CheckStateRole, tasks[index].Enabled ? QVariant() : QVariant(Qt::Unchecked));
        }
    }
}
