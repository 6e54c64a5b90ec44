#include "core/history/HistoryCommand.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryRetention.h"
#include "core/history/MoverReasons.h"
#include "core/history/TaskResult.h"
#include "core/scheduling/Scheduler.h"
#include "history/NameIndex.h"
#include "history/ReasonCode.h"
#include "history/RunHistoryWriter.h"

#include "FakeMoverLauncher.h"
#include "HistoryFixture.h"
#include "move-tool/MoverProgram.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Name255()
{
    return QByteArray(251, 'n') + ".mp4";
}

// The tables of a history written by the version before the names were
// packed for searching.
constexpr const char *EarlierSchema = R"sql(
CREATE TABLE tasks(id INTEGER PRIMARY KEY, source BLOB NOT NULL, pattern BLOB NOT NULL, target BLOB NOT NULL,
  UNIQUE(source, pattern, target));
CREATE TABLE runs(id INTEGER PRIMARY KEY, task INTEGER NOT NULL REFERENCES tasks(id), slot INTEGER,
  started INTEGER NOT NULL, ended INTEGER, state INTEGER NOT NULL, moved INTEGER NOT NULL DEFAULT 0,
  left INTEGER NOT NULL DEFAULT 0, clashes INTEGER NOT NULL DEFAULT 0, failed INTEGER NOT NULL DEFAULT 0,
  exit_status INTEGER, pid INTEGER);
CREATE INDEX runs_by_task ON runs(task, id);
CREATE INDEX runs_running ON runs(state) WHERE state = 0;
CREATE TABLE events(id INTEGER PRIMARY KEY, run INTEGER NOT NULL REFERENCES runs(id), task INTEGER NOT NULL,
  time INTEGER NOT NULL, outcome INTEGER NOT NULL, name BLOB NOT NULL, size INTEGER, reason BLOB);
CREATE INDEX events_by_run ON events(run, outcome);
INSERT INTO tasks VALUES(1, x'2f696e', x'2a', x'2f6f7574'), (2, x'2f6f74686572', x'2a', x'2f6f7574');
INSERT INTO runs(id, task, started, ended, state) VALUES(1, 1, 1000, 2000, 1), (2, 2, 1000, 2000, 1);
)sql";

// Names that a search must find exactly, among plain ones.
const QList<QByteArray> &OddNames()
{
    static const QList<QByteArray> names{"MiXeD.Mp4", "tab\tand\nbreak.mp4", "\xff\xfeodd.mp4", "caf\xc3\xa9.mp4", Name255(),
                                         "x"};
    return names;
}

