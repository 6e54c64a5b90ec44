/*
 * Keeps tasks, their runs, the entries of each run and the problems already told in one SQLite
 * file. Open prepares the file and its tables before it hands the object out. After that TaskId
 * gives the row a run belongs to, BeginRun starts the run, and EndRun closes it and works out its
 * counts from its entries; SweepCutShort closes runs whose process is gone, and Prune removes old
 * ones. Changes that belong together run between BEGIN IMMEDIATE and Commit, whose argument
 * chooses between commit and rollback. Failures come back as false, 0 or an empty result, with the
 * words in LastError.
 */
#include "history/HistoryDatabase.h"

#include "history/HistorySystem.h"
#include "history/NameIndex.h"
#include "history/ReasonCode.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace {

// Names are stored as the exact bytes the file system gave (BLOB), never as text.
constexpr const char *Schema = R"sql(
CREATE TABLE IF NOT EXISTS tasks(
  id INTEGER PRIMARY KEY,
  source BLOB NOT NULL, pattern BLOB NOT NULL, target BLOB NOT NULL,
  UNIQUE(source, pattern, target));
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY,
  task INTEGER NOT NULL REFERENCES tasks(id),
  slot INTEGER,
  started INTEGER NOT NULL,
  ended INTEGER,
  state INTEGER NOT NULL,
  moved INTEGER NOT NULL DEFAULT 0,
  left INTEGER NOT NULL DEFAULT 0,
  clashes INTEGER NOT NULL DEFAULT 0,
  failed INTEGER NOT NULL DEFAULT 0,
  exit_status INTEGER,
  pid INTEGER,
  token INTEGER); -- the program's token for the mover's run; none in runs of earlier versions
CREATE INDEX IF NOT EXISTS runs_by_task ON runs(task, id);
CREATE INDEX IF NOT EXISTS runs_running ON runs(state) WHERE state = 0;
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES runs(id),
  task INTEGER NOT NULL,
  time INTEGER NOT NULL,
  outcome INTEGER NOT NULL,
  name BLOB NOT NULL,
  size INTEGER,
  reason BLOB,
  reason_code BLOB); -- ReasonCode's coded reason beside the words; none in entries of earlier versions
CREATE INDEX IF NOT EXISTS events_by_run ON events(run, outcome);
-- The entries' names packed many to a row for searching (NameIndex); made
-- from the entries after the fact, so a history of an earlier version gains it.
CREATE TABLE IF NOT EXISTS name_blocks(
  last_id INTEGER PRIMARY KEY,
  first_id INTEGER NOT NULL,
  count INTEGER NOT NULL,
  names BLOB NOT NULL,
  ids BLOB NOT NULL);
-- The problems of each task that the program last told the user of, so that
-- a restart does not tell them again.
CREATE TABLE IF NOT EXISTS announced(
  task INTEGER NOT NULL,
  outcome INTEGER NOT NULL,
  reason BLOB NOT NULL,
  name BLOB NOT NULL,
  PRIMARY KEY(task, outcome, reason, name)) WITHOUT ROWID;
)sql";

