// tovrane-service: the schedule of Config.ini alone, without any window or
// display, and linked with none of the GUI libraries, so that it installs on
// a machine without a desktop. "tovrane-service history" prints the newest
// entries of the history. Only one schedule runs per settings folder. On
// Windows it is the console program: a console waits for it and reads its
// exit status.
#include "app/InstanceGuard.h"
#include "app/QuitRunning.h"
#include "app/Service.h"
#include "app/StartOptions.h"
#include "core/history/HistoryCommand.h"
#include "core/platform/ConsoleText.h"
#include "core/settings/BackgroundSettings.h"
#include "core/settings/IniHelper.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

namespace {

int Run(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "history") == 0)
        return RunHistoryCommand(QCoreApplication::arguments().mid(2), stdout, stderr);
    DescribeApplication();
    const StartOptions options = ParseServiceOptions(app);
    if (options.QuitRunning)
        return QuitRunningPrograms(stderr);
    if (!EnterSettingsFolder(options))
        return 1;
    InstanceGuard guard(InstanceGuard::Role::Service);
    if (guard.TryClaim() != InstanceGuard::Claim::Claimed) {
        PrintLine(stderr, QStringLiteral("Not started: another Tovrane (process %1) already runs the schedule of %2")
                              .arg(guard.HolderProcessId())
                              .arg(QDir::toNativeSeparators(ConfigFilePath())));
        return AlreadyRunningStatus;
    }
    if (!guard.Problem().isEmpty())
        PrintLine(stderr, QStringLiteral("Running without the guard against a second schedule: ") + guard.Problem());
    return RunService(StoredPaused(), guard);
}

} // namespace

int main(int argc, char *argv[])
{
    const int status = Run(argc, argv);
    // Started from Explorer, the console window would close with the reason.
    if (status != 0)
        KeepOwnConsoleUntilKeyPress();
    return status;
}