// Adds count entries to an open database: plain names numbered from first,
// an odd name every 997th, a run's own entry (no name) every 613th; tasks
// and outcomes alternate.
void AddEntries(sqlite3 *db, int count, int first = 0)
{
    HistoryStatement insert(db, "INSERT INTO events(run, task, time, outcome, name) VALUES(?1, ?1, ?2, ?3, ?4)");
    QCOMPARE(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < count; ++i) {
        const int task = 1 + i % 2;
        const bool runEntry = i % 613 == 5;
        const QByteArray name = runEntry       ? QByteArray()
                                : i % 997 == 3 ? OddNames()[(i / 997) % OddNames().size()]
                                               : "file" + QByteArray::number(first + i) + ".dat";
        insert.Bind(1, task)
            .Bind(2, 3000 + i)
            .Bind(3, runEntry ? int(HistoryOutcome::Notice) : i % 5)
            .BindBytes(4, name.toStdString());
        QVERIFY(insert.Run());
    }
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

// What a search must give, found here by its own rule: every entry, newest
// first, whose name holds the part with A to Z in either case.
QList<qint64> Expected(const HistoryStore &store, const HistoryQuery &query)
{
    HistoryQuery unsearched = query;
    unsearched.NamePart.clear();
    QList<qint64> ids;
    for (const HistoryEntry &entry : AllEntries(store, unsearched))
        if (entry.Name.toLower().contains(query.NamePart.toUtf8().toLower()))
            ids.append(entry.Id);
    return ids;
}

// The search's result read as the Activity window reads it, a page at a time.
QList<qint64> Searched(const HistoryStore &store, const HistoryQuery &query, int page)
{
    QList<qint64> ids;
    for (qint64 before = 0;;) {
        const QList<HistoryEntry> entries = store.Entries(query, before, page);
        for (const HistoryEntry &entry : entries)
            ids.append(entry.Id);
        if (entries.size() < page)
            return ids;
        before = entries.last().Id;
    }
}

std::int64_t Scalar(sqlite3 *db, const char *sql)
{
    HistoryStatement select(db, sql);
    return select.Step() ? select.Integer(0) : -1;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void moverRecordsEachOutcomeWithExactNames();
    void badFoldersAreRecordedWithTheirReason();
    void reasonsAreToldByTheirCode_data();
    void reasonsAreToldByTheirCode();
    void everyReasonCodeIsToldInEachLanguage();
    void killedMoversLeaveOnlyTrueRecords();
    void lockTakenMidRunLeavesNoMoveUntold();
    void historyRemovedMidRunKeepsTheRunsCounts();
    void historyThatIsNoFileHoldsNothingUp_data();
    void historyThatIsNoFileHoldsNothingUp();
    void scheduledRunsAreRecorded();
    void runsThatDidNotStartAreRecorded();
    void watchTroublesAreNoted();
    void runEndedAsTheProgramEndsIsRecorded();
    void endTheMoverCouldNotRecordIsNotCutShort();
    void reusedProcessIdLeavesAnotherRunAlone();
    void moverKeepsTheTokenOfItsRun();
    void commandLinePrintsAndSearches();
    void commandLineTellsADamagedHistory();
    void keptBothRecordsTheNameItArrivedUnder();
    void retentionKeepsTheNewestOnItsOwnThread();
    void searchFindsTheSameWithPackedNames_data();
    void searchFindsTheSameWithPackedNames();
    void prunedEntriesTakeTheirPackedNames();
};

// Every outcome kind the mover knows, and names no line of text can carry.
void TestHistory::moverRecordsEachOutcomeWithExactNames()
{
    Folders f;
    const QList<QByteArray> movedNames{"plain.mp4", "two\nlines.mp4", "bad\xff\xfeutf8.mp4", Name255()};
    for (const QByteArray &name : movedNames)
        WriteNamed(f.Source, name, "data of " + name);
    WriteNamed(f.Source, "clash.mp4", "new");
    WriteNamed(f.Target, "clash.mp4", "old");
    WriteNamed(f.Source, "busy.mp4", "being written");
    const int writer = ::open(PathOf(f.Source, "busy.mp4").constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);

    const int status = RunMover({u"--history"_qs, f.History, f.Source, u"*.mp4"_qs, f.Target});
    ::close(writer);
    QCOMPARE(status, 1); // the clash

    const HistoryStore store = OpenStore(f.History);
    QHash<QByteArray, HistoryOutcome> outcomes;
    for (const HistoryEntry &entry : AllEntries(store)) {
        outcomes.insert(entry.Name, entry.Outcome);
        QCOMPARE(entry.Source, QFile::encodeName(f.Source));
        QCOMPARE(entry.Target, QFile::encodeName(f.Target));
        if (entry.Outcome == HistoryOutcome::Moved) {
            QCOMPARE(entry.Size, qint64(("data of " + entry.Name).size()));
            QVERIFY(Exists(f.Target, entry.Name));
        }
    }
    for (const QByteArray &name : movedNames)
        QCOMPARE(outcomes.value(name, HistoryOutcome::Notice), HistoryOutcome::Moved);
    QCOMPARE(outcomes.value("clash.mp4"), HistoryOutcome::Clash);
    QCOMPARE(outcomes.value("busy.mp4"), HistoryOutcome::InUse);
    QCOMPARE(outcomes.size(), movedNames.size() + 2);

    const std::optional<RunSummary> run = store.Run(1);
    QVERIFY(run);
    QCOMPARE(run->State, RunState::Done);
    QCOMPARE(run->Moved, movedNames.size());
    QCOMPARE(run->Left, 1);
    QCOMPARE(run->Clashes, 1);

    // A file changed too recently is left, and recorded so.
    WriteNamed(f.Source, "fresh.mp4", "fresh");
    QCOMPARE(RunMover({u"--min-age"_qs, u"3600"_qs, u"--history"_qs, f.History, f.Source, u"fresh.mp4"_qs, f.Target}), 0);
    QCOMPARE(AllEntries(store).first().Outcome, HistoryOutcome::TooNew);
    for (const QByteArray &name : movedNames)
        ::unlink(PathOf(f.Target, name).constData()); // names the temporary folder cannot remove
}

void TestHistory::badFoldersAreRecordedWithTheirReason()
{
    Folders f;
    const QString missing = f.Working.FilePath(u"missing"_qs);
    QCOMPARE(RunMover({u"--history"_qs, f.History, missing, u"*.mp4"_qs, f.Target}), 2);
    const HistoryStore store = OpenStore(f.History);
    const QList<HistoryEntry> entries = AllEntries(store);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Outcome, HistoryOutcome::RunFailed);
    QVERIFY2(entries[0].Reason.contains("source folder") && entries[0].Reason.contains("No such file"), entries[0].Reason);
    QCOMPARE(store.Run(1)->State, RunState::Failed);

    // A history that cannot be opened stops no move: the mover says what it
    // could not record, and why, and ends with status 1.
    WriteNamed(f.Source, "a.mp4", "a");
    QByteArray errors;
    QCOMPARE(RunMover({u"--history"_qs, f.Source, f.Source, u"*.mp4"_qs, f.Target}, &errors), 1);
    QVERIFY2(errors.contains("1 move(s) unrecorded") && errors.contains("cannot open the history"), errors);
    QVERIFY(!Exists(f.Source, "a.mp4"));
    QVERIFY(Exists(f.Target, "a.mp4"));
}

void TestHistory::reasonsAreToldByTheirCode_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("told"); // %1 the source folder, %2 the target folder
    QTest::newRow("source missing") << u"missing"_qs << u"*.mp4"_qs << u"out"_qs
                                    << u"the source folder '%1' does not exist"_qs;
    QTest::newRow("both missing") << u"missing"_qs << u"*.mp4"_qs << u"gone"_qs
                                  << u"the source folder '%1' does not exist; the target folder '%2' does not exist"_qs;
    QTest::newRow("target not a folder") << u"in"_qs << u"*.mp4"_qs << u"in/file"_qs
                                         << u"the target folder '%2' is not a folder"_qs;
    QTest::newRow("same folder") << u"in"_qs << u"*.mp4"_qs << u"in"_qs
                                 << u"the source and the target are the same folder '%1'"_qs;
    QTest::newRow("pattern with a folder") << u"in"_qs << u"a/*.mp4"_qs << u"out"_qs
                                           << u"the file type 'a/*.mp4' is not a file name or wildcard"_qs;
}

