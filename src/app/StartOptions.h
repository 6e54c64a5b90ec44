#pragma once

#include <QString>

#include <optional>

class QCoreApplication;

// What the command line asks for.
struct StartOptions {
    bool NoWindow = false;     // run the schedule without windows (the service)
    bool SettingsHome = false; // keep the settings in the user's configuration folder
    bool InTray = false;       // start with the window hidden where a tray shows the icon
    // Show only the Activity window on this history task (0: every task); no schedule runs.
    std::optional<qint64> ActivityTask;
};

// Whether the command line asks for --no-window, or only for help or the
// version: then no display is needed. Looked at before the application
// object exists, because that choice decides its kind.
bool NeedsNoDisplay(int argc, char *argv[]);
// The options; --help, --version and unknown options print and end the program.
StartOptions ParseStartOptions(const QCoreApplication &app);
// Makes $XDG_CONFIG_HOME/tovrane (created when missing) the working folder,
// where Config.ini is kept; false with the reason when that fails.
bool EnterSettingsHome(QString &problem);
