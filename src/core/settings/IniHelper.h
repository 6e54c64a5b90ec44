#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "core/platform/ProfileFile.h"

// The settings file's name; it lies in the current working directory.
inline const QString ConfigFileName = QStringLiteral("Config.ini");

// The settings file's full path, built from the working directory at this
// moment; empty when there is no working folder (it was deleted).
QString ConfigFilePath();

// The settings file read once, for operations that read several values; empty
// when it is absent or unusable, or there is no working folder.
ProfileDocument ReadConfig();
// Why the settings file cannot be read whole as it is now; None when it can,
// is absent or there is no working folder.
ProfileReadProblem ConfigReadProblem();
// The stored value; defaultValue when absent, also when there is no working folder;
// the empty text on any other failure.
QString ReadConfigValue(const QString &section, const QString &key, const QString &defaultValue);
// True when the value was written.
bool WriteConfigValue(const QString &section, const QString &key, const QString &value);
// Writes several values in one replacement of the file: all of them or none.
bool WriteConfigValues(const QList<ProfileValue> &values);
// One read-modify-write of the settings file under its lock, so that writers in
// other processes never lose each other's changes: edit changes the file as it
// is now and returns false to write nothing. False when the file could not be
// written (then nothing changed); true when it was, or edit wanted no change.
bool UpdateConfig(const std::function<bool(ProfileDocument &)> &edit);
// True when a value can be stored and read back whole: one line, not too long.
bool IsStorableConfigValue(const QString &value);
// The message that refuses a text IsStorableConfigValue refuses, and its built-in text.
inline const QString InvalidTextKey = QStringLiteral("InvalidText");
inline const QString InvalidTextDefault = QStringLiteral(
    "Not saved: a text is over 2047 characters long or holds a line break!");
