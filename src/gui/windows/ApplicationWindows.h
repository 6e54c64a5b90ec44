#pragma once

#include "core/history/ProgramSchedule.h"

#include <memory>

class TFrmMain;
class TFrmAbout;
class TFrmInterval;
class TFrmAddTask;
class TFrmActivity;

// The program's four windows, made in their order (main window, About,
// Interval, Add Task) into their global variables, and after them the
// Activity window, all hidden, around the program's schedule (ProgramSchedule):
// the scheduler they show, paused as it was left, whose tick starts with them,
// the history that records its runs, the language they speak and the notices,
// a click on which shows the task's activity. They live as long as this object
// and the globals are cleared with them. Given a remote, they show the
// schedule that another program runs instead, and steer it.
class ApplicationWindows {
public:
    explicit ApplicationWindows(RemoteSchedule *remote = nullptr);
    ~ApplicationWindows();
    ApplicationWindows(const ApplicationWindows &) = delete;
    ApplicationWindows &operator=(const ApplicationWindows &) = delete;

    // The notices of runs that need the user; a click shows the task's activity.
    DesktopNotices &Notices() const { return m_schedule.Notices(); }
    // The history of the runs, whose reader answers the windows' reads.
    HistoryRecorder &History() const { return m_schedule.History(); }

private:
    // First, so the last to go: the windows refer to it.
    ProgramSchedule m_schedule;
    std::unique_ptr<TFrmMain> m_main;
    std::unique_ptr<TFrmAbout> m_about;
    std::unique_ptr<TFrmInterval> m_interval;
    std::unique_ptr<TFrmAddTask> m_addTask;
    std::unique_ptr<TFrmActivity> m_activity;
};
