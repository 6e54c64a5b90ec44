#pragma once

#include "core/scheduling/TaskWatch.h"

#include <QString>

// How a task watches its folder, in the language given: a row's tooltip.
QString WatchModeText(WatchMode mode, const QString &language);
// What the user is told of a watch's trouble, in English, as the history keeps it.
QString WatchTroubleWords(WatchTrouble trouble, const QString &remedy);
// The same in the language given.
QString WatchTroubleText(WatchTrouble trouble, const QString &remedy, const QString &language);