// The mover records a code beside its words, and the program tells the
// code: reworded words are told the same. Words without a code, as entries
// of earlier versions have them, are told by the words.
void TestHistory::reasonsAreToldByTheirCode()
{
    QFETCH(QString, source);
    QFETCH(QString, pattern);
    QFETCH(QString, target);
    QFETCH(QString, told);
    Folders f;
    WriteNamed(f.Source, "file", "not a folder");
    source = f.Working.FilePath(source);
    target = f.Working.FilePath(target);
    QCOMPARE(RunMover({u"--history"_qs, f.History, source, pattern, target}), 2);
    const QList<HistoryEntry> entries = AllEntries(OpenStore(f.History));
    QCOMPARE(entries.size(), 1);
    const HistoryEntry &entry = entries[0];
    QCOMPARE(entry.Outcome, HistoryOutcome::RunFailed);
    const QString expected = told.replace(u"%1"_qs, source).replace(u"%2"_qs, target);
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    QCOMPARE(TellReason("the mover's words, said otherwise", entry.ReasonCode, u"English"_qs).Text, expected);
    QCOMPARE(TellReason(entry.Reason, {}, u"English"_qs).Text, expected);
    QVERIFY(!TellReason(entry.Reason, entry.ReasonCode, u"简体中文"_qs).Text.contains(u"folder"_qs));
}

// Each code a reason may carry is told by its code, not by the words beside
// it, in each shipped language, and the Chinese ones in words of their own.
void TestHistory::everyReasonCodeIsToldInEachLanguage()
{
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    for (const std::string_view code : ReasonCodes) {
        const QByteArray coded = QByteArray::fromStdString(
            EncodeReasons({{std::string(code), {"ENOENT", "No such file or directory", "/in"}}}));
        const QString builtIn = TellReason("untold", coded, u"NoSuchLanguage"_qs).Text;
        for (const QString &language : {u"English"_qs, u"简体中文"_qs, u"繁体中文"_qs}) {
            const QString told = TellReason("untold", coded, language).Text;
            const QString where = language + u' ' + QString::fromLatin1(code.data(), qsizetype(code.size()));
            QVERIFY2(!told.isEmpty() && !told.contains(u"untold"_qs), qPrintable(where));
            QVERIFY2(language == u"English" || told != builtIn, qPrintable(where));
        }
    }
}

// Movers killed at random moments: every "moved" entry names a file that is at
// its target and gone from its source, and a file that moved without an entry
// belongs to a run marked cut short.
void TestHistory::killedMoversLeaveOnlyTrueRecords()
{
    Folders f;
    constexpr int files = 3000;
    for (int i = 0; i < files; ++i)
        WriteNamed(f.Source, "f" + QByteArray::number(i) + ".dat", QByteArray(512, char(i)));
    QRandomGenerator random(20261216);
    int kills = 0;
    for (int round = 0; round < 12 && !QDir(f.Source).isEmpty(); ++round) {
        QProcess mover;
        mover.start(BuiltProgramFolder() + u"/tovrane-move"_qs,
                    {u"--history"_qs, f.History, f.Source, u"*.dat"_qs, f.Target});
        QVERIFY(mover.waitForStarted());
        // Killed somewhere between its start and its end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(random.bounded(1000, 60000));
        while (std::chrono::steady_clock::now() < deadline && mover.state() == QProcess::Running)
            mover.waitForFinished(1);
        if (mover.state() == QProcess::Running) {
            ::kill(pid_t(mover.processId()), SIGKILL);
            ++kills;
        }
        mover.waitForFinished(-1);
    }
    QVERIFY(kills > 0);
    QCOMPARE(RunMover({u"--history"_qs, f.History, f.Source, u"*.dat"_qs, f.Target}), 0);

    const HistoryStore store = OpenStore(f.History); // marks the killed runs cut short
    QSet<QByteArray> recorded;
    for (const HistoryEntry &entry : AllEntries(store, {0, OutcomeBit(HistoryOutcome::Moved), {}})) {
        QVERIFY2(Exists(f.Target, entry.Name), entry.Name);
        QVERIFY2(!Exists(f.Source, entry.Name), entry.Name);
        QVERIFY2(!recorded.contains(entry.Name), entry.Name);
        recorded.insert(entry.Name);
    }
    const int cutShort = int(AllEntries(store, {0, OutcomeBit(HistoryOutcome::CutShort), {}}).size());
    const int unrecorded = int(QDir(f.Target).entryList(QDir::Files).size()) - int(recorded.size());
    QCOMPARE(int(QDir(f.Target).entryList(QDir::Files).size()), files);
    QVERIFY2(unrecorded == 0 || cutShort > 0, qPrintable(QString::number(unrecorded)));
    std::string problem;
    QVERIFY(cutShort >= 1 && cutShort <= kills); // a mover killed before it opened the history has no run
    const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    HistoryStatement running(db->Handle(), "SELECT count(*) FROM runs WHERE state = 0");
    QVERIFY(running.Step());
    QCOMPARE(running.Integer(0), 0);
}

// Another program takes the history's write lock while a mover runs and
// holds it past the mover's end: the moves go on, and every move is either
// recorded or counted in the mover's message, which names the lock. The run
// is left running for the program to end with the mover's exit status.
void TestHistory::lockTakenMidRunLeavesNoMoveUntold()
{
    Folders f;
    constexpr int files = 30000;
    for (int i = 0; i < files; ++i)
        WriteNamed(f.Source, "f" + QByteArray::number(i), {});
    QProcess mover;
    mover.start(BuiltProgramFolder() + u"/tovrane-move"_qs, {u"--history"_qs, f.History, f.Source, u"f*"_qs, f.Target});
    QVERIFY(mover.waitForStarted());
    std::string problem;
    const auto lock = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    QVERIFY2(lock, problem.c_str());
    // Taken once the first entries are in.
    while (Scalar(lock->Handle(), "SELECT count(*) FROM events") <= 0 && mover.state() == QProcess::Running)
        mover.waitForFinished(1);
    QVERIFY(lock->Exec("BEGIN IMMEDIATE"));
    if (mover.state() != QProcess::Running)
        QSKIP("the mover ended before the lock was taken");
    QVERIFY(mover.waitForFinished(60000));
    const std::int64_t recorded = Scalar(lock->Handle(), "SELECT count(*) FROM events WHERE outcome = 0");
    QVERIFY(lock->Exec("ROLLBACK"));

    QCOMPARE(mover.exitCode(), 1);
    QCOMPARE(QDir(f.Target).entryList(QDir::Files).size(), files);
    const QByteArray errors = mover.readAllStandardError();
    QVERIFY2(errors.contains("database is locked") && !errors.contains("rollback"), errors);
    const qsizetype count = errors.indexOf(" move(s) unrecorded");
    QVERIFY2(count > 0, errors);
    const qsizetype start = errors.lastIndexOf(' ', count - 1) + 1;
    QCOMPARE(recorded + errors.mid(start, count - start).toLongLong(), files);
    QCOMPARE(Scalar(lock->Handle(), "SELECT state FROM runs"), std::int64_t(RunState::Running));
}

