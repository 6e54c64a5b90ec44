#include "history/NoticeTracker.h"

#include "history/TaskResult.h"

bool NoticeTracker::ShouldNotify(const TaskRecord &task, const RunSummary &run)
{
    // A run not started again tells nothing of whether the problem persists.
    if (run.State == RunState::StillRunning)
        return false;
    const QString key = task.FileType + QChar(0) + task.From + QChar(0) + task.To;
    if (!NeedsUser(run)) {
        m_told.remove(key);
        return false;
    }
    const auto told = m_told.constFind(key);
    if (told != m_told.cend() && *told == run.UserProblems)
        return false;
    m_told.insert(key, run.UserProblems);
    return true;
}
