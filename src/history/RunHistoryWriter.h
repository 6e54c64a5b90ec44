#pragma once

#include "history/HistoryDatabase.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Writes the entries of one run into the history while the run goes on. A
// thread of its own commits the entries gathered so far in one transaction
// once they fill a batch or have waited a second, so the moving does not wait
// for the database and the commits stay few. Entries are added only after
// what they tell has happened, so a mover killed at any moment leaves
// committed entries that are all true and a run that is still marked running
// (later swept as cut short).
class RunHistoryWriter {
public:
    // Opens the history and begins the run: the run that the program made for
    // this mover (runId), or a new one of the task with these texts. Null with
    // the reason on failure.
    static std::unique_ptr<RunHistoryWriter> Begin(const std::string &path, std::int64_t runId, std::string_view source,
                                                   std::string_view pattern, std::string_view target, std::string &problem);
    ~RunHistoryWriter();
    RunHistoryWriter(const RunHistoryWriter &) = delete;
    RunHistoryWriter &operator=(const RunHistoryWriter &) = delete;

    std::int64_t RunId() const { return m_run; }
    void Add(HistoryOutcome outcome, std::string_view name, std::int64_t size, std::string_view reason);
    // Called before each commit, on the writer's thread, to make durable what
    // the entries of the batch tell (the folders of renamed files). When it
    // fails, with its reason in the problem, the batch is not committed.
    using BeforeCommit = std::function<bool(std::string &problem)>;
    void SetBeforeCommit(BeforeCommit beforeCommit);
    // Waits for every entry to be written and ends the run: done, or failed
    // with the problem when the mover moved nothing. False, with the reason,
    // when some entries could not be written.
    bool Finish(int exitStatus, std::string_view problem, std::string &writeProblem);

private:
    struct Entry {
        HistoryOutcome Outcome;
        std::int64_t Time, Size;
        std::string Name, Reason;
    };
    using Batch = std::vector<Entry>;

    RunHistoryWriter(std::unique_ptr<HistoryDatabase> db, std::int64_t run, std::int64_t task);
    void WriteBatches();
    void WriteBatch(const Batch &batch, const BeforeCommit &beforeCommit);

    std::unique_ptr<HistoryDatabase> m_db;
    std::int64_t m_run, m_task;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Batch m_pending;
    BeforeCommit m_beforeCommit;
    bool m_closing = false;
    std::string m_writeProblem;
    std::thread m_thread;
};
