/*
 * Counts down to the next cycle, starts a mover for each enabled task and follows every run by its
 * id in m_running until OnMoverEnded takes it out. Watches ask for runs through RunWatched, which
 * puts them off while the schedule is paused or the same task runs. A watched run that fills the
 * folders of other tasks holds their watches until it ends, is found stuck or is given up. Once
 * ViewRemote is called, the object shows another program's schedule: Tick starts no cycles, state
 * comes in through ShowRemoteState, and requests such as RunNow are sent on.
 */
#include "core/scheduling/Scheduler.h"

#include "core/scheduling/Countdown.h"
#include "core/scheduling/MoverRecords.h"
#include "core/scheduling/RemoteSchedule.h"
#include "core/scheduling/ScheduleRequests.h"

#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace {

constexpr int TickMilliseconds = 1000;

// A run's token: random, so that no other run of this program or of another
// (the service, a window) has it, however soon process ids are given again.
qint64 NewRunToken()
{
    return qint64(QRandomGenerator::system()->generate64() >> 1) + 1;
}

bool SameTask(const TaskRecord &a, const TaskRecord &b)
{
    // The age, the enabled flag and the other options are left out, so a run going on still counts
    // as its task's after those are edited.
    return a.Slot == b.Slot && a.FileType == b.FileType && a.From == b.From && a.To == b.To;
}

} // namespace

QStringList MoveArguments(const TaskRecord &task)
{
    // By the usual convention "--" ends the options, so a folder or file type that begins with a
    // dash is not taken for one.
    return {QStringLiteral("--"), task.From, task.FileType, task.To};
}

QStringList TaskMoverOptions(const TaskRecord &task)
{
    QStringList options;
    if (task.KeepBoth)
        options << QStringLiteral("--keep-both");
    if (task.MinAgeSeconds > 0)
        options << QStringLiteral("--min-age") << QString::number(task.MinAgeSeconds);
    return options;
}

Scheduler::Scheduler(std::unique_ptr<MoverLauncher> launcher, QObject *parent)
    : QObject(parent), m_countdown(LoadIntervalText()), m_runningInterval(m_countdown)
{
    SetLauncher(launcher ? std::move(launcher) : std::make_unique<ProcessMoverLauncher>());
    m_ticker.setInterval(TickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &Scheduler::Tick);
    connect(&m_watches, &TaskWatches::RunWanted, this, &Scheduler::RunWatched);
    connect(&m_watches, &TaskWatches::Trouble, this, &Scheduler::WatchProblem);
}

Scheduler::~Scheduler() = default;

void Scheduler::SetLauncher(std::unique_ptr<MoverLauncher> launcher)
{
    // What the runs going on unwatched publish is not known.
    for (const Running &running : std::as_const(m_running))
        ReleaseWatches(running, QSet<QByteArray>());
    m_running.clear();
    m_launcher = std::move(launcher);
    connect(m_launcher.get(), &MoverLauncher::Ended, this, &Scheduler::OnMoverEnded);
}

void Scheduler::Start()
{
    m_ticker.start();
}

void Scheduler::Tick()
{
    // Also while paused: a mover started before goes on.
    for (const quint64 id : m_stuck.Check()) {
        // SetLauncher clears the runs but leaves m_stuck as it is, so an id found here may have no
        // run any more.
        const auto running = m_running.find(id);
        if (running == m_running.end())
            continue;
        // The watches it held hear again; what it may yet publish is not known.
        ReleaseWatches(*running, std::nullopt);
        // Emptied so that OnMoverEnded does not release the same watches again if the mover ends
        // after all.
        running->HeldWatches.clear();
        // A copy, because a handler of RunStuck may change m_running and leave the iterator
        // pointing nowhere.
        const TaskRecord task = running->Task;
        emit RunStuck(task, m_launcher->ProcessIdOf(id));
    }
    // During a pause the countdown stands still and goes on from the same value afterwards.
    if (m_paused || m_remote)
        return;
    const CountdownStep step = AdvanceCountdown(m_countdown);
    SetCountdown(step.Caption);
    if (!step.RunCycle)
        return;
    // On the tick that starts a cycle the caption is the interval now running, which
    // WaitingInterval compares with the stored one.
    m_runningInterval = step.Caption;
    m_settingsCheck.Check();
    emit IntervalStarted();
    if (m_reloadAtReset)
        ReloadTasks();
    RunCycle();
}

void Scheduler::RunNow()
{
    if (m_remote)
        m_remote->Send(ScheduleVerb::RunNow);
    else
        RunCycle();
}