// A history removed while the mover writes into it (between two commits of
// its entries): the run is recorded in the history made anew with its
// counts, with an entry saying how many of its entries are missing, and the
// mover says so and ends with status 1, as for a locked history.
void TestHistory::historyRemovedMidRunKeepsTheRunsCounts()
{
    Folders f;
    constexpr int files = 10000;
    for (int i = 0; i < files; ++i)
        WriteNamed(f.Source, "f" + QByteArray::number(i), {});
    // The folders are flushed before each commit: the third flush begins the second commit.
    const ProgramRun run = RunProgram({u"--history"_qs, f.History, f.Source, u"f*"_qs, f.Target},
                                      {u"MOVER_FAULT_REMOVE_AT_SYNC=3:"_qs + f.History});
    QCOMPARE(run.Status, 1);
    QCOMPARE(QDir(f.Target).entryList(QDir::Files).size(), files);
    const QRegularExpression told(u"tovrane-move: (\\d+) move\\(s\\) unrecorded, of (\\d+) entries of the run: the "
                                  "history .*History.sqlite was removed while they were written into it"_qs);
    const QRegularExpressionMatch missing = told.match(run.Err);
    QVERIFY2(missing.hasMatch(), qPrintable(run.Err));
    QVERIFY(missing.captured(1).toInt() >= 4096);

    const HistoryStore store = OpenStore(f.History);
    const std::optional<RunSummary> summary = store.LastRun({u"f*"_qs, f.Source, f.Target, 0});
    QVERIFY(summary);
    QCOMPARE(summary->State, RunState::Done);
    QCOMPARE(summary->Moved, files);
    HistoryQuery moves;
    moves.Outcomes = OutcomeBit(HistoryOutcome::Moved);
    QCOMPARE(AllEntries(store, moves).size() + missing.captured(1).toInt(), files);
    QCOMPARE(summary->UserProblems.size(), 1);
    QCOMPARE(summary->UserProblems[0].Outcome, HistoryOutcome::Unrecorded);
}

// A history that is a folder or a FIFO: the mover moves, says why nothing
// was recorded and ends at once, where it waited for the history to answer;
// the program is told what is wrong.
void TestHistory::historyThatIsNoFileHoldsNothingUp_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("folder") << false;
    QTest::newRow("FIFO") << true;
}

void TestHistory::historyThatIsNoFileHoldsNothingUp()
{
    QFETCH(bool, fifo);
    Folders f;
    QVERIFY(fifo ? ::mkfifo(QFile::encodeName(f.History).constData(), 0600) == 0 : QDir().mkdir(f.History));
    WriteNamed(f.Source, "a.mp4", "a");
    QElapsedTimer clock;
    clock.start();
    QByteArray errors;
    QCOMPARE(RunMover({u"--history"_qs, f.History, f.Source, u"*.mp4"_qs, f.Target}, &errors), 1);
    QVERIFY2(clock.elapsed() < std::chrono::milliseconds(RunHistoryWriter::FinishWait).count(),
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(Exists(f.Target, "a.mp4"));
    QVERIFY2(errors.contains("1 move(s) unrecorded") && errors.contains("History.sqlite: it is not a file"), errors);

    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, f.History);
    QVERIFY(recorder.Problem().contains(u"it is not a file"_qs));
    QSignalSpy problems(&recorder, &HistoryRecorder::HistoryProblem);
    QTRY_COMPARE(problems.size(), 1);
    QCOMPARE(problems[0][0].value<HistoryTrouble>(), HistoryTrouble::NotAFile);
}

// The scheduler's movers write into the run the recorder made for them.
void TestHistory::scheduledRunsAreRecorded()
{
    Folders f;
    SetProgramFolder(BuiltProgramFolder());
    WriteNamed(f.Source, "a.mp4", "a");
    WriteNamed(f.Source, "b.mp4", "b");
    WriteNamed(f.Target, "b.mp4", "other b");
    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, f.History);
    QVERIFY2(recorder.Problem().isEmpty(), qPrintable(recorder.Problem()));
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    const TaskRecord task{u"*.mp4"_qs, f.Source, f.Target, 3};
    WriteBytes(f.Working.FilePath(u"Config.ini"_qs),
               TaskSlot(3, "*.mp4", QFile::encodeName(f.Source), QFile::encodeName(f.Target)));
    scheduler.ReloadTasks();
    scheduler.RunNow();
    QVERIFY(recorded.wait(60000));
    const auto summary = recorded.first().at(1).value<RunSummary>();
    QCOMPARE(summary.State, RunState::Done);
    QCOMPARE(summary.Moved, 1);
    QCOMPARE(summary.Clashes, 1);
    QCOMPARE(summary.Problems.size(), 1);
    QCOMPARE(summary.Problems[0].Name, QByteArray("b.mp4"));
    QCOMPARE(recorder.Store().LastRun(task)->Run, summary.Run);
    // The run's names are packed for searching on the retention's thread.
    std::string problem;
    const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    QVERIFY2(db, problem.c_str());
    QTRY_COMPARE(NameIndex::IndexedUpTo(db->Handle()), Scalar(db->Handle(), "SELECT max(id) FROM events WHERE name != x''"));
    QVERIFY(NameIndex::IndexedUpTo(db->Handle()) > 0);
    SetProgramFolder({});
}

