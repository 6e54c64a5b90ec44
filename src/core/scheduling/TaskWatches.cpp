#include "core/scheduling/TaskWatches.h"

TaskWatches::~TaskWatches() = default;

void TaskWatches::SetSource(FolderEventsSource source)
{
    m_source = std::move(source);
}

void TaskWatches::Follow(const QList<TaskRecord> &tasks)
{
    std::map<int, std::unique_ptr<TaskWatch>> kept;
    for (const TaskRecord &task : tasks) {
        if (!task.IsWatching())
            continue;
        const auto found = m_watches.find(task.Slot);
        if (found != m_watches.end() && found->second->Task() == task)
            kept[task.Slot] = std::move(found->second);
    }
    m_watches = std::move(kept);
    for (const TaskRecord &task : tasks) {
        if (task.IsWatching() && !m_watches.contains(task.Slot))
            Add(task);
    }
}

void TaskWatches::Add(const TaskRecord &task)
{
    auto watch = std::make_unique<TaskWatch>(task, m_source, m_clock, m_identity);
    connect(watch.get(), &TaskWatch::RunWanted, this,
            [this, task](int minAgeSeconds) { emit RunWanted(task, minAgeSeconds); });
    connect(watch.get(), &TaskWatch::Trouble, this, [this, task](WatchTrouble trouble, const QString &remedy) {
        if (trouble == WatchTrouble::NoWatchesLeft && m_toldNoWatches.contains(task.Slot))
            return;
        if (trouble == WatchTrouble::NoWatchesLeft)
            m_toldNoWatches.insert(task.Slot);
        emit Trouble(task, trouble, remedy);
    });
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
        watch->Retry();
}
