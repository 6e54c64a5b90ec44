/*
 * Checks how files matching a pattern are moved between folders on a POSIX system, within one file
 * system and across two. Most tests call the mover inside the test process through Move, which
 * turns its exit status and both streams into a Run to compare. Tests that need several processes,
 * or one that can be killed, start the built program instead. File content is computed from name
 * and size, so a test can work out the expected bytes again after the move without keeping a copy.
 * Before each test the source and target folders are emptied and made again, so no test depends on
 * another's files.
 */
#include "mover/FileMover.h"
#include "mover/WildcardPattern.h"

#include "MoverFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What one in-process call of the mover gave back. The status stays at -1 until the call has
// returned, so a Run that was never filled in cannot pass for a successful one.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run Move(const QString &source, const QString &pattern, const QString &target)
{
    std::ostringstream out, err;
    Run run;
    // Folder paths go through encodeName because the file system wants the local file name
    // encoding, while the pattern goes over as UTF-8. Text for the user and error messages are
    // caught in separate streams, so that tests can check that a message came out on the right
    // one.
    run.status = MoveMatchingFiles(QFile::encodeName(source).toStdString(), pattern.toStdString(),
                                   QFile::encodeName(target).toStdString(), out, err);
    run.out = QString::fromStdString(out.str());
    run.err = QString::fromStdString(err.str());
    return run;
}

// The path is taken from the folder of the test binary, not from the working directory, so the
// program must lie in a bin folder next to that folder.
QString MoverProgram() { return QCoreApplication::applicationDirPath() + u"/../bin/tovrane-move"_qs; }

} // namespace

class MoverTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Set anew by init before each test. Tests that run across file systems use m_target but put
    // their files in an OtherFileSystemFolder in place of m_source.
    QString m_source, m_target;

    void makeFile(const QString &folder, const QString &name, qsizetype size = 100)
    {
        // The name goes into the content as well as the size, so the checks need no more than
        // these two values, and the default size of 100 has to be repeated where the content is
        // compared.
        WriteBytes(folder + u'/' + name, ContentFor(name, size));
    }

