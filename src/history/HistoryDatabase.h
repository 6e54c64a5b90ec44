#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What one entry of the history tells. The numbers are stored: never renumber.
enum class HistoryOutcome : int {
    Moved = 0,        // the file is at its target and gone from its source; its reason, when given, is
                      // the name it arrived under beside a different file of its own name
    InUse = 1,        // left: a program holds it open for writing
    TooNew = 2,       // left: changed too recently
    Clash = 3,        // left: a different file of that name is in the target folder
    Failed = 4,       // not moved, for the reason given
    Notice = 5,       // a note about the run
    RunFailed = 6,    // the run moved nothing: bad folders, or the mover could not start
    StillRunning = 7, // not started again: the previous run still runs
    CutShort = 8,     // the mover was ended before it finished; files it did not report are whole in one folder
    Unrecorded = 9,   // entries of the run that could not be written into the history: how many, and why
};

// Where a run stands. The numbers are stored: never renumber.
enum class RunState : int {
    Running = 0,
    Done = 1,         // went to its end; its counts are complete
    CutShort = 2,     // ended before its end
    Failed = 3,       // moved nothing (bad folders, not started)
    StillRunning = 4, // not started again: the previous run still runs
};

// Milliseconds since 1970 UTC, the history's clock.
std::int64_t HistoryNow();

// One prepared statement; steps and reads columns.
class HistoryStatement {
public:
    HistoryStatement(sqlite3 *db, std::string_view sql);
    ~HistoryStatement();
    HistoryStatement(const HistoryStatement &) = delete;
    HistoryStatement &operator=(const HistoryStatement &) = delete;

    bool Valid() const { return m_statement != nullptr; }
    HistoryStatement &Bind(int index, std::int64_t value);
    HistoryStatement &BindBytes(int index, std::string_view bytes);
    HistoryStatement &BindNull(int index);
    // True while a row is there; false at the end or on failure (see failed()).
    bool Step();
    bool Failed() const { return m_failed; }
    // Steps once and resets; true when it did not fail.
    bool Run();
    void Reset();
    std::int64_t Integer(int column) const;
    bool IsNull(int column) const;
    std::string_view Bytes(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_failed = false;
};

// The history database of one settings folder: every file and run the movers
// handled. Written by movers and the program at once (write-ahead log, each
// writer waits its turn); a record is committed only after what it tells has
// happened, so it never claims a move that did not happen.
class HistoryDatabase {
public:
    // Why something went wrong: the words, and the coded reason beside them
    // (ReasonCode; empty where it has none).
    struct Reason {
        std::string Words, Code;
    };
    // A run whose mover was ended before it finished.
    static Reason EndedReason();

    // Writers wait this long for one another before a write fails as busy.
    static constexpr std::chrono::milliseconds BusyWait{30000};

    // Opens or creates the database with its tables, waiting at most busyWait
    // for another writer; null with the reason on failure, and damaged set
    // when the file is no sound database. A path that names no file (a
    // folder, a FIFO: CanHoldFile) is refused at once.
    static std::unique_ptr<HistoryDatabase> Open(const std::string &path, std::string &problem,
                                                 std::chrono::milliseconds busyWait = BusyWait, bool *damaged = nullptr);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase &) = delete;
    HistoryDatabase &operator=(const HistoryDatabase &) = delete;

    sqlite3 *Handle() const { return m_db; }
    bool Exec(const char *sql);
    std::string LastError() const;
    std::int64_t LastInsertId() const;
    // Whether the file at path is still the one this opened (not deleted or replaced since).
    bool IsFileAt(const std::string &path) const;
    // Commits the transaction when written, else rolls it back; whether it was committed.
    bool Commit(bool written);
    // Whether the last failure was another writer's lock, or a file that is no sound database.
    bool WasBusy() const;
    bool WasDamaged() const;
    // Waiting for another writer ends at once while stop is set, from any thread.
    void StopWaitingWhen(const std::atomic<bool> &stop) { m_stopWaiting = &stop; }

    // The task of these three texts, made when new.
    std::int64_t TaskId(std::string_view source, std::string_view pattern, std::string_view target);
    // A new run of a task in the given state, started then (HistoryNow), with
    // the program's token for it when given; its id, or 0 on failure.
    std::int64_t BeginRun(std::int64_t task, std::int64_t slot, RunState state, std::int64_t started = HistoryNow(),
                          std::int64_t token = 0);
    // One entry that belongs to a run and not to a file.
    bool AddRunEvent(std::int64_t run, HistoryOutcome outcome, const Reason &reason, std::int64_t time = HistoryNow());
    // Entries of a run that the history does not hold (written into a file
    // since removed): how many of each, and why, an entry of its own.
    struct Missing {
        std::int64_t Moved = 0, Left = 0, Clashes = 0, Failed = 0;
        Reason Why;
    };
    // Ends a run that has not ended: state, end time, exit status and counts
    // taken from its entries and the missing ones; a problem, when given,
    // becomes an entry too, as does why entries are missing.
    bool EndRun(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended,
                const Missing &missing);
    bool EndRun(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended = HistoryNow());
    // Ends the run as EndRun does, also where a sweep took it for cut short
    // (its mover gone, no exit status): for the program that saw the mover
    // end by itself, so knows the end the mover could not record.
    bool EndSweptRun(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended);
    // The run begun with the program's token: its id, 0 when there is none,
    // nothing when the history could not be read.
    std::optional<std::int64_t> RunWithToken(std::int64_t token);
    // Gives the run the task's slot where it has none yet.
    bool GiveSlot(std::int64_t run, std::int64_t slot);
    // A problem of a task that the user was told of.
    struct Announced {
        HistoryOutcome Outcome;
        std::string Reason, Name;
    };
    // The problems of the task that the user was last told of, in place of those before.
    bool ReplaceAnnounced(std::int64_t task, const std::vector<Announced> &problems);
    // Runs left running by a mover that no longer lives become cut short; their number.
    int SweepCutShort();
    // Removes what is older than the age (milliseconds, 0: no limit) and the
    // oldest entries beyond keepEntries (0: no limit), a little at a time so
    // that movers writing meanwhile wait only briefly. The number removed.
    std::int64_t Prune(std::int64_t maxAge, std::int64_t keepEntries);

private:
    HistoryDatabase(sqlite3 *db, std::chrono::milliseconds busyWait);
    static int WaitWhileBusy(void *database, int count);

    int LastErrorCode() const;
    bool EndRunOf(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended,
                  const Missing &missing, bool afterSweep);

    struct Failure {
        int Code = 0;
        std::string Message;
    };
    sqlite3 *m_db;
    Failure m_rolledBack; // what led to the last rollback
    std::chrono::milliseconds m_busyWait;
    std::chrono::steady_clock::time_point m_busySince;
    std::uint64_t m_device = 0, m_inode = 0; // of the file opened
    const std::atomic<bool> *m_stopWaiting = nullptr;
};
