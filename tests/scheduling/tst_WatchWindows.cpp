#include "core/platform/RuntimeFolder.h"
#include "core/scheduling/MoverLauncher.h"
#include "core/scheduling/Scheduler.h"
#include "core/scheduling/WindowsFolderEvents.h"
#include "move-tool/WindowsFiles.h"

#include "FakeMoverLauncher.h"
#include "TestSupport.h"
#include "WatchTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <windows.h>

namespace {

using Notice = std::pair<DWORD, QString>;

// A buffer as ReadDirectoryChangesW fills it: one FILE_NOTIFY_INFORMATION
// for each notice, each at a multiple of four bytes.
QByteArray NoticeChain(const QList<Notice> &notices)
{
    QByteArray chain;
    for (qsizetype index = 0; index < notices.size(); ++index) {
        const QString &name = notices[index].second;
        const auto nameBytes = DWORD(name.size()) * DWORD(sizeof(char16_t));
        const DWORD entryBytes = (offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes + 3) & ~DWORD{3};
        const DWORD head[3] = {index + 1 < notices.size() ? entryBytes : 0, notices[index].first, nameBytes};
        QByteArray entry(qsizetype(entryBytes), '\0');
        std::memcpy(entry.data(), head, sizeof head);
        std::memcpy(entry.data() + sizeof head, name.utf16(), nameBytes);
        chain += entry;
    }
    return chain;
}

// A file opened for writing as most programs open it: others may read it meanwhile.
HANDLE OpenWriter(const QString &path)
{
    return ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_WRITE,
                         FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Write(HANDLE file, const QByteArray &bytes)
{
    DWORD written = 0;
    return ::WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) && written == DWORD(bytes.size());
}

// Removes the empty folder, or starts its removal. Under Wine a program of
// the host system removes it: Wine's own removal of a folder that a watch
// holds open waits until the watch lets go of it, so nothing would be told.
bool RemoveFolder(const QString &path)
{
    using UnixNameCall = char *(CDECL *)(const wchar_t *);
    const auto unixName = reinterpret_cast<UnixNameCall>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
        return QDir().rmdir(path);
    char *name = unixName(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
    if (name == nullptr)
        return false;
    const QString hostPath = QString::fromUtf8(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    // Wine does not see the host's program end: the folder's news tells when it is done.
    return QProcess::startDetached(u"Z:/bin/rmdir"_qs, {hostPath});
}

// True when the spy of Arrived saw this name.
bool Told(const QSignalSpy &arrived, const QByteArray &name)
{
    return std::any_of(arrived.cbegin(), arrived.cend(),
                       [&name](const QList<QVariant> &signal) { return signal.value(0).toByteArray() == name; });
}

} // namespace

class WatchWindowsTest : public WatchFixture {
    Q_OBJECT

private slots:
    void init()
    {
        SetUpFixture();
        // The system's own news, kept at hand to look at and to recheck.
        m_scheduler->Watches().SetSource([this](const QString &folder) {
            WatchStart start = WatchFolderEvents(folder);
            m_events = qobject_cast<WindowsFolderEvents *>(start.Events.get());
            return start;
        });
    }
    void cleanup()
    {
        m_scheduler.reset();
        m_folder.reset();
        m_events = nullptr;
    }

    // A file closed after writing, renamed from a name that does not match to
    // one that does, or moved in from elsewhere starts the quiet time of the
    // task, at whose end the task runs. A name that does not match is never
    // opened: one its writer holds is not kept to be looked at again.
    void finishedFileStartsQuietTime_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("renamedTo");
        QTest::newRow("written and closed") << u"in/a.mp4"_qs << QString();
        QTest::newRow(".part renamed when done") << u"in/a.mp4.part"_qs << u"in/a.mp4"_qs;
        QTest::newRow("moved in from another folder") << u"staged.mp4"_qs << u"in/a.mp4"_qs;
    }
    void finishedFileStartsQuietTime()
    {
        QFETCH(QString, written);
        QFETCH(QString, renamedTo);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(watch && m_events);
        QCOMPARE(watch->Mode(), WatchMode::Events);
        QSignalSpy arrived(m_events, &FolderEvents::Arrived);
        const std::unique_ptr<void, decltype(&::CloseHandle)> log(OpenWriter(m_folder->FilePath(u"in/notes.txt"_qs)),
                                                                  &::CloseHandle);
        QVERIFY(log.get() != INVALID_HANDLE_VALUE);
        QVERIFY(Write(log.get(), "x"));
        WriteBytes(m_folder->FilePath(written), "y");
        if (!renamedTo.isEmpty())
            QVERIFY(QFile::rename(m_folder->FilePath(written), m_folder->FilePath(renamedTo)));
        // The news of notes.txt came first, in the same read or an earlier one.
        QTRY_VERIFY(Told(arrived, "a.mp4"));
        QVERIFY(!Told(arrived, "a.mp4.part") && !Told(arrived, "notes.txt"));
        QVERIFY(m_events->Held().isEmpty());
        QVERIFY(!m_events->Rechecking());
        QVERIFY(watch->QuietPending());
        QVERIFY(m_launcher->Started.isEmpty());
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        QCOMPARE(m_launcher->Started[0], MoveArguments(WatchingTask()).mid(1));
    }

    // A file that arrives with no write of its own in the folder starts the
    // quiet time too: a hard link, and a file the mover published there
    // from another drive.
    void linkedFileStartsQuietTime_data()
    {
        QTest::addColumn<bool>("byMover");
        QTest::newRow("hard link") << false;
        QTest::newRow("published by the mover") << true;
    }
    void linkedFileStartsQuietTime()
    {
        QFETCH(bool, byMover);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(watch && m_events);
        QSignalSpy arrived(m_events, &FolderEvents::Arrived);
        const QString target = m_folder->FilePath(u"in/a.mp4"_qs);
        if (byMover) {
            // The second drive is another file system, which the test's set-up maps.
            const QString drive = qEnvironmentVariable("TOVRANE_TEST_OTHER_DRIVE");
            QVERIFY2(!drive.isEmpty() && QFileInfo(drive).isDir(), "TOVRANE_TEST_OTHER_DRIVE names no drive");
            QTemporaryDir elsewhere(drive + u"/tovrane-test-XXXXXX"_qs);
            QVERIFY(elsewhere.isValid());
            WriteBytes(elsewhere.filePath(u"a.mp4"_qs), "x");
            QProcess mover;
            // Not in the working folder, which the test removes at its end.
            mover.setWorkingDirectory(QCoreApplication::applicationDirPath());
            mover.start(QCoreApplication::applicationDirPath() + u"/../bin/tovrane-move.exe"_qs,
                        {elsewhere.path(), u"*.mp4"_qs, m_folder->FilePath(u"in"_qs)});
            QVERIFY(mover.waitForFinished(30000));
            QCOMPARE(mover.exitCode(), 0);
            QVERIFY(QFile::exists(target));
        } else {
            const QString staged = m_folder->FilePath(u"staged.mp4"_qs);
            WriteBytes(staged, "x");
            QVERIFY(::CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                                      reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(staged).utf16()), nullptr));
        }
        QTRY_VERIFY(Told(arrived, "a.mp4"));
        QVERIFY(watch->QuietPending());
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
    }

    // The files in their quiet time, which a run leaves, are told to it by
    // the change time the mover reads; names are UTF-8, as the mover takes them.
    void waitingChangeIsTheMovers()
    {
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(!watch->EarliestWaitingChange());
        const QString waiting = m_folder->FilePath(u"in/视频 b.mp4"_qs);
        WriteBytes(waiting, "b");
        QTRY_VERIFY(watch->QuietPending());
        std::unique_ptr<void, decltype(&::CloseHandle)> file(
            ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(waiting).utf16()), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr),
            &::CloseHandle);
        FileStatus status{};
        QVERIFY(file.get() != INVALID_HANDLE_VALUE && StatHandle(file.get(), status));
        QCOMPARE(watch->EarliestWaitingChange(),
                 std::optional<qint64>(qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec));
        // Gone: nothing to leave.
        file.reset();
        QVERIFY(QFile::remove(waiting));
        QVERIFY(!watch->EarliestWaitingChange());
    }

    // A file its writer holds open is not told of, however long the writer
    // pauses; once the writer closes it the next look tells of it, with no
    // further write, and the looks stop.
    void heldFileArrivesWhenClosed()
    {
        const WatchStart start = WatchFolderEvents(m_folder->FilePath(u"in"_qs));
        auto *events = qobject_cast<WindowsFolderEvents *>(start.Events.get());
        QVERIFY(events);
        QSignalSpy arrived(events, &FolderEvents::Arrived);
        HANDLE writer = OpenWriter(m_folder->FilePath(u"in/a.mp4"_qs));
        QVERIFY(writer != INVALID_HANDLE_VALUE);
        QVERIFY(Write(writer, "first part"));
        QTRY_VERIFY(events->Held().contains(u"a.mp4"_qs));
        QVERIFY(events->Rechecking());
        events->RecheckHeld();
        QVERIFY(Write(writer, ", second part"));
        events->RecheckHeld();
        QCoreApplication::processEvents();
        QVERIFY(arrived.isEmpty());
        QVERIFY(::CloseHandle(writer));
        events->RecheckHeld();
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0][0].toByteArray(), QByteArray("a.mp4"));
        QVERIFY(events->Held().isEmpty());
        QVERIFY(!events->Rechecking());
    }

    // With the real mover: a file its writer holds stays in the source
    // through a run the watch started; once the writer closes it, the look,
    // the quiet time and a run move it whole.
    void heldFileMovesAfterItsWriterCloses()
    {
        const ProgramFolderOverride movers(QCoreApplication::applicationDirPath() + u"/../bin"_qs);
        m_scheduler->SetLauncher(std::make_unique<ProcessMoverLauncher>());
        QSignalSpy finished(m_scheduler.get(), &Scheduler::RunFinished);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        HANDLE writer = OpenWriter(m_folder->FilePath(u"in/held.mp4"_qs));
        QVERIFY(writer != INVALID_HANDLE_VALUE);
        QVERIFY(Write(writer, "first part"));
        WriteBytes(m_folder->FilePath(u"in/done.mp4"_qs), "done");
        QTRY_VERIFY(watch->QuietPending() && m_events->Held().contains(u"held.mp4"_qs));
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(ReadBytes(m_folder->FilePath(u"out/done.mp4"_qs)), QByteArray("done"));
        QVERIFY(QFile::exists(m_folder->FilePath(u"in/held.mp4"_qs)));
        QVERIFY(!QFile::exists(m_folder->FilePath(u"out/held.mp4"_qs)));
        QVERIFY(Write(writer, ", second part"));
        QVERIFY(::CloseHandle(writer));
        m_events->RecheckHeld();
        QVERIFY(watch->QuietPending());
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        QCOMPARE(ReadBytes(m_folder->FilePath(u"out/held.mp4"_qs)), QByteArray("first part, second part"));
        QVERIFY(!QFile::exists(m_folder->FilePath(u"in/held.mp4"_qs)));
    }

    // A read that ends in an error is told of once: no other read follows,
    // and its event is left unset, which set would be told of again at once,
    // and again, for as long as the reader lives.
    void failedReadToldOnce()
    {
        HANDLE folder = ::CreateFileW(
            reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_folder->FilePath(u"in"_qs)).utf16()),
            FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        QVERIFY(folder != INVALID_HANDLE_VALUE);
        QList<FolderNews> told;
        ChangeReader reader(folder, FILE_NOTIFY_CHANGE_FILE_NAME, [&told](const FolderNews &news) { told << news; });
        QCOMPARE(reader.Read(), DWORD(0));
        QVERIFY(!reader.Signalled());
        // The read ends with ERROR_OPERATION_ABORTED.
        QVERIFY(::CancelIoEx(folder, nullptr));
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(told[0].Lost);
        QVERIFY(!reader.Signalled());
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 1);
    }

    // The folder renamed away or removed is lost; the task waits, tries
    // again and watches the folder of that name once it is there again.
    void goneFolderWatchedAgain_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("renamed away") << false;
        QTest::newRow("removed") << true;
    }
    void goneFolderWatchedAgain()
    {
        QFETCH(bool, removed);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QCOMPARE(watch->Mode(), WatchMode::Events);
        QVERIFY(removed ? RemoveFolder(m_folder->FilePath(u"in"_qs)) : QDir().rename(u"in"_qs, u"elsewhere"_qs));
        QTRY_COMPARE(watch->Mode(), WatchMode::Waiting);
        watch->Retry();
        QCOMPARE(watch->Mode(), WatchMode::Waiting);
        QVERIFY(QDir().mkdir(u"in"_qs));
        watch->Retry();
        QCOMPARE(watch->Mode(), WatchMode::Events);
        WriteBytes(m_folder->FilePath(u"in/b.mp4"_qs), "z");
        QTRY_VERIFY(watch->QuietPending());
    }

    // A folder of the lost folder's name made again is watched as soon as
    // the parent tells of it, and the task runs for what it holds at the end
    // of a quiet time.
    void goneFolderReturnsAtOnce_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("renamed away") << false;
        QTest::newRow("removed") << true;
    }
    void goneFolderReturnsAtOnce()
    {
        QFETCH(bool, removed);
        Load(*m_scheduler, WatchingTask());
        TaskWatch *watch = m_scheduler->Watches().Watch(1);
        QVERIFY(removed ? RemoveFolder(m_folder->FilePath(u"in"_qs)) : QDir().rename(u"in"_qs, u"elsewhere"_qs));
        QTRY_COMPARE(watch->Mode(), WatchMode::Waiting);
        QVERIFY(QDir().mkdir(u"in"_qs));
        WriteBytes(m_folder->FilePath(u"in/a.mp4"_qs), "x");
        QTRY_COMPARE(watch->Mode(), WatchMode::Events);
        QVERIFY(watch->QuietPending());
        m_now += watch->QuietMilliseconds();
        watch->QuietTimeElapsed();
        QCOMPARE(m_launcher->Started.size(), 1);
        WriteBytes(m_folder->FilePath(u"in/b.mp4"_qs), "y");
        QTRY_VERIFY(watch->QuietPending());
    }

    // More changes than the system keeps while nobody reads: the task runs
    // at once and the user is told.
    void overflowRunsAtOnce()
    {
        Load(*m_scheduler, WatchingTask());
        QSignalSpy problems(m_scheduler.get(), &Scheduler::WatchProblem);
        for (int index = 0; index < 3000; ++index)
            WriteBytes(m_folder->FilePath(u"in/%1.txt"_qs.arg(index)), "x");
        QTRY_COMPARE(problems.size(), 1);
        QCOMPARE(problems[0][1].value<WatchTrouble>(), WatchTrouble::Overflowed);
        QCOMPARE(m_launcher->Started.size(), 1);
    }

    // Where a watch cannot be had: a network folder polls, a missing folder
    // or a file in its place waits for the folder.
    void watchStart_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<WatchFailure>("failure");
        QTest::newRow("folder") << u"in"_qs << WatchFailure::None;
        QTest::newRow("drive root") << u"C:/"_qs << WatchFailure::None;
        QTest::newRow("missing") << u"in/none"_qs << WatchFailure::FolderMissing;
        QTest::newRow("missing parent") << u"none/in"_qs << WatchFailure::FolderMissing;
        QTest::newRow("a file") << u"file.mp4"_qs << WatchFailure::FolderMissing;
        QTest::newRow("UNC path") << u"\\\\server\\share\\in"_qs << WatchFailure::NetworkFileSystem;
        QTest::newRow("UNC path, forward slashes") << u"//server/share/in"_qs << WatchFailure::NetworkFileSystem;
        QTest::newRow("long UNC path") << u"\\\\?\\UNC\\server\\share\\in"_qs << WatchFailure::NetworkFileSystem;
    }
    void watchStart()
    {
        QFETCH(QString, folder);
        QFETCH(WatchFailure, failure);
        WriteBytes(m_folder->FilePath(u"file.mp4"_qs), "x");
        const WatchStart start = WatchFolderEvents(folder);
        QCOMPARE(start.Failure, failure);
        QCOMPARE(bool(start.Events), failure == WatchFailure::None);
        QCOMPARE(start.Problem.isEmpty(), failure == WatchFailure::None || failure == WatchFailure::NetworkFileSystem);
        // The folder watched is named from its watch; the others are not examined.
        QString problem;
        QCOMPARE(start.Identity, failure == WatchFailure::None ? FolderIdentity(folder, problem) : QString());
    }

    // A folder whose file system cannot tell of its changes (some drivers'
    // own, or virtual, file systems) is polled instead of waited for.
    void failureOfFirstRead_data()
    {
        QTest::addColumn<uint>("error");
        QTest::addColumn<WatchFailure>("failure");
        QTest::newRow("no such call") << uint(ERROR_INVALID_FUNCTION) << WatchFailure::NetworkFileSystem;
        QTest::newRow("not supported") << uint(ERROR_NOT_SUPPORTED) << WatchFailure::NetworkFileSystem;
        QTest::newRow("access denied") << uint(ERROR_ACCESS_DENIED) << WatchFailure::Other;
        QTest::newRow("no memory") << uint(ERROR_NOT_ENOUGH_MEMORY) << WatchFailure::Other;
    }
    void failureOfFirstRead()
    {
        QFETCH(uint, error);
        QTEST(FailureOfFirstRead(DWORD(error)), "failure");
    }

    // What one read of the folder's changes tells.
    void readFolderNews_data()
    {
        QTest::addColumn<uint>("error");
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("overflowed");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("gone");
        const QByteArray several = NoticeChain({{FILE_ACTION_ADDED, u"a.mp4"_qs},
                                                {FILE_ACTION_MODIFIED, u"a.mp4"_qs},
                                                {FILE_ACTION_REMOVED, u"b.mp4"_qs},
                                                {FILE_ACTION_RENAMED_OLD_NAME, u"c.mp4.part"_qs},
                                                {FILE_ACTION_RENAMED_NEW_NAME, u"c.mp4"_qs},
                                                {FILE_ACTION_MODIFIED, u"视频 1.mp4"_qs}});
        QTest::newRow("several") << 0u << several << false << false << QStringList{u"a.mp4"_qs, u"c.mp4"_qs, u"视频 1.mp4"_qs}
                                 << QStringList{u"b.mp4"_qs, u"c.mp4.part"_qs};
        // The last entry's name runs past what was read: the whole ones are kept.
        QByteArray cut = NoticeChain({{FILE_ACTION_ADDED, u"a.mp4"_qs}, {FILE_ACTION_ADDED, u"b.mp4"_qs}});
        cut.chop(4);
        QTest::newRow("cut short") << 0u << cut << false << false << QStringList{u"a.mp4"_qs} << QStringList();
        QTest::newRow("empty read") << 0u << QByteArray() << true << false << QStringList() << QStringList();
        QTest::newRow("too much changed") << uint(ERROR_NOTIFY_ENUM_DIR) << QByteArray() << true << false << QStringList()
                                          << QStringList();
        QTest::newRow("folder removed") << uint(ERROR_ACCESS_DENIED) << QByteArray() << false << true << QStringList()
                                        << QStringList();
        QTest::newRow("share gone") << uint(ERROR_NETNAME_DELETED) << QByteArray() << false << true << QStringList()
                                    << QStringList();
    }
    void readFolderNews()
    {
        QFETCH(uint, error);
        QFETCH(QByteArray, buffer);
        const FolderNews news = ReadFolderNews(DWORD(error), buffer.constData(), DWORD(buffer.size()));
        QTEST(news.Overflowed, "overflowed");
        QTEST(news.Lost, "lost");
        QTEST(news.Changed, "changed");
        QTEST(news.Gone, "gone");
    }

private:
    WindowsFolderEvents *m_events = nullptr;
};

QTEST_GUILESS_MAIN(WatchWindowsTest)
#include "tst_WatchWindows.moc"
