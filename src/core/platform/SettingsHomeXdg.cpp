/*
 * Appends the program's folder to Qt's generic configuration location, which follows
 * XDG_CONFIG_HOME and otherwise is ~/.config.
 */
#include "core/platform/SettingsHome.h"

#include <QStandardPaths>

QString SettingsHomeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tovrane");
}

QString SettingsHomeName()
{
    return QStringLiteral("$XDG_CONFIG_HOME/tovrane");
}
