#pragma once

#include "core/scheduling/MoverLauncher.h"
#include "core/scheduling/StuckRuns.h"
#include "core/scheduling/TaskWatches.h"
#include "core/settings/SettingsReadCheck.h"
#include "core/settings/TaskRings.h"
#include "core/settings/TaskSlots.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class RemoteSchedule;
struct ScheduleState;

// What came of one task in one cycle.
struct RunResult {
    enum class Outcome {
        Ended,        // the mover ran and ended; Exit tells how
        NotStarted,   // the mover could not be started; Problem tells why
        StillRunning, // not started: the task's mover from an earlier cycle still runs
    };
    TaskRecord Task;
    Outcome Kind = Outcome::Ended;
    MoverExit Exit;
    QString Problem;
    QDateTime Started, Finished;
    // The token given to the mover for its run in the history; 0 where none started.
    qint64 Token = 0;
};

// The mover's arguments for one task: SOURCE PATTERN TARGET, texts unchanged,
// after the end of options, so a text that begins with "--" is never an option.
QStringList MoveArguments(const TaskRecord &task);
// The mover's options that the task's own settings ask for.
QStringList TaskMoverOptions(const TaskRecord &task);

// The schedule that moves files: the run list, the countdown and its
// one-second tick, and the movers each cycle starts, with their results.
// Windows, tray and service only show and steer it.
//
// The countdown text is the only store of the remaining time. It starts as
// the stored interval and loses a second per tick; at 00:00:00 it is reset to
// the stored interval, read anew, and the cycle starts one mover per task of
// the run list that is not switched off, without waiting for any. The run list is what was loaded last
// (ReloadTasks); the settings file is not read again behind its back.
class Scheduler : public QObject {
    Q_OBJECT
public:
    // Starts movers with the given launcher, tovrane-move processes when none.
    explicit Scheduler(std::unique_ptr<MoverLauncher> launcher = {}, QObject *parent = nullptr);
    ~Scheduler() override;

    // Starts the movers of later cycles with this launcher; those already
    // running go on unwatched.
    void SetLauncher(std::unique_ptr<MoverLauncher> launcher);

    // Starts the one-second tick.
    void Start();
    // One tick: a second less, and the cycle when the countdown reaches zero;
    // nothing while paused.
    void Tick();
    // Starts the cycle at once; the countdown goes on as it was.
    void RunNow();
    // Starts the run list's task in this slot at once, switched off or not;
    // the countdown goes on as it was. False when the run list has no such task.
    bool RunTaskNow(int slot);

    // Starts a dry run of the run list's task in this slot, switched off or
    // not, with the task's own options: PreviewFinished follows. False when
    // the run list has no such task or the mover could not start (problem).
    bool PreviewTask(int slot, QString &problem);

    QString CountdownText() const { return m_countdown; }
    // The stored interval when it differs from the one the countdown runs
    // with: it takes effect at the next reset, or now with StartNewInterval.
    // Empty when nothing waits, and in a view of another program's schedule.
    QString WaitingInterval() const;
    // Restarts the countdown from the waiting interval; false when none waits.
    bool StartNewInterval();
    // True when the settings file holds other tasks than the run list, which
    // follows it only on ReloadTasks.
    bool StoredTasksDiffer() const;
    const QList<TaskRecord> &RunList() const { return m_runList; }
    // The run list from the settings file, as it is now.
    void ReloadTasks();
    // Whether the settings file could be read whole at the last reload of the
    // run list or reset of the countdown, the two reads that take effect.
    SettingsReadCheck &SettingsCheck() { return m_settingsCheck; }
    const SettingsReadCheck &SettingsCheck() const { return m_settingsCheck; }
    void ClearRunList();
    // The run list after one slot was changed or emptied in the settings file:
    // the task of the same slot takes the new values, or leaves the list.
    void UpdateTask(const TaskRecord &task);
    void RemoveTask(int slot);
    // When on, each reset reloads the run list before the cycle starts, so
    // that edits of the settings file need no Refresh (the service).
    void SetReloadAtReset(bool reload) { m_reloadAtReset = reload; }

    // While paused the countdown stands still and no cycle starts by itself.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }

    // Options put before each mover's own arguments, asked once per mover
    // started with the token of its run, unique to it (the history's run for it).
    using MoverOptions = std::function<QStringList(const TaskRecord &, qint64 token)>;
    void SetMoverOptions(MoverOptions options) { m_moverOptions = std::move(options); }

    // Makes this object a view of the schedule that another program runs on
    // the same settings: the countdown, the pause and the run list come from
    // there; Run Now, Run Task Now and Pause are asked of it, and each change
    // of the run list asks it to read Config.ini again. No tick here moves
    // anything and no mover starts here, but for previews, which move nothing.
    void ViewRemote(RemoteSchedule &remote);
    // Who runs the schedule that this object shows.
    enum class Runner {
        Here,    // this program
        Service, // the program it views (ViewRemote)
        Nobody,  // the viewed program went away
    };
    Runner ScheduleRunner() const;

