#pragma once

#include "core/scheduling/Scheduler.h"
#include "core/settings/TaskSlots.h"

#include <QDir>
#include <QTest>

// A watching task from folder "in" of the working folder to "out".
inline TaskRecord WatchingTask(const QString &pattern = QStringLiteral("*.mp4"), int minAge = 0)
{
    TaskRecord task{pattern, QDir::current().filePath(QStringLiteral("in")), QDir::current().filePath(QStringLiteral("out")),
                    1};
    task.MinAgeSeconds = minAge;
    task.Watch = true;
    return task;
}

// Stores the task and has the scheduler load it.
inline void Load(Scheduler &scheduler, const TaskRecord &task)
{
    QVERIFY(SaveTask(task));
    scheduler.ReloadTasks();
}
