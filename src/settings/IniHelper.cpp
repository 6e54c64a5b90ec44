#include "settings/IniHelper.h"

#include <QDir>

QString ConfigFilePath()
{
    // Without a working folder (it was deleted) there is no settings file.
    const QString folder = QDir::currentPath();
    return folder.isEmpty() ? QString() : folder + u'/' + ConfigFileName;
}

QString ReadConfigValue(const QString &Section, const QString &Key, const QString &Default)
{
    try {
        const QString path = ConfigFilePath();
        return path.isEmpty() ? Default : ProfileFile(path).read(Section, Key, Default);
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
        const QString path = ConfigFilePath();
        return !path.isEmpty() && ProfileFile(path).writeAll(Values);
    } catch (...) {
        return false;
    }
}

bool IsStorableConfigValue(const QString &Value)
{
    return ProfileFile::CanStoreValue(Value);
}
