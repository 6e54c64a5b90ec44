#pragma once


#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class HistoryRecorder;
class Scheduler;
class TaskResultMarks;
namespace Ui {
class TFrmMain;
}

// The main window: shows the scheduler's countdown and its run list in the
// task grid, has the buttons that reload or empty the run list and show the
// dialogs, and the Language, About and Home menu.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(Scheduler &scheduler, QWidget *parent = nullptr);
    ~TFrmMain() override;

    QString CurrentLanguage() const { return m_currentLanguage; }
    Scheduler &TaskScheduler() const { return m_scheduler; }

    // Shows each task's last run from the history in the grid's rows.
    void ShowLastResults(HistoryRecorder &history);
    TaskResultMarks *LastResults() const { return m_lastResults; }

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
    void MyClick(QAction *Sender);
    void cbKeepOnTopClick();
    void HomeClick();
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

    void appendTaskRows(int rowOffset);

    Ui::TFrmMain *ui;
    Scheduler &m_scheduler;
    TaskResultMarks *m_lastResults = nullptr;
    QString m_currentLanguage;
    std::function<bool()> m_closeHides;
    bool m_gridFilled = false;
};

extern TFrmMain *FrmMain;
