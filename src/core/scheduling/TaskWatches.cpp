/*
 * Keeps one watch per slot for the listed tasks that watch their folder, and passes on each
 * watch's signals with its task attached. Follow rebuilds the set from a new list, keeping the
 * watches of unchanged tasks and handing the others to Add. A new source reaches only the watches
 * that Add makes afterwards.
 */
#include "core/scheduling/TaskWatches.h"

#include <utility>

TaskWatches::~TaskWatches() = default;

void TaskWatches::SetSource(FolderEventsSource source)
{
    m_source = std::move(source);
}

void TaskWatches::Follow(const QList<TaskRecord> &tasks)
{
    // Whatever is not moved back out of the old map is destroyed on return, which ends the watches
    // of tasks that left the list or stopped watching.
    std::map<int, std::unique_ptr<TaskWatch>> before = std::exchange(m_watches, {});
    for (const TaskRecord &task : tasks) {
        if (!task.IsWatching())
            continue;
        std::unique_ptr<TaskWatch> watch;
        if (const auto found = before.find(task.Slot); found != before.end())
            watch = std::move(found->second);
        if (watch && watch->Task() == task)
            m_watches[task.Slot] = std::move(watch);
        else
            Add(task, std::move(watch));
    }
}

void TaskWatches::Add(const TaskRecord &task, std::unique_ptr<TaskWatch> replaced)
{
    auto watch = std::make_unique<TaskWatch>(task, m_source, m_clock, m_identity);
    connect(watch.get(), &TaskWatch::RunWanted, this,
            [this, task](int minAgeSeconds) { emit RunWanted(task, minAgeSeconds); });
    connect(watch.get(), &TaskWatch::Trouble, this, [this, task](WatchTrouble trouble, const QString &remedy) {
        // Remembered by slot, not by watch, so a replacement watch that finds none left either
        // stays silent.
        if (trouble == WatchTrouble::NoWatchesLeft && m_toldNoWatches.contains(task.Slot))
            return;
        if (trouble == WatchTrouble::NoWatchesLeft)
            m_toldNoWatches.insert(task.Slot);
        emit Trouble(task, trouble, remedy);
    });
    if (replaced && replaced->Task().From == task.From)
        watch->TakeWaitingFiles(*replaced);
    // Let go before the new one starts, which then needs no second one of the
    // user's limited watches.
    replaced.reset();
    // The signals are connected by now, as Start can emit Trouble before it returns.
    watch->Start();
    m_watches[task.Slot] = std::move(watch);
}

TaskWatch *TaskWatches::Watch(int slot) const
{
    const auto found = m_watches.find(slot);
    return found == m_watches.end() ? nullptr : found->second.get();
}

void TaskWatches::CheckFolders()
{
    for (const auto &[slot, watch] : m_watches)
        watch->Retry(TaskWatch::Looker::Countdown);
}
