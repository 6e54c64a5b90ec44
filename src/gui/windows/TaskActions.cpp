/*
 * Turns menu clicks and grid keys into changes of the stored task slots, and carries each change
 * on to the scheduler and the grid. The order matters: the settings are written first, a failed
 * write ends the handler with an error, then the way back is remembered, the scheduler is told,
 * and last the rows are drawn again from the scheduler's run list. One undo step is held, so a
 * later change replaces it. Handlers of menus, keys and dialogs run through RunHandler or Guarded,
 * and act on the task of the grid's current row.
 */
#include "gui/windows/TaskActions.h"

#include "core/scheduling/PauseSchedule.h"
#include "core/scheduling/PreviewReader.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/TaskSlots.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "core/translation/SettingsProblemText.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/StringGrid.h"
#include "gui/windows/AccessKeys.h"
#include "gui/windows/EditTaskFrm.h"
#include "gui/windows/PreviewFrm.h"
#include "gui/windows/TaskGrid.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

TaskActions::TaskActions(QWidget &window, StringGrid &grid, TaskGrid &rows, Scheduler &scheduler,
                         const ChosenLanguage &language)
    : m_window(window), m_grid(grid), m_rows(rows), m_scheduler(scheduler), m_language(language),
      m_editTask(new TFrmEditTask(&window)), m_preview(new TFrmPreview(&window)), m_previewReader(new PreviewReader(this))
{
    CreateTaskMenu();
    CreateTasksMenu();
    // Read off the window's thread: a dry run of many files leaves megabytes of records.
    connect(&m_scheduler, &Scheduler::PreviewFinished, m_previewReader, &PreviewReader::Read);
    // The answer comes some time after PreviewTaskClick has returned, so it brings its own task
    // along; the current row may be another one by then.
    connect(m_previewReader, &PreviewReader::Ready, this, [this](const TaskRecord &task, const MoverPreview &preview) {
        RunHandler([this, task, preview] { m_preview->Show(preview, task, m_language.Name()); });
    });
    connect(m_editTask, &TFrmEditTask::Saved, this, [this](const TaskRecord &task, const TaskSlotsUndo &undo) {
        RunHandler([this, task, undo] { TaskSaved(task, undo); });
    });

    // With this policy the grid emits customContextMenuRequested instead of opening a menu itself.
    // The position is in the viewport's coordinates, hence the mapping through the viewport and
    // not the grid.
    m_grid.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        RunHandler([this, position] { ShowTaskMenu(m_grid.viewport()->mapToGlobal(position)); });
    });
    // Key presses reach eventFilter before the grid handles them.
    m_grid.installEventFilter(this);
}

QAction *TaskActions::AddAction(const char *name, const QString &text, std::function<void()> handler)
{
    auto *created = new QAction(text, &m_window);
    created->setObjectName(QString::fromLatin1(name));
    // triggered comes from the user's choice of an entry and not from setChecked, so setting a
    // check mark in code does not run the handler again.
    connect(created, &QAction::triggered, this, Guarded(std::move(handler)));
    return created;
}

void TaskActions::CreateTaskMenu()
{
    // The menu is the window's child, so that the language walk reaches its entries.
    m_taskMenu = new QMenu(&m_window);
    m_taskMenu->setObjectName(QStringLiteral("TaskMenu"));
    m_taskMenu->addAction(AddAction("TaskEdit", QStringLiteral("Edit..."), [this] { EditTaskClick(); }));
    m_taskMenu->addAction(AddAction("TaskDelete", QStringLiteral("Delete"), [this] { DeleteTaskClick(); }));
    // The check mark has already turned over when the handler runs, so isChecked gives the state
    // the user wants. The member is read at the click, after this assignment is done.
    m_switchOff = AddAction("TaskSwitchOff", QStringLiteral("Switched Off"),
                            [this] { SwitchOffClick(m_switchOff->isChecked()); });
    m_switchOff->setCheckable(true);
    m_taskMenu->addAction(m_switchOff);
    m_taskMenu->addAction(AddAction("TaskRunNow", QStringLiteral("Run Now"), [this] { RunTaskNowClick(); }));
    m_taskMenu->addAction(AddAction("TaskPreview", QStringLiteral("Preview"), [this] { PreviewTaskClick(); }));
    AssignMenuKeys(m_taskMenu);
}

void TaskActions::CreateTasksMenu()
{
    m_tasksMenu = new QMenu(QStringLiteral("Tasks"), &m_window);
    m_tasksMenu->setObjectName(QStringLiteral("TasksMenu"));
    m_pauseAll = AddAction("PauseAll", QStringLiteral("Pause All"), [this] { PauseAllClick(m_pauseAll->isChecked()); });
    m_pauseAll->setCheckable(true);
    m_pauseAll->setChecked(m_scheduler.IsPaused());
    // Paused from the tray too.
    connect(&m_scheduler, &Scheduler::PausedChanged, m_pauseAll, &QAction::setChecked);
    m_tasksMenu->addAction(m_pauseAll);
    m_tasksMenu->addAction(AddAction("RunAllNow", QStringLiteral("Run All Now"), [this] { m_scheduler.RunNow(); }));
    m_undo = AddAction("UndoTaskChange", QStringLiteral("Undo"), [this] { UndoClick(); });
    m_undo->setShortcut(QKeySequence::Undo);
    // Grey until RememberUndo has something to take back.
    m_undo->setEnabled(false);
    m_tasksMenu->addAction(m_undo);
    m_startNewInterval = AddAction("StartNewInterval", QStringLiteral("Start New Interval Now"),
                                   [this] { m_scheduler.StartNewInterval(); });
    m_startNewInterval->setEnabled(false);
    m_tasksMenu->addAction(m_startNewInterval);
}

