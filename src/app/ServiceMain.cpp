// tovrane-service: the schedule of Config.ini alone, without any window or
// display, and linked with none of the GUI libraries, so that it installs on
// a machine without a desktop. "tovrane-service history" prints the newest
// entries of the history. Only one schedule runs per settings folder.
#include "app/InstanceGuard.h"
#include "app/Service.h"
#include "app/StartOptions.h"
#include "core/history/HistoryCommand.h"
#include "core/settings/BackgroundSettings.h"
#include "core/settings/IniHelper.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

void PrintError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "history") == 0)
        return RunHistoryCommand(QCoreApplication::arguments().mid(2), stdout, stderr);
    DescribeApplication();
    if (!EnterSettingsFolder(ParseServiceOptions(app)))
        return 1;
    InstanceGuard guard(InstanceGuard::Role::Service);
    if (guard.TryClaim() != InstanceGuard::Claim::Claimed) {
        PrintError(QStringLiteral("Not started: another Tovrane (process %1) already runs the schedule of %2")
                       .arg(guard.HolderProcessId())
                       .arg(ConfigFilePath()));
        return AlreadyRunningStatus;
    }
    if (!guard.Problem().isEmpty())
        PrintError(QStringLiteral("Running without the guard against a second schedule: ") + guard.Problem());
    return RunService(StoredPaused(), guard);
}
