#include "core/scheduling/InotifyFolderEvents.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"

#include "FakeMoverLauncher.h"
#include "TestSupport.h"
#include "WatchTestSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Handles what the system told of the folders so far: inotify queues its
// events as the writes happen, so nothing is waited for.
void TakeEvents()
{
    QCoreApplication::processEvents();
}

QString MinAgeOption(const QStringList &options)
{
    const qsizetype at = options.lastIndexOf(QStringLiteral("--min-age"));
    return at < 0 ? QString() : options.value(at + 1);
}

// News of a folder that always fails with this error from inotify_add_watch.
FolderEventsSource FailingAddWatch(int error)
{
    return [error](const QString &folder) {
        return WatchFolderEventsWith(folder, [error](int, const char *, unsigned) {
            errno = error;
            return -1;
        });
    };
}

// Puts the file's modification two minutes back, old enough for a polled folder.
void MakeOld(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
}

// News of a folder where the user's inotify instances are all taken.
WatchStart NoInstancesLeft(const QString &folder)
{
    return WatchFolderEventsWith(
        folder, [](int fd, const char *path, unsigned mask) { return ::inotify_add_watch(fd, path, mask); },
        [](int) {
            errno = EMFILE;
            return -1;
        });
}

// A folder whose file system sends no events.
WatchStart NetworkFolder(const QString &)
{
    return {{}, WatchFailure::NetworkFileSystem, {}, {}};
}

// Mounts an empty tmpfs on the folder; false, with errno, where this
// process may not mount.
bool MountTmpfs(const QByteArray &folder)
{
    return ::mount("tovrane-test", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
}

// One program writing one file, a step at a time, in one of the ways
// programs write files that arrive in a watched folder.
struct Writer {
    enum class Kind {
        SteadyAppends,   // open, many writes, close
        BurstsWhileOpen, // writes with pauses longer than the quiet time between, open throughout
        RewriteInPlace,  // written, then its start written over before the close
        PartRenamed,     // written under NAME.part, renamed to NAME when done
        ReopenToAppend,  // closed, and after a pause opened again to add more
    };
    enum class Step { Open, Write, Rewrite, Close, Rename, Pause, Reopen };

    Kind Type;
    QString Folder, Name; // the final name
    QList<Step> Steps;
    int Next = 0;
    int Fd = -1;
    QByteArray Expected; // every byte written, as the file(s) must hold them
    qsizetype FirstChunk = 0;

    bool Done() const { return Next >= Steps.size(); }
    QString WrittenPath() const
    {
        return Folder + u'/' + Name +
               (Type == Kind::PartRenamed && Steps.mid(Next).contains(Step::Rename) ? u".part"_qs : QString());
    }
};

QList<Writer::Step> StepsOf(Writer::Kind kind, QRandomGenerator &random)
{
    using Step = Writer::Step;
    QList<Step> steps{Step::Open};
    const auto writes = [&](int most) {
        for (int count = 1 + int(random.bounded(most)); count > 0; --count)
            steps << Step::Write;
    };
    writes(6);
    switch (kind) {
    case Writer::Kind::SteadyAppends:
        writes(10);
        break;
    case Writer::Kind::BurstsWhileOpen:
        steps << Step::Pause;
        writes(3);
        steps << Step::Pause;
        writes(3);
        break;
    case Writer::Kind::RewriteInPlace:
        steps << Step::Rewrite;
        break;
    case Writer::Kind::PartRenamed:
        steps << Step::Close << Step::Rename;
        return steps;
    case Writer::Kind::ReopenToAppend:
        steps << Step::Close << Step::Pause << Step::Reopen;
        writes(3);
        break;
    }
    steps << Step::Close;
    return steps;
}

// The bytes of one write: a different run each time, of 1 to 64 KiB.
QByteArray Chunk(QRandomGenerator &random, int writer, int count)
{
    QByteArray chunk = "w" + QByteArray::number(writer) + ":" + QByteArray::number(count) + ";";
    chunk = chunk.repeated(1 + int(random.bounded(65536 / chunk.size())));
    return chunk;
}

void WriteAll(int fd, const QByteArray &bytes, off_t at = -1)
{
    const ssize_t written = at < 0 ? ::write(fd, bytes.constData(), size_t(bytes.size()))
                                   : ::pwrite(fd, bytes.constData(), size_t(bytes.size()), at);
    if (written != bytes.size())
        qFatal("cannot write the test's file");
}

// The files of the writer's name in the folder: NAME and the numbered names kept beside it.
QList<QByteArray> Pieces(const QString &folder, const QString &name)
{
    QList<QByteArray> pieces;
    const QString stem = QFileInfo(name).completeBaseName();
    const QStringList found = QDir(folder).entryList({name, stem + u" (*).dat"_qs}, QDir::Files);
    for (const QString &file : found)
        pieces << ReadBytes(folder + u'/' + file);
    return pieces;
}

} // namespace

