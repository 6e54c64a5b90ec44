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

std::unique_ptr<RunHistoryWriter> RunHistoryWriter::begin(const std::string &path, std::int64_t runId,
                                                          std::string_view source, std::string_view pattern,
                                                          std::string_view target, std::string &problem)
{
    std::unique_ptr<HistoryDatabase> db = HistoryDatabase::open(path, problem);
    if (!db)
        return nullptr;
    std::int64_t task = 0;
    if (runId > 0) {
        // The program made the run; the mover takes it over while it is still running.
        HistoryStatement claim(db->handle(), "UPDATE runs SET pid = ?2 WHERE id = ?1 AND state = 0 RETURNING task");
        claim.bind(1, runId).bind(2, ::getpid());
        if (claim.step())
            task = claim.integer(0);
        claim.reset();
        if (task == 0) {
            problem = "the history has no running run " + std::to_string(runId);
            return nullptr;
        }
    } else {
        task = db->taskId(source, pattern, target);
        runId = task ? db->beginRun(task, 0, RunState::Running) : 0;
        if (runId == 0) {
            problem = "cannot write the history " + path + ": " + db->lastError();
            return nullptr;
        }
    }
    return std::unique_ptr<RunHistoryWriter>(new RunHistoryWriter(std::move(db), runId, task));
}

RunHistoryWriter::RunHistoryWriter(std::unique_ptr<HistoryDatabase> db, std::int64_t run, std::int64_t task)
    : m_db(std::move(db)), m_run(run), m_task(task), m_thread([this] { writeBatches(); })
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

void RunHistoryWriter::add(HistoryOutcome outcome, std::string_view name, std::int64_t size, std::string_view reason)
{
    Entry entry{outcome, HistoryNow(), size, std::string(name), std::string(reason)};
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(entry));
    if (m_pending.size() == BatchSize)
        m_wake.notify_one();
}

void RunHistoryWriter::setBeforeCommit(BeforeCommit beforeCommit)
{
    const std::lock_guard lock(m_mutex);
    m_beforeCommit = std::move(beforeCommit);
}

void RunHistoryWriter::writeBatches()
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
        writeBatch(batch, beforeCommit);
        lock.lock();
    }
}

void RunHistoryWriter::writeBatch(const Batch &batch, const BeforeCommit &beforeCommit)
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
    bool written = m_db->exec("BEGIN IMMEDIATE");
    {
        HistoryStatement insert(m_db->handle(), "INSERT INTO events(run, task, time, outcome, name, size, reason) "
                                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.bind(1, m_run).bind(2, m_task);
        for (const Entry &entry : batch) {
            if (!written)
                break;
            insert.bind(3, entry.time).bind(4, static_cast<int>(entry.outcome)).bindBytes(5, entry.name);
            if (entry.outcome == HistoryOutcome::Moved)
                insert.bind(6, entry.size);
            else
                insert.bindNull(6);
            if (entry.reason.empty())
                insert.bindNull(7);
            else
                insert.bindBytes(7, entry.reason);
            written = insert.run();
        }
    }
    written = m_db->exec(written ? "COMMIT" : "ROLLBACK") && written;
    if (!written) {
        const std::lock_guard lock(m_mutex);
        if (m_writeProblem.empty())
            m_writeProblem = "cannot write the history: " + m_db->lastError();
    }
}

bool RunHistoryWriter::finish(int exitStatus, std::string_view problem, std::string &writeProblem)
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    const RunState state = problem.empty() ? RunState::Done : RunState::Failed;
    if (!m_db->endRun(m_run, state, exitStatus, problem) && m_writeProblem.empty())
        m_writeProblem = "cannot write the history: " + m_db->lastError();
    writeProblem = m_writeProblem;
    return m_writeProblem.empty();
}