// The pointer leads into m_runList and holds only until that list is next replaced.
const TaskRecord *Scheduler::ListedTask(int slot) const
{
    const auto found = std::find_if(m_runList.cbegin(), m_runList.cend(),
                                    [&](const TaskRecord &task) { return task.Slot == slot; });
    return found == m_runList.cend() ? nullptr : &*found;
}

const TaskRecord *Scheduler::WatchingTask(int slot) const
{
    const TaskRecord *task = ListedTask(slot);
    return task && task->IsWatching() ? task : nullptr;
}

void Scheduler::DropStaleWatchedRuns(const QList<TaskRecord> &before)
{
    // A queued run survives only if its slot still has a watching task of the same type and
    // folders. When slot 3 changes from /a to /b, the run that files in /a asked for is dropped; a
    // changed minimum age keeps it.
    const auto stale = [&](int slot) {
        const TaskRecord *now = WatchingTask(slot);
        const auto was = std::find_if(before.cbegin(), before.cend(),
                                      [&](const TaskRecord &task) { return task.Slot == slot; });
        return !now || was == before.cend() || !SameTask(*was, *now);
    };
    for (QHash<int, int> *queued : {&m_watchedAgain, &m_watchedWhilePaused})
        queued->removeIf([&](const std::pair<const int &, int &> &run) { return stale(run.first); });
}

// With a remote, true means only that this view lists the slot and the request was sent; a refusal
// comes later, through the remote's Refused signal.
bool Scheduler::RunTaskNow(int slot)
{
    const TaskRecord *task = ListedTask(slot);
    if (task && m_remote)
        m_remote->Send(RunTaskRequest(slot));
    else if (task)
        Launch(*task);
    return task != nullptr;
}

bool Scheduler::PreviewTask(int slot, QString &problem)
{
    const TaskRecord *task = ListedTask(slot);
    if (!task)
        return false;
    const quint64 id = m_nextRunId++;
    // Marked as a preview, with token 0: IsRunning passes over it, so a dry run does not hold up a
    // real run of the task, and its end is told by PreviewFinished instead of RunFinished.
    m_running.insert(id, {*task, QDateTime::currentDateTime(), true, 0, {}});
    const QStringList options{QStringLiteral("--dry-run"), QStringLiteral("--records"), QStringLiteral("1")};
    if (m_launcher->Start(id, options + TaskMoverOptions(*task) + MoveArguments(*task), problem))
        return true;
    m_running.remove(id);
    return false;
}

void Scheduler::SetPaused(bool paused)
{
    // Sent even when m_paused already has this value, because in a view it is only the last state
    // heard and may be out of date.
    if (m_remote)
        m_remote->Send(paused ? ScheduleVerb::Pause : ScheduleVerb::Resume);
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit PausedChanged(m_paused);
    if (!m_paused) {
        // Taken out before the loop, since a handler of RunFinished may pause again and so add
        // entries to the member while the loop goes on.
        const QHash<int, int> wanted = std::exchange(m_watchedWhilePaused, {});
        for (auto slot = wanted.cbegin(); slot != wanted.cend(); ++slot) {
            if (const TaskRecord *task = WatchingTask(slot.key()))
                RunWatched(*task, slot.value());
        }
    }
}

void Scheduler::ViewRemote(RemoteSchedule &remote)
{
    // Kept by address and not owned: remote has to live as long as this scheduler may send through
    // it.
    m_remote = &remote;
    // An empty list ends the watching here; otherwise this program would start watched runs beside
    // those of the program that runs the schedule.
    m_watches.Follow({});
    connect(&remote, &RemoteSchedule::StateReceived, this, &Scheduler::ShowRemoteState);
    connect(&remote, &RemoteSchedule::Lost, this, [this] {
        // m_remote stays set, so Tick does not take over the countdown after the loss;
        // ScheduleRunner now answers Nobody.
        m_remoteLost = true;
        emit RemoteLost();
    });
}

Scheduler::Runner Scheduler::ScheduleRunner() const
{
    if (!m_remote)
        return Runner::Here;
    return m_remoteLost ? Runner::Nobody : Runner::Service;
}

void Scheduler::ShowRemoteState(const ScheduleState &state)
{
    SetCountdown(state.Countdown);
    if (state.Paused != m_paused) {
        m_paused = state.Paused;
        emit PausedChanged(m_paused);
    }
    // Set before the list, as handlers of RunListChanged may ask WatchModeOf. The list goes in
    // through SetRunList, not ReloadTasks, which would send a reload back for each change heard.
    m_remoteWatchModes = state.WatchModes;
    SetRunList(state.Tasks);
}

