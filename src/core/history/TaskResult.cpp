/*
 * Judges whether a run or a single outcome needs the user, and writes a task's last run as text.
 * LastRunText takes its attention line from the same test that NoticeTracker uses before it tells
 * problems, so tooltip and notices agree on which runs matter.
 */
#include "core/history/TaskResult.h"

#include "core/history/HistoryText.h"
#include "core/history/MoverReasons.h"
#include "core/translation/LangHelper.h"

#include <algorithm>

bool NeedsUser(const RunSummary &run)
{
    // Unrecorded moves show in neither the two counts nor the state tested here, so the problems
    // themselves are searched for them.
    const auto unrecorded = [](const UserProblem &problem) { return problem.Outcome == HistoryOutcome::Unrecorded; };
    return run.Clashes > 0 || run.Failed > 0 || run.State == RunState::Failed ||
           std::any_of(run.UserProblems.cbegin(), run.UserProblems.cend(), unrecorded);
}

bool NeedsUser(HistoryOutcome outcome)
{
    // These outcomes mirror the conditions for a whole run above; a kind added to one function
    // belongs in the other too.
    return outcome == HistoryOutcome::Clash || outcome == HistoryOutcome::Failed || outcome == HistoryOutcome::RunFailed ||
           outcome == HistoryOutcome::Unrecorded;
}

QString LastRunText(const std::optional<RunSummary> &run, const QString &language)
{
    // Everything below reads the run, so an absent one has to end here.
    if (!run)
        return GetLangMessage(language, QStringLiteral("TaskNotRunYet"), QStringLiteral("Not run yet"));
    // Each count in the singular or plural of the language.
    const auto counted = [&language](const char *key, qint64 count, const char *one, const char *other) {
        // The count is used twice, to choose the form and to fill %1: 1 gives "1 clash", 3 gives
        // "3 clashes".
        return FillIn(
            GetLangCount(language, QString::fromLatin1(key), count, QString::fromLatin1(one), QString::fromLatin1(other)),
            {QString::number(count)});
    };
    QString text = FillIn(
        GetLangMessage(language, QStringLiteral("TaskLastRunCounts"), QStringLiteral("Last run %1: %2, %3, %4, %5")),
        {run->Started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
         counted("TaskRunMoved", run->Moved, "%1 moved", "%1 moved"),
         counted("TaskRunLeft", run->Left, "%1 left for the next run", "%1 left for the next run"),
         counted("TaskRunClashes", run->Clashes, "%1 clash", "%1 clashes"),
         counted("TaskRunFailed", run->Failed, "%1 failed", "%1 failed")});
    if (NeedsUser(*run))
        text += u'\n' + GetLangMessage(language, QStringLiteral("TaskNeedsYou"), QStringLiteral("Needs your attention"));
    // The list is not filtered by NeedsUser, so lines can follow even where the attention line is
    // absent.
    for (const HistoryEntry &problem : run->Problems) {
        text += u'\n' + OutcomeText(problem.Outcome, language);
        // A problem of the run as a whole may have no file name; the colon is then left out with
        // it.
        if (!problem.Name.isEmpty())
            text += QStringLiteral(": ") + ShownBytes(problem.Name);
        if (!problem.Reason.isEmpty())
            text += QStringLiteral(" (") + TellReason(problem.Reason, problem.ReasonCode, language).WithDetail(language) +
                    u')';
    }
    return text;
}
