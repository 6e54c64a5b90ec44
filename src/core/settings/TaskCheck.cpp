/*
 * Checks a task before it is stored and sorts what it finds into refusals, which block storing,
 * and warnings, which hold up an unchanged task once. TaskProblems collects both, and the gate
 * decides from that list and the task it last warned of.
 */
#include "core/settings/TaskCheck.h"

#include "core/settings/IniHelper.h"

#include <algorithm>
#include <iterator>

namespace {

TaskProblem Refusal(const QString &key, const QString &englishDefault)
{
    return {TaskProblem::Kind::Refusal, key, englishDefault, {}};
}

} // namespace

QList<TaskProblem> TaskProblems(const TaskRecord &task)
{
    QList<TaskProblem> problems;
    if (task.FileType.isEmpty())
        problems << Refusal(QStringLiteral("EmptyFile"), QStringLiteral("Please input file type or file name!"));
    if (task.From.isEmpty())
        problems << Refusal(QStringLiteral("EmptyFrom"), QStringLiteral("Please select the source directory!"));
    if (task.To.isEmpty())
        problems << Refusal(QStringLiteral("EmptyTo"), QStringLiteral("Please select a target directory!"));
    if (!IsStorableConfigValue(task.FileType) || !IsStorableConfigValue(task.From) || !IsStorableConfigValue(task.To))
        problems << Refusal(InvalidTextKey, InvalidTextDefault);
    return problems + TaskWarnings(task);
}

bool RefusesTask(const QList<TaskProblem> &problems)
{
    return std::any_of(problems.begin(), problems.end(),
                       [](const TaskProblem &problem) { return problem.Severity == TaskProblem::Kind::Refusal; });
}

QList<TaskProblem> StandingProblems(const QList<TaskProblem> &problems)
{
    if (!RefusesTask(problems))
        return problems;
    // With a refusal present the warnings are dropped: one refusal and two warnings leave one
    // entry.
    QList<TaskProblem> refusals;
    std::copy_if(problems.begin(), problems.end(), std::back_inserter(refusals),
                 [](const TaskProblem &problem) { return problem.Severity == TaskProblem::Kind::Refusal; });
    return refusals;
}

bool TaskWarningGate::LetsStore(const TaskRecord &task, const QList<TaskProblem> &problems)
{
    // Compared before the reset, which makes a warning count for the next call only. With warnings
    // alone, the first call gives false and keeps the task; a second with an equal task gives
    // true, one with a changed task false again.
    const bool warnedBefore = m_warned == task;
    m_warned.reset();
    if (problems.isEmpty() || (warnedBefore && !RefusesTask(problems)))
        return true;
    if (!RefusesTask(problems))
        m_warned = task;
    return false;
}