// Returning true swallows the key, so the grid does not also act on it. Keys not named here go on
// to the grid, and the arrow keys still move between cells.
bool TaskActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_grid && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Menu: {
            // The key has no mouse position, so the menu opens at the middle of the current cell.
            const QRect cell = m_grid.visualRect(m_grid.currentIndex());
            RunHandler([this, cell] { ShowTaskMenu(m_grid.viewport()->mapToGlobal(cell.center())); });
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
    return QObject::eventFilter(watched, event);
}

void TaskActions::SetIntervalWaiting(bool waiting)
{
    m_startNewInterval->setEnabled(waiting);
}

void TaskActions::ClearAll()
{
    // The grid keeps the tasks that are still stored when they could not be cleared.
    TaskSlotsUndo undo;
    if (!ClearAllTasks(&undo))
        return ShowSaveFailed();
    RememberUndo(undo);
    m_rows.Clear();
    m_scheduler.ClearRunList();
}

void TaskActions::ShowTaskMenu(const QPoint &position)
{
    const std::optional<TaskRecord> task = m_rows.CurrentTask();
    if (!task)
        return;
    // One menu serves all rows, so its check mark is set from the current task at each opening.
    m_switchOff->setChecked(!task->Enabled);
    m_taskMenu->popup(position);
}

void TaskActions::EditTaskClick()
{
    if (const std::optional<TaskRecord> task = m_rows.CurrentTask())
        m_editTask->Edit(*task, OfferedFileTypes, m_language.Name());
}

void TaskActions::TaskSaved(const TaskRecord &task, const TaskSlotsUndo &undo)
{
    RememberUndo(undo);
    m_scheduler.UpdateTask(task);
    m_rows.ShowTasks(m_scheduler.RunList().size());
}

void TaskActions::RememberUndo(const TaskSlotsUndo &undo)
{
    // Overwrites the step held before: after a delete and then an edit, Undo takes back the edit
    // alone.
    m_lastChange = std::make_unique<TaskSlotsUndo>(undo);
    m_undo->setEnabled(true);
}

void TaskActions::UndoClick()
{
    if (!m_lastChange)
        return;
    // A failed write keeps the step, so that Undo can be tried again. Where the settings were
    // changed since, the step no longer fits and is dropped.
    switch (UndoTaskChange(*m_lastChange)) {
    case UndoResult::NotWritten:
        return ShowSaveFailed();
    case UndoResult::ChangedSince:
        m_lastChange.reset();
        m_undo->setEnabled(false);
        return HandleError(GetLangMessage(m_language.Name(), QStringLiteral("UndoChangedSince"),
                                          QStringLiteral("Not undone: Config.ini was changed since.")));
    case UndoResult::Done:
        break;
    }
    m_lastChange.reset();
    m_undo->setEnabled(false);
    // Read before the reload, because ShowTasks works out the empty rows from the number of tasks
    // on show until now. With 4 tasks and 6 empty rows, an undo that brings a fifth task back
    // gives 5 tasks and the same 6 empty rows.
    const qsizetype listedBefore = m_scheduler.RunList().size();
    m_scheduler.ReloadTasks();
    m_rows.ShowTasks(listedBefore);
}

void TaskActions::DeleteTaskClick()
{
    const std::optional<TaskRecord> task = m_rows.CurrentTask();
    if (!task)
        return;
    TaskSlotsUndo undo;
    if (!ClearTask(task->Slot, &undo))
        return ShowSaveFailed();
    RememberUndo(undo);
    // Counted before the removal, as in UndoClick; afterwards the list would already be shorter
    // than what the grid shows.
    const qsizetype listedBefore = m_scheduler.RunList().size();
    m_scheduler.RemoveTask(task->Slot);
    m_rows.ShowTasks(listedBefore);
}

void TaskActions::SwitchOffClick(bool switchedOff)
{
    std::optional<TaskRecord> task = m_rows.CurrentTask();
    if (!task)
        return;
    TaskSlotsUndo undo;
    if (!SetTaskEnabled(task->Slot, !switchedOff, &undo))
        return ShowSaveFailed();
    RememberUndo(undo);
    // The copy taken from the grid still has the old state, so it is brought in line with what was
    // stored before the scheduler gets it.
    task->Enabled = !switchedOff;
    m_scheduler.UpdateTask(*task);
    // No text or row count changes, so marking the rows is enough.
    m_rows.MarkSwitchedOffRows();
}

void TaskActions::RunTaskNowClick()
{
    if (const std::optional<TaskRecord> task = m_rows.CurrentTask())
        m_scheduler.RunTaskNow(task->Slot);
}

void TaskActions::PreviewTaskClick()
{
    const std::optional<TaskRecord> task = m_rows.CurrentTask();
    if (!task)
        return;
    QString problem;
    // A refusal without a text is passed over in silence.
    if (!m_scheduler.PreviewTask(task->Slot, problem) && !problem.isEmpty())
        HandleError(problem);
}

void TaskActions::PauseAllClick(bool paused)
{
    if (!PauseSchedule(m_scheduler, paused))
        ShowSaveFailed();
}

void TaskActions::ShowSaveFailed()
{
    HandleError(SaveFailedText(m_language.Name()));
}
