#pragma once

#include <QStringList>

#include <cstdio>

// PROGRAM history [--settings-home] [--search TEXT] [--outcome KIND] [--limit N]:
// prints the newest entries of the settings folder's history, newest first,
// one per line with tab-separated fields: time, outcome, name, from, to,
// reason. Names are shown without loss (see ShownBytes), so a field never
// holds a tab or a line break. arguments start after "history"; errors
// start with the running program's name and "history:". Returns the
// exit status: 0, or 2 for bad arguments or a history that cannot be read.
int RunHistoryCommand(const QStringList &arguments, std::FILE *out, std::FILE *err);
