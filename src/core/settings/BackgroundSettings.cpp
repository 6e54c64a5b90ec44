/*
 * Keeps two on/off switches as the texts 1 and 0 in one section of the settings file, read and
 * written through one shared pair of helpers.
 */
#include "core/settings/BackgroundSettings.h"

#include "core/settings/IniHelper.h"

namespace {

const QString Section = QStringLiteral("Background");
const QString KeepInTrayKey = QStringLiteral("KeepInTray");
const QString PausedKey = QStringLiteral("Paused");
const QString On = QStringLiteral("1");
const QString Off = QStringLiteral("0");

bool ReadSwitch(const QString &key)
{
    // Exactly 1 means on; an absent key, the empty text or anything else is off.
    return ReadConfigValue(Section, key, Off) == On;
}

bool WriteSwitch(const QString &key, bool on)
{
    return WriteConfigValue(Section, key, on ? On : Off);
}

} // namespace

bool KeepInTray()
{
    return ReadSwitch(KeepInTrayKey);
}

bool SetKeepInTray(bool keep)
{
    return WriteSwitch(KeepInTrayKey, keep);
}

bool StoredPaused()
{
    return ReadSwitch(PausedKey);
}

bool StorePaused(bool paused)
{
    return WriteSwitch(PausedKey, paused);
}
