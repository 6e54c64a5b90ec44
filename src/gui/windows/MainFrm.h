#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class ChosenLanguage;
class QAction;
class QLabel;
class HistoryRecorder;
class Scheduler;
class TaskActions;
class TaskGrid;
class TaskResultMarks;
namespace Ui {
class TFrmMain;
}

// The main window: shows the scheduler's countdown and its run list in the
// task grid (TaskGrid), has the buttons that reload or empty the run list and
// show the dialogs, the grid's task actions and the Tasks menu (TaskActions),
// and the Language, About and Home menu. The Language menu sets the chosen
// language, which the window follows.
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
    // for Refresh Task, an interval that waits for the countdown's reset; and
    // settings that cannot be read, while they cannot.
    void ShowWaitingChanges();

    // One tick of the one-second countdown, which the scheduler keeps.
    void Timer1Timer();

    // Asked when the window is closed: true hides it and the program runs on
    // (in the tray); false, or none, ends the program.
    void SetCloseHidesWindow(std::function<bool()> closeHides) { m_closeHides = std::move(closeHides); }
    // In a view of the service's schedule: what choosing to run the schedule
    // here does, offered when the service goes away.
    void SetRunHereOffer(std::function<void()> runHere) { m_runHere = std::move(runHere); }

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
    void btnCleanTaskClick();
    void btnRefreshTaskClick();
    void FormResize();

    void CreateWaitingHints();
    // The line that says who runs the schedule, when it is not this window.
    QString RunnerLine() const;
    void ServiceLost();

    Ui::TFrmMain *ui;
    Scheduler &m_scheduler;
    TaskResultMarks *m_lastResults = nullptr;
    ChosenLanguage &m_language;
    std::function<bool()> m_closeHides;
    std::function<void()> m_runHere;
    bool m_gridFilled = false;
    std::unique_ptr<TaskGrid> m_taskGrid;
    std::unique_ptr<TaskActions> m_taskActions;
    QLabel *m_waitingHint = nullptr;
};

extern TFrmMain *FrmMain;
