// tovrane-move on Windows, run as its own program: moves within a drive and
// to another drive, a file another program holds open, names in UTF-16 on
// the command line, long paths, names that differ in case only, names that
// Windows keeps for devices, a mover without its lock folder, a mover killed
// halfway, and a file saved over a source as it is removed.
#include "move-tool/TempName.h"

#include "TestContent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <windows.h>

namespace {

struct ProgramRun {
    int Status = -1; // -1 when the program did not end by itself
    QString Out;
    QString Err;
};

ProgramRun RunMover(const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + u"/../bin/tovrane-move.exe"_qs, arguments);
    ProgramRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Names as Windows lists them, hidden ones too.
QStringList AllNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The file's path as Windows takes it whole: any length, any name the file system holds.
std::wstring LongPath(const QString &path)
{
    return LR"(\\?\)" + Native(QFileInfo(path).absoluteFilePath()).toStdWString();
}

} // namespace

class MoverWindowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_source, m_target;
    std::unique_ptr<QTemporaryDir> m_otherDrive;

    // A source folder on the drive of the target, or on the other drive.
    QString sourceFolder(bool across) const { return across ? m_otherDrive->path() : m_source; }

    static void makeFile(const QString &folder, const QString &name, qsizetype size)
    {
        QFile file(folder + u'/' + name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(ContentFor(name, size)), size);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), qPrintable(file.errorString()));
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void verifyMoved(const QString &from, const QString &to, const QMap<QString, qsizetype> &files)
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QVERIFY2(!QFileInfo::exists(from + u'/' + it.key()), qPrintable(it.key()));
            QFile moved(to + u'/' + it.key());
            QVERIFY2(moved.open(QIODevice::ReadOnly), qPrintable(it.key()));
            QCOMPARE(moved.readAll(), ContentFor(it.key(), it.value()));
        }
    }

