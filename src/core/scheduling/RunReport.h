#pragma once

#include "core/scheduling/Scheduler.h"

#include <QStringList>

// One text line per run and one per problem the run reported, for a log:
// "Task 3 (*.MP4 from /a to /b): 2 file(s) moved." followed by one
// "Task 3: <problem>" line per line the mover wrote on standard error.
// Control characters in names are written as escapes, so a file name can
// neither split a line nor pose as another entry.
QStringList RunReportLines(const RunResult &result);

// The text with control characters as \n, \t, \r or \xHH escapes.
QString EscapeControlCharacters(QStringView text);