class WatchTest : public WatchFixture {
    Q_OBJECT

private slots:
    void init()
    {
        SetUpFixture();
        m_watchesStarted = 0;
        m_identity = QStringLiteral("801-2a");
    }
    void cleanup()
    {
        m_scheduler.reset();
        // Whatever a failed test left mounted on its folders.
        for (; m_mounts > 0; --m_mounts)
            ::umount2(QFile::encodeName(m_folder->FilePath(QStringLiteral("in"))).constData(), MNT_DETACH);
        m_folder.reset();
    }

    // A matching file closed after writing or moved in starts the quiet time,
    // which each further close starts again; at its end the task runs once.
    void closeStartsQuietTime()
    {
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(watch);
        QCOMPARE(watch->Mode(), WatchMode::Events);
        WriteBytes(m_folder->FilePath(QStringLiteral("in/notes.txt")), "x");
        TakeEvents();
        QVERIFY(!watch->QuietPending());
        WriteBytes(m_folder->FilePath(QStringLiteral("staged.tmp")), "y");
        QVERIFY(
            QFile::rename(m_folder->FilePath(QStringLiteral("staged.tmp")), m_folder->FilePath(QStringLiteral("in/a.MP4"))));
        TakeEvents();
        QVERIFY(watch->QuietPending());
        QVERIFY(m_launcher->Started.isEmpty());
        m_now += 999;
        watch->QuietTimeElapsed();
        QVERIFY(m_launcher->Started.isEmpty());
        QVERIFY(watch->QuietPending());
        m_now += 1;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(m_launcher->Started[0], MoveArguments(WatchingTask()).mid(1));
        QVERIFY(!watch->QuietPending());
    }

