/*
 * Finds the settings file anew for each read or write and turns exceptions into plain results:
 * reads give an empty document or text, writes give false. All writes end in UpdateConfig, which
 * hands the caller's edit to ProfileFile.
 */
#include "settings/IniHelper.h"

#include <QDir>

QString ConfigFilePath()
{
    // Without a working folder (it was deleted) there is no settings file.
    const QString folder = QDir::currentPath();
    return folder.isEmpty() ? QString() : folder + u'/' + ConfigFileName;
}

ProfileDocument ReadConfig()
{
    try {
        const QString path = ConfigFilePath();
        return path.isEmpty() ? ProfileDocument() : ProfileFile(path).load();
    } catch (...) {
        return {};
    }
}

// Loads the whole file for one value; callers that need several matching values should take them
// from one ReadConfig document.
QString ReadConfigValue(const QString &Section, const QString &Key, const QString &Default)
{
    try {
        return ReadConfig().value(Section, Key, Default);
    } catch (...) {
        return {};
    }
}

bool WriteConfigValue(const QString &Section, const QString &Key, const QString &Value)
{
    return WriteConfigValues({{Section, Key, Value}});
}

bool WriteConfigValues(const QList<ProfileValue> &Values)
{
    // One edit holds all the values, so they are saved together.
    return UpdateConfig([&](ProfileDocument &config) {
        for (const ProfileValue &value : Values)
            config.setValue(value);
        return true;
    });
}

bool UpdateConfig(const std::function<bool(ProfileDocument &)> &Edit)
{
    try {
        const QString path = ConfigFilePath();
        return !path.isEmpty() && ProfileFile(path).update(Edit);
    } catch (...) {
        return false;
    }
}

bool IsStorableConfigValue(const QString &Value)
{
    return ProfileFile::CanStoreValue(Value);
}
