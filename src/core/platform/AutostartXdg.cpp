#include "core/platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

QString AutostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/tovrane.desktop");
}

bool StartsAtLogin()
{
    return QFile::exists(AutostartEntryPath());
}

namespace {
QString DesktopExecQuoted(const QString &programPath)
{
    // Inside double quotes a desktop entry escapes ", `, $ and \ with a
    // backslash, and % is doubled (field codes); the key's value then escapes
    // each backslash once more.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}
} // namespace

QString AutostartCommand(const QString &programPath)
{
    return DesktopExecQuoted(programPath) + u' ' + QLatin1String(AutostartOptions);
}

bool SetStartAtLogin(bool start, const QString &programPath)
{
    const QString path = AutostartEntryPath();
    if (!start)
        return !QFile::exists(path) || QFile::remove(path);
    if (programPath.contains(u'\n') || programPath.contains(u'\r') || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    entry.write("[Desktop Entry]\n"
                "Type=Application\n"
                "Name=Tovrane\n"
                "Comment=Moves files of a chosen type to another folder at a fixed interval\n"
                // Where the program is gone (the package removed), the entry is passed over.
                "TryExec=" +
                QString(programPath).replace(u'\\', QStringLiteral("\\\\")).toUtf8() +
                "\n"
                "Exec=" +
                AutostartCommand(programPath).toUtf8() +
                "\n"
                "Icon=tovrane\n"
                "Terminal=false\n"
                "X-GNOME-Autostart-enabled=true\n");
    return entry.commit();
}