std::optional<WatchMode> Scheduler::WatchModeOf(int slot) const
{
    if (m_remote) {
        const auto told = m_remoteWatchModes.constFind(slot);
        return told == m_remoteWatchModes.cend() ? std::nullopt : std::optional(*told);
    }
    const TaskWatch *watch = m_watches.Watch(slot);
    return watch ? std::optional(watch->Mode()) : std::nullopt;
}

void Scheduler::TellRemoteOfChange()
{
    // The request carries no task: the other program reads its stored settings again, so a change
    // has to be stored before this is called to take effect there.
    if (m_remote)
        m_remote->Send(ScheduleVerb::Reload);
}

QString Scheduler::WaitingInterval() const
{
    // A view cannot tell which interval the other program's countdown runs with.
    if (m_remote)
        return {};
    // The parsed values are compared, so two spellings of one interval are no change. A stored
    // text that does not parse counts as nothing waiting.
    const std::optional<int> stored = ParseCountdown(LoadIntervalText());
    if (!stored || stored == ParseCountdown(m_runningInterval))
        return {};
    return FormatCountdown(*stored);
}

bool Scheduler::StartNewInterval()
{
    const QString waiting = WaitingInterval();
    if (waiting.isEmpty())
        return false;
    // Set before the signals, so that their handlers no longer find an interval waiting.
    m_runningInterval = waiting;
    SetCountdown(waiting);
    emit IntervalStarted();
    return true;
}

bool Scheduler::StoredTasksDiffer() const
{
    return LoadTasks() != m_runList;
}

void Scheduler::SetCountdown(const QString &text)
{
    if (text == m_countdown)
        return;
    m_countdown = text;
    emit CountdownChanged(m_countdown);
}

void Scheduler::ReloadTasks()
{
    m_settingsCheck.Check();
    SetRunList(LoadTasks());
    TellRemoteOfChange();
}

void Scheduler::ClearRunList()
{
    SetRunList({});
    TellRemoteOfChange();
}

void Scheduler::UpdateTask(const TaskRecord &task)
{
    QList<TaskRecord> tasks = m_runList;
    std::replace_if(
        tasks.begin(), tasks.end(), [&](const TaskRecord &listed) { return listed.Slot == task.Slot; }, task);
    SetRunList(tasks);
    TellRemoteOfChange();
}

void Scheduler::RemoveTask(int slot)
{
    QList<TaskRecord> tasks = m_runList;
    tasks.removeIf([&](const TaskRecord &listed) { return listed.Slot == slot; });
    SetRunList(tasks);
    TellRemoteOfChange();
}

void Scheduler::SetRunList(const QList<TaskRecord> &tasks)
{
    const bool same = tasks == m_runList;
    // DropStaleWatchedRuns compares the old tasks with m_runList, so the new list has to be in
    // place when it is called.
    const QList<TaskRecord> before = std::exchange(m_runList, tasks);
    DropStaleWatchedRuns(before);
    if (!same)
        m_rings = TaskRings(m_runList);
    if (!m_remote)
        m_watches.Follow(m_runList);
    if (!same)
        emit RunListChanged();
}

void Scheduler::Stop(std::chrono::milliseconds grace)
{
    m_ticker.stop();
    m_watches.Follow({});
    // Stopping movers ends their runs: none that a watch asked for starts after them.
    m_watchedAgain.clear();
    m_watchedWhilePaused.clear();
    m_launcher->StopAll(grace);
}

void Scheduler::RunCycle()
{
    // A copy: a result handler may reload the run list while the cycle goes on.
    const QList<TaskRecord> runList = m_runList;
    m_watches.CheckFolders();
    // A folder of a task may have come, or another be in its place.
    m_rings = TaskRings(runList);
    for (const TaskRecord &task : runList) {
        if (task.Enabled)
            Launch(task);
    }
}

qint64 Scheduler::StuckProcessOf(const TaskRecord &task) const
{
    for (auto running = m_running.cbegin(); running != m_running.cend(); ++running)
        if (!running->Preview && SameTask(running->Task, task) && m_stuck.Found(running.key()))
            return m_launcher->ProcessIdOf(running.key());
    // 0 stands for no stuck mover; Launch likewise does not watch a process whose id is given as
    // 0.
    return 0;
}

bool Scheduler::IsRunning(const TaskRecord &task) const
{
    return std::any_of(m_running.cbegin(), m_running.cend(),
                       [&](const Running &running) { return !running.Preview && SameTask(running.Task, task); });
}

void Scheduler::RunWatched(const TaskRecord &task, int minAgeSeconds)
{
    // The queue tells who empties it: SetPaused when the pause ends, or OnMoverEnded when the
    // task's current run does.
    QHash<int, int> &later = m_paused ? m_watchedWhilePaused : m_watchedAgain;
    if (m_paused || IsRunning(task)) {
        // One entry per slot, however often the watch asks: wishes for 10 and then 60 seconds
        // become a single run with 60.
        later[task.Slot] = std::max(later.value(task.Slot), minAgeSeconds);
        return;
    }
    Launch(task, minAgeSeconds, true);
}

