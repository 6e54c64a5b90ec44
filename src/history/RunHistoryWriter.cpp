#include "history/RunHistoryWriter.h"

#include "history/HistorySystem.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace {

// Entries per transaction: large enough that committing costs little per file.
constexpr std::size_t BatchSize = 4096;
// Entries fewer than a batch wait at most this long to be committed: each
// commit writes the log's last pages again, and a disk flush of the mover
// writes whatever the history has written since the last one.
constexpr std::chrono::seconds CommitInterval{1};
// A history that refused a batch at once is asked again after this long.
constexpr std::chrono::milliseconds RetryPause{100};
// How long the moving waits for the run to begin in a history that is busy.
constexpr std::chrono::seconds StartWait{1};

} // namespace

RunHistoryWriter::RunHistoryWriter(std::string path, HistoryRun run, std::string source, std::string pattern,
                                   std::string target)
    : m_path(std::move(path)), m_source(std::move(source)), m_pattern(std::move(pattern)), m_target(std::move(target)),
      m_run(run.Id), m_token(run.Token), m_claim(run.Id > 0), m_thread([this] { WriteBatches(); })
{
    // Files are moved once the run is in the history, so that one moved by a
    // mover killed at any moment belongs to a run, later swept as cut short;
    // a history that is busy holds the moving up no longer than this.
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, StartWait, [this] { return m_firstAttemptDone; });
}

RunHistoryWriter::~RunHistoryWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
        m_givenUp = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RunHistoryWriter::Add(HistoryOutcome outcome, std::string_view name, std::int64_t size, std::string_view reason,
                           std::string_view reasonCode)
{
    Entry entry{outcome, HistoryNow(), size, std::string(name), std::string(reason), std::string(reasonCode)};
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(entry));
    if (m_pending.size() == BatchSize)
        m_wake.notify_all();
}

void RunHistoryWriter::SetBeforeCommit(BeforeCommit beforeCommit)
{
    const std::lock_guard lock(m_mutex);
    m_beforeCommit = std::move(beforeCommit);
}

void RunHistoryWriter::WriteBatches()
{
    std::string beginProblem;
    const bool begun = BeginRun(beginProblem);
    std::unique_lock lock(m_mutex);
    if (!begun)
        m_writeProblem = beginProblem;
    m_firstAttemptDone = true;
    m_wake.notify_all();
    for (;;) {
        m_wake.wait_for(lock, CommitInterval, [this] { return m_closing || m_pending.size() >= BatchSize; });
        if (m_givenUp)
            return;
        const bool closing = m_closing;
        Batch batch = std::exchange(m_pending, {});
        const BeforeCommit beforeCommit = m_beforeCommit;
        lock.unlock();
        std::string problem;
        bool written = BeginRun(problem) && (batch.empty() || WriteBatch(batch, beforeCommit, problem));
        if (written)
            m_inFile.Add(batch);
        if (written && closing) {
            // The mover ends as failed when entries of its run are missing.
            const int exitStatus = m_lost.Entries > 0 ? std::max(m_exitStatus, 1) : m_exitStatus;
            written = m_db->EndRun(m_run, m_runProblem.Words.empty() ? RunState::Done : RunState::Failed, exitStatus,
                                   m_runProblem, HistoryNow(), MissingEntries());
            if (!written)
                problem = "cannot write the history " + m_path + ": " + m_db->LastError();
        }
        bool removed = false;
        if (written && !m_db->IsFileAt(m_path)) {
            // Committed into a file that is gone: the run begins again in the
            // history made anew, its end included.
            LoseFile();
            removed = true;
        }
        if (!written && m_db && m_db->WasDamaged()) {
            // Opened anew next time: the program moves a damaged history aside and starts another.
            m_db.reset();
            m_task = 0;
            m_claim = false;
        }
        const bool noFile = !written && !CanHoldFile(m_path);
        lock.lock();
        if (written && closing && !removed) {
            m_ended = true;
            m_wake.notify_all();
            return;
        }
        if (!written) {
            // Kept, oldest first, for the next attempt.
            m_writeProblem = problem;
            batch.insert(batch.end(), std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end()));
            m_pending = std::move(batch);
            // A folder or a FIFO stays one: the run's end does not wait for it.
            if (closing && noFile) {
                m_refused = true;
                m_wake.notify_all();
                return;
            }
            // A missing or damaged history fails at once: not tried again at once.
            m_wake.wait_for(lock, RetryPause, [this] { return m_givenUp.load(); });
        }
    }
}

