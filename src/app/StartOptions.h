#pragma once

#include <QString>

#include <optional>

class QCoreApplication;

// What the command line asks for.
struct StartOptions {
    bool NoWindow = false;     // run the schedule without windows (the service)
    bool SettingsHome = false; // keep the settings in the user's configuration folder
    bool InTray = false;       // start with the window hidden where a tray shows the icon
    bool QuitRunning = false;  // the service's --quit-running: end the user's running programs, run none
    // Show only the Activity window on this history task (0: every task); no schedule runs.
    std::optional<qint64> ActivityTask;
};

// The name and version that --version and the log show.
void DescribeApplication();
// Whether the command line asks for --no-window, or only for help or the
// version: then no display is needed. Looked at before the application
// object exists, because that choice decides its kind.
bool NeedsNoDisplay(int argc, char *argv[]);
// The options of the program with windows; --help, --version and unknown
// options print and end the program.
StartOptions ParseStartOptions(const QCoreApplication &app);
// The options of the window-free service, only SettingsHome of the record;
// --help, --version and unknown options print and end the program.
StartOptions ParseServiceOptions(const QCoreApplication &app);
// Makes the settings home (created when missing) the working folder
// when the options ask for it, where Config.ini is kept; false, with the
// reason on standard error, when that fails.
bool EnterSettingsFolder(const StartOptions &options);
