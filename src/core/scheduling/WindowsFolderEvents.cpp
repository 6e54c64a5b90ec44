#include "core/scheduling/FolderEvents.h"

// No news of folders on this system yet: a watching task moves its files at
// the countdown alone.
WatchStart WatchFolderEvents(const QString &)
{
    return {{}, WatchFailure::Other, QStringLiteral("folders are not watched on this system"), {}};
}
