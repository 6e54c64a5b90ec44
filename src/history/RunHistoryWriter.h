#pragma once

#include "history/HistoryDatabase.h"

#include <atomic>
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
// thread of its own opens the history, begins the run (the moving waits a
// second at most for that) and commits the
// entries gathered so far in one transaction once they fill a batch or have
// waited a second, so the moving never waits for the database and the
// commits stay few. A batch the history refuses (another program holds its
// lock, the file is damaged) is kept and tried again with the next one.
// Entries are added only after what they tell has happened, so a mover
// killed at any moment leaves committed entries that are all true and a run
// that is still marked running (later swept as cut short). A history removed
// while the run is written (its entries then went into a file that is gone)
// is made anew, and the run is recorded there with what is known of it: its
// counts, and how many of its entries are missing.
// The run of the history that a mover's records belong to: the one the
// program made for it (Id), or a new one, known to the program by its Token.
struct HistoryRun {
    std::int64_t Id = 0;
    std::int64_t Token = 0;
};

class RunHistoryWriter {
public:
    // Once the run is over, how long the history may stay busy before the
    // entries not yet written are given up.
    static constexpr std::chrono::seconds FinishWait{2};

    // Begins the run in the history at path, on the writer's thread: the run
    // that the program made for this mover (run.Id), or a new one of the task
    // with these texts, with the program's token (run.Token).
    RunHistoryWriter(std::string path, HistoryRun run, std::string source, std::string pattern, std::string target);
    ~RunHistoryWriter();
    RunHistoryWriter(const RunHistoryWriter &) = delete;
    RunHistoryWriter &operator=(const RunHistoryWriter &) = delete;

    // The reason's code, where given, is ReasonCode's coded reason beside the words.
    void Add(HistoryOutcome outcome, std::string_view name, std::int64_t size, std::string_view reason,
             std::string_view reasonCode = {});
    // Called before each commit, on the writer's thread, to make durable what
    // the entries of the batch tell (the folders of renamed files). When it
    // fails, with its reason in the problem, the batch is not committed.
    using BeforeCommit = std::function<bool(std::string &problem)>;
    void SetBeforeCommit(BeforeCommit beforeCommit);
    // Waits for every entry to be written and ends the run with the exit
    // status: done, or failed with the problem when the mover moved nothing.
    // Empty when all of it is recorded; else what is not (how many moves,
    // and why), and the run is left running for the program to end unless
    // only entries written into a removed history are missing.
    std::string Finish(int exitStatus, const HistoryDatabase::Reason &problem);

private:
    struct Entry {
        HistoryOutcome Outcome;
        std::int64_t Time, Size;
        std::string Name, Reason, ReasonCode;
    };
    using Batch = std::vector<Entry>;
    // How many entries of each kind went into one history file.
    struct Tally {
        HistoryDatabase::Missing Counts;
        std::int64_t Entries = 0;
        void Add(const Batch &batch);
        void Add(const Tally &other);
    };

    void WriteBatches();
    bool BeginRun(std::string &problem);
    bool WriteBatch(const Batch &batch, const BeforeCommit &beforeCommit, std::string &problem);
    std::string Unrecorded() const;
    // The missing entries of the run, told as a run's end tells unrecorded ones.
    HistoryDatabase::Missing MissingEntries() const;
    // The history open is not the file at the path any more: what went into it is missing.
    void LoseFile();

    const std::string m_path, m_source, m_pattern, m_target;
    std::unique_ptr<HistoryDatabase> m_db; // the writer's thread's
    std::int64_t m_run, m_task = 0;
    const std::int64_t m_token;
    std::int64_t m_started = 0; // when the run was first begun
    Tally m_inFile;             // written into the history open now
    Tally m_lost;               // written into histories removed since
    bool m_claim;
    std::atomic<bool> m_givenUp = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Batch m_pending; // added and not yet committed, oldest first
    BeforeCommit m_beforeCommit;
    bool m_firstAttemptDone = false; // to begin the run
    bool m_closing = false;
    bool m_ended = false;
    bool m_refused = false; // the path names no file: given up
    int m_exitStatus = 0;
    HistoryDatabase::Reason m_runProblem;
    std::string m_writeProblem; // why the last attempt failed
    std::thread m_thread;
};
