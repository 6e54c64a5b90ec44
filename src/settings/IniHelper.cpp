#include "settings/IniHelper.h"

#include <QDir>

QString ConfigFilePath()
{
    return QDir::currentPath() + u'/' + ConfigFileName;
}

QString ReadConfigValue(const QString &Section, const QString &Key, const QString &Default)
{
    try {
        return ProfileFile(ConfigFilePath()).read(Section, Key, Default);
    } catch (...) {
        return QString();
    }
}

bool WriteConfigValue(const QString &Section, const QString &Key, const QString &Value)
{
    return WriteConfigValues({{Section, Key, Value}});
}

bool WriteConfigValues(const QList<ProfileValue> &Values)
{
    try {
        return ProfileFile(ConfigFilePath()).writeAll(Values);
    } catch (...) {
        return false;
    }
}
