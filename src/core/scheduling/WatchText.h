#pragma once

#include "core/scheduling/TaskWatch.h"
#include "history/ReasonCode.h"

#include <QString>

#include <optional>

// How a task watches its folder, in the language given: a row's tooltip.
QString WatchModeText(WatchMode mode, const QString &language);
// That a task is in a ring of folders, in the language given: a row's tooltip.
QString WatchRingText(const QString &language);
// What the user is told of a watch's trouble, in English, as the history keeps it.
QString WatchTroubleWords(WatchTrouble trouble, const QString &remedy);
// The same in the language given.
QString WatchTroubleText(WatchTrouble trouble, const QString &remedy, const QString &language);
// The code the history keeps beside those words: the remedy is its value.
CodedReason WatchTroubleCode(WatchTrouble trouble, const QString &remedy);
// The trouble of such a code; none for any other code.
std::optional<WatchTrouble> WatchTroubleOfCode(std::string_view code);
