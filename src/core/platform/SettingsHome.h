#pragma once

#include <QString>

// The settings home: the user's own folder for Config.ini and the history,
// used with --settings-home. Each system keeps it in its own place, in a file
// of its own: $XDG_CONFIG_HOME/tovrane, or %APPDATA%\Tovrane on Windows, which
// follows a roaming user from machine to machine.

// The folder, with '/' separators; it may not exist yet.
QString SettingsHomeFolder();
// The folder as help texts name it, by the variable it follows.
QString SettingsHomeName();
