#pragma once

#include "history/HistoryStore.h"

#include <QHash>

// Decides which runs deserve a notice: one per task and distinct problem that
// needs the user. A problem that persists run after run is told once; a
// changed problem, or one that comes back after a run without it, is told again.
class NoticeTracker {
public:
    // Whether this run of the task brings a problem not told yet.
    bool ShouldNotify(const TaskRecord &task, const RunSummary &run);

private:
    // The problems last told per task; none once a run had none.
    QHash<QString, QList<std::pair<HistoryOutcome, QByteArray>>> m_told;
};
