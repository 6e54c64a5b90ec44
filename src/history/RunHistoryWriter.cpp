#include "history/RunHistoryWriter.h"

#include <chrono>
#include <unistd.h>
#include <utility>

namespace {

// Entries per transaction: large enough that committing costs little per file.
constexpr std::size_t BatchSize = 4096;
// Entries fewer than a batch wait at most this long to be committed: each
// commit writes the log's last pages again, and a disk flush of the mover
// writes whatever the history has written since the last one.
constexpr std::chrono::seconds CommitInterval{1};

} // namespace

std::unique_ptr<RunHistoryWriter> RunHistoryWriter::Begin(const std::string &path, std::int64_t runId,
                                                          std::string_view source, std::string_view pattern,
                                                          std::string_view target, std::string &problem)
{
    std::unique_ptr<HistoryDatabase> db = HistoryDatabase::Open(path, problem);
    if (!db)
        return nullptr;
    std::int64_t task = 0;
    if (runId > 0) {
        // The program made the run; the mover takes it over while it is still running.
        HistoryStatement claim(db->Handle(), "UPDATE runs SET pid = ?2 WHERE id = ?1 AND state = 0 RETURNING task");
        claim.Bind(1, runId).Bind(2, ::getpid());
        if (claim.Step())
            task = claim.Integer(0);
        claim.Reset();
        if (task == 0) {
            problem = "the history has no running run " + std::to_string(runId);
            return nullptr;
        }
    } else {
        task = db->TaskId(source, pattern, target);
        runId = task ? db->BeginRun(task, 0, RunState::Running) : 0;
        if (runId == 0) {
            problem = "cannot write the history " + path + ": " + db->LastError();
            return nullptr;
        }
    }
    return std::unique_ptr<RunHistoryWriter>(new RunHistoryWriter(std::move(db), runId, task));
}

RunHistoryWriter::RunHistoryWriter(std::unique_ptr<HistoryDatabase> db, std::int64_t run, std::int64_t task)
    : m_db(std::move(db)), m_run(run), m_task(task), m_thread([this] { WriteBatches(); })
{
}

RunHistoryWriter::~RunHistoryWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void RunHistoryWriter::Add(HistoryOutcome outcome, std::string_view name, std::int64_t size, std::string_view reason)
{
    Entry entry{outcome, HistoryNow(), size, std::string(name), std::string(reason)};
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(entry));
    if (m_pending.size() == BatchSize)
        m_wake.notify_one();
}

void RunHistoryWriter::SetBeforeCommit(BeforeCommit beforeCommit)
{
    const std::lock_guard lock(m_mutex);
    m_beforeCommit = std::move(beforeCommit);
}

void RunHistoryWriter::WriteBatches()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, CommitInterval, [this] { return m_closing || m_pending.size() >= BatchSize; });
        if (m_pending.empty()) {
            if (m_closing)
                return;
            continue;
        }
        const Batch batch = std::exchange(m_pending, {});
        const BeforeCommit beforeCommit = m_beforeCommit;
        lock.unlock();
        WriteBatch(batch, beforeCommit);
        lock.lock();
    }
}

void RunHistoryWriter::WriteBatch(const Batch &batch, const BeforeCommit &beforeCommit)
{
    // Whatever the entries tell happened before they were added, so making it
    // durable now covers all of them.
    std::string problem;
    if (beforeCommit && !beforeCommit(problem)) {
        const std::lock_guard lock(m_mutex);
        if (m_writeProblem.empty())
            m_writeProblem = "cannot write the history: " + problem;
        return;
    }
    bool written = m_db->Exec("BEGIN IMMEDIATE");
    {
        HistoryStatement insert(m_db->Handle(), "INSERT INTO events(run, task, time, outcome, name, size, reason) "
                                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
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
            written = insert.Run();
        }
    }
    written = m_db->Exec(written ? "COMMIT" : "ROLLBACK") && written;
    if (!written) {
        const std::lock_guard lock(m_mutex);
        if (m_writeProblem.empty())
            m_writeProblem = "cannot write the history: " + m_db->LastError();
    }
}

bool RunHistoryWriter::Finish(int exitStatus, std::string_view problem, std::string &writeProblem)
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    const RunState state = problem.empty() ? RunState::Done : RunState::Failed;
    if (!m_db->EndRun(m_run, state, exitStatus, problem) && m_writeProblem.empty())
        m_writeProblem = "cannot write the history: " + m_db->LastError();
    writeProblem = m_writeProblem;
    return m_writeProblem.empty();
}
