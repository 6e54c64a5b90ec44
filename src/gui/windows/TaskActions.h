#pragma once

#include <QObject>

#include <functional>
#include <memory>

class ChosenLanguage;
class PreviewReader;
class QAction;
class QMenu;
class QPoint;
class QWidget;
class Scheduler;
class StringGrid;
class TaskGrid;
class TFrmEditTask;
class TFrmPreview;
struct TaskRecord;
struct TaskSlotsUndo;

// What the user does to the tasks of the main window: the task grid's context
// menu (Edit, Delete, Switched Off, Run Now, Preview) and its keys (Menu,
// Delete, Enter), the Tasks menu (Pause All, Run All Now, Undo, Start New
// Interval), clearing every task, and taking back the last change of the task
// slots. Menus, entries and dialogs belong to the window, so that relabelling
// it reaches them.
class TaskActions : public QObject {
    Q_OBJECT
public:
    TaskActions(QWidget &window, StringGrid &grid, TaskGrid &rows, Scheduler &scheduler, const ChosenLanguage &language);

    // The Tasks menu, for the window's menu bar.
    QMenu *TasksMenu() const { return m_tasksMenu; }
    // Empties every task slot and the grid, to be undone.
    void ClearAll();
    // Start New Interval is offered while a saved interval waits.
    void SetIntervalWaiting(bool waiting);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateTaskMenu();
    void CreateTasksMenu();
    QAction *AddAction(const char *name, const QString &text, std::function<void()> handler);
    void ShowTaskMenu(const QPoint &position);
    void EditTaskClick();
    void TaskSaved(const TaskRecord &task, const TaskSlotsUndo &undo);
    // Keeps how to take back the last change of the task slots.
    void RememberUndo(const TaskSlotsUndo &undo);
    void UndoClick();
    void DeleteTaskClick();
    void SwitchOffClick(bool switchedOff);
    void RunTaskNowClick();
    void PreviewTaskClick();
    void PauseAllClick(bool paused);
    void ShowSaveFailed();

    QWidget &m_window;
    StringGrid &m_grid;
    TaskGrid &m_rows;
    Scheduler &m_scheduler;
    const ChosenLanguage &m_language;
    QMenu *m_taskMenu = nullptr;
    QMenu *m_tasksMenu = nullptr;
    QAction *m_switchOff = nullptr;
    QAction *m_pauseAll = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_startNewInterval = nullptr;
    std::unique_ptr<TaskSlotsUndo> m_lastChange;
    TFrmEditTask *m_editTask;
    TFrmPreview *m_preview;
    PreviewReader *m_previewReader;
};
