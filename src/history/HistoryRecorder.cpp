/*
 * Ties the scheduler's runs to the history. MoverOptions opens a run before the mover starts and
 * hands its id over on the command line; OnRunFinished finds that id again through m_pending,
 * closes the run and announces its summary.
 */
#include "history/HistoryRecorder.h"

namespace {

QString TaskKey(const TaskRecord &task)
{
    // The zero character cannot occur in a path, so it keeps the parts apart: "ab" with "c" and
    // "a" with "bc" give different keys.
    return QString::number(task.Slot) + QChar(0) + task.FileType + QChar(0) + task.From + QChar(0) + task.To;
}

// The mover's own words on why it moved nothing, when it could not write them itself.
QString ProblemOf(const MoverExit &exit)
{
    return QString::fromUtf8(exit.Errors).trimmed().remove(QStringLiteral("tovrane-move: "));
}

} // namespace

HistoryRecorder::HistoryRecorder(Scheduler &scheduler, const QString &path, QObject *parent) : QObject(parent)
{
    // On failure the scheduler is left untouched, so tasks run without a history and m_problem
    // holds the reason.
    if (!m_store.Open(path, m_problem))
        return;
    m_retention = std::make_unique<HistoryRetention>(path);
    m_retention->PruneNow();
    m_retention->PackNamesNow();
    // The function holds this object's address, so the recorder must live as long as the scheduler
    // may call it.
    scheduler.SetMoverOptions([this](const TaskRecord &task) { return MoverOptions(task); });
    connect(&scheduler, &Scheduler::RunFinished, this, &HistoryRecorder::OnRunFinished);
}

QStringList HistoryRecorder::MoverOptions(const TaskRecord &task)
{
    const qint64 run = m_store.BeginRun(task);
    // Without a run id the mover gets no history options and nothing is pending.
    if (run == 0)
        return {};
    m_pending.insert(TaskKey(task), run);
    return {QStringLiteral("--history"), m_store.Path(), QStringLiteral("--run-id"), QString::number(run)};
}

void HistoryRecorder::OnRunFinished(const RunResult &result)
{
    qint64 run = 0;
    switch (result.Kind) {
    case RunResult::Outcome::StillRunning:
        // Uses a new run, since the pending id belongs to the run still going and is needed when
        // that one ends.
        run = m_store.BeginRun(result.Task);
        m_store.EndRun(run, RunState::StillRunning, -1, QStringLiteral("not started again: the previous run still runs"));
        break;
    case RunResult::Outcome::NotStarted:
        run = m_pending.take(TaskKey(result.Task));
        m_store.EndRun(run, RunState::Failed, -1, QStringLiteral("the mover could not be started: ") + result.Problem);
        break;
    case RunResult::Outcome::Ended:
        // The crash is tested before the exit code, so a crashed mover counts as cut short
        // whatever its code.
        run = m_pending.take(TaskKey(result.Task));
        // A mover that ended normally has ended its run; these only mend one that could not.
        if (result.Exit.Crashed)
            m_store.EndRun(run, RunState::CutShort, -1, QStringLiteral("the mover was ended before it finished"));
        else if (result.Exit.ExitCode == 2)
            m_store.EndRun(run, RunState::Failed, result.Exit.ExitCode, ProblemOf(result.Exit));
        else
            m_store.EndRun(run, RunState::Done, result.Exit.ExitCode, {});
        break;
    }
    m_retention->PackNamesNow();
    // Read after the run was closed, so that receivers get its final state; without a run nothing
    // is emitted.
    if (const std::optional<RunSummary> summary = run ? m_store.Run(run) : std::nullopt)
        emit RunRecorded(result.Task, *summary);
}
