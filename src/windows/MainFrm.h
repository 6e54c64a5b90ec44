#pragma once

#include "moving/MoveCycle.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QTimer;
namespace Ui {
class TFrmMain;
}

// The main window: the countdown, the task grid that the move cycle runs,
// the buttons that show the dialogs, and the Language, About and Home menu.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    QString CurrentLanguage() const { return m_currentLanguage; }
    // Replaces what starts the movers (tests).
    void SetMoveLauncher(MoveLauncher launcher) { m_launch = std::move(launcher); }

    // One tick of the one-second countdown.
    void Timer1Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitLangSelection();
    void MyClick(QAction *Sender);
    void cbKeepOnTopClick();
    void HomeClick();
    void AboutClick();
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
    QTimer *Timer1;
    QString m_currentLanguage;
    MoveLauncher m_launch;
};

extern TFrmMain *FrmMain;