    // A file that arrives without a close or a rename of its own starts the
    // quiet time as well: a hard link, a symbolic link, a file made without a
    // name and then given one, and a file the mover published from another
    // file system (linked in under its name).
    void everyArrivalStartsQuietTime_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::newRow("hard link") << QStringLiteral("hard link");
        QTest::newRow("symbolic link") << QStringLiteral("symbolic link");
        QTest::newRow("named temporary file") << QStringLiteral("temporary");
        QTest::newRow("published by the mover") << QStringLiteral("mover");
    }
    void everyArrivalStartsQuietTime()
    {
        QFETCH(QString, arrival);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        const QString staged = m_folder->FilePath(QStringLiteral("staged.mp4"));
        WriteBytes(staged, "x");
        const QByteArray arrived = QFile::encodeName(m_folder->FilePath(QStringLiteral("in/a.mp4")));
        TakeEvents();
        if (arrival == QStringLiteral("hard link")) {
            QCOMPARE(::link(QFile::encodeName(staged).constData(), arrived.constData()), 0);
        } else if (arrival == QStringLiteral("symbolic link")) {
            QCOMPARE(::symlink(QFile::encodeName(staged).constData(), arrived.constData()), 0);
        } else if (arrival == QStringLiteral("temporary")) {
            const int fd = ::open(QFile::encodeName(m_folder->FilePath(QStringLiteral("in"))).constData(),
                                  O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            WriteAll(fd, "x");
            const QByteArray named = "/proc/self/fd/" + QByteArray::number(fd);
            QCOMPARE(::linkat(AT_FDCWD, named.constData(), AT_FDCWD, arrived.constData(), AT_SYMLINK_FOLLOW), 0);
            QCOMPARE(::close(fd), 0);
        } else {
            QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tovrane-test-XXXXXX"));
            QVERIFY(elsewhere.isValid());
            WriteBytes(elsewhere.filePath(QStringLiteral("a.mp4")), "x");
            TakeEvents();
            QProcess mover;
            mover.start(QCoreApplication::applicationDirPath() + u"/../bin/tovrane-move"_qs,
                        {elsewhere.path(), QStringLiteral("*.mp4"), m_folder->FilePath(QStringLiteral("in"))});
            QVERIFY(mover.waitForFinished(30000));
            QCOMPARE(mover.exitCode(), 0);
            QVERIFY(QFile::exists(QFile::decodeName(arrived)));
        }
        TakeEvents();
        QVERIFY(watch->QuietPending());
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
    }

    // A file made by its writer starts a quiet time as it is made, and its
    // close starts it again: the run waits for the whole quiet time after
    // the close.
    void madeFileQuietFromItsClose()
    {
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        const QByteArray path = QFile::encodeName(m_folder->FilePath(QStringLiteral("in/a.mp4")));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        TakeEvents();
        m_now += 900;
        WriteAll(fd, "written");
        QCOMPARE(::close(fd), 0);
        TakeEvents();
        m_now += 100;
        watch->QuietTimeElapsed();
        QVERIFY(m_launcher->Started.isEmpty());
        QVERIFY(watch->QuietPending());
        m_now += 899;
        watch->QuietTimeElapsed();
        QVERIFY(m_launcher->Started.isEmpty());
        m_now += 1;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions[0]), QString());
    }

    // A file told of only by its making may still be written by a program
    // whose use of it the in-use check cannot see (another user's): the run
    // at the end of its quiet time leaves what changed within the quiet
    // time as too new. Its close starts its quiet time again, and the run
    // after that moves it as any closed file.
    void madeFileStillWrittenLeftAsTooNew_data()
    {
        QTest::addColumn<int>("closeAfter");   // milliseconds after its making; -1: held open
        QTest::addColumn<QStringList>("runs"); // "milliseconds:--min-age" of each run started
        QTest::newRow("held open") << -1 << QStringList{u"1000:1"_qs};
        QTest::newRow("closed within its quiet time") << 900 << QStringList{u"1900:"_qs};
        QTest::newRow("closed after the run") << 1500 << QStringList{u"1000:1"_qs, u"2500:"_qs};
    }
    void madeFileStillWrittenLeftAsTooNew()
    {
        QFETCH(int, closeAfter);
        QFETCH(QStringList, runs);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        const QByteArray path = QFile::encodeName(m_folder->FilePath(QStringLiteral("in/a.mp4")));
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        WriteAll(fd, "first part");
        TakeEvents();
        QStringList started;
        for (int step = 0; step < 40; ++step) {
            m_now += 100;
            if (m_now == closeAfter) {
                WriteAll(fd, "last part");
                QCOMPARE(::close(std::exchange(fd, -1)), 0);
                TakeEvents();
            }
            if (watch->QuietPending())
                watch->QuietTimeElapsed();
            if (m_launcher->Started.size() > started.size())
                started << u"%1:%2"_qs.arg(m_now).arg(MinAgeOption(m_launcher->StartedOptions.constLast()));
        }
        if (fd >= 0)
            QCOMPARE(::close(fd), 0);
        QCOMPARE(started, runs);
    }

    // Each file has its own quiet time: a steady stream of new files does not
    // put off the older ones, and a run for them leaves the younger ones to
    // the mover's minimum age and to a run at the end of their quiet time.
    void eachFileHasItsQuietTime()
    {
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        WriteBytes(m_folder->FilePath(QStringLiteral("in/a.mp4")), "a");
        TakeEvents();
        m_now += 600;
        WriteBytes(m_folder->FilePath(QStringLiteral("in/b.mp4")), "b");
        TakeEvents();
        m_now += 400;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions[0]), QStringLiteral("1"));
        QVERIFY(watch->QuietPending());
        // b written again: its quiet time starts anew.
        m_now += 300;
        WriteBytes(m_folder->FilePath(QStringLiteral("in/b.mp4")), "bb");
        TakeEvents();
        m_now += 300;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        m_now += 700;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 2);
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions[1]), QString());
        QVERIFY(!watch->QuietPending());
    }

    // A file its writer held open without writing closes long after its last
    // change: a run at another file's quiet-time end leaves it by its change
    // time, which the run's minimum age alone would not, and with it each
    // file changed since; at the end of its own quiet time all move. Names
    // are the system's bytes, whether they are UTF-8 or not.
    void runLeavesFilesStillQuiet_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("UTF-8") << QByteArray("b.mp4");
        QTest::newRow("not UTF-8") << QByteArray("\xff-b.mp4");
    }
    void runLeavesFilesStillQuiet()
    {
        QFETCH(QByteArray, name);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        const QByteArray held = QFile::encodeName(m_folder->FilePath(QStringLiteral("in"))) + '/' + name;
        const int fd = ::open(held.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        WriteAll(fd, "b");
        struct stat written {};
        QCOMPARE(::fstat(fd, &written), 0);
        WriteBytes(m_folder->FilePath(QStringLiteral("in/a.mp4")), "a");
        TakeEvents();
        m_now += 900;
        QCOMPARE(::close(fd), 0);
        TakeEvents();
        m_now += 100;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        const QStringList &options = m_launcher->StartedOptions[0];
        const qsizetype cut = options.indexOf(QStringLiteral("--changed-before"));
        QVERIFY2(cut >= 0, qPrintable(options.join(u' ')));
        QVERIFY(options.value(cut + 1).toLongLong() <= written.st_ctim.tv_sec * 1'000'000'000LL + written.st_ctim.tv_nsec);
        m_now += 900;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 2);
        QVERIFY(!m_launcher->StartedOptions[1].contains(QStringLiteral("--changed-before")));
    }

    // Quiet times that end close together go in one run, which waits for
    // the last of them and starts before none; a file whose quiet time ends
    // further off has a run of its own.
    void closeQuietEndsShareRun()
    {
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        const auto arrive = [&](qint64 at, const char *name) {
            m_now = at;
            WriteBytes(m_folder->FilePath(u"in/"_qs + QLatin1String(name)), name);
            TakeEvents();
        };
        arrive(0, "a.mp4");
        arrive(50, "b.mp4");
        arrive(150, "c.mp4");
        arrive(500, "d.mp4");
        for (const qint64 at : {999, 1000, 1149}) {
            m_now = at;
            watch->QuietTimeElapsed();
            QVERIFY(watch->QuietPending());
        }
        QVERIFY(m_launcher->Started.isEmpty());
        m_now = 1150;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        // d, a second younger, stays for its own run.
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions[0]), QStringLiteral("1"));
        m_now = 1499;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        m_now = 1500;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 2);
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions[1]), QString());
        QVERIFY(!watch->QuietPending());
    }

    // A task changed while files wait in their quiet time: when it still
    // watches the same folder its new watch keeps the quiet times of the
    // files its pattern matches, which then move at their end and not a
    // moment before; switched off, not watching or watching another folder,
    // it runs for none of them.
    void changedTaskKeepsQuietTimes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("quietEnd"); // 0: no run waits
        QTest::newRow("keep both") << QStringLiteral("keep both") << 1000;
        QTest::newRow("another target") << QStringLiteral("target") << 1000;
        QTest::newRow("pattern still matching") << QStringLiteral("a*") << 1000;
        QTest::newRow("longer minimum age") << QStringLiteral("min age") << 3000;
        QTest::newRow("pattern no longer matching") << QStringLiteral("*.mov") << 0;
        QTest::newRow("another source") << QStringLiteral("source") << 0;
        QTest::newRow("switched off") << QStringLiteral("off") << 0;
        QTest::newRow("not watching") << QStringLiteral("unwatched") << 0;
    }
    void changedTaskKeepsQuietTimes()
    {
        QFETCH(QString, change);
        QFETCH(int, quietEnd);
        QVERIFY(QDir().mkdir(QStringLiteral("in2")));
        Load(*m_scheduler, WatchingTask());
        WriteBytes(m_folder->FilePath(QStringLiteral("in/a.mp4")), "a");
        TakeEvents();
        m_now = 600;
        TaskRecord changed = WatchingTask(change.contains(u'*') ? change : QStringLiteral("*.mp4"),
                                          change == QStringLiteral("min age") ? 3 : 0);
        changed.KeepBoth = change == QStringLiteral("keep both");
        changed.Enabled = change != QStringLiteral("off");
        changed.Watch = change != QStringLiteral("unwatched");
        if (change == QStringLiteral("target"))
            changed.To = m_folder->FilePath(QStringLiteral("in2"));
        if (change == QStringLiteral("source"))
            changed.From = m_folder->FilePath(QStringLiteral("in2"));
        m_scheduler->UpdateTask(changed);
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QCOMPARE(watch && watch->QuietPending(), quietEnd > 0);
        if (quietEnd == 0) {
            QVERIFY(m_launcher->Started.isEmpty());
            return;
        }
        m_now = quietEnd - 1;
        watch->QuietTimeElapsed();
        QVERIFY(m_launcher->Started.isEmpty());
        m_now = quietEnd;
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(m_launcher->Started[0], MoveArguments(changed).mid(1));
        QVERIFY(!watch->QuietPending());
    }

    void quietTime_data()
    {
        QTest::addColumn<int>("minAge");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("default") << 0 << 1000;
        QTest::newRow("one second of age") << 1 << 1000;
        QTest::newRow("longer minimum age") << 5 << 5000;
    }
    void quietTime()
    {
        QFETCH(int, minAge);
        QFETCH(int, milliseconds);
        Load(*m_scheduler, WatchingTask(QStringLiteral("*.mp4"), minAge));
        QCOMPARE(m_scheduler->Watches().Watch(1)->QuietMilliseconds(), milliseconds);
        m_scheduler->Watches().Watch(1)->QuietTimeElapsed();
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions.value(0)), minAge > 0 ? QString::number(minAge) : QString());
    }

    // Tasks that do not watch, or are switched off, have no watch; a view of
    // another program's schedule watches nothing either.
    void onlyWatchingTasksWatch()
    {
        TaskRecord task = WatchingTask();
        task.Watch = false;
        Load(*m_scheduler, task);
        QVERIFY(!m_scheduler->Watches().Watch(1));
        task.Watch = true;
        task.Enabled = false;
        Load(*m_scheduler, task);
        QVERIFY(!m_scheduler->Watches().Watch(1));
        task.Enabled = true;
        Load(*m_scheduler, task);
        QVERIFY(m_scheduler->Watches().Watch(1));
    }

    // Never two movers on one task: a run wanted while one runs follows its end.
    void oneMoverAtATime()
    {
        m_launcher->HoldRunning = true;
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        watch->QuietTimeElapsed();
        watch->QuietTimeElapsed();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QSignalSpy finished(m_scheduler.get(), &Scheduler::RunFinished);
        m_launcher->EndOldest({0, false, {}, {}, 0});
        QCOMPARE(m_launcher->Started.size(), 2);
        QCOMPARE(finished.size(), 1);
        m_launcher->EndOldest({0, false, {}, {}, 0});
        QCOMPARE(m_launcher->Started.size(), 2);
    }

    // While paused nothing starts by itself; what the watch asked for runs on resuming.
    void pausedRunsOnResume()
    {
        Load(*m_scheduler, WatchingTask());
        m_scheduler->SetPaused(true);
        m_scheduler->Watches().Watch(1)->QuietTimeElapsed();
        QVERIFY(m_launcher->Started.isEmpty());
        m_scheduler->SetPaused(false);
        QCOMPARE(m_launcher->Started.size(), 1);
    }

    // A removed folder is watched again once it is back, found at the countdown's run.
    void removedFolderWatchedAgain()
    {
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(QDir(QStringLiteral("in")).removeRecursively());
        TakeEvents();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        m_scheduler->RunNow();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        QVERIFY(QDir().mkdir(QStringLiteral("in")));
        m_scheduler->RunNow();
        QCOMPARE(watch->Mode(), WatchMode::Events);
        WriteBytes(m_folder->FilePath(QStringLiteral("in/b.mp4")), "z");
        TakeEvents();
        QVERIFY(watch->QuietPending());
    }

    // A folder removed or renamed away is watched again as soon as its parent
    // tells that the name is back, and the task runs for what the folder
    // came back with, which sent no news of its own, once it has been quiet
    // for the quiet time.
    void returnedFolderWatchedAtOnce_data()
    {
        QTest::addColumn<bool>("renamedAway");
        QTest::addColumn<bool>("madeElsewhere"); // else made anew where it was
        QTest::newRow("removed, made anew") << false << false;
        QTest::newRow("renamed away, made anew") << true << false;
        QTest::newRow("removed, another moved in") << false << true;
        QTest::newRow("renamed away and back") << true << true;
    }
    void returnedFolderWatchedAtOnce()
    {
        QFETCH(bool, renamedAway);
        QFETCH(bool, madeElsewhere);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(renamedAway ? QDir().rename(QStringLiteral("in"), QStringLiteral("away"))
                            : QDir(QStringLiteral("in")).removeRecursively());
        TakeEvents();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        const QString made = renamedAway && madeElsewhere ? QStringLiteral("away") : QStringLiteral("staged");
        QVERIFY(QDir().mkpath(madeElsewhere ? made : QStringLiteral("in")));
        WriteBytes(m_folder->FilePath((madeElsewhere ? made : QStringLiteral("in")) + u"/a.mp4"_qs), "x");
        if (madeElsewhere)
            QVERIFY(QDir().rename(made, QStringLiteral("in")));
        QTRY_COMPARE(watch->Mode(), WatchMode::Events);
        QVERIFY(watch->QuietPending());
        QVERIFY(m_launcher->Started.isEmpty());
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions[0]), QString());
        WriteBytes(m_folder->FilePath(QStringLiteral("in/b.mp4")), "y");
        TakeEvents();
        QVERIFY(watch->QuietPending());
    }

    // A folder whose parent went too is looked for by the retry, which runs
    // the task for what it holds, and by the countdown, whose own run does.
    void returnedFolderFoundByLooking_data()
    {
        QTest::addColumn<bool>("atCountdown");
        QTest::newRow("retry") << false;
        QTest::newRow("countdown") << true;
    }
    void returnedFolderFoundByLooking()
    {
        QFETCH(bool, atCountdown);
        TaskRecord task = WatchingTask();
        task.From = m_folder->FilePath(QStringLiteral("top/in"));
        QVERIFY(QDir().mkpath(task.From));
        Load(*m_scheduler, task);
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QCOMPARE(watch->Mode(), WatchMode::Events);
        QVERIFY(QDir(QStringLiteral("top")).removeRecursively());
        TakeEvents();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        QVERIFY(QDir().mkpath(task.From));
        WriteBytes(task.From + u"/a.mp4"_qs, "x");
        TakeEvents();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        int stillRunning = 0;
        connect(m_scheduler.get(), &Scheduler::RunFinished, this, [&stillRunning](const RunResult &result) {
            stillRunning += result.Kind == RunResult::Outcome::StillRunning ? 1 : 0;
        });
        m_launcher->HoldRunning = true;
        if (atCountdown)
            m_scheduler->RunNow();
        else
            watch->Retry();
        QCOMPARE(watch->Mode(), WatchMode::Events);
        QCOMPARE(watch->QuietPending(), !atCountdown);
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(stillRunning, 0);
    }

    // A renamed folder is lost too, and the retry finds it when the name is back.
    void renamedFolderWatchedAgain()
    {
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(QDir().rename(QStringLiteral("in"), QStringLiteral("elsewhere")));
        TakeEvents();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        QVERIFY(QDir().mkdir(QStringLiteral("in")));
        watch->Retry();
        QCOMPARE(watch->Mode(), WatchMode::Events);
    }

    // A folder mounted over or put in the place of the one watched sends no
    // news: the countdown's run and the retry notice that the folder at the
    // path is another and watch it anew; the folder watched keeps its watch.
    void anotherFolderWatchedAnew_data()
    {
        QTest::addColumn<bool>("atCountdown");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<int>("watchesStarted");
        QTest::newRow("countdown, same folder") << true << QStringLiteral("801-2a") << 1;
        QTest::newRow("retry, same folder") << false << QStringLiteral("801-2a") << 1;
        QTest::newRow("countdown, mounted over") << true << QStringLiteral("803-2") << 2;
        QTest::newRow("retry, mounted over") << false << QStringLiteral("803-2") << 2;
        QTest::newRow("countdown, cannot be examined") << true << QString() << 2;
    }
    void anotherFolderWatchedAnew()
    {
        QFETCH(bool, atCountdown);
        QFETCH(QString, identity);
        QFETCH(int, watchesStarted);
        useFakeFolder();
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QCOMPARE(m_watchesStarted, 1);
        const QPointer<FolderEvents> first = m_events;
        m_identity = identity;
        if (atCountdown)
            m_scheduler->RunNow();
        else
            watch->Retry();
        QCOMPARE(m_watchesStarted, watchesStarted);
        QCOMPARE(watch->Mode(), WatchMode::Events);
        // The news that counts is the new folder's.
        emit m_events->Arrived("a.mp4");
        QVERIFY(watch->QuietPending());
        TakeEvents();
        QCOMPARE(first.isNull(), watchesStarted > 1);
    }

    // The same with a real file system: unmounted, the folder below is
    // watched at the retry; mounted again, the countdown's run finds the new
    // one, whose files are then seen as they arrive.
    void remountedFolderWatchedAgain()
    {
        const QByteArray in = QFile::encodeName(m_folder->FilePath(QStringLiteral("in")));
        if (!MountTmpfs(in))
            QSKIP(qPrintable(u"cannot mount a tmpfs here (root only): "_qs + QString::fromLocal8Bit(std::strerror(errno))));
        ++m_mounts;
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QCOMPARE(watch->Mode(), WatchMode::Events);
        QCOMPARE(::umount2(in.constData(), 0), 0);
        --m_mounts;
        TakeEvents();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        watch->Retry();
        QCOMPARE(watch->Mode(), WatchMode::Events);
        QVERIFY(MountTmpfs(in));
        ++m_mounts;
        m_scheduler->RunNow();
        WriteBytes(m_folder->FilePath(QStringLiteral("in/c.mp4")), "z");
        TakeEvents();
        QVERIFY(watch->QuietPending());
    }

    // Events lost while nobody read: the task runs at once and the user is told.
    void overflowRunsAtOnce()
    {
        Load(*m_scheduler, WatchingTask());
        QSignalSpy problems(m_scheduler.get(), &Scheduler::WatchProblem);
        QFile queued(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        QVERIFY(queued.open(QIODevice::ReadOnly));
        const int limit = QString::fromLatin1(queued.readAll()).trimmed().toInt();
        // Two names in turn: inotify folds an event equal to the one before.
        for (int i = 0; i <= limit; ++i)
            WriteBytes(m_folder->FilePath(i % 2 ? QStringLiteral("in/a.txt") : QStringLiteral("in/b.txt")), "x");
        TakeEvents();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems[0][1].value<WatchTrouble>(), WatchTrouble::Overflowed);
    }

    // Out of watches or of inotify instances: the task polls, and the user is
    // told once how to raise the limit.
    void noWatchesLeftPolls_data()
    {
        QTest::addColumn<bool>("instances");
        QTest::addColumn<QString>("limit");
        QTest::newRow("watches") << false << QStringLiteral("max_user_watches");
        QTest::newRow("instances") << true << QStringLiteral("max_user_instances");
    }
    void noWatchesLeftPolls()
    {
        QFETCH(bool, instances);
        QFETCH(QString, limit);
        m_scheduler->Watches().SetSource(instances ? NoInstancesLeft : FailingAddWatch(ENOSPC));
        QSignalSpy problems(m_scheduler.get(), &Scheduler::WatchProblem);
        Load(*m_scheduler, WatchingTask());
        QCOMPARE(m_scheduler->Watches().Watch(1)->Mode(), WatchMode::PollingNoWatch);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems[0][1].value<WatchTrouble>(), WatchTrouble::NoWatchesLeft);
        QVERIFY(problems[0][2].toString().contains(
            QRegularExpression(QStringLiteral("^sudo sysctl fs\\.inotify\\.%1=[0-9]+$").arg(limit))));
        // Once: the task changed and polls again, untold.
        Load(*m_scheduler, WatchingTask(QStringLiteral("*.mov")));
        QCOMPARE(m_scheduler->Watches().Watch(1)->Mode(), WatchMode::PollingNoWatch);
        QCOMPARE(problems.size(), 1);
    }

    // Any other refusal of the watch leaves the task waiting, not polling.
    void missingFolderWaits()
    {
        m_scheduler->Watches().SetSource(FailingAddWatch(ENOENT));
        Load(*m_scheduler, WatchingTask());
        QCOMPARE(m_scheduler->Watches().Watch(1)->Mode(), WatchMode::Waiting);
    }

    void polledFileSystems_data()
    {
        QTest::addColumn<long>("type");
        QTest::addColumn<bool>("polled");
        QTest::newRow("nfs") << long(NFS_SUPER_MAGIC) << true;
        QTest::newRow("smb") << long(SMB_SUPER_MAGIC) << true;
        QTest::newRow("cifs") << long(0xFF534D42) << true;
        QTest::newRow("smb2") << long(0xFE534D42) << true;
        QTest::newRow("fuse (sshfs)") << long(0x65735546) << true;
        QTest::newRow("ceph") << long(0x00C36400) << true;
        QTest::newRow("9p") << long(V9FS_MAGIC) << true;
        QTest::newRow("ext4") << long(EXT4_SUPER_MAGIC) << false;
        QTest::newRow("tmpfs") << long(TMPFS_MAGIC) << false;
        QTest::newRow("btrfs") << long(BTRFS_SUPER_MAGIC) << false;
        QTest::newRow("xfs") << long(XFS_SUPER_MAGIC) << false;
        QTest::newRow("overlay") << long(OVERLAYFS_SUPER_MAGIC) << false;
    }
    void polledFileSystems()
    {
        QFETCH(long, type);
        QFETCH(bool, polled);
        QCOMPARE(IsPolledFileSystemType(type), polled);
    }

    // A polled folder runs its task when a matching file stayed the same
    // across two polls, and then moves only files a minute old.
    void pollingWantsTwoEqualLooks()
    {
        m_scheduler->Watches().SetSource(NetworkFolder);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QCOMPARE(watch->Mode(), WatchMode::PollingNetwork);
        WriteBytes(m_folder->FilePath(QStringLiteral("in/other.txt")), "x");
        MakeOld(m_folder->FilePath(QStringLiteral("in/other.txt")));
        watch->PollNow();
        watch->PollNow();
        QVERIFY(m_launcher->Started.isEmpty());
        WriteBytes(m_folder->FilePath(QStringLiteral("in/a.mp4")), "x");
        MakeOld(m_folder->FilePath(QStringLiteral("in/a.mp4")));
        watch->PollNow();
        WriteBytes(m_folder->FilePath(QStringLiteral("in/a.mp4")), "xy");
        MakeOld(m_folder->FilePath(QStringLiteral("in/a.mp4")));
        watch->PollNow();
        QVERIFY(m_launcher->Started.isEmpty());
        watch->PollNow();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(MinAgeOption(m_launcher->StartedOptions[0]), QStringLiteral("60"));
    }

    // The watch names the folder it watches as the countdown's look names it.
    void watchNamesItsFolder()
    {
        const QString folder = m_folder->FilePath(QStringLiteral("in"));
        const WatchStart start = WatchFolderEvents(folder);
        QVERIFY(start.Events);
        QVERIFY(!start.Identity.isEmpty());
        QCOMPARE(start.Identity, TaskWatch::SystemFolderIdentity(folder));
    }

    // A polled network folder is never examined, neither as its watch
    // starts nor at the countdown: where its server does not answer, that
    // would hold up the schedule.
    void polledFolderIsNotExamined()
    {
        int examined = 0;
        m_scheduler->Watches().SetSource(NetworkFolder);
        m_scheduler->Watches().SetIdentity([&examined](const QString &) {
            ++examined;
            return QString();
        });
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QCOMPARE(watch->Mode(), WatchMode::PollingNetwork);
        m_scheduler->RunNow();
        watch->Retry();
        QCOMPARE(examined, 0);
    }

    // A polled file asks for one run when it is ready, not at every poll
    // while it stays (left by a clash or a refusal), and none while it is
    // too young for the run to move it.
    void polledFileAsksOnce()
    {
        m_scheduler->Watches().SetSource(NetworkFolder);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        const QString file = m_folder->FilePath(QStringLiteral("in/a.mp4"));
        WriteBytes(file, "x");
        for (int poll = 0; poll < 3; ++poll)
            watch->PollNow();
        QVERIFY(m_launcher->Started.isEmpty());
        MakeOld(file);
        for (int poll = 0; poll < 12; ++poll)
            watch->PollNow();
        QCOMPARE(m_launcher->Started.size(), 1);
        WriteBytes(file, "changed");
        MakeOld(file);
        watch->PollNow();
        watch->PollNow();
        QCOMPARE(m_launcher->Started.size(), 2);
    }

    // Stopping the schedule starts no run that a watch asked for while the
    // task's mover ran: nothing would wait for it or end it.
    void stopStartsNoWatchedRun()
    {
        m_launcher->HoldRunning = true;
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        watch->QuietTimeElapsed();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        m_scheduler->Stop(std::chrono::milliseconds(0));
        QCOMPARE(m_launcher->Started.size(), 1);
    }

    // A run the watch asked for while paused or while the mover ran is
    // dropped when the task is switched off, stops watching or leaves its slot
    // to another task.
    void changedTaskDropsWatchedRun_data()
    {
        QTest::addColumn<bool>("whilePaused");
        QTest::addColumn<QString>("change");
        for (const bool paused : {true, false}) {
            const char *when = paused ? "paused" : "running";
            QTest::addRow("%s, switched off", when) << paused << QStringLiteral("off");
            QTest::addRow("%s, no watch", when) << paused << QStringLiteral("unwatched");
            QTest::addRow("%s, another task", when) << paused << QStringLiteral("another");
        }
    }
    void changedTaskDropsWatchedRun()
    {
        QFETCH(bool, whilePaused);
        QFETCH(QString, change);
        m_launcher->HoldRunning = true;
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        if (whilePaused)
            m_scheduler->SetPaused(true);
        else
            watch->QuietTimeElapsed();
        const qsizetype startedBefore = m_launcher->Started.size();
        watch->QuietTimeElapsed();
        TaskRecord changed = change == QStringLiteral("another") ? WatchingTask(QStringLiteral("*.mov")) : WatchingTask();
        changed.Enabled = change != QStringLiteral("off");
        changed.Watch = change != QStringLiteral("unwatched");
        m_scheduler->UpdateTask(changed);
        if (whilePaused)
            m_scheduler->SetPaused(false);
        else
            m_launcher->EndOldest({0, false, {}, {}, 0});
        QCOMPARE(m_launcher->Started.size(), startedBefore);
    }

    // Writers of every kind at once, steps in a random order, the quiet time
    // ended at random and the real mover run: every byte written is found
    // exactly once in the target or the source, and no file held open by its
    // writer ever leaves the source. A writer that closes, waits past the
    // quiet time and opens the name again to add more may leave two files
    // (the second under a numbered name, the task keeping both).
    void randomWritersLoseNothing()
    {
        const ProgramFolderOverride movers(QCoreApplication::applicationDirPath() + u"/../bin"_qs);
        m_scheduler->SetLauncher(std::make_unique<ProcessMoverLauncher>());
        TaskRecord task = WatchingTask(QStringLiteral("*.dat"));
        task.KeepBoth = true;
        Load(*m_scheduler, task);
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QList<Writer> writers;
        for (int index = 0; index < 15; ++index) {
            const auto kind = Writer::Kind(index % 5);
            Writer writer{kind, task.From, u"w%1.dat"_qs.arg(index), StepsOf(kind, random), 0, -1, {}, 0};
            writers.append(writer);
        }
        const auto runMover = [&] {
            m_now += watch->QuietMilliseconds();
            watch->QuietTimeElapsed();
            QTRY_COMPARE_WITH_TIMEOUT(m_scheduler->RunningCount(), 0, 60000);
            for (const Writer &writer : writers) {
                if (writer.Fd < 0)
                    continue;
                struct stat held {
                }, named{};
                QVERIFY(::fstat(writer.Fd, &held) == 0);
                QVERIFY2(held.st_nlink > 0 && ::stat(QFile::encodeName(writer.WrittenPath()).constData(), &named) == 0 &&
                             named.st_ino == held.st_ino,
                         qPrintable(writer.Name + u" left its folder while open"_qs));
            }
        };
        int writes = 0;
        for (qsizetype left = writers.size(); left > 0;) {
            Writer &writer = writers[int(random.bounded(int(writers.size())))];
            if (writer.Done())
                continue;
            const int index = int(&writer - writers.data());
            const QByteArray path = QFile::encodeName(writer.WrittenPath());
            switch (writer.Steps[writer.Next++]) {
            case Writer::Step::Open:
                writer.Fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                QVERIFY(writer.Fd >= 0);
                break;
            case Writer::Step::Reopen:
                writer.Fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
                QVERIFY(writer.Fd >= 0);
                break;
            case Writer::Step::Write: {
                const QByteArray chunk = Chunk(random, index, ++writes);
                WriteAll(writer.Fd, chunk);
                writer.FirstChunk = writer.FirstChunk ? writer.FirstChunk : chunk.size();
                writer.Expected += chunk;
                break;
            }
            case Writer::Step::Rewrite: {
                const QByteArray over = QByteArray(writer.FirstChunk, 'R');
                WriteAll(writer.Fd, over, 0);
                writer.Expected.replace(0, over.size(), over);
                break;
            }
            case Writer::Step::Close:
                QCOMPARE(::close(writer.Fd), 0);
                writer.Fd = -1;
                break;
            case Writer::Step::Rename:
                QVERIFY(::rename(path.constData(), QFile::encodeName(writer.Folder + u'/' + writer.Name).constData()) == 0);
                break;
            case Writer::Step::Pause:
                runMover();
                break;
            }
            left -= writer.Done() ? 1 : 0;
            TakeEvents();
            if (watch->QuietPending() && random.bounded(3) == 0)
                runMover();
        }
        runMover();
        for (const Writer &writer : writers) {
            QList<QByteArray> pieces = Pieces(task.To, writer.Name) + Pieces(task.From, writer.Name);
            QVERIFY2(!pieces.isEmpty(), qPrintable(writer.Name));
            // The piece that holds the start goes first.
            if (pieces.size() == 2 && !writer.Expected.startsWith(pieces[0]))
                pieces.swapItemsAt(0, 1);
            QVERIFY2(pieces.join() == writer.Expected, qPrintable(writer.Name));
            QVERIFY(pieces.size() == 1 || writer.Type == Writer::Kind::ReopenToAppend);
            // Closed and quiet: moved, every piece.
            QVERIFY2(Pieces(task.From, writer.Name).isEmpty(), qPrintable(writer.Name));
        }
    }

private:
    // Has the watches take their news from m_events and the folder's name from m_identity.
    void useFakeFolder()
    {
        m_scheduler->Watches().SetSource([this](const QString &) {
            auto events = std::make_unique<FolderEvents>();
            m_events = events.get();
            ++m_watchesStarted;
            return WatchStart{std::move(events), WatchFailure::None, {}, {}, m_identity};
        });
        m_scheduler->Watches().SetIdentity([this](const QString &) { return m_identity; });
    }

    int m_mounts = 0;
    // The fake folder's news and name, and how often it was watched.
    QPointer<FolderEvents> m_events;
    QString m_identity;
    int m_watchesStarted = 0;
};

QTEST_GUILESS_MAIN(WatchTest)
#include "tst_Watch.moc"
