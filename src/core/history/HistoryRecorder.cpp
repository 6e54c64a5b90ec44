#include "core/history/HistoryRecorder.h"

#include "core/scheduling/WatchText.h"
#include "history/ReasonCode.h"
#include "move-tool/MoverStatus.h"

#include <optional>

namespace {

// The mover's own words on what went wrong, when it could not write them itself.
std::string ProblemOf(const MoverExit &exit)
{
    return QString::fromUtf8(exit.Errors).trimmed().remove(QStringLiteral("tovrane-move: ")).toStdString();
}

// How a run ended, as the history keeps it.
struct RunEnd {
    RunState State;
    int ExitStatus;
    HistoryDatabase::Reason Problem;
};

RunEnd EndOf(const RunResult &result)
{
    switch (result.Kind) {
    case RunResult::Outcome::StillRunning:
        return {RunState::StillRunning, -1, {"not started again: the previous run still runs", {}}};
    case RunResult::Outcome::NotStarted:
        return {RunState::Failed,
                -1,
                {"the mover could not be started: " + result.Problem.toStdString(),
                 EncodeReasons({Coded("not-started", {result.Problem.toStdString()})})}};
    case RunResult::Outcome::Ended:
        break;
    }
    if (result.Exit.Crashed)
        return {RunState::CutShort, -1, HistoryDatabase::EndedReason()};
    // The mover's own words where it could not record its run itself: told by them.
    if (result.Exit.ExitCode == MoverBadArguments)
        return {RunState::Failed, 2, {ProblemOf(result.Exit), {}}};
    // A mover that could not end its run itself says why.
    return {RunState::Done,
            result.Exit.ExitCode,
            {result.Exit.ExitCode == MoverAllMoved ? std::string() : ProblemOf(result.Exit), {}}};
}

// Records how the mover's run ended, on the worker's thread; false when the
// history refused, to be tried again. The run is the one the mover made, or,
// where it could make none, one made here. A mover that ended its run keeps
// its end.
class RunRecording {
public:
    explicit RunRecording(const RunResult &result)
        : m_task(result.Task), m_end(EndOf(result)),
          m_moverEnded(result.Kind == RunResult::Outcome::Ended && !result.Exit.Crashed), m_token(result.Token),
          m_started(result.Started.toMSecsSinceEpoch()), m_finished(result.Finished.toMSecsSinceEpoch())
    {
    }

    bool operator()(HistoryDatabase &db)
    {
        if (m_run == 0 && m_token > 0) {
            const std::optional<std::int64_t> run = MoverRun(db);
            if (!run)
                return false;
            m_run = *run;
            m_moversRun = m_run != 0;
        }
        if (m_run == 0) {
            const HistoryTaskTexts texts = HistoryTextsOf(m_task);
            const std::int64_t task = db.TaskId(texts.Source, texts.Pattern, texts.Target);
            // With the times of the run, however late the history took it.
            m_run = task ? db.BeginRun(task, m_task.Slot, RunState::Running, m_started) : 0;
            if (m_run == 0)
                return false;
        }
        // A mover that ended by itself, however its run was swept meanwhile, ended as the program saw.
        if (m_moverEnded && m_moversRun)
            return db.EndSweptRun(m_run, m_end.State, m_end.ExitStatus, m_end.Problem, m_finished);
        return db.EndRun(m_run, m_end.State, m_end.ExitStatus, m_end.Problem, m_finished);
    }
    std::int64_t Run() const { return m_run; }
    const TaskRecord &Task() const { return m_task; }

private:
    // The run the mover made with the token it was given, given the task's
    // slot; 0 when it made none, nothing when the history refused.
    std::optional<std::int64_t> MoverRun(HistoryDatabase &db) const
    {
        const std::optional<std::int64_t> run = db.RunWithToken(m_token);
        if (!run || *run == 0)
            return run;
        if (!db.GiveSlot(*run, m_task.Slot))
            return std::nullopt;
        return run;
    }

    TaskRecord m_task;
    RunEnd m_end;
    bool m_moverEnded; // by itself, with an exit status
    std::int64_t m_token, m_started, m_finished;
    std::int64_t m_run = 0;
    bool m_moversRun = false; // the run is the one the mover made
};

} // namespace

