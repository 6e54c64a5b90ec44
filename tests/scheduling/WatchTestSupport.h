#pragma once

#include "core/scheduling/Scheduler.h"
#include "core/settings/TaskSlots.h"

#include "FakeMoverLauncher.h"
#include "TestSupport.h"

#include <QDir>
#include <QObject>
#include <QTest>

#include <memory>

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

// What each watch test starts from: a working folder with "in" and "out", and
// a scheduler that starts the fake mover and times its quiet times by m_now.
class WatchFixture : public QObject {
protected:
    void SetUpFixture()
    {
        m_folder = std::make_unique<TemporaryWorkingFolder>();
        QVERIFY(QDir().mkdir(QStringLiteral("in")) && QDir().mkdir(QStringLiteral("out")));
        m_scheduler = std::make_unique<Scheduler>();
        m_launcher = InstallFakeLauncher(*m_scheduler);
        m_now = 0;
        m_scheduler->Watches().SetClock([this] { return m_now; });
    }

    std::unique_ptr<TemporaryWorkingFolder> m_folder;
    std::unique_ptr<Scheduler> m_scheduler;
    FakeMoverLauncher *m_launcher = nullptr;
    qint64 m_now = 0;
};
