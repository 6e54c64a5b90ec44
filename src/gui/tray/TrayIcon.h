#pragma once

#include "core/history/HistoryStore.h"
#include "core/history/TrayToolTip.h"

#include <QIcon>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class ChosenLanguage;
class HistoryRecorder;
class QAction;
class QWidget;
class Scheduler;

// The tray icon of the schedule, where the desktop has a tray: its picture
// shows a paused schedule, its tooltip tells the countdown and each listed
// task's last run as the history has it (the words of the grid row's
// tooltip), summarised where the tray shows only so much, its menu shows the window,
// runs every task now, pauses and resumes, holds the settings of running in
// the background and quits. Texts follow the chosen language.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(Scheduler &scheduler, HistoryRecorder &history, const ChosenLanguage &language, QWidget &window,
             QObject *parent = nullptr);

    // Whether the desktop shows tray icons now.
    static bool IsAvailable();
    // Shows the main window, also when it was hidden or minimised.
    void ShowWindow();
    QMenu &Menu() { return m_menu; }
    QString ToolTip() const { return m_icon.toolTip(); }
    QIcon Icon() const { return m_icon.icon(); }
    // Shows a message at the icon; false where the desktop shows none.
    bool ShowMessage(const QString &title, const QString &text);

signals:
    void MessageClicked();

private:
    void Retranslate();
    // The tooltip in the texts of the language last applied.
    void ShowToolTip();
    void RecordRun(const TaskRecord &task, const RunSummary &run);
    // The tooltip's line of the slot's last run, in the language last applied.
    QString LastRunLine(int slot, const RunSummary &run) const;
    void Pause(bool paused);
    void KeepInTrayChanged(bool keep);
    void StartAtLoginChanged(bool start);
    QString Text(const QString &key, const QString &fallback) const;
    QAction *AddAction(const char *name, std::function<void(bool)> handler, bool checkable = false);

    Scheduler &m_scheduler;
    const ChosenLanguage &m_language;
    QWidget &m_window;
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    QAction *m_showWindow, *m_runNow, *m_pause, *m_keepInTray, *m_startAtLogin, *m_quit;
    // Each task's last run, by slot, and its line in the tooltip.
    QMap<int, RunSummary> m_lastRuns;
    QMap<int, QString> m_lastRunLines;
    QIcon m_runningIcon, m_pausedIcon;
    // The tooltip's texts, read when the language changes: a tick reads no file.
    QString m_nextRunText, m_pausedText, m_lastRunText;
    TrayToolTipWords m_toolTipWords;
};
