/*
 * Reads and changes the settings file, whose path is worked out anew on each call, so a change of
 * working directory changes the file used. Writes go through UpdateConfig; exceptions from reading
 * or writing end here as an empty or failed result.
 */
#include "core/settings/IniHelper.h"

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
        return path.isEmpty() ? ProfileDocument() : ProfileFile(path).Load();
    } catch (...) {
        return {};
    }
}

ProfileReadProblem ConfigReadProblem()
{
    try {
        const QString path = ConfigFilePath();
        ProfileReadProblem problem;
        if (!path.isEmpty())
            ProfileFile(path).Load(&problem);
        return problem;
    } catch (...) {
        return {ProfileReadProblem::Kind::OpenFailed, QStringLiteral("it could not be read"), 0};
    }
}

QString ReadConfigValue(const QString &section, const QString &key, const QString &defaultValue)
{
    try {
        // ReadConfig catches its own exceptions and gives an empty document, so the catch below
        // serves only what the lookup itself throws.
        return ReadConfig().Value(section, key, defaultValue);
    } catch (...) {
        return {};
    }
}

bool WriteConfigValue(const QString &section, const QString &key, const QString &value)
{
    return WriteConfigValues({{section, key, value}});
}

bool WriteConfigValues(const QList<ProfileValue> &values)
{
    return UpdateConfig([&](ProfileDocument &config) {
        for (const ProfileValue &value : values)
            config.SetValue(value);
        return true;
    });
}

bool UpdateConfig(const std::function<bool(ProfileDocument &)> &edit)
{
    try {
        const QString path = ConfigFilePath();
        // Without a path, edit is not called and the result is false; an exception that reaches
        // this point ends as false too.
        return !path.isEmpty() && ProfileFile(path).Update(edit);
    } catch (...) {
        return false;
    }
}

bool IsStorableConfigValue(const QString &value)
{
    return ProfileFile::CanStoreValue(value);
}
