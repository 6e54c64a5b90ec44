/*
 * Gives the texts for a watch's mode, its ring and its troubles, and turns a trouble into the
 * history's code and back. Display texts are looked up by key, with the English one handed along.
 * A trouble's stored words and its translated text start from the same English template, and both
 * get the remedy filled in last.
 */
#include "core/scheduling/WatchText.h"

#include "core/translation/LangHelper.h"

QString WatchModeText(WatchMode mode, const QString &language)
{
    switch (mode) {
    // Leaves the switch for the last return, which also serves a value that matches no case.
    case WatchMode::Events:
        break;
    case WatchMode::PollingNetwork:
        return GetLangMessage(language, QStringLiteral("WatchPollingNetwork"), QStringLiteral("Polling (network share)"));
    case WatchMode::PollingNoWatch:
        return GetLangMessage(language, QStringLiteral("WatchPollingNoWatch"),
                              QStringLiteral("Polling (no folder watches left)"));
    case WatchMode::Waiting:
        return GetLangMessage(language, QStringLiteral("WatchWaiting"),
                              QStringLiteral("Watching: waiting for the folder to be there"));
    }
    return GetLangMessage(language, QStringLiteral("WatchWatching"), QStringLiteral("Watching"));
}

QString WatchRingText(const QString &language)
{
    return GetLangMessage(language, QStringLiteral("WatchRing"),
                          QStringLiteral("In a ring of folders: what the ring's watches bring in waits for the countdown"));
}

namespace {

QString TroubleKey(WatchTrouble trouble)
{
    return trouble == WatchTrouble::Overflowed ? QStringLiteral("WatchOverflowed") : QStringLiteral("WatchNoWatchesLeft");
}

QString TroubleEnglish(WatchTrouble trouble)
{
    if (trouble == WatchTrouble::Overflowed)
        return QStringLiteral("Changes came faster than they could be told: the folder was looked through at once");
    return QStringLiteral("No folder watches are left: this task looks at its folder every 30 seconds instead. This "
                          "command raises the limit: %1");
}

// The remedy goes into the texts that have a place for it.
QString WithRemedy(WatchTrouble trouble, const QString &text, const QString &remedy)
{
    // Only the text of NoWatchesLeft has a %1; arg on a text without one makes Qt log a warning.
    // As the remedy goes in after the lookup, a translation needs its own %1 to show it.
    return trouble == WatchTrouble::NoWatchesLeft ? text.arg(remedy) : text;
}

} // namespace

QString WatchTroubleWords(WatchTrouble trouble, const QString &remedy)
{
    return WithRemedy(trouble, TroubleEnglish(trouble), remedy);
}

QString WatchTroubleText(WatchTrouble trouble, const QString &remedy, const QString &language)
{
    return WithRemedy(trouble, GetLangMessage(language, TroubleKey(trouble), TroubleEnglish(trouble)), remedy);
}

CodedReason WatchTroubleCode(WatchTrouble trouble, const QString &remedy)
{
    if (trouble == WatchTrouble::Overflowed)
        return Coded("watch-overflowed");
    return Coded("watch-no-watches", {remedy.toStdString()});
}

std::optional<WatchTrouble> WatchTroubleOfCode(std::string_view code)
{
    // Builds each trouble's code with an empty remedy and compares the Code alone, so
    // watch-no-watches is found whatever remedy was stored. A trouble left out of this list would
    // give none.
    for (const WatchTrouble trouble : {WatchTrouble::Overflowed, WatchTrouble::NoWatchesLeft})
        if (WatchTroubleCode(trouble, {}).Code == code)
            return trouble;
    return std::nullopt;
}
