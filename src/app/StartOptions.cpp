#include "app/StartOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const QString NoWindowOption = QStringLiteral("no-window");
const QString SettingsHomeOption = QStringLiteral("settings-home");
const QString InTrayOption = QStringLiteral("in-tray");
const QString ActivityOption = QStringLiteral("activity");
} // namespace

bool NeedsNoDisplay(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"--no-window", "--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

StartOptions ParseStartOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Moves files of a chosen type from a source folder to a target folder at a fixed interval.\n"
                       "The tasks and the interval are kept in Config.ini in the working folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {NoWindowOption, QStringLiteral("Run the schedule without windows, logging each run on standard error.")});
    parser.addOption(
        {SettingsHomeOption, QStringLiteral("Keep Config.ini in $XDG_CONFIG_HOME/tovrane instead of the working folder.")});
    parser.addOption({InTrayOption, QStringLiteral("Start with only the tray icon where the desktop has a tray.")});
    parser.addOption({ActivityOption,
                      QStringLiteral("Show only the Activity window, on the history task of this number (0: every task)."),
                      QStringLiteral("task")});
    parser.process(app);
    StartOptions options{parser.isSet(NoWindowOption), parser.isSet(SettingsHomeOption), parser.isSet(InTrayOption), {}};
    if (parser.isSet(ActivityOption)) {
        bool number = false;
        const qint64 task = parser.value(ActivityOption).toLongLong(&number);
        if (!number || task < 0) {
            std::fprintf(stderr, "--activity wants the number of a task, 0 or more: %s\n",
                         parser.value(ActivityOption).toUtf8().constData());
            std::exit(2);
        }
        options.ActivityTask = task;
    }
    return options;
}

bool EnterSettingsHome(QString &problem)
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tovrane");
    if (!QDir().mkpath(home) || !QDir::setCurrent(home)) {
        problem = QStringLiteral("cannot use the settings folder %1").arg(home);
        return false;
    }
    return true;
}
