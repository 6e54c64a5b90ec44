#pragma once


#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

#include <optional>

class ChosenLanguage;
class QAction;
class QLabel;
class QMenu;
class HistoryRecorder;
class Scheduler;
class TaskResultMarks;
class TFrmEditTask;
class TFrmPreview;
struct TaskRecord;
struct TaskSlotsUndo;
namespace Ui {
class TFrmMain;
}

// The main window: shows the scheduler's countdown and its run list in the
// task grid, has the buttons that reload or empty the run list and show the
// dialogs, and the Language, About and Home menu. The Language menu sets the
// chosen language, which the window follows.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    TFrmMain(Scheduler &scheduler, ChosenLanguage &language, QWidget *parent = nullptr);
    ~TFrmMain() override;

    QString CurrentLanguage() const;
    ChosenLanguage &Language() const { return m_language; }
    Scheduler &TaskScheduler() const { return m_scheduler; }

    // Shows each task's last run from the history in the grid's rows.
    void ShowLastResults(HistoryRecorder &history);
    TaskResultMarks *LastResults() const { return m_lastResults; }

    // Says under the grid what is saved and not yet in use: tasks that wait
    // for Refresh Task, an interval that waits for the countdown's reset.
    void ShowWaitingChanges();

    // One tick of the one-second countdown, which the scheduler keeps.
    void Timer1Timer();

    // Asked when the window is closed: true hides it and the program runs on
    // (in the tray); false, or none, ends the program.
    void SetCloseHidesWindow(std::function<bool()> closeHides) { m_closeHides = std::move(closeHides); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void InitLangSelection();
    void MyClick(QAction *entry);
    void LanguageChanged();
    void cbKeepOnTopClick();
    void HomeClick() const;
    void AboutClick();
    void ActivityClick();
    void FormCreate();
    void btnIntervalClick();
    void btnAddTaskClick();
    void FormShow();
    void sgTaskClick();
    void btnCleanTaskClick();
    void btnRefreshTaskClick();
    void FormResize();

    void AppendTaskRows(int rowOffset);

    // Control over single tasks, from the grid's context menu and keys.
    void CreateTaskControls();
    // The task of the grid's current row, when it shows one.
    std::optional<TaskRecord> CurrentTask() const;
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
    // Writes the run list's tasks into rows 1 on, when listedBefore tasks
    // were shown there; the empty rows below them stay.
    void ShowTaskRows(qsizetype listedBefore);
    // Switched-off tasks are drawn grey with an empty check box.
    void MarkSwitchedOffRows();
    void ShowSaveFailed();
    void CreateWaitingHints();

    Ui::TFrmMain *ui;
    Scheduler &m_scheduler;
    TaskResultMarks *m_lastResults = nullptr;
    ChosenLanguage &m_language;
    std::function<bool()> m_closeHides;
    bool m_gridFilled = false;
    QMenu *m_taskMenu = nullptr;
    QAction *m_switchOff = nullptr;
    QAction *m_pauseAll = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_startNewInterval = nullptr;
    QLabel *m_waitingHint = nullptr;
    std::unique_ptr<TaskSlotsUndo> m_lastChange;
    TFrmEditTask *m_editTask = nullptr;
    TFrmPreview *m_preview = nullptr;
};

extern TFrmMain *FrmMain;