private slots:
    void initTestCase()
    {
        // The second drive is another file system, which the test's set-up maps.
        const QString drive = qEnvironmentVariable("TOVRANE_TEST_OTHER_DRIVE");
        QVERIFY2(!drive.isEmpty() && QFileInfo(drive).isDir(), "TOVRANE_TEST_OTHER_DRIVE names no drive");
        m_otherDrive = std::make_unique<QTemporaryDir>(drive + u"/tovrane-test-XXXXXX"_qs);
        QVERIFY(m_otherDrive->isValid());
        QVERIFY(m_root.isValid());
        QVERIFY(QFileInfo(m_root.path()).absoluteFilePath().at(0) != QFileInfo(drive).absoluteFilePath().at(0));
    }

    void init()
    {
        m_source = m_root.path() + u"/source"_qs;
        m_target = m_root.path() + u"/target"_qs;
        for (const QString &folder : {m_source, m_target}) {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QDir().mkpath(folder));
        }
        for (const QString &name : AllNames(m_otherDrive->path()))
            QVERIFY(QFile::remove(m_otherDrive->path() + u'/' + name));
    }

    void moves_data()
    {
        QTest::addColumn<bool>("across");
        QTest::newRow("within a drive") << false;
        QTest::newRow("to another drive") << true;
    }

    // Every matching file arrives whole with its modification time; the
    // others stay, and no temporary file or folder is left behind, also of a
    // name too long to be held under a hold name.
    void moves()
    {
        QFETCH(bool, across);
        const QString source = sourceFolder(across);
        const QMap<QString, qsizetype> files{{u"a.dat"_qs, 0},
                                             {u"b.dat"_qs, 1 << 20},
                                             {u"视频 剪辑.dat"_qs, 70000},
                                             {QString(80, QChar(u'长')) + u".dat"_qs, 10}};
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            makeFile(source, it.key(), it.value());
        makeFile(source, u"keep.txt"_qs, 10);
        const QDateTime modified = QDateTime::currentDateTimeUtc().addDays(-3);
        QFile old(source + u"/b.dat"_qs);
        QVERIFY(old.open(QIODevice::ReadWrite) && old.setFileTime(modified, QFileDevice::FileModificationTime));
        old.close();

        const ProgramRun run = RunMover({Native(source), u"*.dat"_qs, Native(m_target)});
        QCOMPARE(run.Status, 0);
        QCOMPARE(run.Out, u"4 file(s) moved.\n"_qs);
        verifyMoved(source, m_target, files);
        QCOMPARE(AllNames(m_target), QStringList(files.keys()));
        QCOMPARE(AllNames(source), QStringList{u"keep.txt"_qs});
        QCOMPARE(QFileInfo(m_target + u"/b.dat"_qs).lastModified().toUTC().toSecsSinceEpoch(), modified.toSecsSinceEpoch());
    }

    // A mover that cannot have its lock files (the user's local application
    // data folder is missing or not a folder) moves nothing and says which
    // folder stood in the way.
    void refusesWithoutLockFolder_data()
    {
        QTest::addColumn<bool>("localAppData"); // else there is none
        QTest::addColumn<QString>("why");
        QTest::newRow("not a folder") << true << u"cannot be made: "_qs;
        QTest::newRow("none") << false << u"is not known: LOCALAPPDATA names no folder"_qs;
    }

    void refusesWithoutLockFolder()
    {
        QFETCH(bool, localAppData);
        QFETCH(QString, why);
        makeFile(m_source, u"a.dat"_qs, 10);
        const QString notAFolder = m_root.path() + u"/not-a-folder"_qs;
        makeFile(m_root.path(), u"not-a-folder"_qs, 1);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (localAppData)
            environment.insert(u"LOCALAPPDATA"_qs, Native(notAFolder));
        else
            environment.remove(u"LOCALAPPDATA"_qs);
        const ProgramRun run = RunMover({Native(m_source), u"*.dat"_qs, Native(m_target)}, environment);
        QCOMPARE(run.Status, 2);
        const QString lockFolder = localAppData ? Native(notAFolder) + u"\\Tovrane"_qs : u"%LOCALAPPDATA%\\Tovrane\\Locks"_qs;
        const QString told = u"tovrane-move: cannot lock the folders against other movers: the lock folder '"_qs +
                             lockFolder + u"' "_qs + why;
        QVERIFY2(run.Err.startsWith(told) && run.Err.count(u'\n') == 1, qPrintable(run.Err));
        QCOMPARE(AllNames(m_source), QStringList{u"a.dat"_qs});
        QVERIFY(AllNames(m_target).isEmpty());
    }

    void heldFileIsLeft_data() { moves_data(); }

    // A file that another program holds open without sharing stays, and
    // moves with the next run once that program has let it go.
    void heldFileIsLeft()
    {
        QFETCH(bool, across);
        const QString source = sourceFolder(across);
        makeFile(source, u"held.dat"_qs, 5000);
        makeFile(source, u"free.dat"_qs, 5000);
        HANDLE held = ::CreateFileW(LongPath(source + u"/held.dat"_qs).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        const ProgramRun whileHeld = RunMover({Native(source), u"*.dat"_qs, Native(m_target)});
        ::CloseHandle(held);
        QCOMPARE(whileHeld.Status, 0);
        QVERIFY2(whileHeld.Out.contains(u"'held.dat' is in use"_qs), qPrintable(whileHeld.Out));
        QCOMPARE(AllNames(source), QStringList{u"held.dat"_qs});
        QCOMPARE(AllNames(m_target), QStringList{u"free.dat"_qs});

        const ProgramRun released = RunMover({Native(source), u"*.dat"_qs, Native(m_target)});
        QCOMPARE(released.Status, 0);
        verifyMoved(source, m_target, {{u"held.dat"_qs, 5000}, {u"free.dat"_qs, 5000}});
    }

    // A folder whose name has Chinese characters, spaces and quotes, deep
    // enough that its path is longer than Windows' old limit of 260, reaches
    // the mover whole through the command line, as do the long names in it.
    void namesAndLongPaths()
    {
        QString deep = m_source;
        for (int level = 0; level < 4; ++level)
            deep += u"/文件夹 'quoted' “curly” "_qs + QString(60, QChar(u'x')) + QString::number(level);
        QVERIFY(deep.size() > 300);
        QVERIFY(QDir().mkpath(deep));
        const QString target = deep + u"/目标 folder"_qs;
        QVERIFY(QDir().mkpath(target));
        const QMap<QString, qsizetype> files{{QString(80, QChar(u'长')) + u".dat"_qs, 300}, {u"Ünïcödé name (1).dat"_qs, 20}};
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            makeFile(deep, it.key(), it.value());

        const ProgramRun run = RunMover({Native(deep), u"*.DAT"_qs, Native(target)});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(run.Out, u"2 file(s) moved.\n"_qs);
        verifyMoved(deep, target, files);
    }

    void caseOnlyClash_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("keepBoth");
        QTest::newRow("within a drive") << false << false;
        QTest::newRow("to another drive") << true << false;
        QTest::newRow("keep both, within a drive") << false << true;
        QTest::newRow("keep both, to another drive") << true << true;
    }

    // Clip.MP4 and clip.mp4 are one name on Windows: the file there is never
    // replaced; with --keep-both the new one takes a numbered name.
    void caseOnlyClash()
    {
        QFETCH(bool, across);
        QFETCH(bool, keepBoth);
        const QString source = sourceFolder(across);
        makeFile(source, u"Clip.MP4"_qs, 4000);
        makeFile(m_target, u"clip.mp4"_qs, 3000);
        QStringList arguments{Native(source), u"*.mp4"_qs, Native(m_target)};
        if (keepBoth)
            arguments.prepend(u"--keep-both"_qs);
        const ProgramRun run = RunMover(arguments);
        QFile there(m_target + u"/clip.mp4"_qs);
        QVERIFY(there.open(QIODevice::ReadOnly));
        QCOMPARE(there.readAll(), ContentFor(u"clip.mp4"_qs, 3000));
        if (keepBoth) {
            QCOMPARE(run.Status, 0);
            QCOMPARE(AllNames(m_target), (QStringList{u"Clip (2).MP4"_qs, u"clip.mp4"_qs}));
            QFile numbered(m_target + u"/Clip (2).MP4"_qs);
            QVERIFY(numbered.open(QIODevice::ReadOnly));
            QCOMPARE(numbered.readAll(), ContentFor(u"Clip.MP4"_qs, 4000));
            QVERIFY(AllNames(source).isEmpty());
        } else {
            QCOMPARE(run.Status, 1);
            QVERIFY2(run.Err.contains(u"'Clip.MP4' not moved: a different file of that name"_qs), qPrintable(run.Err));
            QCOMPARE(AllNames(m_target), QStringList{u"clip.mp4"_qs});
            QCOMPARE(AllNames(source), QStringList{u"Clip.MP4"_qs});
        }
    }

    void reservedNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("device") << u"CON.dat"_qs << u"a device"_qs;
        QTest::newRow("device, lower case") << u"nul.dat"_qs << u"a device"_qs;
        QTest::newRow("numbered device") << u"com1.dat"_qs << u"a device"_qs;
        QTest::newRow("trailing dot") << u"clip.dat."_qs << u"ends in a dot or a space"_qs;
        QTest::newRow("trailing space") << u"clip.dat "_qs << u"ends in a dot or a space"_qs;
    }

    // Names that a folder can hold only through \\?\ paths, and that Windows
    // programs cannot open, stay where they are, with the reason.
    void reservedNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        HANDLE file = ::CreateFileW((LongPath(m_source) + L"\\" + name.toStdWString()).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
        QVERIFY(file != INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
        makeFile(m_source, u"fine.dat"_qs, 10);
        const ProgramRun run = RunMover({Native(m_source), u"*"_qs, Native(m_target)});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(u'\'' + name + u"' not moved: its name "_qs) && run.Err.contains(reason),
                 qPrintable(run.Err));
        const bool removed = ::DeleteFileW((LongPath(m_source) + L"\\" + name.toStdWString()).c_str());
        QCOMPARE(AllNames(m_target), QStringList{u"fine.dat"_qs});
        QVERIFY(removed);
    }

    // Killed at random moments while it copies to another drive, the mover
    // leaves every file whole at its source or its target; a run to the end
    // then leaves each once, whole, at the target.
    void killedMoverLosesNothing()
    {
        auto *random = QRandomGenerator::global();
        const QString source = sourceFolder(true);
        QMap<QString, qsizetype> files;
        for (int i = 0; i < 60; ++i) {
            const QString name = u"k"_qs + QString::number(i) + u".bin"_qs;
            files[name] = static_cast<qsizetype>(random->bounded(1u << 20));
            makeFile(source, name, files[name]);
        }
        int kills = 0;
        for (;;) {
            QProcess mover;
            mover.start(QCoreApplication::applicationDirPath() + u"/../bin/tovrane-move.exe"_qs,
                        {Native(source), u"*.bin"_qs, Native(m_target)});
            QVERIFY(mover.waitForStarted());
            // A bounded wait on the process, which ends early when the mover is
            // done; after enough kills the mover runs to its end.
            if (mover.waitForFinished(kills >= 12 ? -1 : static_cast<int>(random->bounded(200u)))) {
                QCOMPARE(mover.exitCode(), 0);
                break;
            }
            mover.kill();
            QVERIFY(mover.waitForFinished());
            ++kills;
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                QFile atSource(source + u'/' + it.key()), atTarget(m_target + u'/' + it.key());
                QVERIFY2(atSource.exists() || atTarget.exists(), qPrintable(it.key() + u" is lost"_qs));
                for (QFile *file : {&atSource, &atTarget}) {
                    if (file->open(QIODevice::ReadOnly))
                        QCOMPARE(file->readAll(), ContentFor(it.key(), it.value()));
                }
            }
        }
        const ProgramRun last = RunMover({Native(source), u"*.bin"_qs, Native(m_target)});
        QCOMPARE(last.Status, 0);
        QVERIFY2(kills > 0, "the mover ended before any kill");
        verifyMoved(source, m_target, files);
        QCOMPARE(AllNames(m_target), QStringList(files.keys()));
    }

    // A file saved over a source that was copied to another drive (written
    // beside it and renamed over it, as editors save) is never the one
    // removed: whenever the save lands, once the copy is in the target, both
    // versions are kept.
    void sourceSavedOverAsItIsRemovedStays()
    {
        const QString source = sourceFolder(true);
        const std::wstring saved = LongPath(source + u"/.doc.tmp"_qs), doc = LongPath(source + u"/doc.dat"_qs);
        const std::wstring published = LongPath(m_target + u"/doc.dat"_qs);
        int overTheSource = 0;
        for (int trial = 0; trial < 20; ++trial) {
            init();
            makeFile(source, u"doc.dat"_qs, 70000);
            const QByteArray version = "saved " + QByteArray::number(trial);
            writeFile(source + u"/.doc.tmp"_qs, version);
            // Saves the moment the copy has its name in the target; where the
            // mover has removed the source by then, the name is free.
            std::atomic<bool> stop = false;
            bool replaced = false;
            std::thread saver([&] {
                while (!stop && ::GetFileAttributesW(published.c_str()) == INVALID_FILE_ATTRIBUTES)
                    std::this_thread::yield();
                // A replacement refused while the mover has the file open is tried again.
                while (!::MoveFileExW(saved.c_str(), doc.c_str(), 0) && ::GetLastError() == ERROR_ALREADY_EXISTS) {
                    if (::MoveFileExW(saved.c_str(), doc.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                        replaced = true;
                        break;
                    }
                }
            });
            const ProgramRun run = RunMover({Native(source), u"*.dat"_qs, Native(m_target)});
            stop = true;
            saver.join();
            overTheSource += replaced;
            QCOMPARE(run.Status, 0);
            QCOMPARE(AllNames(m_target), QStringList{u"doc.dat"_qs});
            QCOMPARE(readFile(m_target + u"/doc.dat"_qs), ContentFor(u"doc.dat"_qs, 70000));
            QCOMPARE(AllNames(source), QStringList{u"doc.dat"_qs});
            QCOMPARE(readFile(source + u"/doc.dat"_qs), version);
        }
        qInfo("%d of 20 saves replaced the source before the mover removed it", overTheSource);
    }

    // The file that a mover ended early left under a hold name gets its name
    // back, or a numbered one where another file has that name by then, which
    // the run tells; then it moves as any other.
    void leftoverOfAnEndedRunIsGivenBack()
    {
        const QString source = sourceFolder(true);
        makeFile(source, u"doc.dat"_qs, 100);
        const QString held = QString::fromStdString(*MakeHoldName("doc.dat", 0x1234abcdu, 255));
        writeFile(source + u'/' + held, "held version");
        const ProgramRun run = RunMover({Native(source), u"*.dat"_qs, Native(m_target)});
        QCOMPARE(run.Status, 0);
        QVERIFY2(run.Err.contains(u"the version that was not moved is kept as 'doc (2).dat'"_qs), qPrintable(run.Err));
        QCOMPARE(AllNames(source), QStringList());
        QCOMPARE(AllNames(m_target), (QStringList{u"doc (2).dat"_qs, u"doc.dat"_qs}));
        QCOMPARE(readFile(m_target + u"/doc (2).dat"_qs), QByteArray("held version"));
        QCOMPARE(readFile(m_target + u"/doc.dat"_qs), ContentFor(u"doc.dat"_qs, 100));
    }
};

QTEST_GUILESS_MAIN(MoverWindowsTest)
#include "tst_MoverWindows.moc"