void TestHistory::runsThatDidNotStartAreRecorded()
{
    Folders f;
    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, f.History);
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
    launcher->HoldRunning = true;
    WriteBytes(f.Working.FilePath(u"Config.ini"_qs), TaskSlot(1, "*.mp4", "/from", "/to"));
    scheduler.ReloadTasks();
    scheduler.RunNow();
    scheduler.RunNow();
    QCOMPARE(launcher->Started.size(), 1);
    QCOMPARE(launcher->StartedOptions[0].mid(0, 3), (QStringList{u"--history"_qs, f.History, u"--run-token"_qs}));
    QVERIFY(launcher->StartedOptions[0].value(3).toLongLong() > 0);
    launcher->EndOldest({-1, true, {}, {}, 0});
    launcher->HoldRunning = false;
    launcher->RefuseWith = u"execvp: No such file or directory"_qs;
    scheduler.RunNow();
    QTRY_COMPARE(recorded.size(), 3);

    const HistoryStore &store = recorder.Store();
    QList<HistoryOutcome> outcomes;
    for (const HistoryEntry &entry : AllEntries(store))
        outcomes.append(entry.Outcome);
    QCOMPARE(outcomes,
             (QList<HistoryOutcome>{HistoryOutcome::RunFailed, HistoryOutcome::CutShort, HistoryOutcome::StillRunning}));
    QVERIFY(AllEntries(store).first().Reason.contains("execvp: No such file or directory"));
    const std::optional<RunSummary> run = store.LastRun({u"*.mp4"_qs, u"/from"_qs, u"/to"_qs, 1});
    QCOMPARE(run->State, RunState::Failed);
    // The row's tooltip tells it in the user's language and plain words, not by the call that failed.
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    const QString english = LastRunText(run, u"English"_qs);
    QVERIFY2(english.endsWith(u"\nThe run moved nothing (the mover program cannot be started: it does not exist)"_qs),
             qPrintable(english));
    for (const QString &language : {u"简体中文"_qs, u"繁体中文"_qs}) {
        const QString told = LastRunText(run, language);
        QVERIFY2(!told.contains(u"execvp"_qs) && !told.contains(u"No such file"_qs), qPrintable(told));
    }
}

// Lost events and a watch that could not be had each leave a note in the
// history, which Activity shows; lost events also run the task at once.
void TestHistory::watchTroublesAreNoted()
{
    Folders f;
    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, f.History);
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    QSignalSpy noted(&recorder, &HistoryRecorder::WatchTroubleRecorded);
    FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
    FolderEvents *events = nullptr;
    scheduler.Watches().SetSource(WatchesFullAtFull(events));
    WriteBytes(f.Working.FilePath(u"Config.ini"_qs), TaskSlot(1, "*.mp4", QFile::encodeName(f.Source), "/to") +
                                                         "Trigger=Watch\n" + TaskSlot(2, "*.mp4", "/full", "/to") +
                                                         "Trigger=Watch\n");
    scheduler.ReloadTasks();
    QVERIFY(events);
    emit events->Overflowed();
    QCOMPARE(launcher->Started.size(), 1);
    // The notes are no runs of the task's mover.
    QTRY_COMPARE(noted.size(), 2);
    QTRY_COMPARE(recorded.size(), 1);
    QList<QByteArray> notes;
    QList<HistoryEntry> coded;
    for (const HistoryEntry &entry : AllEntries(recorder.Store())) {
        if (entry.Outcome == HistoryOutcome::Notice) {
            notes.append(entry.Reason);
            coded.append(entry);
        }
    }
    QCOMPARE(notes.size(), 2);
    QVERIFY2(notes.contains("Changes came faster than they could be told: the folder was looked through at once"),
             notes.join('|'));
    QVERIFY2(notes.join('|').contains(": sudo sysctl fs.inotify.max_user_watches=16384"), notes.join('|'));

    // Activity tells them by their code in the user's language, the command whole in each.
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    for (const HistoryEntry &entry : coded) {
        const std::vector<CodedReason> code = DecodeReasons(
            std::string_view(entry.ReasonCode.constData(), std::size_t(entry.ReasonCode.size())));
        QCOMPARE(code.size(), std::size_t(1));
        const bool noWatches = code[0].Code == "watch-no-watches";
        QVERIFY(noWatches || code[0].Code == "watch-overflowed");
        for (const QString &language : {u"English"_qs, u"简体中文"_qs, u"繁体中文"_qs}) {
            const QString told = TellReason(entry.Reason, entry.ReasonCode, language).WithDetail(language);
            QVERIFY2(language == u"English" || !told.contains(u"folder"_qs), qPrintable(told));
            QVERIFY2(!noWatches || told.contains(u"sudo sysctl fs.inotify.max_user_watches=16384"_qs), qPrintable(told));
        }
    }
}

// A program that ends right after stopping its movers, as the service does
// when asked to, records how their runs ended before it goes.
void TestHistory::runEndedAsTheProgramEndsIsRecorded()
{
    Folders f;
    Scheduler scheduler;
    {
        HistoryRecorder recorder(scheduler, f.History);
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        launcher->HoldRunning = true;
        WriteBytes(f.Working.FilePath(u"Config.ini"_qs), TaskSlot(1, "*.mp4", "/from", "/to"));
        scheduler.ReloadTasks();
        scheduler.RunNow();
        launcher->EndOldest({-1, true, {}, {}, 0});
    }
    const HistoryStore store = OpenStore(f.History);
    const QList<HistoryEntry> entries = AllEntries(store);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().Outcome, HistoryOutcome::CutShort);
}