// A task whose folders an earlier version recorded in another form becomes
// the task of the form recorded now, with its runs, entries and the problems
// told of it, so that its earlier runs still count. In one transaction; where
// the history is busy, at a later opening.
void FoldEarlierFolderForms(HistoryDatabase &db)
{
    struct Task {
        std::int64_t Id;
        std::string Source, Pattern, Target;
    };
    // Gathered in full, and the select closed at the end of the block, before the transaction
    // starts: the loop below deletes rows of the very table that is read here.
    std::vector<Task> earlier;
    {
        // The long-path prefix, the only other form recorded so far. A task
        // whose run goes on is left for later: its mover writes its entries
        // under the task it began with.
        HistoryStatement select(db.Handle(),
                                "SELECT id, source, pattern, target FROM tasks "
                                "WHERE (substr(source, 1, 4) = x'5c5c3f5c' OR substr(target, 1, 4) = x'5c5c3f5c') "
                                "AND NOT EXISTS (SELECT 1 FROM runs WHERE task = tasks.id AND state = ?1)");
        select.Bind(1, static_cast<int>(RunState::Running));
        while (select.Step()) {
            Task task{select.Integer(0), std::string(select.Bytes(1)), std::string(select.Bytes(2)),
                      std::string(select.Bytes(3))};
            // The query looks at the first four bytes alone; a task whose folders come back
            // unchanged from RecordedFolderForm needs no folding.
            if (RecordedFolderForm(task.Source) != task.Source || RecordedFolderForm(task.Target) != task.Target)
                earlier.push_back(std::move(task));
        }
    }
    // With nothing to fold, an opening takes no write lock.
    if (earlier.empty() || !db.Exec("BEGIN IMMEDIATE"))
        return;
    bool written = true;
    for (const Task &task : earlier) {
        // TaskId finds the task of the present form or creates it. After a failure it is no longer
        // called, and the conditions below skip the remaining writes.
        const std::int64_t now = !written ? 0
                                          : db.TaskId(RecordedFolderForm(task.Source), task.Pattern,
                                                      RecordedFolderForm(task.Target));
        written = written && now != 0;
        // Runs and entries are moved over, the told problems copied. OR IGNORE matters where both
        // forms were told of the same problem, as the copy would otherwise break the primary key.
        for (const char *sql : {"UPDATE runs SET task = ?2 WHERE task = ?1", "UPDATE events SET task = ?2 WHERE task = ?1",
                                "INSERT OR IGNORE INTO announced SELECT ?2, outcome, reason, name FROM announced "
                                "WHERE task = ?1"}) {
            HistoryStatement change(db.Handle(), sql);
            written = written && change.Bind(1, task.Id).Bind(2, now).Run();
        }
        // Last, when nothing refers to the old task any more: the originals of the copied problems
        // go, then the task itself.
        for (const char *sql : {"DELETE FROM announced WHERE task = ?1", "DELETE FROM tasks WHERE id = ?1"}) {
            HistoryStatement remove(db.Handle(), sql);
            written = written && remove.Bind(1, task.Id).Run();
        }
    }
    db.Commit(written);
}

// How often a writer looks again whether another writer's lock is gone.
constexpr int BusyPollMilliseconds = 10;

// name_contains(name, part): whether the bytes of part occur in name, letters
// A to Z in either case.
void NameContains(sqlite3_context *context, int, sqlite3_value **values)
{
    // SQLite gives a null pointer for a NULL and also for an empty blob; both become an empty view
    // here. The blob is asked for before its length, the order SQLite wants.
    const auto bytes = [values](int i) {
        const void *data = sqlite3_value_blob(values[i]);
        return data ? std::string_view(static_cast<const char *>(data),
                                       static_cast<std::size_t>(sqlite3_value_bytes(values[i])))
                    : std::string_view();
    };
    sqlite3_result_int(context, NameContainsPart(bytes(0), bytes(1)) ? 1 : 0);
}

} // namespace

// The words are for reading, the code is the same reason in coded form; both go into the entry of
// a run that was cut short.
HistoryDatabase::Reason HistoryDatabase::EndedReason()
{
    return {"the mover was ended before it finished", EncodeReasons({Coded("ended")})};
}

// Milliseconds of the wall clock, so that times from different processes can be compared. An age
// given to Prune is in the same unit: one day is 86400000.
std::int64_t HistoryNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A text that cannot be prepared leaves a null statement and the failed mark. The methods that
// bind and step check for that, so a caller can chain them and look at the result once, at the
// end.
HistoryStatement::HistoryStatement(sqlite3 *db, std::string_view sql)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK)
        m_failed = true;
}

HistoryStatement::~HistoryStatement()
{
    sqlite3_finalize(m_statement);
}

