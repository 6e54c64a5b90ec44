#include "app/Service.h"

#include "app/InstanceGuard.h"

#include "core/history/DesktopNotices.h"
#include "core/history/ProgramSchedule.h"
#include "core/platform/ConsoleText.h"
#include "core/platform/ProgramFolder.h"
#include "core/platform/ServiceSignals.h"
#include "core/scheduling/Countdown.h"
#include "core/scheduling/RunReport.h"
#include "core/scheduling/ScheduleRequests.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/IniHelper.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/SettingsProblemText.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>

namespace {

// Movers in flight get this long to finish their file when the service is
// asked to end; then they are killed, which they are built to survive. It
// keeps the whole ending within a second.
constexpr std::chrono::milliseconds MoverGrace(500);

void Log(const QString &line)
{
    PrintLine(stderr, line);
}

// The Activity window on the task, in a program of its own beside the
// service: it only reads the history, so it needs none of the schedule this
// process holds, and the service goes on if it cannot start (no display).
void OpenActivity(qint64 task)
{
    const QString program = ProgramFolder() + QStringLiteral("/tovrane");
    if (!QProcess::startDetached(program, {QStringLiteral("--activity"), QString::number(task)}, QDir::currentPath()))
        Log(QStringLiteral("Cannot open the Activity window: %1 does not start").arg(QDir::toNativeSeparators(program)));
}

// The service's notices: where no notification service answers, one line on
// standard error; a click opens the Activity window on the task.
void SendNotices(DesktopNotices &notices)
{
    // Where no notification service answers, the notice goes to the log, as
    // one line: the tracker tells each problem once, so the log tells it once.
    notices.SetFallback([](const QString &title, const QString &text) {
        const QString line = title + QStringLiteral(": ") + QString(text).replace(u'\n', QStringLiteral("; "));
        Log(EscapeControlCharacters(line));
        return true;
    });
    QObject::connect(&notices, &DesktopNotices::Clicked, &notices, &OpenActivity);
}

// When the next run starts, as the countdown will really count: a stored
// interval that is not a time is named with what the countdown takes instead.
QString NextRunText(const Scheduler &scheduler)
{
    const QString caption = scheduler.CountdownText();
    QString text = QStringLiteral("next run in ") + FormatCountdown(SecondsToNextCycle(caption));
    if (!ParseCountdown(caption))
        text += QStringLiteral(" (the stored interval %1 is not a time: the countdown takes %2 in its place)")
                    .arg(caption, AdvanceCountdown(caption).Caption);
    return text;
}

// Reads Config.ini again at once: the tasks and the pause. The interval is
// read at each reset, as always.
void ReloadSettings(Scheduler &scheduler)
{
    ReloadSchedule(scheduler);
    Log(EscapeControlCharacters(QStringLiteral("Reloaded %1 (SIGHUP): %2 task(s), %3")
                                    .arg(QDir::toNativeSeparators(ConfigFilePath()))
                                    .arg(scheduler.RunList().size())
                                    .arg(scheduler.IsPaused() ? QStringLiteral("paused") : NextRunText(scheduler))));
}

} // namespace

void EndSchedule(Scheduler &scheduler)
{
    scheduler.Stop(MoverGrace);
    QCoreApplication::exit(0);
}

void LogRuns(const Scheduler &scheduler)
{
    QObject::connect(&scheduler, &Scheduler::RunFinished, [](const RunResult &result) {
        for (const QString &line : RunReportLines(result))
            Log(line);
    });
    QObject::connect(&scheduler, &Scheduler::RunStuck, [](const TaskRecord &task, qint64 processId) {
        Log(QStringLiteral("Task %1: its mover (process %2) has done nothing for two minutes").arg(task.Slot).arg(processId));
    });
}

int RunService(bool paused, InstanceGuard &guard)
{
    // The first object, so the last to go: on Windows the system waits for it
    // to be gone, after the movers have stopped and the history is written.
    ServiceSignals serviceSignals;
    const ProgramSchedule schedule;
    Scheduler &scheduler = schedule.TaskScheduler();
    scheduler.SetPaused(paused);
    scheduler.SetReloadAtReset(true);
    LogRuns(scheduler);
    // Without a window nobody chooses another language.
    const ChosenLanguage &language = schedule.Language();
    SendNotices(schedule.Notices());
    // Settings that cannot be read give no tasks, as absent ones do: each new problem is told once.
    QObject::connect(&scheduler.SettingsCheck(), &SettingsReadCheck::Changed, [&language](const ProfileReadProblem &problem) {
        if (problem.What != ProfileReadProblem::Kind::None)
            Log(EscapeControlCharacters(SettingsProblemText(problem, language.Name())));
    });
    // Loaded once the history and the notices listen: a watch that cannot be had is told at once.
    scheduler.ReloadTasks();
    QObject::connect(&scheduler, &Scheduler::RunListChanged, [&scheduler] {
        Log(QStringLiteral("Tasks reloaded from %1: %2 task(s)")
                .arg(QDir::toNativeSeparators(ConfigFilePath()))
                .arg(scheduler.RunList().size()));
    });
    // Windows opened on the same settings show this schedule and steer it.
    guard.SetRequestHandler([&scheduler](const QByteArray &request) {
        if (request != ScheduleVerb::State)
            Log(EscapeControlCharacters(QStringLiteral("Asked by a window: %1").arg(QString::fromUtf8(request))));
        return AnswerScheduleRequest(scheduler, request);
    });
    QObject::connect(&serviceSignals, &ServiceSignals::ReloadRequested, &scheduler,
                     [&scheduler] { ReloadSettings(scheduler); });
    QObject::connect(&serviceSignals, &ServiceSignals::StopRequested, &scheduler, [&scheduler] {
        Log(QStringLiteral("Stopping"));
        EndSchedule(scheduler);
    });
    QObject::connect(&guard, &InstanceGuard::QuitRequested, &scheduler, [&scheduler] {
        Log(QStringLiteral("Stopping: another program asked this one to end"));
        EndSchedule(scheduler);
    });
    Log(EscapeControlCharacters(QStringLiteral("Running the schedule of %1: %2 task(s), %3")
                                    .arg(QDir::toNativeSeparators(ConfigFilePath()))
                                    .arg(scheduler.RunList().size())
                                    .arg(NextRunText(scheduler))));
    if (paused)
        Log(QStringLiteral("Paused: no run starts until Paused=0 in the [Background] section of Config.ini and a reload"));
    scheduler.Start();
    return QCoreApplication::exec();
}
