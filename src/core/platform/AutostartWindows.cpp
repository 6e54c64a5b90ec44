#include "core/platform/Autostart.h"

#include <QDir>
#include <QSettings>

#include <algorithm>

namespace {
const QString RunKey = QStringLiteral(R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run)");
const QString ValueName = QStringLiteral("Tovrane");

// A path Windows can hold in one quoted argument: no quote, no control character.
bool QuotesSafely(const QString &programPath)
{
    return std::none_of(programPath.begin(), programPath.end(),
                        [](QChar c) { return c == u'"' || c.category() == QChar::Other_Control; });
}
} // namespace

QString AutostartEntryPath()
{
    return RunKey + u'\\' + ValueName;
}

bool StartsAtLogin()
{
    return QSettings(RunKey, QSettings::NativeFormat).contains(ValueName);
}

QString AutostartCommand(const QString &programPath)
{
    // Windows splits a command line at blanks outside quotes; a backslash is
    // special only before a quote, and a program's path ends in its name.
    return u'"' + QDir::toNativeSeparators(programPath) + QStringLiteral("\" ") + QLatin1String(AutostartOptions);
}

bool SetStartAtLogin(bool start, const QString &programPath)
{
    QSettings run(RunKey, QSettings::NativeFormat);
    if (!start) {
        run.remove(ValueName);
    } else {
        if (!QuotesSafely(programPath))
            return false;
        run.setValue(ValueName, AutostartCommand(programPath));
    }
    run.sync();
    return run.status() == QSettings::NoError && run.contains(ValueName) == start;
}
