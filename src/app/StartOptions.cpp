/*
 * Turns the command line into a StartOptions record and moves the process to the settings folder
 * that the record asks for. NeedsNoDisplay works on the raw arguments before an application object
 * exists; the two parsers run after it is made and after DescribeApplication, whose name and
 * version their output uses. Help, version and bad options end the process inside the parsers, so
 * a returned record can be used as it is. EnterSettingsFolder has to come before an InstanceGuard
 * is made, which takes the working folder of that moment.
 */
#include "app/StartOptions.h"

#include "Version.h"
#include "core/platform/ConsoleText.h"
#include "core/platform/SettingsHome.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Names without dashes, as QCommandLineParser wants them. NeedsNoDisplay spells --no-window out
// itself, so a new name has to be changed there too.
const QString NoWindowOption = QStringLiteral("no-window");
const QString SettingsHomeOption = QStringLiteral("settings-home");
const QString InTrayOption = QStringLiteral("in-tray");
const QString ActivityOption = QStringLiteral("activity");
const QString QuitRunningOption = QStringLiteral("quit-running");

// What both programs say about themselves, and the options they share.
void AddCommonOptions(QCommandLineParser &parser, const QString &description)
{
    parser.setApplicationDescription(
        description + QStringLiteral("\nThe tasks and the interval are kept in Config.ini in the working folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {SettingsHomeOption, QStringLiteral("Keep Config.ini in %1 instead of the working folder.").arg(SettingsHomeName())});
}
// QCommandLineParser::process for the console program: its help, its
// version and its errors are lines of the program like any other, never a
// message box (Qt shows one on Windows where it finds no console window, as
// under a shell that shares its console through redirected handles).
// --help-all, which adds Qt's own options, is left to Qt.
void ProcessOnConsole(QCommandLineParser &parser, const QCoreApplication &app)
{
    if (!parser.parse(QCoreApplication::arguments())) {
        PrintLine(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText());
        std::exit(1);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        PrintLine(stdout, QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion());
        std::exit(0);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        PrintLine(stdout, parser.helpText().trimmed());
        std::exit(0);
    }
    // Parses the same arguments again, but errors, version and help have ended the program by now,
    // so only --help-all can still end it here.
    parser.process(app);
}
} // namespace

void DescribeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tovrane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(TovraneVersion));
}

bool NeedsNoDisplay(int argc, char *argv[])
{
    // Compares whole arguments at any position: "--in-tray --help" matches at i = 2. For help and
    // version, the parser then ends the process before the service program is started.
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"--no-window", "--help", "-h", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

StartOptions ParseStartOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    AddCommonOptions(parser, QStringLiteral("Moves files of a chosen type from a source folder to a target folder at a "
                                            "fixed interval."));
    parser.addOption({NoWindowOption, QStringLiteral("Run the schedule without windows, logging each run on standard "
                                                     "error (as tovrane-service does).")});
    parser.addOption({InTrayOption, QStringLiteral("Start with only the tray icon where the desktop has a tray.")});
    parser.addOption({ActivityOption,
                      QStringLiteral("Show only the Activity window, on the history task of this number (0: every task)."),
                      QStringLiteral("task")});
    parser.process(app);
    // The values follow the order of the fields in StartOptions; four are bool, so a swap would
    // still compile.
    StartOptions options{
        parser.isSet(NoWindowOption), parser.isSet(SettingsHomeOption), parser.isSet(InTrayOption), false, {}};
    // Without the option ActivityTask stays empty, which differs from 0: "--activity 0" still
    // opens the window, on every task.
    if (parser.isSet(ActivityOption)) {
        bool number = false;
        const qint64 task = parser.value(ActivityOption).toLongLong(&number);
        // A failed conversion also yields 0, so without the flag "abc" would pass as every task;
        // -3 converts but is refused as negative.
        if (!number || task < 0) {
            PrintLine(stderr,
                      QStringLiteral("--activity wants the number of a task, 0 or more: ") + parser.value(ActivityOption));
            std::exit(2);
        }
        options.ActivityTask = task;
    }
    return options;
}

StartOptions ParseServiceOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    AddCommonOptions(parser, QStringLiteral("Runs the schedule of Tovrane without windows or display, logging each run "
                                            "and each problem on standard error, until SIGTERM or SIGINT; SIGHUP reads "
                                            "Config.ini again.\n\"tovrane-service history\" prints the newest entries of "
                                            "the history."));
    parser.addOption({QuitRunningOption,
                      QStringLiteral("Ask every Tovrane of this user that runs a schedule to end, and wait for it; run "
                                     "none. Exits with 4 while a program of this folder still runs (what a setup program "
                                     "asks before it replaces the files).")});
    ProcessOnConsole(parser, app);
    // NoWindow is fixed to true, and the tray and Activity fields stay unset because this parser
    // has no such options.
    return {true, parser.isSet(SettingsHomeOption), false, parser.isSet(QuitRunningOption), {}};
}

bool EnterSettingsFolder(const StartOptions &options)
{
    if (!options.SettingsHome)
        return true;
    const QString home = SettingsHomeFolder();
    // The order matters: an empty path is refused first, then mkpath creates missing parents too
    // and accepts an existing folder, and only then can the process move there.
    if (home.isEmpty() || !QDir().mkpath(home) || !QDir::setCurrent(home)) {
        PrintLine(stderr, QStringLiteral("cannot use the settings folder ") +
                              (home.isEmpty() ? SettingsHomeName() : QDir::toNativeSeparators(home)));
        return false;
    }
    return true;
}