private slots:
    void init()
    {
        // The names src and dst matter beyond this function: the rows of badFolders_data spell
        // them out and resolve them against the same root.
        m_source = m_root.filePath(u"src"_qs);
        m_target = m_root.filePath(u"dst"_qs);
        QDir(m_source).removeRecursively();
        QDir(m_target).removeRecursively();
        QVERIFY(QDir().mkpath(m_source) && QDir().mkpath(m_target));
    }

    void matching_data()
    {
        // Pattern and name are byte arrays because the last row holds a byte, 0xff, that is not
        // valid UTF-8. A QString column would replace it before it reached the matcher.
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("*.MP4 a.mp4") << QByteArray("*.MP4") << QByteArray("a.mp4") << true;
        QTest::newRow("*.MP4 A.Mp4") << QByteArray("*.MP4") << QByteArray("A.Mp4") << true;
        QTest::newRow("*.MP4 b.mp4.part") << QByteArray("*.MP4") << QByteArray("b.mp4.part") << false;
        // A leading dot must be written out in the pattern: * does not reach .hidden.mp4, but
        // .*.mp4 does.
        QTest::newRow("*.MP4 .hidden.mp4") << QByteArray("*.MP4") << QByteArray(".hidden.mp4") << false;
        QTest::newRow(".*.mp4 .hidden.mp4") << QByteArray(".*.mp4") << QByteArray(".hidden.mp4") << true;
        QTest::newRow("* a.b.c") << QByteArray("*") << QByteArray("a.b.c") << true;
        QTest::newRow("file?.txt file.txt") << QByteArray("file?.txt") << QByteArray("file.txt") << true;
        QTest::newRow("file?.txt file1.txt") << QByteArray("file?.txt") << QByteArray("file1.txt") << true;
        QTest::newRow("file?.txt file12.txt") << QByteArray("file?.txt") << QByteArray("file12.txt") << false;
        // The pattern *.* also takes names without a dot, while *. takes only those: noext matches
        // both, a.b just the first.
        QTest::newRow("*.* noext") << QByteArray("*.*") << QByteArray("noext") << true;
        QTest::newRow("*.* a.b") << QByteArray("*.*") << QByteArray("a.b") << true;
        QTest::newRow("*. noext") << QByteArray("*.") << QByteArray("noext") << true;
        QTest::newRow("*. a.b") << QByteArray("*.") << QByteArray("a.b") << false;
        QTest::newRow("a?c a.c") << QByteArray("a?c") << QByteArray("a.c") << false;
        QTest::newRow("a?c abc") << QByteArray("a?c") << QByteArray("abc") << true;
        QTest::newRow("ab? ab") << QByteArray("ab?") << QByteArray("ab") << true;
        QTest::newRow("?? a") << QByteArray("??") << QByteArray("a") << true;
        QTest::newRow("plain name") << QByteArray("Report.DOCX") << QByteArray("report.docx") << true;
        QTest::newRow("plain name other") << QByteArray("report.docx") << QByteArray("report.doc") << false;
        QTest::newRow("unicode case") << QByteArray("ÉTÉ*") << QByteArray("été.mov") << true;
        QTest::newRow("invalid UTF-8 name") << QByteArray("*.bin") << QByteArray("a\xff.bin") << true;
    }

    void matching()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, name);
        QFETCH(bool, matches);
        QCOMPARE(WildcardPattern(pattern.toStdString()).matches(name.toStdString()), matches);
    }

    void patternsWithFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("slash") << "../*.mp4";
        QTest::newRow("backslash") << "a\\*.mp4";
        QTest::newRow("empty") << "";
    }

    void patternsWithFoldersAreRefused()
    {
        QFETCH(QString, pattern);
        // The name a.mp4 would match what follows the slash or backslash in the first two
        // patterns. That it stays shows that such a pattern is refused whole, not cut down to its
        // last part.
        makeFile(m_source, u"a.mp4"_qs);
        const Run run = Move(m_source, pattern, m_target);
        QCOMPARE(run.status, int(MoverBadArguments));
        QVERIFY(run.err.contains(u"pattern"_qs));
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.mp4"_qs});
    }

    void movesMatchingFilesOnly()
    {
        for (const QString &name : {u"a.mp4"_qs, u"B.MP4"_qs, u"c.mp4.part"_qs, u".h.mp4"_qs, u"d.txt"_qs})
            makeFile(m_source, name);
        const Run run = Move(m_source, u"*.mp4"_qs, m_target);
        QCOMPARE(run.status, int(MoverAllMoved));
        QCOMPARE(run.out, u"2 file(s) moved.\n"_qs);
        // Upper case sorts before lower case in these lists, hence B.MP4 before a.mp4.
        QCOMPARE(VisibleNames(m_target), (QStringList{u"B.MP4"_qs, u"a.mp4"_qs}));
        QCOMPARE(ReadBytes(m_target + u"/a.mp4"_qs), ContentFor(u"a.mp4"_qs, 100));
        QCOMPARE(AllNames(m_source), (QStringList{u".h.mp4"_qs, u"c.mp4.part"_qs, u"d.txt"_qs}));
        // A pattern that matches nothing is no error: there was nothing that failed to move.
        QCOMPARE(Move(m_source, u"*.none"_qs, m_target).status, int(MoverAllMoved));
    }

    // Same file system and, where the machine has one, across file systems.
    void clashes_data()
    {
        // These rows also serve the link test and the test with two movers, which call this
        // function for their own data. A changed column or row here reaches them all.
        QTest::addColumn<bool>("across");
        QTest::newRow("same file system") << false;
        QTest::newRow("across file systems") << true;
    }

    void clashes()
    {
        QFETCH(bool, across);
        // Made for both rows, but it has to be usable only when the row goes across file systems.
        OtherFileSystemFolder other(m_root.path());
        if (across && !other.usable())
            QSKIP("no second file system (/dev/shm) on this machine");
        const QString source = across ? other.path() : m_source;
        makeFile(source, u"clash.dat"_qs, 50);
        makeFile(source, u"same.dat"_qs, 70);
        makeFile(source, u"free.dat"_qs, 30);
        WriteBytes(m_target + u"/clash.dat"_qs, "precious");
        // Same name and same content as the source file. The mover is expected to drop the source
        // and count it as moved, so the total is 2, free.dat and same.dat, while clash.dat with
        // its different content stays on both sides.
        makeFile(m_target, u"same.dat"_qs, 70);

        const Run run = Move(source, u"*.dat"_qs, m_target);
        QCOMPARE(run.status, int(MoverSomeFailed));
        QVERIFY2(run.err.contains(u"'clash.dat' not moved"_qs), qPrintable(run.err));
        QCOMPARE(run.out, u"2 file(s) moved.\n"_qs);
        QCOMPARE(ReadBytes(m_target + u"/clash.dat"_qs), QByteArray("precious"));
        QCOMPARE(ReadBytes(source + u"/clash.dat"_qs), ContentFor(u"clash.dat"_qs, 50));
        QCOMPARE(VisibleNames(source), QStringList{u"clash.dat"_qs});
        QCOMPARE(ReadBytes(m_target + u"/free.dat"_qs), ContentFor(u"free.dat"_qs, 30));
        // Hidden names are listed too, so a temporary file left in the target would fail this
        // comparison.
        QCOMPARE(AllNames(m_target), (QStringList{u"clash.dat"_qs, u"free.dat"_qs, u"same.dat"_qs}));
    }

    void badFolders_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing target") << "src" << "nowhere" << "target folder";
        // The file a.x exists because the test creates it in the source folder before it calls the
        // mover.
        QTest::newRow("target is a file") << "src" << "src/a.x" << "target folder";
        QTest::newRow("missing source") << "nowhere" << "dst" << "source folder";
        // The two paths differ as text but lead to one folder, so comparing the strings would not
        // be enough to notice it.
        QTest::newRow("same folder") << "src" << "src/../src" << "same folder";
    }

    void badFolders()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, message);
        makeFile(m_source, u"a.x"_qs);
        const Run run = Move(m_root.filePath(source), u"*"_qs, m_root.filePath(target));
        QCOMPARE(run.status, int(MoverBadArguments));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(VisibleNames(m_source), QStringList{u"a.x"_qs});
        QVERIFY(AllNames(m_target).isEmpty());
    }

    void foldersAndSpecialFilesStayLinksMoveAsLinks_data() { clashes_data(); }

    void foldersAndSpecialFilesStayLinksMoveAsLinks()
    {
        QFETCH(bool, across);
        OtherFileSystemFolder other(m_root.path());
        if (across && !other.usable())
            QSKIP("no second file system (/dev/shm) on this machine");
        const QString source = across ? other.path() : m_source;
        QVERIFY(QDir(source).mkdir(u"folder.x"_qs));
        // Opening a FIFO for reading normally blocks until a writer comes, so a mover that tried
        // to copy it would hang here. It must be passed over by its type, without being counted as
        // a failure.
        QCOMPARE(::mkfifo(QFile::encodeName(source + u"/fifo.x"_qs).constData(), 0600), 0);
        // The link points at nothing on purpose: it can arrive only if the link itself is moved,
        // since following it would find no file.
        QVERIFY(QFile::link(u"/nonexistent/target"_qs, source + u"/link.x"_qs));
        const Run run = Move(source, u"*.x"_qs, m_target);
        QCOMPARE(run.status, int(MoverAllMoved));
        QCOMPARE(run.out, u"1 file(s) moved.\n"_qs);
        QCOMPARE(AllNames(source), (QStringList{u"fifo.x"_qs, u"folder.x"_qs}));
        QCOMPARE(QFileInfo(m_target + u"/link.x"_qs).symLinkTarget(), u"/nonexistent/target"_qs);
    }

    void acrossFileSystemsKeepsContentTimesAndMode()
    {
        OtherFileSystemFolder other(m_root.path());
        if (!other.usable())
            QSKIP("no second file system (/dev/shm) on this machine");
        const QString name = u"movie.mov"_qs;
        // 17 bytes over 3 MiB, so that a copy done in blocks of a round size ends with a partly
        // filled one. The empty file beside it covers a copy with no data at all.
        makeFile(other.path(), name, 3 * 1024 * 1024 + 17);
        makeFile(other.path(), u"empty.mov"_qs, 0);
        const QByteArray path = QFile::encodeName(other.path() + u'/' + name);
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        // The first entry is the access time, which is not checked, the second the modification
        // time. They are set after the content is written, because writing would change the
        // modification time again. The odd nanoseconds show a copy that keeps whole seconds only.
        const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);

        const Run run = Move(other.path(), u"*.MOV"_qs, m_target);
        QCOMPARE(run.status, int(MoverAllMoved));
        struct stat moved {};
        QCOMPARE(::stat(QFile::encodeName(m_target + u'/' + name).constData(), &moved), 0);
        QCOMPARE(moved.st_mode & 07777, mode_t(0640));
        QCOMPARE(moved.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(moved.st_mtim.tv_nsec, times[1].tv_nsec);
        QCOMPARE(ReadBytes(m_target + u'/' + name), ContentFor(name, 3 * 1024 * 1024 + 17));
        QVERIFY(QFileInfo::exists(m_target + u"/empty.mov"_qs));
        QVERIFY(AllNames(other.path()).isEmpty());
        QCOMPARE(AllNames(m_target).size(), 2);
    }

    void sourceChangedDuringCopyStays()
    {
        OtherFileSystemFolder other(m_root.path());
        if (!other.usable())
            QSKIP("no second file system (/dev/shm) on this machine");
        const QString sourceFile = other.path() + u"/big.bin"_qs;
        // 256 MiB make the copy last long enough for the loop below to see the temporary file and
        // change the source in time.
        makeFile(other.path(), u"big.bin"_qs, 256 * 1024 * 1024);
        std::atomic<bool> done{false};
        Run run;
        // The thread writes to run without a lock, so run may be read only after join. The loop
        // looks at the atomic flag alone.
        std::thread mover([&] {
            run = Move(other.path(), u"big.bin"_qs, m_target);
            done = true;
        });
        // As soon as the copy has begun, change the source.
        bool changed = false;
        while (!done && !changed) {
            for (const QString &name : AllNames(m_target)) {
                // A name with this prefix in the target is the sign that copying has started. The
                // final name would appear too late.
                if (name.startsWith(u".tovrane-move-"_qs)) {
                    QFile file(sourceFile);
                    QVERIFY(file.open(QIODevice::Append));
                    // The bytes may wait in QFile's buffer until the file object goes out of scope
                    // at the end of this block, which closes it and writes them out.
                    file.write("appended");
                    changed = true;
                }
            }
        }
        mover.join();
        if (!changed)
            QSKIP("the copy finished before the test could change the source");
        QCOMPARE(run.status, int(MoverSomeFailed));
        QVERIFY2(run.err.contains(u"changed while"_qs), qPrintable(run.err));
        QVERIFY(AllNames(m_target).isEmpty());
        // The source keeps the 8 bytes of "appended" on top of its 256 MiB, so the mover neither
        // removed it nor put its older copy in its place.
        QCOMPARE(QFileInfo(sourceFile).size(), 256 * 1024 * 1024 + 8);
    }

    void staleTemporaryFilesAreRemoved()
    {
        // Stands for what a killed mover leaves behind. The next run must clear it away but leave
        // other hidden files in the target alone.
        WriteBytes(m_target + u"/.tovrane-move-0123456789abcdef.tmp"_qs, "half a copy");
        WriteBytes(m_target + u"/.other-hidden"_qs, "kept");
        makeFile(m_source, u"a.x"_qs);
        QCOMPARE(Move(m_source, u"*"_qs, m_target).status, int(MoverAllMoved));
        QCOMPARE(AllNames(m_target), (QStringList{u".other-hidden"_qs, u"a.x"_qs}));
    }

    void twoMoversAtOnce_data() { clashes_data(); }

    void twoMoversAtOnce()
    {
        QFETCH(bool, across);
        OtherFileSystemFolder other(m_root.path());
        if (across && !other.usable())
            QSKIP("no second file system (/dev/shm) on this machine");
        const QString source = across ? other.path() : m_source;
        constexpr int count = 10000;
        for (int i = 0; i < count; ++i)
            makeFile(source, u"f"_qs + QString::number(i) + u".dat"_qs, i % 7 * 10);
        QProcess first, second;
        first.start(MoverProgram(), {source, u"*.dat"_qs, m_target});
        second.start(MoverProgram(), {source, u"*.dat"_qs, m_target});
        QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
        // Both must end with 0: a file that the other process took first is not a failure for the
        // one that comes too late.
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().left(2000).constData());
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().left(2000).constData());
        QVERIFY(AllNames(source).isEmpty());
        const QStringList arrived = AllNames(m_target);
        QCOMPARE(arrived.size(), count);
        // Content is read for every 97th file only, 104 in all, to save time. As 97 is no multiple
        // of 7, the samples still go through all seven sizes.
        for (int i = 0; i < count; i += 97) {
            const QString name = u"f"_qs + QString::number(i) + u".dat"_qs;
            QCOMPARE(ReadBytes(m_target + u'/' + name), ContentFor(name, i % 7 * 10));
        }
    }

    // The mover is killed at random moments during moves across file systems.
    // After every kill each file must be whole at its source or its target (or
    // at both, when the kill came between publishing and removing the source);
    // a run to the end must then leave each file once, whole, at the target.
    void survivesKillsAtAnyMoment()
    {
        OtherFileSystemFolder other(m_root.path());
        if (!other.usable())
            QSKIP("no second file system (/dev/shm) on this machine");
        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        // Both limits are looked at between rounds only, so a round that has begun is always
        // played to its end and the kills may go somewhat past 200.
        for (int round = 0; kills < 200 && clock.elapsed() < 45000; ++round) {
            QDir(m_target).removeRecursively();
            QVERIFY(QDir().mkpath(m_target));
            QMap<QString, qsizetype> files;
            for (int i = 0; i < 40; ++i) {
                const QString name = u"r"_qs + QString::number(round) + u"-"_qs + QString::number(i) + u".bin"_qs;
                files[name] = static_cast<qsizetype>(random->bounded(1u << 20));
                makeFile(other.path(), name, files[name]);
            }
            // Starts the mover again on whatever the last kill left, until one run ends by itself
            // within its random wait of 0 to 59 ms.
            for (;;) {
                QProcess mover;
                mover.start(MoverProgram(), {other.path(), u"*.bin"_qs, m_target});
                QVERIFY(mover.waitForStarted());
                // A bounded wait on the process: it ends early when the mover is done.
                if (mover.waitForFinished(static_cast<int>(random->bounded(60u)))) {
                    QCOMPARE(mover.exitCode(), 0);
                    break;
                }
                mover.kill();
                // The files may be looked at only once the process is gone, or they could still
                // change during the checks.
                mover.waitForFinished();
                ++kills;
                for (auto it = files.cbegin(); it != files.cend(); ++it) {
                    const QString atSource = other.path() + u'/' + it.key();
                    const QString atTarget = m_target + u'/' + it.key();
                    const bool inSource = QFileInfo::exists(atSource), inTarget = QFileInfo::exists(atTarget);
                    QVERIFY2(inSource || inTarget, qPrintable(it.key() + u" is lost"_qs));
                    const QByteArray expected = ContentFor(it.key(), it.value());
                    if (inSource)
                        QCOMPARE(ReadBytes(atSource), expected);
                    if (inTarget)
                        QCOMPARE(ReadBytes(atTarget), expected);
                }
            }
            // Equal lists also mean that temporary files of the killed runs are gone. The map's
            // keys come sorted, as the folder listing must be for this to hold.
            QCOMPARE(AllNames(m_target), QStringList(files.keys()));
            QVERIFY(AllNames(other.path()).isEmpty());
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                QCOMPARE(ReadBytes(m_target + u'/' + it.key()), ContentFor(it.key(), it.value()));
        }
        // With few kills the test would pass without having tried much, so a machine where too few
        // land within the time fails here and shows the number.
        QVERIFY2(kills >= 20, qPrintable(QString::number(kills)));
    }
};

QTEST_GUILESS_MAIN(MoverTest)
#include "tst_Mover.moc"
