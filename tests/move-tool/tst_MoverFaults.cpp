// tovrane-move under failing system calls (the test library FaultInjection.cpp):
// every failure is told, and none loses a file or passes for success.
#include "history/HistoryDatabase.h"
#include "history/ReasonCode.h"
#include "move-tool/FileMover.h"
#include "move-tool/TempName.h"

#include "MoverFixture.h"
#include "MoverProgram.h"

#include <QDirIterator>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>

namespace {

QByteArray Path(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray Attribute(const QString &path, const char *name)
{
    QByteArray value(4096, '\0');
    const ssize_t length = ::lgetxattr(Path(path).constData(), name, value.data(), size_t(value.size()));
    return length < 0 ? QByteArray() : value.left(length);
}

// The faults with the words source and target replaced by those folders.
QStringList InFolders(QStringList faults, const QString &source, const QString &target)
{
    for (QString &fault : faults)
        fault.replace(u"source"_qs, source).replace(u"target"_qs, target);
    return faults;
}

void MakeFile(const QString &folder, const QString &name)
{
    WriteBytes(folder + u'/' + name, ContentFor(name, 100));
}

// The coded reasons of the problems (files not moved, notes on the run) that
// runs recorded in the history at path, oldest first; none for an entry
// recorded without a code.
QList<std::vector<CodedReason>> RecordedProblems(const QString &history)
{
    std::string problem;
    const std::unique_ptr<HistoryDatabase> db = HistoryDatabase::Open(Path(history).toStdString(), problem);
    if (!db) {
        qWarning("%s", problem.c_str());
        return {};
    }
    HistoryStatement select(db->Handle(), "SELECT reason_code FROM events WHERE outcome IN (?, ?) ORDER BY id");
    select.Bind(1, std::int64_t(HistoryOutcome::Failed)).Bind(2, std::int64_t(HistoryOutcome::Notice));
    QList<std::vector<CodedReason>> problems;
    while (select.Step())
        problems.append(DecodeReasons(select.Bytes(0)));
    return problems;
}

// How many files runs recorded as moved in the history at path.
std::int64_t MovedInHistory(const QString &history)
{
    std::string problem;
    const std::unique_ptr<HistoryDatabase> db = HistoryDatabase::Open(Path(history).toStdString(), problem);
    if (!db) {
        qWarning("%s", problem.c_str());
        return -1;
    }
    HistoryStatement count(db->Handle(), "SELECT count(*) FROM events WHERE outcome = ?");
    count.Bind(1, std::int64_t(HistoryOutcome::Moved));
    return count.Step() ? count.Integer(0) : -1;
}

// The codes of each problem, its lines joined by '+'; "" for one without.
QStringList CodesOf(const QList<std::vector<CodedReason>> &problems)
{
    QStringList codes;
    for (const std::vector<CodedReason> &lines : problems) {
        QStringList entry;
        for (const CodedReason &line : lines)
            entry.append(QString::fromStdString(line.Code));
        codes.append(entry.join(u'+'));
    }
    return codes;
}

// The contents of the files of the folders, hidden ones too and those in hold folders, each once, sorted.
QByteArrayList VersionsIn(const QStringList &folders)
{
    QByteArrayList versions;
    for (const QString &folder : folders)
        for (QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             files.hasNext();)
            if (const QByteArray content = ReadBytes(files.next()); !versions.contains(content))
                versions.append(content);
    std::sort(versions.begin(), versions.end());
    return versions;
}

// Every version that a test makes of a file: its first one and the saves over it.
QByteArrayList VersionsOf(const QString &name, int saves)
{
    QByteArrayList versions{ContentFor(name, 100)};
    for (int save = 1; save <= saves; ++save)
        versions.append("new version " + QByteArray::number(save));
    std::sort(versions.begin(), versions.end());
    return versions;
}

// A name too long for a hold name, which the file is held under in a hold folder instead.
const QString LongName = QString(74, QChar(0x62a5)) + u".dat"_qs;
const QString LongNumbered = QString(74, QChar(0x62a5)) + u" (2).dat"_qs;

} // namespace

class MoverFaultsTest : public QObject {
    Q_OBJECT

    // A source and a target folder and a history for each test function.
    QTemporaryDir m_root;
    QString m_source, m_target, m_history;

private slots:
    void init()
    {
        m_root = QTemporaryDir(); // the last one's folders go with it
        m_source = m_root.filePath(u"in"_qs);
        m_target = m_root.filePath(u"out"_qs);
        m_history = m_root.filePath(u"History.sqlite"_qs);
        QVERIFY(QDir().mkdir(m_source) && QDir().mkdir(m_target));
    }

