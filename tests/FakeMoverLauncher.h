#pragma once

#include "core/scheduling/MoverLauncher.h"
#include "core/scheduling/Scheduler.h"

#include <QList>
#include <QStringList>

#include <memory>

// Stands in for the mover processes: records what would start. Movers end at
// once with exit status 0 unless HoldRunning is set; then End ends them.
class FakeMoverLauncher final : public MoverLauncher {
public:
    QList<QStringList> Started;        // each mover's SOURCE PATTERN TARGET
    QList<QStringList> StartedOptions; // and the options before them
    QList<bool> OptionsEnded;          // whether "--" stood between the two
    QList<quint64> RunningIds;
    bool HoldRunning = false;
    QString RefuseWith;                       // when set, no mover starts and this is the problem
    QByteArray Output = "0 file(s) moved.\n"; // what each mover writes on its output
    QByteArray OutputEnd;                     // where set, the output passed the launcher's limit and ended so
    qint64 ProcessId = 0;                     // that each running mover has

    bool Start(quint64 id, const QStringList &arguments, QString &problem) override
    {
        if (!RefuseWith.isEmpty()) {
            problem = RefuseWith;
            return false;
        }
        Started.append(arguments.mid(arguments.size() - 3));
        QStringList options = arguments.first(arguments.size() - 3);
        OptionsEnded.append(!options.isEmpty() && options.takeLast() == u"--");
        StartedOptions.append(options);
        if (HoldRunning)
            RunningIds.append(id);
        else
            emit Ended(id, {0, false, Output, {}, OutputEnd.isEmpty() ? 0 : 1, OutputEnd});
        return true;
    }
    void StopAll(std::chrono::milliseconds) override
    {
        while (!RunningIds.isEmpty())
            emit Ended(RunningIds.takeFirst(), {-1, true, {}, {}, 0});
    }
    qint64 ProcessIdOf(quint64 id) const override { return RunningIds.contains(id) ? ProcessId : 0; }
    // Ends the oldest running mover with this exit.
    void EndOldest(const MoverExit &exit) { emit Ended(RunningIds.takeFirst(), exit); }
};

// Puts a fake launcher into the scheduler, which owns it.
inline FakeMoverLauncher *InstallFakeLauncher(Scheduler &scheduler)
{
    auto launcher = std::make_unique<FakeMoverLauncher>();
    FakeMoverLauncher *fake = launcher.get();
    scheduler.SetLauncher(std::move(launcher));
    return fake;
}
