#pragma once

#include "core/history/HistoryStore.h"

#include <QString>

#include <optional>

// Whether the run left files behind for a reason only the user can mend: a
// clash, a failure, a run that moved nothing (a missing or unwritable
// folder, a full disk), moves the history could not take. Files in use or too new, and a run not started again,
// resolve themselves.
bool NeedsUser(const RunSummary &run);
// Whether an entry of this outcome is such a problem.
bool NeedsUser(HistoryOutcome outcome);

// A task's last run for a tooltip, in the language: its time and counts, then
// one line per file left behind with its reason. "Not run yet" without a run.
QString LastRunText(const std::optional<RunSummary> &run, const QString &language);