    // A listing that breaks off halfway is a failed run, not a short one.
    void listingThatBreaksOffFails()
    {
        QStringList names;
        for (int i = 0; i < 12; ++i) {
            names.append(u"f"_qs + QString::number(i + 10) + u".dat"_qs);
            MakeFile(m_source, names.last());
        }
        const ProgramRun run = RunProgram({u"--history"_qs, m_history, m_source, u"*.dat"_qs, m_target},
                                          {u"MOVER_FAULT_READDIR_IN="_qs + m_source});
        QCOMPARE(run.Status, int(MoverSomeFailed));
        QVERIFY2(run.Err.contains(u"cannot read the whole source folder: Input/output error"_qs), qPrintable(run.Err));
        const QList<std::vector<CodedReason>> problems = RecordedProblems(m_history);
        QCOMPARE(CodesOf(problems), QStringList{u"source-unread"_qs});
        QCOMPARE(problems[0][0].Values, (std::vector<std::string>{"EIO", "Input/output error"}));
        QStringList kept = VisibleNames(m_source) + VisibleNames(m_target);
        kept.sort();
        QCOMPARE(kept, names);
        QVERIFY(VisibleNames(m_source).size() >= 8); // the listing broke off after four entries
    }

    // Where a published copy or a link cannot be taken back, the file is in
    // both folders, and the run says so.
    void fileLeftInBothFoldersIsTold_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("codes"); // of the problems in the history
        // The history keeps no entry until the folders are on disk.
        QTest::newRow("target folder flush fails, copy stays")
            << true << QStringList{u"MOVER_FAULT_SYNC_FOLDERS=1"_qs, u"MOVER_FAULT_UNLINK_IN=target"_qs} << QStringList();
        QTest::newRow("source stays, copy stays") << true << QStringList{u"MOVER_FAULT_UNLINK_IN=source:target"_qs}
                                                  << QStringList{u"remove-source"_qs, u"in-both"_qs};
        QTest::newRow("link and unlink, link stays")
            << false << QStringList{u"MOVER_FAULT_NO_RENAME_FLAG=1"_qs, u"MOVER_FAULT_UNLINK_IN=source:target"_qs}
            << QStringList{u"remove-source"_qs, u"in-both"_qs};
    }

    void fileLeftInBothFoldersIsTold()
    {
        QFETCH(bool, across);
        QFETCH(QStringList, faults);
        QFETCH(QStringList, codes);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        MakeFile(source, u"f.dat"_qs);
        const ProgramRun run = RunProgram({u"--history"_qs, m_history, source, u"*.dat"_qs, m_target},
                                          InFolders(faults, source, m_target));
        QCOMPARE(run.Status, int(MoverSomeFailed));
        const QString both = u"now in both folders: '"_qs + source + u"/f.dat' and '"_qs + m_target + u"/f.dat'"_qs;
        QVERIFY2(run.Err.contains(both), qPrintable(run.Err));
        const QList<std::vector<CodedReason>> problems = RecordedProblems(m_history);
        QCOMPARE(CodesOf(problems), codes);
        if (!codes.isEmpty())
            QCOMPARE(problems.last()[0].Values, (std::vector<std::string>{Path(source + u"/f.dat"_qs).toStdString(),
                                                                          Path(m_target + u"/f.dat"_qs).toStdString()}));
        QCOMPARE(run.Out, QByteArray("0 file(s) moved.\n"));
        QCOMPARE(ReadBytes(source + u"/f.dat"_qs), ContentFor(u"f.dat"_qs, 100));
        QCOMPARE(ReadBytes(m_target + u"/f.dat"_qs), ContentFor(u"f.dat"_qs, 100));
    }