bool RunHistoryWriter::BeginRun(std::string &problem)
{
    if (!m_db) {
        m_db = HistoryDatabase::Open(m_path, problem);
        if (!m_db)
            return false;
        m_db->StopWaitingWhen(m_givenUp);
    }
    if (m_task != 0)
        return true;
    if (m_claim) {
        // The program made the run; the mover takes it over while it is still running.
        HistoryStatement claim(m_db->Handle(), "UPDATE runs SET pid = ?2 WHERE id = ?1 AND state = ?3 RETURNING task");
        claim.Bind(1, m_run).Bind(2, CurrentProcess()).Bind(3, static_cast<int>(RunState::Running));
        if (claim.Step())
            m_task = claim.Integer(0);
        claim.Reset();
        if (m_task != 0)
            return true;
        if (claim.Failed()) {
            problem = "cannot write the history " + m_path + ": " + m_db->LastError();
            return false;
        }
        // A history made anew since the program made the run: the run is made here.
        m_claim = false;
    }
    const std::int64_t task = m_db->TaskId(m_source, m_pattern, m_target);
    if (m_started == 0)
        m_started = HistoryNow();
    m_run = task ? m_db->BeginRun(task, 0, RunState::Running, m_started, m_token) : 0;
    if (m_run == 0) {
        problem = "cannot write the history " + m_path + ": " + m_db->LastError();
        return false;
    }
    m_task = task;
    return true;
}

bool RunHistoryWriter::WriteBatch(const Batch &batch, const BeforeCommit &beforeCommit, std::string &problem)
{
    // Whatever the entries tell happened before they were added, so making it
    // durable now covers all of them.
    if (beforeCommit && !beforeCommit(problem)) {
        problem = "cannot write the history: " + problem;
        return false;
    }
    if (!m_db->Exec("BEGIN IMMEDIATE")) {
        problem = "cannot write the history " + m_path + ": " + m_db->LastError();
        return false;
    }
    bool written = true;
    {
        HistoryStatement insert(m_db->Handle(),
                                "INSERT INTO events(run, task, time, outcome, name, size, reason, reason_code) "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        insert.Bind(1, m_run).Bind(2, m_task);
        for (const Entry &entry : batch) {
            if (!written)
                break;
            insert.Bind(3, entry.Time).Bind(4, static_cast<int>(entry.Outcome)).BindBytes(5, entry.Name);
            if (entry.Outcome == HistoryOutcome::Moved)
                insert.Bind(6, entry.Size);
            else
                insert.BindNull(6);
            if (entry.Reason.empty())
                insert.BindNull(7);
            else
                insert.BindBytes(7, entry.Reason);
            if (entry.ReasonCode.empty())
                insert.BindNull(8);
            else
                insert.BindBytes(8, entry.ReasonCode);
            written = insert.Run();
        }
    }
    if (m_db->Commit(written))
        return true;
    problem = "cannot write the history " + m_path + ": " + m_db->LastError();
    return false;
}

std::string RunHistoryWriter::Finish(int exitStatus, const HistoryDatabase::Reason &problem)
{
    std::unique_lock lock(m_mutex);
    m_exitStatus = exitStatus;
    m_runProblem = problem;
    m_closing = true;
    m_wake.notify_all();
    if (!m_wake.wait_for(lock, FinishWait, [this] { return m_ended || m_refused; })) {
        m_givenUp = true;
        m_wake.notify_all();
    }
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
    return m_ended ? MissingEntries().Why.Words : Unrecorded();
}

void RunHistoryWriter::Tally::Add(const Batch &batch)
{
    for (const Entry &entry : batch) {
        switch (entry.Outcome) {
        case HistoryOutcome::Moved:
            ++Counts.Moved;
            break;
        case HistoryOutcome::InUse:
        case HistoryOutcome::TooNew:
            ++Counts.Left;
            break;
        case HistoryOutcome::Clash:
            ++Counts.Clashes;
            break;
        case HistoryOutcome::Failed:
            ++Counts.Failed;
            break;
        default:
            break;
        }
    }
    Entries += static_cast<std::int64_t>(batch.size());
}

void RunHistoryWriter::Tally::Add(const Tally &other)
{
    Counts.Moved += other.Counts.Moved;
    Counts.Left += other.Counts.Left;
    Counts.Clashes += other.Counts.Clashes;
    Counts.Failed += other.Counts.Failed;
    Entries += other.Entries;
}

void RunHistoryWriter::LoseFile()
{
    m_lost.Add(m_inFile);
    m_inFile = {};
    m_db.reset();
    m_task = 0;
    m_claim = false;
}

HistoryDatabase::Missing RunHistoryWriter::MissingEntries() const
{
    HistoryDatabase::Missing missing = m_lost.Counts;
    if (m_lost.Entries > 0)
        missing.Why = {std::to_string(m_lost.Counts.Moved) + " move(s) unrecorded, of " + std::to_string(m_lost.Entries) +
                           " entries of the run: the history " + m_path + " was removed while they were written into it",
                       {}};
    return missing;
}

std::string RunHistoryWriter::Unrecorded() const
{
    const std::string why = m_writeProblem.empty() ? "the history did not answer in time" : m_writeProblem;
    if (m_pending.empty() && m_lost.Entries == 0)
        return "the run's end is unrecorded: " + why;
    Tally unrecorded = m_lost;
    unrecorded.Add(m_pending);
    return std::to_string(unrecorded.Counts.Moved) + " move(s) unrecorded, of " + std::to_string(unrecorded.Entries) +
           " entries of the run: " + why;
}
