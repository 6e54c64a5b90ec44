#include "core/scheduling/WatchText.h"

#include "core/translation/LangHelper.h"

QString WatchModeText(WatchMode mode, const QString &language)
{
    switch (mode) {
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

QString WatchTroubleText(WatchTrouble trouble, const QString &remedy, const QString &language)
{
    if (trouble == WatchTrouble::Overflowed)
        return GetLangMessage(language, QStringLiteral("WatchOverflowed"),
                              QStringLiteral("Changes came faster than they could be told: the folder was looked "
                                             "through at once"));
    return GetLangMessage(language, QStringLiteral("WatchNoWatchesLeft"),
                          QStringLiteral("No folder watches are left: this task looks at its folder every 30 seconds "
                                         "instead. This command raises the limit: %1"))
        .arg(remedy);
}
