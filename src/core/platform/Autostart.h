#pragma once

#include <QString>

// Start at login, the way each system has, in a file of its own: an XDG
// autostart entry ($XDG_CONFIG_HOME/autostart/tovrane.desktop), or on Windows
// the value Tovrane of the user's Run key in the registry. Either starts the
// program with its settings in the settings home, in the tray.

// The options the entry starts the program with.
inline constexpr const char *AutostartOptions = "--settings-home --in-tray";

// Where the entry is kept, as a message names it.
QString AutostartEntryPath();
bool StartsAtLogin();
// Writes the entry for the program at programPath, or removes it; false when that failed.
bool SetStartAtLogin(bool start, const QString &programPath);
// The command the entry runs: the program path, quoted as the entry is read, and the options.
QString AutostartCommand(const QString &programPath);
