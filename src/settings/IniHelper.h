#pragma once

#include <QList>
#include <QString>

#include "platform/ProfileFile.h"

// The settings file's name; it lies in the current working directory.
inline const QString ConfigFileName = QStringLiteral("Config.ini");

// The settings file's full path, built from the working directory at this moment.
QString ConfigFilePath();

// The stored value; Default when absent; the empty text on any failure.
QString ReadConfigValue(const QString &Section, const QString &Key, const QString &Default);
// True when the value was written.
bool WriteConfigValue(const QString &Section, const QString &Key, const QString &Value);
// Writes several values in one replacement of the file: all of them or none.
bool WriteConfigValues(const QList<ProfileValue> &Values);
