#pragma once

#include "history/HistoryDatabase.h"

#include <QByteArray>
#include <QString>

// A name, folder or reason as the windows and the command line show it,
// without losing anything: valid UTF-8 as its characters, every byte that is
// not part of valid UTF-8 as \xHH, control characters as \n, \t, \r or \xHH,
// and a backslash as \\ where names can hold one (on Windows, where a
// backslash only separates folders, as it is). Different byte strings never
// look the same.
QString ShownBytes(const QByteArray &bytes);

// The outcome in the language: what happened to the file or the run.
QString OutcomeText(HistoryOutcome outcome, const QString &language);

// An entry's reason as shown. A moved file's reason is the name it arrived
// under, when a different file had its own name and the task kept both.
QString ReasonText(HistoryOutcome outcome, const QByteArray &reason, const QString &language);
