#pragma once

#include <memory>

class ChosenLanguage;
class DesktopNotices;
class HistoryRecorder;
class RemoteSchedule;
class Scheduler;

// The schedule of a program and what serves it, made and wired in one order,
// for the windows and the window-free service alike: the scheduler, the
// history that records its runs (its problems go to standard error), the
// language the program speaks (English at each start) and the notices of runs
// that need the user, stuck ones among them. All of them listen before the
// owner loads the tasks and starts the scheduler. Given a remote, the
// scheduler shows and steers the schedule that another program runs.
class ProgramSchedule {
public:
    explicit ProgramSchedule(RemoteSchedule *remote = nullptr);
    ~ProgramSchedule();
    ProgramSchedule(const ProgramSchedule &) = delete;
    ProgramSchedule &operator=(const ProgramSchedule &) = delete;

    Scheduler &TaskScheduler() const { return *m_scheduler; }
    HistoryRecorder &History() const { return *m_history; }
    ChosenLanguage &Language() const { return *m_language; }
    DesktopNotices &Notices() const { return *m_notices; }

private:
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<HistoryRecorder> m_history;
    std::unique_ptr<ChosenLanguage> m_language;
    std::unique_ptr<DesktopNotices> m_notices;
};