HistoryRecorder::HistoryRecorder(Scheduler &scheduler, const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_retention(std::make_unique<HistoryRetention>(path)), m_reader(path), m_worker(path)
{
    m_store.OpenForReading(path, m_problem);
    m_retention->PruneNow();
    m_retention->PackNamesNow();
    scheduler.SetMoverOptions([this](const TaskRecord &, qint64 token) {
        return QStringList{QStringLiteral("--history"), m_path, QStringLiteral("--run-token"), QString::number(token)};
    });
    connect(&scheduler, &Scheduler::RunFinished, this, &HistoryRecorder::OnRunFinished);
    connect(&scheduler, &Scheduler::WatchProblem, this, &HistoryRecorder::OnWatchProblem);
    connect(&m_worker, &HistoryWorker::Problem, this, &HistoryRecorder::HistoryProblem);
    connect(&m_worker, &HistoryWorker::MovedAside, this, [this](const QString &aside, const QString &why) {
        emit HistoryProblem(
            HistoryTrouble::MovedAside,
            QStringLiteral("The history was damaged (%1): it was moved aside to %2 and a new one started").arg(why, aside));
    });
    // Opened at once: runs left by movers that are gone are swept, a damaged history moved aside.
    m_worker.Post([](HistoryDatabase &) { return true; });
}

void HistoryRecorder::OnRunFinished(const RunResult &result)
{
    m_worker.Post([this, recording = RunRecording(result)](HistoryDatabase &db) mutable {
        if (!recording(db))
            return false;
        QMetaObject::invokeMethod(this, [this, task = recording.Task(), summary = ReadRunSummary(db, recording.Run())] {
            OnRecorded(task, summary);
        });
        return true;
    });
}

void HistoryRecorder::OnWatchProblem(const TaskRecord &task, WatchTrouble trouble, const QString &remedy)
{
    // The history keeps its words in English beside their code, as the mover's own.
    const HistoryDatabase::Reason reason{WatchTroubleWords(trouble, remedy).toStdString(),
                                         EncodeReasons({WatchTroubleCode(trouble, remedy)})};
    m_worker.Post(
        [this, task, trouble, reason, taskId = std::int64_t{0}, run = std::int64_t{0}](HistoryDatabase &db) mutable {
            if (run == 0) {
                const HistoryTaskTexts texts = HistoryTextsOf(task);
                taskId = db.TaskId(texts.Source, texts.Pattern, texts.Target);
                run = taskId ? db.BeginRun(taskId, task.Slot, RunState::Running) : 0;
                if (run == 0 || !db.AddRunEvent(run, HistoryOutcome::Notice, reason))
                    return false;
            }
            if (!db.EndRun(run, RunState::Done, 0, {}, HistoryNow()))
                return false;
            const UserProblem note{
                HistoryOutcome::Notice, QByteArray::fromStdString(reason.Words), {}, QByteArray::fromStdString(reason.Code)};
            // No run of the task's mover, which RunRecorded tells of: it says nothing of the task's problems.
            QMetaObject::invokeMethod(this, [this, task, trouble, taskId, note] {
                TakeNewEntries();
                emit WatchTroubleRecorded(task, trouble, taskId, note);
            });
            return true;
        });
}

void HistoryRecorder::RememberAnnounced(qint64 task, const QList<UserProblem> &problems)
{
    std::vector<HistoryDatabase::Announced> told;
    for (const UserProblem &problem : problems)
        told.push_back({problem.Outcome, problem.Reason.toStdString(), problem.Name.toStdString()});
    m_worker.Post([task, told = std::move(told)](HistoryDatabase &db) { return db.ReplaceAnnounced(task, told); });
}

void HistoryRecorder::TakeNewEntries()
{
    m_store.Refresh();
    m_retention->PackNamesNow();
}

void HistoryRecorder::OnRecorded(const TaskRecord &task, const std::optional<RunSummary> &summary)
{
    TakeNewEntries();
    if (summary)
        emit RunRecorded(task, *summary);
}