// A mover that moved its files but could not record its run's end (the
// history was locked) ended with status 1. Another program opening the
// history meanwhile takes the run, whose mover is gone, for cut short; the
// program that saw the mover end records the end it knows: done, with the
// mover's exit status and its words, not "the mover was ended before it finished".
void TestHistory::endTheMoverCouldNotRecordIsNotCutShort()
{
    Folders f;
    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, f.History);
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
    launcher->HoldRunning = true;
    WriteBytes(f.Working.FilePath(u"Config.ini"_qs), TaskSlot(1, "*.mp4", QFile::encodeName(f.Source), "/to"));
    scheduler.ReloadTasks();
    scheduler.RunNow();
    // The run as the mover, a process now gone, left it.
    QProcess gone;
    gone.start(BuiltProgramFolder() + u"/tovrane-move"_qs, {u"--version"_qs});
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    std::int64_t run = 0;
    {
        std::string problem;
        const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
        QVERIFY2(db, problem.c_str());
        const QStringList options = launcher->StartedOptions.first();
        const qint64 token = options.value(options.indexOf(u"--run-token"_qs) + 1).toLongLong();
        QVERIFY(token > 0);
        run = db->BeginRun(db->TaskId(QFile::encodeName(f.Source).toStdString(), "*.mp4", "/to"), 0, RunState::Running,
                           HistoryNow(), token);
        QVERIFY(db->Exec(qPrintable(u"UPDATE runs SET pid = %1"_qs.arg(pid))));
    }
    QCOMPARE(OpenStore(f.History).Run(run)->State, RunState::CutShort);

    MoverExit exit;
    exit.ExitCode = 1;
    exit.Output = "1 file(s) moved.\n";
    exit.Errors = "tovrane-move: the run's end is unrecorded: cannot write the history: database is locked\n";
    exit.ProcessId = pid;
    launcher->EndOldest(exit);
    QTRY_COMPARE(recorded.size(), 1);
    const auto summary = recorded.first().at(1).value<RunSummary>();
    QCOMPARE(summary.Run, run);
    QCOMPARE(summary.State, RunState::Done);
    QCOMPARE(summary.UserProblems.size(), 1);
    QCOMPARE(summary.UserProblems[0].Outcome, HistoryOutcome::Unrecorded);
    const HistoryStore store = OpenStore(f.History);
    QList<HistoryOutcome> outcomes;
    for (const HistoryEntry &entry : AllEntries(store))
        outcomes.append(entry.Outcome);
    QCOMPARE(outcomes, QList<HistoryOutcome>{HistoryOutcome::Unrecorded});
    std::string problem;
    const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    QCOMPARE(Scalar(db->Handle(), "SELECT exit_status FROM runs"), 1);
}

// A mover that could make no run of its own ended, and its process id was
// given meanwhile to another mover, whose run still goes on: the end is
// recorded in a run of its own, and the other mover's run stays running.
void TestHistory::reusedProcessIdLeavesAnotherRunAlone()
{
    Folders f;
    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, f.History);
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
    launcher->HoldRunning = true;
    WriteBytes(f.Working.FilePath(u"Config.ini"_qs), TaskSlot(1, "*.mp4", QFile::encodeName(f.Source), "/to"));
    scheduler.ReloadTasks();
    scheduler.RunNow();
    // The other mover's run, made after the first mover started, under a
    // process that lives (this one), as the first mover's was.
    std::int64_t other = 0;
    {
        std::string problem;
        const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
        QVERIFY2(db, problem.c_str());
        other = db->BeginRun(db->TaskId(QFile::encodeName(f.Source).toStdString(), "*.mp4", "/to"), 0, RunState::Running);
        QVERIFY(other != 0);
    }
    MoverExit exit;
    exit.ExitCode = 1;
    exit.Output = "1 file(s) moved.\n";
    exit.Errors = "tovrane-move: the run is unrecorded: cannot write the history: database is locked\n";
    exit.ProcessId = QCoreApplication::applicationPid();
    launcher->EndOldest(exit);
    QTRY_COMPARE(recorded.size(), 1);
    QVERIFY(recorded.first().at(1).value<RunSummary>().Run != other);
    std::string problem;
    const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    QCOMPARE(Scalar(db->Handle(), qPrintable(u"SELECT state FROM runs WHERE id = %1"_qs.arg(other))),
             std::int64_t(RunState::Running));
    QCOMPARE(
        Scalar(db->Handle(), qPrintable(u"SELECT count(*) FROM runs WHERE id = %1 AND exit_status IS NULL"_qs.arg(other))),
        1);
}

// The run a mover makes keeps the program's token; a token without a
// history to keep it is refused, moving nothing.
void TestHistory::moverKeepsTheTokenOfItsRun()
{
    Folders f;
    WriteNamed(f.Source, "a.mp4", "a");
    QCOMPARE(RunMover({u"--run-token"_qs, u"77"_qs, f.Source, u"*.mp4"_qs, f.Target}), 2);
    QVERIFY(QFile::exists(f.Source + u"/a.mp4"_qs));
    QCOMPARE(RunMover({u"--history"_qs, f.History, u"--run-token"_qs, u"77"_qs, f.Source, u"*.mp4"_qs, f.Target}), 0);
    std::string problem;
    const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    QVERIFY2(db, problem.c_str());
    QCOMPARE(Scalar(db->Handle(), "SELECT count(*) FROM runs WHERE token = 77 AND moved = 1"), 1);
}

namespace {

struct CommandRun {
    int Status = -1;
    QStringList Lines;
    QByteArray Errors;
};

CommandRun History(const QStringList &arguments)
{
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    CommandRun run;
    run.Status = RunHistoryCommand(arguments, out, err);
    for (std::FILE *stream : {out, err}) {
        std::rewind(stream);
        QByteArray bytes;
        char buffer[4096];
        for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
            bytes.append(buffer, qsizetype(got));
        std::fclose(stream);
        if (stream == out)
            run.Lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
        else
            run.Errors = bytes;
    }
    return run;
}

} // namespace