    // A copy that cannot have the file's owner loses its set-ID and sticky
    // bits: they would otherwise hold for the mover's user.
    void setIdBitsGoWithTheOwner_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("owner");
        QTest::newRow("owner kept") << QStringList() << 07755 << 65534u;
        QTest::newRow("owner not kept") << QStringList{u"MOVER_FAULT_NO_CHOWN=1"_qs} << 0755 << uint(::geteuid());
    }

    void setIdBitsGoWithTheOwner()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, mode);
        QFETCH(uint, owner);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        const QByteArray from = Path(source + u"/tool.bin"_qs);
        MakeFile(source, u"tool.bin"_qs);
        if (::chown(from.constData(), 65534, 65534) != 0)
            QSKIP("only root can give a file to another user");
        QCOMPARE(::chmod(from.constData(), 07755), 0);
        const ProgramRun run = RunProgram({source, u"*.bin"_qs, m_target}, faults);
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        struct stat moved {};
        QCOMPARE(::stat(Path(m_target + u"/tool.bin"_qs).constData(), &moved), 0);
        QCOMPARE(int(moved.st_mode & 07777), mode);
        QCOMPARE(uint(moved.st_uid), owner);
    }

    // Records that cannot be written end the run as failed, whatever the
    // reader did; the moves made stand.
    void recordsThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("readerGone");
        QTest::addColumn<QString>("reason");
        QTest::newRow("reader gone") << true << "Broken pipe";
        QTest::newRow("disk full") << false << "No space left on device";
    }

    void recordsThatCannotBeWritten()
    {
        QFETCH(bool, readerGone);
        QFETCH(QString, reason);
        MakeFile(m_source, u"a.dat"_qs);
        MakeFile(m_source, u"b.dat"_qs);
        int recordsFd = -1;
        if (readerGone) {
            int ends[2];
            QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
            ::close(ends[0]);
            recordsFd = ends[1];
        } else {
            recordsFd = ::open(Path(m_root.filePath(u"records"_qs)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(recordsFd >= 0);
        }
        QProcess process;
        // As a shell starts it: on descriptor 3, and killed by a broken pipe unless it says otherwise.
        process.setChildProcessModifier([recordsFd] {
            ::dup2(recordsFd, 3);
            ::signal(SIGPIPE, SIG_DFL);
        });
        const QStringList faults = readerGone ? QStringList() : QStringList{u"MOVER_FAULT_NO_SPACE=1"_qs};
        const ProgramRun run = RunProgram(process, {u"--records"_qs, u"3"_qs, m_source, u"*.dat"_qs, m_target}, faults);
        ::close(recordsFd);
        QCOMPARE(run.Status, int(MoverSomeFailed));
        QVERIFY2(run.Err.contains(u"cannot write the records: "_qs + reason), qPrintable(run.Err));
        QCOMPARE(VisibleNames(m_target), (QStringList{u"a.dat"_qs, u"b.dat"_qs}));
    }

    void outputThatCannotBeWritten()
    {
        MakeFile(m_source, u"a.dat"_qs);
        QProcess process;
        process.setStandardOutputFile(u"/dev/full"_qs);
        const ProgramRun run = RunProgram(process, {m_source, u"*.dat"_qs, m_target});
        QCOMPARE(run.Status, int(MoverSomeFailed));
        QVERIFY2(run.Err.contains(u"cannot write the output: No space left on device"_qs), qPrintable(run.Err));
        QCOMPARE(VisibleNames(m_target), QStringList{u"a.dat"_qs});
    }

    // An attribute that goes between the listing of the attributes and its
    // reading is not the file's any more: the file moves without it.
    void attributeRemovedWhileCopying()
    {
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        MakeFile(source, u"f.dat"_qs);
        const QByteArray from = Path(source + u"/f.dat"_qs);
        if (::setxattr(from.constData(), "user.kept", "yes", 3, 0) != 0 ||
            ::setxattr(from.constData(), "user.gone", "no", 2, 0) != 0)
            QSKIP("the source file system holds no extended attributes");
        const ProgramRun run = RunProgram({source, u"*.dat"_qs, m_target}, {u"MOVER_FAULT_XATTR_GONE=user.gone"_qs});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(Attribute(m_target + u"/f.dat"_qs, "user.kept"), QByteArray("yes"));
        QCOMPARE(Attribute(m_target + u"/f.dat"_qs, "user.gone"), QByteArray());
        QVERIFY(AllNames(source).isEmpty());
    }

    // The descriptor of a listing that could not be begun is closed.
    void listingThatCannotBeginLeaksNothing()
    {
        MakeFile(m_source, u"a.dat"_qs);
        const ProgramRun run = RunProgram({m_source, u"*.dat"_qs, m_target}, {u"MOVER_FAULT_NO_FDOPENDIR=1"_qs});
        QCOMPARE(run.Status, int(MoverBadArguments));
        QVERIFY2(run.Err.contains(u"source folder"_qs), qPrintable(run.Err));
        QVERIFY2(!run.Err.contains(u"leaked"_qs), qPrintable(run.Err));
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.dat"_qs});
    }

    // Within one file system the files of a batch are looked at (opened,
    // leased) while the batch before them moves. A file in use stays, one
    // opened for writing after its look is put back, one saved over after its
    // look moves in its new version, as each does when looked at just before
    // its move, and the run tells them in the order of the listing.
    void filesLookedAtAhead_data()
    {
        QTest::addColumn<int>("fileLimit");
        QTest::newRow("each looked at before its move") << 0;
        QTest::newRow("looked at a batch ahead") << 64; // batches of eight files
    }

    void filesLookedAtAhead()
    {
        QFETCH(int, fileLimit);
        for (int i = 10; i < 50; ++i)
            MakeFile(m_source, u"f"_qs + QString::number(i) + u".dat"_qs);
        QFile held(m_source + u"/f20.dat"_qs);
        QVERIFY(held.open(QIODevice::ReadWrite));
        const QStringList listed = QDir(m_source).entryList(QDir::Files, QDir::Unsorted);
        const ProgramRun run = RunProgram({m_source, u"*.dat"_qs, m_target},
                                          {u"MOVER_FAULT_WRITER_AT="_qs + m_source + u"/f30.dat"_qs,
                                           u"MOVER_FAULT_SAVE_OVER="_qs + m_source + u"/f40.dat"_qs},
                                          fileLimit);
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QByteArray told;
        for (const QString &name : listed)
            if (name == u"f20.dat"_qs || name == u"f30.dat"_qs)
                told += "tovrane-move: '" + name.toUtf8() + "' is in use; tried again next time\n";
        QCOMPARE(run.Out, told + "38 file(s) moved.\n");
        QCOMPARE(VisibleNames(m_source), (QStringList{u"f20.dat"_qs, u"f30.dat"_qs}));
        QCOMPARE(VisibleNames(m_target).size(), 38);
        QCOMPARE(ReadBytes(m_target + u"/f40.dat"_qs), QByteArray("new version 1"));
    }

    // A program may start the mover with SIGIO blocked, a mask it inherits:
    // the thread that moves the files, to which the breaks of their leases
    // are sent, still counts them, so a file opened for writing after its
    // look, a batch ahead, stays.
    void breaksCountedWithSignalBlockedAtStart()
    {
        for (int i = 10; i < 50; ++i)
            MakeFile(m_source, u"f"_qs + QString::number(i) + u".dat"_qs);
        QProcess process;
        process.setChildProcessModifier([] {
            const rlimit limit{64, 64}; // batches of eight files
            ::setrlimit(RLIMIT_NOFILE, &limit);
            sigset_t blocked{};
            sigemptyset(&blocked);
            sigaddset(&blocked, SIGIO);
            ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        });
        const ProgramRun run = RunProgram(process, {m_source, u"*.dat"_qs, m_target},
                                          {u"MOVER_FAULT_WRITER_AT="_qs + m_source + u"/f30.dat"_qs});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(run.Out, QByteArray("tovrane-move: 'f30.dat' is in use; tried again next time\n39 file(s) moved.\n"));
        QCOMPARE(VisibleNames(m_source), QStringList{u"f30.dat"_qs});
        QCOMPARE(ReadBytes(m_source + u"/f30.dat"_qs).endsWith("written late\n"), true);
    }

    // Where the system starts no second thread, the files of a run that would
    // be looked at a batch ahead are looked at on the thread that moves them.
    void noSecondThreadMovesOnOne()
    {
        for (int i = 10; i < 50; ++i)
            MakeFile(m_source, u"f"_qs + QString::number(i) + u".dat"_qs);
        const ProgramRun run = RunProgram({m_source, u"*.dat"_qs, m_target}, {u"MOVER_FAULT_NO_THREADS=1"_qs},
                                          64); // batches of eight files
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(run.Out, QByteArray("40 file(s) moved.\n"));
        QCOMPARE(VisibleNames(m_target).size(), 40);
        QVERIFY(VisibleNames(m_source).isEmpty());
    }

    // The history's thread starts once the descriptor table has room for all
    // that a move across file systems may hold open: the kernel grows a table
    // that two threads share only after a wait of tens of milliseconds.
    void descriptorTableMadeRoomForBeforeTheHistoryThread()
    {
        MakeFile(m_source, u"a.dat"_qs);
        const ProgramRun run = RunProgram({u"--history"_qs, m_history, m_source, u"*.dat"_qs, m_target},
                                          {u"MOVER_FAULT_TELL_TABLE=1"_qs}, 1024);
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        const QStringList told = run.Err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(u"descriptor table "_qs), qPrintable(run.Err));
        // The batch's three descriptors for each of (1024 - 12) / 3 files, and twelve others.
        QCOMPARE(told[0].mid(17).toInt(), 1024);
        QCOMPARE(VisibleNames(m_target), QStringList{u"a.dat"_qs});
    }

    // A target that cannot hold a link's times gets the link without them, and the run says so.
    void linkTimesThatCannotBeKept()
    {
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        const QByteArray link = Path(source + u"/l.x"_qs);
        QCOMPARE(::symlink("/nonexistent", link.constData()), 0);
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, link.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        const ProgramRun run = RunProgram({u"--history"_qs, m_history, source, u"*.x"_qs, m_target},
                                          {u"MOVER_FAULT_NO_LINK_TIMES=1"_qs});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QVERIFY2(run.Err.contains(u"cannot keep the times of symbolic links"_qs), qPrintable(run.Err));
        QCOMPARE(CodesOf(RecordedProblems(m_history)), QStringList{u"link-times"_qs});
        QCOMPARE(QFileInfo(m_target + u"/l.x"_qs).symLinkTarget(), u"/nonexistent"_qs);
    }

    // With --min-age, a change time that lies ahead of the clock by less than
    // the age may be a recent change on a clock a little ahead: the file waits,
    // for a reason of its own. One further ahead cannot be a recent change by
    // such a clock: the clock was set back since, and the file moves.
    void changeTimeInTheFuture_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("reason");
        QTest::newRow("changed just now") << QStringList() << "too-new";
        QTest::newRow("10 s ahead") << QStringList{u"MOVER_FAULT_CLOCK_BACK=10"_qs} << "future";
        QTest::newRow("a day ahead") << QStringList{u"MOVER_FAULT_CLOCK_BACK=86400"_qs} << "";
    }

    void changeTimeInTheFuture()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, reason);
        MakeFile(m_source, u"f.dat"_qs);
        const QStringList arguments{u"--min-age"_qs, u"60"_qs, m_source, u"*.dat"_qs, m_target};
        const ProgramRun records = RunProgram(QStringList{u"--records"_qs, u"1"_qs} + arguments, faults);
        QVERIFY2(records.Status == int(MoverAllMoved), qPrintable(records.Err));
        const QByteArray expected = reason.isEmpty() ? QByteArray("moved\0f.dat\0", 12)
                                                     : QByteArray("left\0f.dat\0", 11).append(reason.toLatin1()).append('\0');
        QVERIFY2(records.Out.contains(expected), QByteArray(records.Out).replace('\0', '|').constData());
        if (reason != u"future")
            return;
        const ProgramRun lines = RunProgram(arguments, faults);
        QVERIFY2(lines.Out.contains("'f.dat' has a change time in the future"), lines.Out.constData());
        QCOMPARE(VisibleNames(m_source), QStringList{u"f.dat"_qs});
    }

    // The minimum age counts to the nanosecond: a file changed part of a
    // second before a whole second began is not yet a second old when that
    // second begins, and is when the whole second has gone by.
    void minimumAgeCountsNanoseconds_data()
    {
        QTest::addColumn<long>("afterChange"); // nanoseconds from the change to the clock
        QTest::addColumn<bool>("moves");
        QTest::newRow("at the next whole second") << -1L << false;
        QTest::newRow("a nanosecond short of a second") << 999'999'999L << false;
        QTest::newRow("a second") << 1'000'000'000L << true;
    }
    void minimumAgeCountsNanoseconds()
    {
        QFETCH(long, afterChange);
        QFETCH(bool, moves);
        MakeFile(m_source, u"f.dat"_qs);
        struct stat made {};
        QCOMPARE(::stat(QFile::encodeName(m_source + u"/f.dat"_qs).constData(), &made), 0);
        if (afterChange < 0 && made.st_ctim.tv_nsec == 0)
            QSKIP("the file was changed at a whole second");
        long long seconds = made.st_ctim.tv_sec + 1;
        long long nanoseconds = 0;
        if (afterChange >= 0) {
            const long long clock = made.st_ctim.tv_nsec + afterChange;
            seconds = made.st_ctim.tv_sec + clock / 1'000'000'000;
            nanoseconds = clock % 1'000'000'000;
        }
        const QString at = u"MOVER_FAULT_CLOCK_AT=%1.%2"_qs.arg(seconds).arg(nanoseconds, 9, 10, QLatin1Char('0'));
        const ProgramRun run = RunProgram({u"--min-age"_qs, u"1"_qs, m_source, u"*.dat"_qs, m_target}, {at});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(VisibleNames(m_target), moves ? QStringList{u"f.dat"_qs} : QStringList());
    }

    // --changed-before leaves each file changed at or after the given time,
    // to the nanosecond, whatever its age.
    void changedBeforeLeavesLaterChanges_data()
    {
        QTest::addColumn<QString>("cutAt"); // the file whose change time is the cut
        QTest::addColumn<long>("after");    // nanoseconds after that change time
        QTest::addColumn<QStringList>("moved");
        QTest::newRow("at the older file") << u"old.dat"_qs << 0L << QStringList();
        QTest::newRow("a nanosecond after the older") << u"old.dat"_qs << 1L << QStringList{u"old.dat"_qs};
        QTest::newRow("at the newer file") << u"new.dat"_qs << 0L << QStringList{u"old.dat"_qs};
        QTest::newRow("after the newer") << u"new.dat"_qs << 1L << QStringList{u"new.dat"_qs, u"old.dat"_qs};
    }
    void changedBeforeLeavesLaterChanges()
    {
        QFETCH(QString, cutAt);
        QFETCH(long, after);
        QFETCH(QStringList, moved);
        MakeFile(m_source, u"old.dat"_qs);
        MakeFile(m_source, u"new.dat"_qs);
        const auto changed = [this](const QString &name) {
            struct stat made {};
            ::stat(QFile::encodeName(m_source + u'/' + name).constData(), &made);
            return made.st_ctim.tv_sec * 1'000'000'000LL + made.st_ctim.tv_nsec;
        };
        if (changed(u"old.dat"_qs) == changed(u"new.dat"_qs))
            QSKIP("both files were changed in the same nanosecond");
        const QString cut = QString::number(changed(cutAt) + after);
        const ProgramRun run = RunProgram({u"--changed-before"_qs, cut, m_source, u"*.dat"_qs, m_target}, {});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(VisibleNames(m_target), moved);
    }

    // A large copy is sent to the disk while it is made. A write error seen
    // then fails the copy, though a later flush of the file would no longer
    // report it; a file system that cannot do it gets the copy all the same.
    void writingBehindTheCopy_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("moves");
        QTest::newRow("write error") << u"EIO"_qs << false;
        QTest::newRow("not done by the file system") << u"EINVAL"_qs << true;
    }

    void writingBehindTheCopy()
    {
        QFETCH(QString, error);
        QFETCH(bool, moves);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        const QString name = u"large.dat"_qs;
        const QByteArray content = ContentFor(name, (40 << 20) + 5);
        WriteBytes(source + u'/' + name, content);
        const ProgramRun run = RunProgram({u"--history"_qs, m_history, source, u"*.dat"_qs, m_target},
                                          {u"MOVER_FAULT_WRITE_BEHIND="_qs + error});
        QCOMPARE(run.Status, int(moves ? MoverAllMoved : MoverSomeFailed));
        QCOMPARE(run.Err.contains(u"not moved: cannot copy it into the target folder: Input/output error"_qs), !moves);
        const QList<std::vector<CodedReason>> problems = RecordedProblems(m_history);
        QCOMPARE(CodesOf(problems), moves ? QStringList() : QStringList{u"copy"_qs});
        if (!moves)
            QCOMPARE(problems[0][0].Values, (std::vector<std::string>{"EIO", "Input/output error"}));
        QCOMPARE(AllNames(moves ? m_target : source), QStringList{name});
        QVERIFY(AllNames(moves ? source : m_target).isEmpty());
        QCOMPARE(ReadBytes((moves ? m_target : source) + u'/' + name), content);
    }

    // A run that ends after copying and before publishing leaves every file
    // in the source folder. Of an unnamed copy nothing is left in the target;
    // a temporary file, where the file system makes no unnamed files, is
    // removed by the next run, which then moves the files.
    void runEndedBeforePublishing_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("temporaryFilesLeft");
        QTest::newRow("unnamed copies") << QStringList{} << 0;
        QTest::newRow("no unnamed files") << QStringList{u"MOVER_FAULT_NO_TMPFILE=1"_qs} << 3;
    }

    void runEndedBeforePublishing()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, temporaryFilesLeft);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        const QStringList names{u"f0.dat"_qs, u"f1.dat"_qs, u"f2.dat"_qs};
        for (const QString &name : names)
            MakeFile(source, name);
        const ProgramRun killed = RunProgram({source, u"*.dat"_qs, m_target},
                                             faults + QStringList{u"MOVER_FAULT_KILL_AT_FLUSH=1"_qs});
        QCOMPARE(killed.Status, -1);
        QCOMPARE(VisibleNames(source), names);
        const QStringList left = AllNames(m_target);
        QCOMPARE(left.size(), temporaryFilesLeft);
        for (const QString &name : left)
            QVERIFY2(IsTempName(name.toStdString()), qPrintable(name));
        const ProgramRun again = RunProgram({source, u"*.dat"_qs, m_target}, faults);
        QVERIFY2(again.Status == int(MoverAllMoved), qPrintable(again.Err));
        QCOMPARE(AllNames(m_target), names);
        QVERIFY(AllNames(source).isEmpty());
        for (const QString &name : names)
            QCOMPARE(ReadBytes(m_target + u'/' + name), ContentFor(name, 100));
    }
    // A writer that opens the source by its name just before the mover takes
    // the name (a recorder or a download that reopens its file) waits for the
    // mover's lease: the file stays, with every byte it writes then, and the
    // target keeps no copy of it beyond an identical one it held before.
    void writerOpeningAsTheNameIsTakenKeepsItsBytes_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("identicalInTarget");
        QTest::newRow("renamed within a file system") << false << false;
        QTest::newRow("copied to another file system") << true << false;
        QTest::newRow("identical copy in the target") << true << true;
    }

    void writerOpeningAsTheNameIsTakenKeepsItsBytes()
    {
        QFETCH(bool, across);
        QFETCH(bool, identicalInTarget);
        FOLDER_TO_MOVE_FROM(source, across, m_source);
        const QString name = u"rec.dat"_qs;
        MakeFile(source, name);
        if (identicalInTarget)
            MakeFile(m_target, name);
        const ProgramRun run = RunProgram({source, u"*.dat"_qs, m_target},
                                          {u"MOVER_FAULT_WRITER_AT="_qs + source + u'/' + name});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(run.Out, QByteArray("tovrane-move: 'rec.dat' is in use; tried again next time\n0 file(s) moved.\n"));
        // The writer appends once the mover has let the file go, as it ends at the latest.
        QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(source + u'/' + name), ContentFor(name, 100) + "written late\n", 30000);
        QCOMPARE(AllNames(source), QStringList{name});
        QCOMPARE(AllNames(m_target), identicalInTarget ? QStringList{name} : QStringList());
    }

    // A file saved over the source's name as the copied source is removed
    // (written beside it and renamed over it, as editors save) is never the
    // file removed: it stays under its name, or, where that is taken again by
    // then, under a numbered name that the run tells of.
    void fileSavedOverSourceAsItIsRemovedStays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("saves");
        QTest::addColumn<QStringList>("sourceNames");
        QTest::addColumn<QStringList>("codes"); // of the problems in the history
        const QString doc = u"doc.dat"_qs;
        for (const auto &[size, name, numbered] :
             {std::tuple{"", doc, u"doc (2).dat"_qs}, std::tuple{", long name", LongName, LongNumbered}}) {
            QTest::addRow("saved over once%s", size) << name << 1 << QStringList{name} << QStringList{u"source-kept-as"_qs};
            QTest::addRow("saved over again before it is back%s", size)
                << name << 2 << QStringList{numbered, name} << QStringList{u"source-kept-as"_qs};
        }
    }

    void fileSavedOverSourceAsItIsRemovedStays()
    {
        QFETCH(QString, name);
        QFETCH(int, saves);
        QFETCH(QStringList, sourceNames);
        QFETCH(QStringList, codes);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        MakeFile(source, name);
        const ProgramRun run = RunProgram({u"--history"_qs, m_history, source, u"*.dat"_qs, m_target},
                                          {u"MOVER_FAULT_SAVE_OVER="_qs + source + u'/' + name,
                                           u"MOVER_FAULT_SAVE_OVER_TIMES="_qs + QString::number(saves)});
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QVERIFY2(run.Out.contains("1 file(s) moved."), run.Out.constData());
        QCOMPARE(AllNames(source), sourceNames);
        QCOMPARE(AllNames(m_target), QStringList{name});
        QCOMPARE(ReadBytes(m_target + u'/' + name), ContentFor(name, 100));
        QByteArrayList saved = VersionsOf(name, saves);
        saved.removeOne(ContentFor(name, 100)); // the version moved
        QCOMPARE(VersionsIn({source}), saved);
        const QList<std::vector<CodedReason>> problems = RecordedProblems(m_history);
        QCOMPARE(CodesOf(problems), codes);
        QCOMPARE(problems[0][0].Values, (std::vector<std::string>{name.toStdString(), sourceNames[0].toStdString()}));
        QCOMPARE(MovedInHistory(m_history), 1);
    }

    // A source folder whose file system takes no name as long as a hold name,
    // whether it tells its limit or only refuses the name, still moves its
    // files: each is held under its own name in a hold folder.
    void sourceOfShortNamesMoves_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("limit told") << QStringList();
        QTest::newRow("limit not told") << QStringList{u"MOVER_FAULT_SHORT_NAMES_UNTOLD=1"_qs};
    }

    void sourceOfShortNamesMoves()
    {
        QFETCH(QStringList, faults);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        MakeFile(source, u"doc.dat"_qs);
        faults.append(u"MOVER_FAULT_SHORT_NAMES="_qs + source + u":32"_qs); // a hold name of doc.dat takes 38
        const ProgramRun run = RunProgram({source, u"*.dat"_qs, m_target}, faults);
        QVERIFY2(run.Status == int(MoverAllMoved), qPrintable(run.Err));
        QCOMPARE(run.Out, QByteArray("1 file(s) moved.\n"));
        QCOMPARE(AllNames(source), QStringList());
        QCOMPARE(AllNames(m_target), QStringList{u"doc.dat"_qs});
        QCOMPARE(ReadBytes(m_target + u"/doc.dat"_qs), ContentFor(u"doc.dat"_qs, 100));
    }

    // A mover killed at any step of removing a copied source leaves every
    // version whole and findable, and the next run finishes what it began.
    void runEndedWhileRemovingSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("saves");
        QTest::addColumn<QStringList>("sourceNames"); // after the next run
        QTest::addColumn<QStringList>("targetNames");
        const QString before = u"MOVER_FAULT_KILL_BEFORE="_qs, after = u"MOVER_FAULT_KILL_AFTER="_qs;
        const QString name = u"doc.dat"_qs;
        const QStringList doc{name}, none;
        QTest::newRow("before its name is taken") << name << QStringList{before + u"renameat2:1"_qs} << 0 << none << doc;
        QTest::newRow("once its name is taken") << name << QStringList{after + u"renameat2:1"_qs} << 0 << none << doc;
        QTest::newRow("before it is removed") << name << QStringList{before + u"unlinkat:1"_qs} << 0 << none << doc;
        QTest::newRow("once it is removed") << name << QStringList{after + u"unlinkat:1"_qs} << 0 << none << doc;
        // The version saved over it stays, a different file from the one moved.
        QTest::newRow("saved over, once its name is taken")
            << name << QStringList{after + u"renameat2:1"_qs} << 1 << doc << doc;
        QTest::newRow("saved over twice, as it is put back")
            << name << QStringList{before + u"renameat2:2"_qs} << 2 << doc << QStringList{u"doc (2).dat"_qs, name};
        // A long name is held in a hold folder (renamed into it, the folder removed
        // once empty), which the next run empties and removes.
        const QStringList longName{LongName};
        QTest::newRow("long name, before it is held")
            << LongName << QStringList{before + u"renameat2:1"_qs} << 0 << none << longName;
        QTest::newRow("long name, once it is held")
            << LongName << QStringList{after + u"renameat2:1"_qs} << 0 << none << longName;
        QTest::newRow("long name, once it is removed, before its folder is")
            << LongName << QStringList{before + u"unlinkat:1"_qs} << 0 << none << longName;
        QTest::newRow("long name, once its folder is removed")
            << LongName << QStringList{after + u"unlinkat:1"_qs} << 0 << none << longName;
        QTest::newRow("long name, saved over, once it is held")
            << LongName << QStringList{after + u"renameat2:1"_qs} << 1 << longName << longName;
        QTest::newRow("long name, saved over, once it is put back")
            << LongName << QStringList{before + u"unlinkat:1"_qs} << 1 << longName << longName;
    }

    void runEndedWhileRemovingSource()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, faults);
        QFETCH(int, saves);
        QFETCH(QStringList, sourceNames);
        QFETCH(QStringList, targetNames);
        FOLDER_TO_MOVE_FROM(source, true, m_source);
        MakeFile(source, name);
        faults.append(u"MOVER_FAULT_KILL_IN="_qs + source);
        if (saves > 0)
            faults += QStringList{u"MOVER_FAULT_SAVE_OVER="_qs + source + u'/' + name,
                                  u"MOVER_FAULT_SAVE_OVER_TIMES="_qs + QString::number(saves)};
        const ProgramRun killed = RunProgram({source, u"*.dat"_qs, m_target}, faults);
        QCOMPARE(killed.Status, -1);
        QCOMPARE(ReadBytes(m_target + u'/' + name), ContentFor(name, 100));
        QCOMPARE(VersionsIn({source, m_target}), VersionsOf(name, saves));
        RunProgram({source, u"*.dat"_qs, m_target});
        QCOMPARE(AllNames(source), sourceNames);
        QCOMPARE(AllNames(m_target), targetNames);
        QCOMPARE(ReadBytes(m_target + u'/' + name), ContentFor(name, 100));
        QCOMPARE(VersionsIn({source, m_target}), VersionsOf(name, saves));
    }
};

QTEST_GUILESS_MAIN(MoverFaultsTest)
#include "tst_MoverFaults.moc"