void Scheduler::Launch(const TaskRecord &task, int minAgeSeconds, bool watched)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (IsRunning(task)) {
        emit RunFinished({task, RunResult::Outcome::StillRunning, {}, {}, now, now});
        return;
    }
    // Recorded before the start: a mover may report its end before Start returns.
    const quint64 id = m_nextRunId++;
    // The reference is used only up to Start, which may report the end at once and so remove the
    // entry it refers to.
    Running &running = *m_running.insert(id, {task, now, false, NewRunToken(), {}});
    QString problem;
    TaskRecord asRun = task;
    // The longer age wins: a task's 30 seconds and a watch's 5 give --min-age 30. The task in the
    // results keeps its own value.
    asRun.MinAgeSeconds = std::max(task.MinAgeSeconds, minAgeSeconds);
    QStringList options = (m_moverOptions ? m_moverOptions(task, running.Token) : QStringList()) + TaskMoverOptions(asRun);
    // A watched run of a ring task tells which files it published, whose
    // news the watches it fills leave for the countdown.
    for (const int fed : watched ? m_rings.FedBy(task.Slot) : QList<int>()) {
        if (TaskWatch *watch = m_watches.Watch(fed)) {
            // Held before the mover starts, so that even its first file finds the watch holding.
            watch->HoldArrivals();
            running.HeldWatches.append(fed);
        }
    }
    if (!running.HeldWatches.isEmpty())
        options << QStringLiteral("--records") << QStringLiteral("1");
    // Asked as the mover starts, not when the run was wanted: a run that
    // waited for another leaves the files waiting now.
    if (const TaskWatch *watch = m_watches.Watch(task.Slot)) {
        if (const std::optional<qint64> waiting = watch->EarliestWaitingChange())
            options << QStringLiteral("--changed-before") << QString::number(*waiting);
    }
    if (!m_launcher->Start(id, options + MoveArguments(task), problem)) {
        // No mover ran, so the empty set is exact: nothing was published. The entry is taken out
        // before the signal, or a handler that tries the task again would be told that it still
        // runs.
        ReleaseWatches(m_running.take(id), QSet<QByteArray>());
        emit RunFinished({task, RunResult::Outcome::NotStarted, {}, problem, now, now});
        return;
    }
    // Unless it has ended already, before Start returned.
    if (const qint64 process = m_launcher->ProcessIdOf(id); process != 0 && m_running.contains(id))
        m_stuck.Watch(id, process);
}

void Scheduler::OnMoverEnded(quint64 id, const MoverExit &exit)
{
    const auto found = m_running.find(id);
    if (found == m_running.end())
        return;
    // Taken out before the signals, so that IsRunning no longer counts this run, neither for their
    // handlers nor for the queued run started below.
    const Running running = std::move(*found);
    m_running.erase(found);
    m_stuck.Forget(id);
    // Read only for the watches it holds: the records of a large run take long to read.
    if (!running.HeldWatches.isEmpty())
        ReleaseWatches(running, PublishedNames(exit));
    // A preview's end leaves m_watchedAgain alone: a run queued there waits for the task's real
    // run, which may still go on.
    if (running.Preview) {
        emit PreviewFinished(running.Task, exit);
        return;
    }
    emit RunFinished(
        {running.Task, RunResult::Outcome::Ended, exit, {}, running.Started, QDateTime::currentDateTime(), running.Token});
    // Looked up after RunFinished, whose handlers may reload the tasks and thereby drop the entry.
    const auto again = m_watchedAgain.find(running.Task.Slot);
    if (again == m_watchedAgain.end())
        return;
    const int minAgeSeconds = again.value();
    m_watchedAgain.erase(again);
    // RunWatched rather than Launch, because a handler may have paused the schedule or started the
    // task anew; the run is then queued once more.
    if (const TaskRecord *task = WatchingTask(running.Task.Slot))
        RunWatched(*task, minAgeSeconds);
}

void Scheduler::ReleaseWatches(const Running &running, const std::optional<QSet<QByteArray>> &published)
{
    // Slots were stored, not pointers, as the run list may have changed since Launch; a slot
    // without a watch now is passed over. An empty set says that nothing was published, nullopt
    // that the names are not known.
    for (const int slot : running.HeldWatches)
        if (TaskWatch *watch = m_watches.Watch(slot))
            watch->ReleaseArrivals(published);
}
