// Start-up: the application object, the four windows in their order and the
// message loop, or a view of the schedule that the service runs; only one
// schedule runs per settings folder. With --no-window the service program
// (tovrane-service) takes over.
#include "app/InstanceGuard.h"
#include "app/Service.h"
#include "app/StartOptions.h"
#include "core/history/DesktopNotices.h"
#include "core/history/HistoryCommand.h"
#include "core/history/HistoryReader.h"
#include "core/history/HistoryStore.h"
#include "core/platform/ConsoleText.h"
#include "core/platform/ProcessImage.h"
#include "core/platform/ProgramFolder.h"
#include "core/scheduling/RemoteSchedule.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/settings/IniHelper.h"
#include "core/translation/LangHelper.h"
#include "core/translation/LanguageSelection.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/Form.h"
#include "gui/windows/ActivityFrm.h"
#include "gui/windows/ApplicationWindows.h"
#include "gui/windows/MainFrm.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// --no-window: the window-free program beside this one runs the schedule in
// this process's place, so that whoever started it signals and waits for it.
int HandOverToService(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    DescribeApplication();
    const StartOptions options = ParseStartOptions(app);
    QStringList arguments;
    if (options.SettingsHome)
        arguments.append(QStringLiteral("--settings-home"));
    QString problem;
    const int status = HandOverProcess(ProgramFolder() + QStringLiteral("/tovrane-service"), arguments, problem);
    if (!problem.isEmpty())
        PrintLine(stderr, problem);
    return status;
}

// The Activity window alone, on the history of the settings folder: what a
// click on a notice of the service opens. It runs no schedule, so it leaves
// the guard against a second one alone and ends when the window closes.
int ShowActivityOnly(qint64 task)
{
    HistoryStore store;
    QString problem;
    if (!store.OpenForReading(HistoryFilePath(), problem)) {
        PrintLine(stderr, problem);
        return 1;
    }
    HistoryReader reader(HistoryFilePath());
    TFrmActivity window(store, reader);
    window.setAttribute(Qt::WA_QuitOnClose, true);
    window.ShowProblemsOf(DefaultLanguage, task);
    return Application::exec();
}

// How long a view waits for the program that runs the schedule to answer.
constexpr std::chrono::milliseconds ViewConnectTimeout(2000);

void ShowAlreadyRunning()
{
    QMessageBox::information(
        nullptr, QCoreApplication::applicationName(),
        GetLangMessage(DefaultLanguage, QStringLiteral("AlreadyRunning"),
                       QStringLiteral("Tovrane already runs in the background with the settings of this folder.")));
}

// What a view ends with when its user chose to run the schedule in this
// program, once the service had gone: never an exit status of the program.
constexpr int RunHereStatus = -1;

// The windows on the schedule that the service runs: they show its countdown
// and tasks and steer it through its socket; no schedule runs here, and
// closing the window ends only this program.
int RunView(const InstanceGuard &guard)
{
    RemoteSchedule remote(guard.SocketPath(), guard.HolderProcessId());
    if (!remote.Connect(ViewConnectTimeout)) {
        ShowAlreadyRunning();
        return AlreadyRunningStatus;
    }
    const ApplicationWindows windows(&remote);
    const qint64 holder = guard.HolderProcessId();
    auto firstState = std::make_shared<QMetaObject::Connection>();
    *firstState = QObject::connect(&remote, &RemoteSchedule::StateReceived, [firstState, holder](const ScheduleState &state) {
        QObject::disconnect(*firstState);
        PrintLine(stderr, QStringLiteral("Showing the schedule that the service (process %1) runs: next run in %2")
                              .arg(holder)
                              .arg(state.Countdown));
    });
    QObject::connect(&remote, &RemoteSchedule::Refused, [](const QString &error) { HandleError(error); });
    // The window says when the service goes away, and offers to run the schedule here.
    FrmMain->SetRunHereOffer([] { QCoreApplication::exit(RunHereStatus); });
    CentreOnScreen(FrmMain);
    FrmMain->show();
    return Application::exec();
}

// Claims the schedule of the settings folder for this program. Another
// program that runs it ends this one, with the status given, after a view of
// it when it is the service; nothing when this program is to run the schedule.
std::optional<int> ClaimOrView(InstanceGuard &guard, const StartOptions &options)
{
    for (;;) {
        switch (guard.TryClaim()) {
        case InstanceGuard::Claim::Claimed:
            return std::nullopt;
        case InstanceGuard::Claim::HeldByWindow:
            return 0; // that window comes to the front instead
        case InstanceGuard::Claim::HeldByService:
            // Started at login for the tray: the service already runs the schedule in the background.
            if (options.InTray) {
                PrintLine(stderr, QStringLiteral("Not started in the tray: the service (process %1) runs the schedule of %2")
                                      .arg(guard.HolderProcessId())
                                      .arg(QDir::toNativeSeparators(ConfigFilePath())));
                return 0;
            }
            if (const int status = RunView(guard); status != RunHereStatus)
                return status;
            break; // the service has gone: claimed again, to run the schedule here
        case InstanceGuard::Claim::HeldByUnknown:
            ShowAlreadyRunning();
            return AlreadyRunningStatus;
        }
    }
}

int RunWithWindows(int argc, char *argv[])
{
    Application app(argc, argv);
    DescribeApplication();
    Application::setDesktopFileName(QStringLiteral("tovrane"));
    const StartOptions options = ParseStartOptions(app);
    if (!EnterSettingsFolder(options))
        return 1;
    if (options.ActivityTask)
        return ShowActivityOnly(*options.ActivityTask);
    InstanceGuard guard(InstanceGuard::Role::Window);
    if (const std::optional<int> status = ClaimOrView(guard, options))
        return *status;
    if (!guard.Problem().isEmpty())
        PrintLine(stderr, QStringLiteral("Running without the guard against a second schedule: ") + guard.Problem());

    // Only the main window shows; closing it ends the program, also while a
    // dialog is open, unless the user chose to keep it running in the tray.
    const ApplicationWindows windows;
    Scheduler &scheduler = FrmMain->TaskScheduler();
    LogRuns(scheduler);
    TrayIcon tray(scheduler, windows.History(), FrmMain->Language(), *FrmMain);
    // Each balloon replaces the one before: notices coming close together go out as one.
    windows.Notices().SetFallback(
        [&tray](const QString &title, const QString &text) { return tray.ShowMessage(title, text); },
        DesktopNotices::FallbackShows::Latest);
    QObject::connect(&tray, &TrayIcon::MessageClicked, &windows.Notices(), &DesktopNotices::FallbackClicked);
    FrmMain->SetCloseHidesWindow([] { return TrayIcon::IsAvailable() && KeepInTray(); });
    QObject::connect(&guard, &InstanceGuard::ShowRequested, &tray, [&tray] { tray.ShowWindow(); });
    QObject::connect(&guard, &InstanceGuard::QuitRequested, &scheduler, [&scheduler] { EndSchedule(scheduler); });
    CentreOnScreen(FrmMain);
    if (options.InTray && TrayIcon::IsAvailable())
        scheduler.ReloadTasks(); // the run list the window loads when it is first shown
    else
        FrmMain->show();
    return Application::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "history") == 0) {
        const QCoreApplication app(argc, argv);
        return RunHistoryCommand(QCoreApplication::arguments().mid(2), stdout, stderr);
    }
    return NeedsNoDisplay(argc, argv) ? HandOverToService(argc, argv) : RunWithWindows(argc, argv);
}
