#include "core/history/NoticeTracker.h"

#include "core/history/TaskResult.h"

QList<UserProblem> NoticeTracker::NewProblems(const TaskRecord &task, const RunSummary &run)
{
    // A run not started again tells nothing of whether the problems persist.
    if (run.State == RunState::StillRunning)
        return {};
    QList<UserProblem> problems;
    if (NeedsUser(run)) {
        problems = run.UserProblems;
        // A run that moved nothing without saying why is a problem all the same.
        if (problems.isEmpty())
            problems.append({HistoryOutcome::RunFailed, {}, {}, {}});
    }
    const QString key = task.FileType + QChar(0) + task.From + QChar(0) + task.To;
    auto told = m_told.find(key);
    if (told == m_told.end()) {
        const QList<UserProblem> stored = run.Task != 0 ? m_load(run.Task) : QList<UserProblem>();
        told = m_told.insert(key, QSet<UserProblem>(stored.cbegin(), stored.cend()));
    }
    QList<UserProblem> fresh;
    for (const UserProblem &problem : problems)
        if (!told->contains(problem))
            fresh.append(problem);
    const QSet<UserProblem> current(problems.cbegin(), problems.cend());
    if (current != *told) {
        *told = current;
        if (run.Task != 0)
            m_save(run.Task, problems);
    }
    return fresh;
}
