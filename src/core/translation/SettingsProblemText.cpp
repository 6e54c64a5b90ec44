/*
 * Turns a read problem of the settings file into a message in the chosen language. Reason supplies
 * the cause as a phrase, which both public functions set into a longer sentence, one for telling
 * the problem itself and one for a change that was not saved. The sentences are filled with
 * FillIn, so a '%' in a path or a cause is not taken for a placeholder.
 */
#include "core/translation/SettingsProblemText.h"

#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"
#include "core/translation/LangHelper.h"

#include <QDir>

namespace {

// Why the file cannot be read, as a phrase that fits into the messages.
QString Reason(const ProfileReadProblem &problem, const QString &language)
{
    using Kind = ProfileReadProblem::Kind;
    // Without a default label, so that a compiler can warn when a new kind has no phrase.
    switch (problem.What) {
    case Kind::NotPermitted:
        return GetLangMessage(language, QStringLiteral("SettingsNotPermitted"),
                              QStringLiteral("its permissions do not let you read it"));
    case Kind::NotAFile:
        return GetLangMessage(language, QStringLiteral("SettingsNotAFile"), QStringLiteral("it is not a file"));
    case Kind::TooLarge:
        return GetLangMessage(language, QStringLiteral("SettingsTooLarge"),
                              QStringLiteral("it is larger than a settings file can be"));
    case Kind::NulByte:
        return FillIn(GetLangMessage(language, QStringLiteral("SettingsNulByte"),
                                     QStringLiteral("line %1 holds a NUL byte, which no text holds")),
                      {QString::number(problem.Line)});
    case Kind::OpenFailed:
        // The detail is passed on as it came, without a lookup in the language file.
        return problem.Detail;
    case Kind::None:
        break;
    }
    return {};
}

} // namespace

QString SettingsProblemText(const ProfileReadProblem &problem, const QString &language)
{
    if (problem.What == ProfileReadProblem::Kind::None)
        return {};
    const QString reason = Reason(problem, language);
    // A NUL byte has its own sentence because the rest of the file is still read, so saying that
    // no task is listed would be wrong.
    if (problem.What == ProfileReadProblem::Kind::NulByte)
        return FillIn(GetLangMessage(language, QStringLiteral("SettingsDamaged"),
                                     QStringLiteral("%1 cannot be read whole: %2. That line is read only up to the "
                                                    "byte, the other lines as they are; nothing is saved until it "
                                                    "is removed.")),
                      {QDir::toNativeSeparators(ConfigFilePath()), reason});
    // Names the default interval, 00:10:00, built from the same constants that LoadIntervalParts
    // falls back on, so the message follows a change of them.
    return FillIn(
        GetLangMessage(language, QStringLiteral("SettingsUnreadable"),
                       QStringLiteral("%1 cannot be read: %2. Until it can, no task of it is listed and "
                                      "the interval is %3.")),
        {QDir::toNativeSeparators(ConfigFilePath()), reason, DefaultHour + u':' + DefaultMinute + u':' + DefaultSecond});
}

QString SaveFailedText(const QString &language)
{
    // Asked when the message is made, so the cause told is the one that holds after the failed
    // save, not one remembered from an earlier read.
    const ProfileReadProblem problem = ConfigReadProblem();
    if (problem.What == ProfileReadProblem::Kind::None)
        return GetLangMessage(language, SaveFailedKey, SaveFailedDefault);
    return FillIn(GetLangMessage(language, QStringLiteral("SaveFailedUnreadable"),
                                 QStringLiteral("Not saved: Config.ini cannot be read (%1)!")),
                  {Reason(problem, language)});
}
