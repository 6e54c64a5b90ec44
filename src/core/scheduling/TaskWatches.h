#pragma once

#include "core/scheduling/TaskWatch.h"

#include <QObject>
#include <QSet>

#include <map>
#include <memory>

// The watches of the run list's tasks that ask to watch and are switched on.
class TaskWatches : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TaskWatches() override;

    // Where the news of a folder comes from; the system's own when not set.
    void SetSource(FolderEventsSource source);
    // The clock of the quiet times of watches made from now on.
    void SetClock(TaskWatch::Clock clock) { m_clock = std::move(clock); }
    // How watches made from now on name the folder they watch.
    void SetIdentity(FolderIdentitySource identity) { m_identity = std::move(identity); }
    // Watches the tasks of this list that ask for it: a task unchanged keeps
    // its watch, a changed one gets a new one (which takes the files waiting
    // in their quiet time when the folder is the same), the others lose theirs.
    void Follow(const QList<TaskRecord> &tasks);
    // The watch of the task in this slot; none when it does not watch.
    TaskWatch *Watch(int slot) const;
    // Tries again each watch whose folder was not there or is another now,
    // as the countdown's run of every task begins.
    void CheckFolders();

signals:
    void RunWanted(const TaskRecord &task, int minAgeSeconds);
    // A trouble told once per task is NoWatchesLeft; an overflow each time.
    void Trouble(const TaskRecord &task, WatchTrouble trouble, const QString &remedy);

private:
    // Watches the task; replaced, when given, is the watch of its slot before.
    void Add(const TaskRecord &task, std::unique_ptr<TaskWatch> replaced);

    FolderEventsSource m_source = WatchFolderEvents;
    TaskWatch::Clock m_clock = TaskWatch::SteadyMilliseconds;
    FolderIdentitySource m_identity = TaskWatch::SystemFolderIdentity;
    std::map<int, std::unique_ptr<TaskWatch>> m_watches;
    // The slots whose user was told that no watches were left.
    QSet<int> m_toldNoWatches;
};