// One line per entry, tab-separated, newest first; a name with a tab or a
// line break stays on its line.
void TestHistory::commandLinePrintsAndSearches()
{
    Folders f;
    QCOMPARE(History({}).Status, 2); // no history yet
    WriteNamed(f.Source, "a.mp4", "a");
    WriteNamed(f.Source, "tab\tand\nbreak.mp4", "b");
    WriteNamed(f.Source, "clash.mp4", "new");
    WriteNamed(f.Target, "clash.mp4", "old");
    QCOMPARE(RunMover({u"--history"_qs, HistoryFilePath(), f.Source, u"*.mp4"_qs, f.Target}), 1);

    const CommandRun all = History({});
    QCOMPARE(all.Status, 0);
    QCOMPARE(all.Lines.size(), 3);
    for (const QString &line : all.Lines) {
        const QStringList fields = line.split(u'\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[3], f.Source);
        QCOMPARE(fields[4], f.Target);
    }
    QCOMPARE(History({u"--search"_qs, u"BREAK"_qs}).Lines.first().split(u'\t')[2], u"tab\\tand\\nbreak.mp4"_qs);
    const CommandRun clashes = History({u"--outcome"_qs, u"clash"_qs});
    QCOMPARE(clashes.Lines.size(), 1);
    QVERIFY(clashes.Lines[0].contains(u"clash.mp4"_qs));
    QCOMPARE(History({u"--limit"_qs, u"1"_qs}).Lines.size(), 1);
    for (const QStringList &bad : {QStringList{u"--limit"_qs, u"0"_qs}, {u"--outcome"_qs, u"odd"_qs}, {u"extra"_qs}}) {
        const CommandRun refused = History(bad);
        QCOMPARE(refused.Status, 2);
        QVERIFY(!refused.Errors.isEmpty());
    }
}

// A history whose tables are damaged past its first page opens, but its
// entries cannot be read: the command says so on standard error and ends
// with 2, where it printed nothing and ended with 0.
void TestHistory::commandLineTellsADamagedHistory()
{
    Folders f;
    WriteNamed(f.Source, "a.mp4", "a");
    QCOMPARE(RunMover({u"--history"_qs, HistoryFilePath(), f.Source, u"*.mp4"_qs, f.Target}), 0);
    QFile history(HistoryFilePath());
    QVERIFY(history.open(QIODevice::ReadWrite));
    const qint64 firstPage = 4096;
    QVERIFY(history.size() > firstPage);
    QVERIFY(history.seek(firstPage));
    history.write(QByteArray(history.size() - firstPage, 'x'));
    history.close();

    const CommandRun damaged = History({});
    QCOMPARE(damaged.Status, 2);
    QVERIFY2(damaged.Errors.contains("cannot read the history") && damaged.Errors.contains("malformed"),
             damaged.Errors.constData());
}

// A file kept beside a different one of its name moved, under its numbered
// name: the entry says which, and the command line shows it.
void TestHistory::keptBothRecordsTheNameItArrivedUnder()
{
    Folders f;
    WriteNamed(f.Source, "clip.mp4", "new");
    WriteNamed(f.Target, "clip.mp4", "old");
    QCOMPARE(RunMover({u"--keep-both"_qs, u"--history"_qs, HistoryFilePath(), f.Source, u"*.mp4"_qs, f.Target}), 0);

    const HistoryStore store = OpenStore(HistoryFilePath());
    const QList<HistoryEntry> entries = AllEntries(store);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Outcome, HistoryOutcome::Moved);
    QCOMPARE(entries[0].Name, QByteArray("clip.mp4"));
    QCOMPARE(entries[0].Reason, QByteArray("clip (2).mp4"));
    QVERIFY(Exists(f.Target, entries[0].Reason));
    const std::optional<RunSummary> run = store.Run(1);
    QVERIFY(run);
    QCOMPARE(run->Moved, 1);
    QCOMPARE(run->Clashes, 0);
    const QStringList fields = History({}).Lines.value(0).split(u'\t');
    QCOMPARE(fields.value(5), u"Kept both: it arrived as clip (2).mp4"_qs);
}

void TestHistory::retentionKeepsTheNewestOnItsOwnThread()
{
    Folders f;
    for (int i = 0; i < 300; ++i)
        WriteNamed(f.Source, "old" + QByteArray::number(i), {});
    QCOMPARE(RunMover({u"--history"_qs, f.History, f.Source, u"old*"_qs, f.Target}), 0);
    WriteNamed(f.Source, "new", {});
    QCOMPARE(RunMover({u"--history"_qs, f.History, f.Source, u"new"_qs, f.Target}), 0);
    HistoryStore store = OpenStore(f.History);
    const auto prune = [&](const QByteArray &limits) {
        WriteBytes(u"Config.ini"_qs, "[History]\n" + limits);
        HistoryRetention retention(f.History);
        // Pruned comes from the pruning thread, possibly before any wait starts:
        // taken on this thread through the event loop, it is never missed.
        std::optional<qint64> removed;
        QObject::connect(
            &retention, &HistoryRetention::Pruned, &retention, [&](qint64 count) { removed = count; }, Qt::QueuedConnection);
        retention.PruneNow();
        return QTest::qWaitFor([&] { return removed.has_value(); }, 30000) ? *removed : -2;
    };

    QCOMPARE(prune("KeepDays=90\nKeepEntries=100\n"), 201);
    QList<HistoryEntry> kept = AllEntries(store);
    QCOMPARE(kept.size(), 100);
    QCOMPARE(kept.first().Name, QByteArray("new"));
    QVERIFY(kept.last().Id > 201);

    // The first run ages beyond the limit: its entries and the run go.
    std::string problem;
    const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    QVERIFY(db->Exec("UPDATE runs SET started = started - 100 * 86400000 WHERE id = 1"));
    QCOMPARE(prune("KeepDays=90\nKeepEntries=0\n"), 99);
    kept = AllEntries(store);
    QCOMPARE(kept.size(), 1);
    QVERIFY(!store.Run(1));
    QVERIFY(store.Run(2));
    QCOMPARE(prune("KeepDays=0\nKeepEntries=0\n"), 0);
}

