#include "app/Service.h"

#include "history/HistoryRecorder.h"
#include "moving/RunReport.h"
#include "moving/Scheduler.h"
#include "platform/StopSignals.h"
#include "settings/IniHelper.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Movers in flight get this long to finish their file when the service is
// asked to end; then they are killed, which they are built to survive. It
// keeps the whole ending within a second.
constexpr std::chrono::milliseconds MoverGrace(500);

void Log(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

} // namespace

void LogRuns(const Scheduler &scheduler)
{
    QObject::connect(&scheduler, &Scheduler::RunFinished, [](const RunResult &result) {
        for (const QString &line : RunReportLines(result))
            Log(line);
    });
}

int RunService(bool paused)
{
    Scheduler scheduler;
    scheduler.SetPaused(paused);
    scheduler.SetReloadAtReset(true);
    scheduler.ReloadTasks();
    LogRuns(scheduler);
    const HistoryRecorder history(scheduler, HistoryFilePath());
    if (!history.Problem().isEmpty())
        Log(EscapeControlCharacters(history.Problem()));
    QObject::connect(&scheduler, &Scheduler::RunListChanged, [&scheduler] {
        Log(QStringLiteral("Tasks reloaded from %1: %2 task(s)").arg(ConfigFilePath()).arg(scheduler.RunList().size()));
    });
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::Received, [&scheduler] {
        Log(QStringLiteral("Stopping"));
        scheduler.Stop(MoverGrace);
        QCoreApplication::quit();
    });
    Log(EscapeControlCharacters(QStringLiteral("Running the schedule of %1: %2 task(s), next run in %3")
                                    .arg(ConfigFilePath())
                                    .arg(scheduler.RunList().size())
                                    .arg(scheduler.CountdownText())));
    if (paused)
        Log(QStringLiteral("Paused: no run starts until Paused=0 in the [Background] section of Config.ini and a restart"));
    scheduler.Start();
    return QCoreApplication::exec();
}
