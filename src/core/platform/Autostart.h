#pragma once

#include <QString>

// Start at login: an XDG autostart entry ($XDG_CONFIG_HOME/autostart/tovrane.desktop)
// that starts the program with its settings in the settings home, in the tray.

QString AutostartEntryPath();
bool StartsAtLogin();
// Writes the entry for the program at programPath, or removes it; false when that failed.
bool SetStartAtLogin(bool start, const QString &programPath);
// The program path quoted for the Exec key of a desktop entry.
QString DesktopExecQuoted(const QString &programPath);