void TestHistory::searchFindsTheSameWithPackedNames_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<qint64>("task");
    QTest::addColumn<quint32>("outcomes");
    QTest::addColumn<int>("page");
    QTest::newRow("nothing matches") << u"no-such-name"_qs << 0LL << 0u << 200;
    QTest::newRow("one plain name") << u"file4097."_qs << 0LL << 0u << 200;
    QTest::newRow("letters in either case") << u"mixed.MP4"_qs << 0LL << 0u << 200;
    QTest::newRow("many, in small pages") << u"E1"_qs << 0LL << 0u << 37;
    QTest::newRow("many, one task, one outcome") << u"file"_qs << 2LL << OutcomeBit(HistoryOutcome::InUse) << 200;
    QTest::newRow("line break") << u"and\nbreak"_qs << 0LL << 0u << 200;
    QTest::newRow("UTF-8 beside invalid bytes") << u"é.mp4"_qs << 0LL << 0u << 200;
    QTest::newRow("one letter") << u"X"_qs << 0LL << 0u << 50;
}

// A history written before names were packed opens and gains the packed
// names; whether the entries are packed, partly or not at all, a search
// gives exactly the entries whose name holds the part, page after page.
void TestHistory::searchFindsTheSameWithPackedNames()
{
    QFETCH(QString, part);
    QFETCH(qint64, task);
    QFETCH(quint32, outcomes);
    QFETCH(int, page);
    Folders f;
    const std::string path = QFile::encodeName(f.History).toStdString();
    sqlite3 *earlier = nullptr;
    QCOMPARE(sqlite3_open(path.c_str(), &earlier), SQLITE_OK);
    QCOMPARE(sqlite3_exec(earlier, EarlierSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    AddEntries(earlier, int(2 * NameIndex::BlockEntries + 100));
    sqlite3_close(earlier);

    HistoryStore store = OpenStore(f.History);
    std::string problem;
    const auto db = HistoryDatabase::Open(path, problem);
    QVERIFY2(db, problem.c_str());
    const HistoryQuery query{task, outcomes, part};
    const QList<qint64> unpacked = Expected(store, query);
    QVERIFY(part == u"no-such-name"_qs || !unpacked.isEmpty());
    QCOMPARE(Searched(store, query, page), unpacked);

    QVERIFY(NameIndex::Update(*db));
    QCOMPARE(Scalar(db->Handle(), "SELECT count(*) FROM name_blocks"), 3);
    QCOMPARE(NameIndex::IndexedUpTo(db->Handle()), Scalar(db->Handle(), "SELECT max(id) FROM events"));
    QCOMPARE(Searched(store, query, page), unpacked);

    // Newer entries beyond the last block, then packed into it and a new one.
    AddEntries(db->Handle(), 4100);
    const QList<qint64> more = Expected(store, query);
    QCOMPARE(Searched(store, query, page), more);
    QVERIFY(NameIndex::Update(*db));
    QCOMPARE(Scalar(db->Handle(), "SELECT count(*) FROM name_blocks"), 4);
    QCOMPARE(Searched(store, query, page), more);
}

// Pruning takes the packed names of the entries it removes; once every entry
// is gone new ones start again from the first id, and a search finds them.
void TestHistory::prunedEntriesTakeTheirPackedNames()
{
    Folders f;
    std::string problem;
    const auto db = HistoryDatabase::Open(QFile::encodeName(f.History).toStdString(), problem);
    QVERIFY2(db, problem.c_str());
    // Two tasks with a run each, as the entries added here want them.
    const auto addRuns = [&db] {
        for (const char *source : {"/in", "/other"}) {
            const std::int64_t run = db->BeginRun(db->TaskId(source, "*", "/out"), 1, RunState::Running);
            QVERIFY(db->EndRun(run, RunState::Done, 0, {}));
        }
    };
    addRuns();
    QCOMPARE(Scalar(db->Handle(), "SELECT max(id) FROM runs"), 2);
    AddEntries(db->Handle(), int(NameIndex::BlockEntries) + 10);
    QVERIFY(NameIndex::Update(*db));
    HistoryStore store = OpenStore(f.History);

    // The first block holds the first 4096 names; the newest three names are in the second.
    QVERIFY(db->Prune(0, 3) > 0);
    QCOMPARE(Scalar(db->Handle(), "SELECT count(*) FROM name_blocks"), 1);
    QCOMPARE(Searched(store, {0, 0, u"file"_qs}, 200), Expected(store, {0, 0, u"file"_qs}));
    QCOMPARE(Searched(store, {0, 0, u"file"_qs}, 200).size(), 3);

    QVERIFY(db->Exec("UPDATE runs SET started = started - 100 * 86400000"));
    QVERIFY(db->Prune(86400000, 0) > 0);
    QCOMPARE(Scalar(db->Handle(), "SELECT count(*) FROM name_blocks"), 0);
    addRuns();
    QCOMPARE(Scalar(db->Handle(), "SELECT count(*) FROM events"), 0);
    AddEntries(db->Handle(), 10, 5000);
    QCOMPARE(Scalar(db->Handle(), "SELECT min(id) FROM events"), 1);
    QCOMPARE(Searched(store, {0, 0, u"file5007."_qs}, 200).size(), 1);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_History.moc"