// A failed bind is remembered and makes Step and Run refuse. Values stay bound through a reset, so
// a statement run in a loop needs just the changed ones bound again.
HistoryStatement &HistoryStatement::Bind(int index, std::int64_t value)
{
    if (m_statement && sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        m_failed = true;
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a view of a temporary string may be
// passed.
HistoryStatement &HistoryStatement::BindBytes(int index, std::string_view bytes)
{
    // A zero-length blob, not NULL, for an empty name.
    if (m_statement && sqlite3_bind_blob64(m_statement, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                           SQLITE_TRANSIENT) != SQLITE_OK)
        m_failed = true;
    return *this;
}

HistoryStatement &HistoryStatement::BindNull(int index)
{
    if (m_statement && sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        m_failed = true;
    return *this;
}

// True while there is a row to read. False means either the end or a failure, which Failed tells
// apart; after a failure the statement is not stepped again.
bool HistoryStatement::Step()
{
    if (!m_statement || m_failed)
        return false;
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        m_failed = true;
    return false;
}

// For statements that give no rows. The reset ends the statement's hold on the database and allows
// the next binding and run; an earlier failure still counts, so one failed run makes all later
// ones false.
bool HistoryStatement::Run()
{
    Step();
    Reset();
    return !m_failed;
}

void HistoryStatement::Reset()
{
    if (m_statement)
        sqlite3_reset(m_statement);
}

// To be read after a Step that returned true. A NULL reads as 0, which Prune uses where max(id)
// finds no row.
std::int64_t HistoryStatement::Integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool HistoryStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// The view points into SQLite's memory and ends with the next Step, the Reset or the statement
// itself; whoever needs the bytes longer copies them, as FoldEarlierFolderForms does.
std::string_view HistoryStatement::Bytes(int column) const
{
    const void *data = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? std::string_view(static_cast<const char *>(data), static_cast<std::size_t>(size)) : std::string_view();
}

// SQLite keeps the pointer to this object for its busy calls, so the object must not move while
// the connection is open. Open holds it by unique_ptr for that.
HistoryDatabase::HistoryDatabase(sqlite3 *db, std::chrono::milliseconds busyWait) : m_db(db), m_busyWait(busyWait)
{
    sqlite3_busy_handler(m_db, &HistoryDatabase::WaitWhileBusy, this);
}

// SQLite calls this while another connection holds the lock, with count as the number of calls
// made before for the same lock. Returning 0 gives up, and the statement fails as busy; 1 tries
// again. The steady clock keeps the wait right when the system time is changed.
int HistoryDatabase::WaitWhileBusy(void *database, int count)
{
    auto &self = *static_cast<HistoryDatabase *>(database);
    const auto now = std::chrono::steady_clock::now();
    // The first call for a lock starts the clock: with a busyWait of 200 ms and 10 ms between
    // looks, that makes about 20 tries.
    if (count == 0)
        self.m_busySince = now;
    if ((self.m_stopWaiting && *self.m_stopWaiting) || now - self.m_busySince >= self.m_busyWait)
        return 0;
    sqlite3_sleep(BusyPollMilliseconds);
    return 1;
}

std::unique_ptr<HistoryDatabase> HistoryDatabase::Open(const std::string &path, std::string &problem,
                                                       std::chrono::milliseconds busyWait, bool *damaged)
{
    // Never opened: a FIFO would hold every reader up until a writer came.
    if (!CanHoldFile(path)) {
        problem = "cannot open the history " + path + ": it is not a file";
        if (damaged)
            *damaged = false;
        return nullptr;
    }
    sqlite3 *db = nullptr;
    // Without SQLite's own mutex, the connection must not be used by two threads at the same time.
    const int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    // The object takes the handle before the result is checked, because SQLite can return a handle
    // from a failed opening too, and the destructor then closes it.
    std::unique_ptr<HistoryDatabase> database(new HistoryDatabase(db, busyWait));
    if (damaged)
        *damaged = false;
    if (result != SQLITE_OK) {
        problem = "cannot open the history " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
        return nullptr;
    }
    // A function belongs to the connection and not to the file, so it is registered at each
    // opening.
    sqlite3_create_function(db, "name_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                            NameContains, nullptr, nullptr);
    // A commit is safe from a crash of any process without waiting for the
    // disk; the write-ahead log lets readers go on while one writes.
    if (!database->Exec("PRAGMA journal_mode=WAL") || !database->Exec("PRAGMA synchronous=NORMAL") ||
        !database->Exec(Schema)) {
        problem = "cannot use the history " + path + ": " + database->LastError();
        // SQLite reads the file at the first statement and not when it is opened, so damage shows
        // here.
        if (damaged)
            *damaged = database->WasDamaged();
        return nullptr;
    }
    // A history of an earlier version gains the coded reasons; its entries have none.
    if (!HistoryStatement(db, "SELECT reason_code FROM events LIMIT 0").Valid() &&
        !database->Exec("ALTER TABLE events ADD COLUMN reason_code BLOB")) {
        problem = "cannot use the history " + path + ": " + database->LastError();
        return nullptr;
    }
    // And the runs' tokens, by which the program finds its movers' runs; its runs have none.
    if ((!HistoryStatement(db, "SELECT token FROM runs LIMIT 0").Valid() &&
         !database->Exec("ALTER TABLE runs ADD COLUMN token INTEGER")) ||
        !database->Exec("CREATE INDEX IF NOT EXISTS runs_by_token ON runs(token) WHERE token IS NOT NULL")) {
        problem = "cannot use the history " + path + ": " + database->LastError();
        return nullptr;
    }
    // After the tables are in place, since it reads and writes them. Its success is not asked for:
    // the history can be used with the earlier forms still in it.
    FoldEarlierFolderForms(*database);
    // Taken now because a new file exists only after SQLite has created it. IsFileAt compares
    // against these two numbers.
    if (const std::optional<FileIdentity> file = IdentityOf(path)) {
        database->m_device = file->Device;
        database->m_inode = file->Inode;
    }
    return database;
}

// False once the path leads to another file or to none; the open connection still works on the
// file it began with.
bool HistoryDatabase::IsFileAt(const std::string &path) const
{
    const std::optional<FileIdentity> file = IdentityOf(path);
    return file && file->Device == m_device && file->Inode == m_inode;
}

// SQLite refuses to close a connection with unfinished statements, so each HistoryStatement must
// be gone before its database.
HistoryDatabase::~HistoryDatabase()
{
    sqlite3_close(m_db);
}

bool HistoryDatabase::Exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string HistoryDatabase::LastError() const
{
    // After a rollback that went well, the failure that led to it.
    return sqlite3_errcode(m_db) == SQLITE_OK && m_rolledBack.Code != SQLITE_OK ? m_rolledBack.Message : sqlite3_errmsg(m_db);
}

// Falls back on the failure kept by Commit when the connection's latest call went well. The mask
// turns an extended code into its basic one: 517, a kind of busy, becomes 517 - 512 = 5,
// SQLITE_BUSY.
int HistoryDatabase::LastErrorCode() const
{
    const int code = sqlite3_errcode(m_db);
    return (code == SQLITE_OK ? m_rolledBack.Code : code) & 0xff;
}

bool HistoryDatabase::WasBusy() const
{
    const int code = LastErrorCode();
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool HistoryDatabase::WasDamaged() const
{
    const int code = LastErrorCode();
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Belongs to the latest insert on this connection, so it must be read before another one is made.
std::int64_t HistoryDatabase::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// The insert does nothing where the same three values are already stored, so no new id can be
// relied on, and the select finds the row in both cases. 0 stands for a failure, as ids start at
// 1.
std::int64_t HistoryDatabase::TaskId(std::string_view source, std::string_view pattern, std::string_view target)
{
    HistoryStatement insert(m_db, "INSERT INTO tasks(source, pattern, target) VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING");
    insert.BindBytes(1, source).BindBytes(2, pattern).BindBytes(3, target);
    if (!insert.Run())
        return 0;
    HistoryStatement select(m_db, "SELECT id FROM tasks WHERE source = ?1 AND pattern = ?2 AND target = ?3");
    select.BindBytes(1, source).BindBytes(2, pattern).BindBytes(3, target);
    return select.Step() ? select.Integer(0) : 0;
}

// The id of the new run, or 0 on failure. The number of the calling process is stored with it, by
// which SweepCutShort later finds out whether the run can still be going on. A slot or token of 0
// or less is stored as NULL, and GiveSlot can fill in the slot later.
std::int64_t HistoryDatabase::BeginRun(std::int64_t task, std::int64_t slot, RunState state, std::int64_t started,
                                       std::int64_t token)
{
    HistoryStatement insert(m_db, "INSERT INTO runs(task, slot, started, state, pid, token) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, task).Bind(3, started).Bind(4, static_cast<int>(state)).Bind(5, CurrentProcess());
    if (slot > 0)
        insert.Bind(2, slot);
    else
        insert.BindNull(2);
    if (token > 0)
        insert.Bind(6, token);
    else
        insert.BindNull(6);
    return insert.Run() ? LastInsertId() : 0;
}

// An entry about the run as a whole, so its name is empty. The task is copied from the run's row;
// for a run that does not exist, no row is inserted and the result is still true.
bool HistoryDatabase::AddRunEvent(std::int64_t run, HistoryOutcome outcome, const Reason &reason, std::int64_t time)
{
    HistoryStatement insert(m_db, "INSERT INTO events(run, task, time, outcome, name, reason, reason_code) "
                                  "SELECT id, task, ?2, ?3, x'', ?4, ?5 FROM runs WHERE id = ?1");
    insert.Bind(1, run).Bind(2, time).Bind(3, static_cast<int>(outcome)).BindBytes(4, reason.Words);
    if (reason.Code.empty())
        insert.BindNull(5);
    else
        insert.BindBytes(5, reason.Code);
    return insert.Run();
}

// Ends a transaction and says whether its changes were kept; with written false it always returns
// false. Autocommit being on means that SQLite has already rolled back by itself, or that no
// transaction was begun.
bool HistoryDatabase::Commit(bool written)
{
    if (written)
        return Exec("COMMIT");
    // The failure's own message is kept: a rollback that finds no transaction must not replace it.
    if (!sqlite3_get_autocommit(m_db)) {
        // Read before the rollback, which replaces code and message on the connection. LastError
        // and LastErrorCode fall back on this copy.
        const Failure failure{sqlite3_errcode(m_db), sqlite3_errmsg(m_db)};
        Exec("ROLLBACK");
        m_rolledBack = failure;
    }
    return false;
}

bool HistoryDatabase::EndRun(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended)
{
    return EndRun(run, state, exitStatus, problem, ended, {});
}

bool HistoryDatabase::EndRun(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended,
                             const Missing &missing)
{
    return EndRunOf(run, state, exitStatus, problem, ended, missing, false);
}

// For a run whose real end becomes known after SweepCutShort may have closed it; the end given
// here then replaces the guess.
bool HistoryDatabase::EndSweptRun(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended)
{
    return EndRunOf(run, state, exitStatus, problem, ended, {}, true);
}

bool HistoryDatabase::EndRunOf(std::int64_t run, RunState state, int exitStatus, const Reason &problem, std::int64_t ended,
                               const Missing &missing, bool afterSweep)
{
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    if (afterSweep) {
        // The sweep's guess gives way, with the entry it added.
        HistoryStatement swept(m_db, "UPDATE runs SET state = ?3 WHERE id = ?1 AND state = ?2 AND exit_status IS NULL");
        // Removes the entry that went with the guess, so the run does not keep two endings.
        HistoryStatement guess(m_db, "DELETE FROM events WHERE run = ?1 AND outcome = ?2");
        // The run is set back to running, because the update below takes running runs alone. A
        // missing exit status marks the guess, as the sweep passes -1; a run cut short with a
        // status of its own is left as it is.
        swept.Bind(3, static_cast<int>(RunState::Running));
        if (!swept.Bind(1, run).Bind(2, static_cast<int>(RunState::CutShort)).Run() ||
            (sqlite3_changes(m_db) == 1 && !guess.Bind(1, run).Bind(2, static_cast<int>(HistoryOutcome::CutShort)).Run()))
            return Commit(false);
    }
    // Each count is the number of stored entries plus those reported as missing: 40 moved entries
    // and 2 that could not be recorded give 42. Files in use and files too new both count as left.
    HistoryStatement update(m_db, R"sql(
UPDATE runs SET state = ?2, ended = ?3, exit_status = ?4,
  moved = ?5 + (SELECT count(*) FROM events WHERE run = ?1 AND outcome = ?9),
  left = ?6 + (SELECT count(*) FROM events WHERE run = ?1 AND outcome IN (?10, ?11)),
  clashes = ?7 + (SELECT count(*) FROM events WHERE run = ?1 AND outcome = ?12),
  failed = ?8 + (SELECT count(*) FROM events WHERE run = ?1 AND outcome = ?13)
WHERE id = ?1 AND state = ?14)sql");
    update.Bind(1, run).Bind(2, static_cast<int>(state)).Bind(3, ended);
    update.Bind(9, static_cast<int>(HistoryOutcome::Moved))
        .Bind(10, static_cast<int>(HistoryOutcome::InUse))
        .Bind(11, static_cast<int>(HistoryOutcome::TooNew))
        .Bind(12, static_cast<int>(HistoryOutcome::Clash))
        .Bind(13, static_cast<int>(HistoryOutcome::Failed))
        .Bind(14, static_cast<int>(RunState::Running));
    update.Bind(5, missing.Moved).Bind(6, missing.Left).Bind(7, missing.Clashes).Bind(8, missing.Failed);
    // A negative status means that none is known and is stored as NULL.
    if (exitStatus >= 0)
        update.Bind(4, exitStatus);
    else
        update.BindNull(4);
    bool written = update.Run();
    // A run that has already ended keeps its end.
    const bool endedHere = written && sqlite3_changes(m_db) == 1;
    // Added after the counting, with an outcome that none of the counts includes. A run that had
    // already ended gets no further entry, so ending it twice changes nothing.
    if (endedHere && !missing.Why.Words.empty())
        written = AddRunEvent(run, HistoryOutcome::Unrecorded, missing.Why, ended);
    if (written && endedHere && !problem.Words.empty()) {
        // A run that went to its end tells what it could not record.
        const HistoryOutcome outcome = state == RunState::CutShort       ? HistoryOutcome::CutShort
                                       : state == RunState::StillRunning ? HistoryOutcome::StillRunning
                                       : state == RunState::Done         ? HistoryOutcome::Unrecorded
                                                                         : HistoryOutcome::RunFailed;
        // The entry goes into the same transaction as the new state: if it cannot be written, the
        // run stays as it was before.
        written = AddRunEvent(run, outcome, problem, ended);
    }
    return Commit(written);
}

// No value when the read failed, 0 when no run has the token, otherwise the run's id. Callers need
// the first two apart, since a failed read does not show that the run is absent.
std::optional<std::int64_t> HistoryDatabase::RunWithToken(std::int64_t token)
{
    // The statement ends on return: a read left open would make a write
    // after it fail at once where another program wrote meanwhile, not wait.
    HistoryStatement select(m_db, "SELECT id FROM runs WHERE token = ?1");
    select.Bind(1, token);
    const std::int64_t run = select.Step() ? select.Integer(0) : 0;
    if (select.Failed())
        return std::nullopt;
    return run;
}

// Fills in a slot where there is none and leaves a stored one alone. True means that the statement
// ran, not that a row changed.
bool HistoryDatabase::GiveSlot(std::int64_t run, std::int64_t slot)
{
    return HistoryStatement(m_db, "UPDATE runs SET slot = ?2 WHERE id = ?1 AND slot IS NULL")
        .Bind(1, run)
        .Bind(2, slot)
        .Run();
}

// The old set is deleted and the new one written in one transaction, so a failure half way leaves
// the old set. An empty list just clears the task's problems.
bool HistoryDatabase::ReplaceAnnounced(std::int64_t task, const std::vector<Announced> &problems)
{
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    bool written = HistoryStatement(m_db, "DELETE FROM announced WHERE task = ?1").Bind(1, task).Run();
    // One prepared statement serves all problems, as Run resets it each time. OR IGNORE lets the
    // list name the same problem twice.
    HistoryStatement insert(m_db, "INSERT OR IGNORE INTO announced VALUES(?1, ?2, ?3, ?4)");
    for (const Announced &problem : problems) {
        insert.Bind(1, task)
            .Bind(2, static_cast<int>(problem.Outcome))
            .BindBytes(3, problem.Reason)
            .BindBytes(4, problem.Name);
        written = written && insert.Run();
    }
    return Commit(written);
}

int HistoryDatabase::SweepCutShort()
{
    // The running runs' own index (runs_running) serves only the condition
    // it is made with, word for word: no parameter here.
    static_assert(static_cast<int>(RunState::Running) == 0);
    HistoryStatement running(m_db, "SELECT id, pid FROM runs WHERE state = 0");
    // The ids are collected first, so that the transactions of EndRun start when the select has
    // come to its end.
    std::vector<std::int64_t> dead;
    while (running.Step())
        if (!ProcessAlive(running.Integer(1)))
            dead.push_back(running.Integer(0));
    int swept = 0;
    // Each run is ended in its own transaction, so one that fails does not hold back the others. A
    // run whose mover ended it in the meantime keeps that end, since EndRun changes running runs
    // alone. The -1 leaves the exit status empty, by which EndSweptRun knows the guess.
    for (const std::int64_t run : dead)
        swept += EndRun(run, RunState::CutShort, -1, EndedReason()) ? 1 : 0;
    return swept;
}

namespace {

// Entries removed per transaction.
constexpr std::int64_t PruneChunk = 5000;

} // namespace

// Removes entries up to one id and then the runs left without use, and returns the number of
// entries removed. A maxAge or keepEntries of 0 or less switches that limit off; with both on, the
// one that reaches further decides.
std::int64_t HistoryDatabase::Prune(std::int64_t maxAge, std::int64_t keepEntries)
{
    std::int64_t lastEvent = 0, lastRun = 0;
    if (maxAge > 0) {
        // The newest run that started before the limit and has ended. Where there is none, max
        // gives NULL, which reads as 0, and no id is that low.
        HistoryStatement old(m_db, "SELECT max(id) FROM runs WHERE started < ?1 AND state != ?2");
        old.Bind(1, HistoryNow() - maxAge).Bind(2, static_cast<int>(RunState::Running));
        if (old.Step())
            lastRun = old.Integer(0);
        HistoryStatement events(m_db, "SELECT max(id) FROM events WHERE run <= ?1");
        events.Bind(1, lastRun);
        if (events.Step())
            lastEvent = events.Integer(0);
    }
    if (keepEntries > 0) {
        // Skips the newest keepEntries entries and takes the next one: with ids 1 to 10 and 3 to
        // keep, it skips 10, 9 and 8 and finds 7, so 1 to 7 go. With no more entries than are to
        // be kept, no row comes back.
        HistoryStatement beyond(m_db, "SELECT id FROM events ORDER BY id DESC LIMIT 1 OFFSET ?1");
        beyond.Bind(1, keepEntries);
        if (beyond.Step())
            lastEvent = std::max(lastEvent, beyond.Integer(0));
    }
    std::int64_t removed = 0;
    HistoryStatement events(m_db,
                            "DELETE FROM events WHERE id IN (SELECT id FROM events WHERE id <= ?1 ORDER BY id LIMIT ?2)");
    events.Bind(1, lastEvent).Bind(2, PruneChunk);
    // A block of names goes in the transaction that removes the last of its
    // entries: once every entry is gone, ids start again from 1, and a block
    // left over would hide the new entries from a search.
    HistoryStatement blocks(m_db, "DELETE FROM name_blocks WHERE last_id < "
                                  "coalesce((SELECT min(id) FROM events), 9223372036854775807)");
    // Each round is a transaction of its own, which lets other writers in between. With 12000
    // entries to remove the rounds take 5000, 5000 and 2000, and a last one that finds none ends
    // the loop.
    for (int changed = 1; changed > 0;) {
        if (!Exec("BEGIN IMMEDIATE"))
            return removed;
        const bool deleted = events.Run();
        // Read before the blocks are deleted, as that statement sets the number anew.
        changed = sqlite3_changes(m_db);
        // A failed round is rolled back and not counted; the rounds before it stay committed, and
        // the runs are left for the next call.
        if (!deleted || !blocks.Run() || !Exec("COMMIT")) {
            Commit(false);
            return removed;
        }
        removed += changed;
    }
    // Runs go with their age, and once none of their entries is left.
    HistoryStatement runs(m_db, "DELETE FROM runs WHERE state != ?2 AND (id <= ?1 OR (id < (SELECT min(run) FROM events) "
                                "AND NOT EXISTS (SELECT 1 FROM events WHERE run = runs.id)))");
    // Without an age limit lastRun is 0 and the first condition matches no run. With no entries
    // left at all, min(run) is NULL and the second matches none either, so runs then go by age
    // alone. Running runs stay in both cases.
    runs.Bind(1, lastRun).Bind(2, static_cast<int>(RunState::Running));
    runs.Run();
    return removed;
}
