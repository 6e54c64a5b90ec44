#include "core/platform/SettingsHome.h"

#include <QDir>

#include <shlobj.h>

QString SettingsHomeFolder()
{
    // The roaming application data (%APPDATA%): Qt's own locations name the
    // local one for settings, which stays on one machine.
    PWSTR roaming = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(roaming)) + QStringLiteral("/Tovrane");
    CoTaskMemFree(roaming);
    return folder;
}

QString SettingsHomeName()
{
    return QStringLiteral("%APPDATA%\\Tovrane");
}
