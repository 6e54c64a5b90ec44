#pragma once

#include "core/history/HistoryStore.h"

#include <QHash>
#include <QSet>

#include <functional>

// Decides which problems deserve a notice: each problem that needs the user
// (a file's clash or failure, a run that moved nothing, moves the history
// could not take) is told once while it persists, run after run; a new
// problem of the task is told, alone, as it comes; one that comes back after
// a run without it is told again. What was told is kept through the
// functions given, so that a restart does not tell it again.
class NoticeTracker {
public:
    // Reads and keeps the problems last told of a history task.
    using Load = std::function<QList<UserProblem>(qint64 task)>;
    using Save = std::function<void(qint64 task, const QList<UserProblem> &problems)>;

    NoticeTracker(Load load, Save save) : m_load(std::move(load)), m_save(std::move(save)) {}

    // The problems of this run of the task not told yet, to be told now.
    QList<UserProblem> NewProblems(const TaskRecord &task, const RunSummary &run);

private:
    Load m_load;
    Save m_save;
    // The problems last told per task, by its texts; none once a run had none.
    QHash<QString, QSet<UserProblem>> m_told;
};
