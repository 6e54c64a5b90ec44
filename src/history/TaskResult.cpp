/*
 * Judges whether a run or a single outcome calls for the user, and words the last run for display.
 * LastRunText gives the time and counts first, adds a line when NeedsUser agrees, then one line
 * for each of the run's problems.
 */
#include "history/TaskResult.h"

#include "history/HistoryText.h"
#include "history/MoverReasons.h"
#include "translation/LangHelper.h"

#include <algorithm>

bool NeedsUser(const RunSummary &run)
{
    // Told by its entry, not by a count, so a run with 0 clashes and 0 failures can still need the
    // user.
    const auto unrecorded = [](const UserProblem &problem) { return problem.Outcome == HistoryOutcome::Unrecorded; };
    return run.Clashes > 0 || run.Failed > 0 || run.State == RunState::Failed ||
           std::any_of(run.UserProblems.cbegin(), run.UserProblems.cend(), unrecorded);
}

bool NeedsUser(HistoryOutcome outcome)
{
    return outcome == HistoryOutcome::Clash || outcome == HistoryOutcome::Failed || outcome == HistoryOutcome::RunFailed ||
           outcome == HistoryOutcome::Unrecorded;
}

QString LastRunText(const std::optional<RunSummary> &run, const QString &language)
{
    if (!run)
        return GetLangMessage(language, QStringLiteral("TaskNotRunYet"), QStringLiteral("Not run yet"));
    // Each arg fills the lowest numbered marker left, so these calls must keep the order of %1 to
    // %5.
    QString text = GetLangMessage(language, QStringLiteral("TaskLastRun"),
                                  QStringLiteral("Last run %1: %2 moved, %3 left for the next run, %4 clashes, %5 failed"))
                       .arg(run->Started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .arg(run->Moved)
                       .arg(run->Left)
                       .arg(run->Clashes)
                       .arg(run->Failed);
    if (NeedsUser(*run))
        text += u'\n' + GetLangMessage(language, QStringLiteral("TaskNeedsYou"), QStringLiteral("Needs your attention"));
    // The name and the reason are each left out with their punctuation when empty.
    for (const HistoryEntry &problem : run->Problems) {
        text += u'\n' + OutcomeText(problem.Outcome, language);
        if (!problem.Name.isEmpty())
            text += QStringLiteral(": ") + ShownBytes(problem.Name);
        if (!problem.Reason.isEmpty())
            text += QStringLiteral(" (") + TellReason(problem.Reason, language).WithDetail(language) + u')';
    }
    return text;
}