    // The watches of the tasks that watch their folder; none in a view of
    // another program's schedule, which watches them itself.
    TaskWatches &Watches() { return m_watches; }
    const TaskWatches &Watches() const { return m_watches; }

    // How the task of this slot watches its folder: by its watch here, or in a
    // view as the other program last said; none when it does not watch, or
    // the other program did not say.
    std::optional<WatchMode> WatchModeOf(int slot) const;

    // Whether the task of this slot passes files round a ring of folders
    // with others (see TaskRings): a watch leaves what the ring's watches
    // bring into its folder for the countdown.
    bool InRing(int slot) const { return m_rings.InRing(slot); }

    // Finds the movers of the task runs that do nothing (RunStuck), at each tick.
    StuckRuns &Stuck() { return m_stuck; }
    // The process of the task's mover that was found stuck and still runs; 0 when none.
    qint64 StuckProcessOf(const TaskRecord &task) const;

    // Movers started and not yet ended.
    int RunningCount() const { return int(m_running.size()); }
    // Ends the tick and every running mover: see MoverLauncher::StopAll.
    void Stop(std::chrono::milliseconds grace);

signals:
    void CountdownChanged(const QString &text);
    // The countdown started from the stored interval anew.
    void IntervalStarted();
    void RunListChanged();
    void PausedChanged(bool paused);
    void RunFinished(const RunResult &result);
    void PreviewFinished(const TaskRecord &task, const MoverExit &exit);
    // Something about a task's watch that the user is to know of.
    void WatchProblem(const TaskRecord &task, WatchTrouble trouble, const QString &remedy);
    // The task's mover, this process, has done nothing for a while: told once a run.
    void RunStuck(const TaskRecord &task, qint64 processId);
    // The program whose schedule this object views went away: nobody runs it now.
    void RemoteLost();

private:
    struct Running {
        TaskRecord Task;
        QDateTime Started;
        bool Preview = false; // a dry run, which is no run of the task
        qint64 Token = 0;     // of the run, given to its mover
        // The slots whose watches hold their news while this watched run of
        // a ring task fills their folders.
        QList<int> HeldWatches;
    };
    void SetCountdown(const QString &text);
    void SetRunList(const QList<TaskRecord> &tasks);
    void RunCycle();
    // Starts the task's mover; a file younger than minAgeSeconds, when longer
    // than the task's own minimum age, stays.
    void Launch(const TaskRecord &task, int minAgeSeconds = 0, bool watched = false);
    // The held watches of a run that ended take their news again, but of the names it published.
    void ReleaseWatches(const Running &running, const std::optional<QSet<QByteArray>> &published);
    // A run that the task's watch asks for: one mover per task at a time, so
    // while one runs the task runs again once it ends.
    void RunWatched(const TaskRecord &task, int minAgeSeconds);
    const TaskRecord *ListedTask(int slot) const;
    // The listed task of the slot when it is switched on and watches.
    const TaskRecord *WatchingTask(int slot) const;
    // Forgets the runs the watches asked for that no longer belong to their
    // slot's task: it stopped watching, was switched off, or another took the slot.
    void DropStaleWatchedRuns(const QList<TaskRecord> &before);
    bool IsRunning(const TaskRecord &task) const;
    void OnMoverEnded(quint64 id, const MoverExit &exit);
    void ShowRemoteState(const ScheduleState &state);
    // After the window changed the tasks in Config.ini: the remote reads it again.
    void TellRemoteOfChange();

    std::unique_ptr<MoverLauncher> m_launcher;
    QTimer m_ticker;
    QString m_countdown;
    // The interval that the countdown started from last.
    QString m_runningInterval;
    SettingsReadCheck m_settingsCheck;
    QList<TaskRecord> m_runList;
    QHash<quint64, Running> m_running;
    quint64 m_nextRunId = 1;
    StuckRuns m_stuck;
    bool m_reloadAtReset = false;
    bool m_paused = false;
    MoverOptions m_moverOptions;
    RemoteSchedule *m_remote = nullptr;
    bool m_remoteLost = false;
    TaskWatches m_watches;
    // The rings of the run list's tasks, found when the list changes and at each cycle.
    TaskRings m_rings;
    // The minimum age of the run that each slot's watch asked for while its
    // mover ran, or while the schedule was paused.
    QHash<int, int> m_watchedAgain, m_watchedWhilePaused;
    // In a view: the watch modes the other program last told of, by slot.
    QHash<int, WatchMode> m_remoteWatchModes;
};
