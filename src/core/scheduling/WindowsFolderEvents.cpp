#include "core/scheduling/WindowsFolderEvents.h"

#include "core/platform/RuntimeFolder.h"
#include "move-tool/WindowsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWinEventNotifier>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>

namespace {

// The bytes of a FILE_NOTIFY_INFORMATION before its name.
constexpr DWORD NoticeHeadBytes = offsetof(FILE_NOTIFY_INFORMATION, FileName);

// Opens a folder for overlapped reads of its changes; it stays free to be
// written, renamed and removed by others.
HANDLE OpenForChanges(const std::wstring &path)
{
    return ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
}

// The name of the folder open at this handle, as FolderIdentity gives it;
// empty when the handle is not of a folder.
QString FolderIdentityOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return {};
    return IdentityOf(information.dwVolumeSerialNumber,
                      (quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

std::wstring FullPathOf(const QString &path)
{
    return FullPath(QDir::toNativeSeparators(path).toStdString());
}

// How a changed file stands.
enum class FileState {
    Finished, // it opens with writers denied: no one is writing it
    Written,  // a writer holds it
    NoFile,   // gone, a folder, or refused for another cause: nothing to tell
};

FileState StateOf(const std::wstring &path)
{
    // Reading with writers denied fails with a sharing violation while a
    // writer holds the file, as the mover's own open would.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return FileState::Finished;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? FileState::Written : FileState::NoFile;
}

} // namespace

FolderNews ReadFolderNews(DWORD error, const char *buffer, DWORD length)
{
    FolderNews news;
    // No room kept for all that changed: the system tells by an empty read.
    if (error == ERROR_NOTIFY_ENUM_DIR || (error == 0 && length == 0)) {
        news.Overflowed = true;
        return news;
    }
    if (error != 0) {
        news.Lost = true;
        return news;
    }
    for (DWORD at = 0; length - at >= NoticeHeadBytes;) {
        FILE_NOTIFY_INFORMATION head{};
        std::memcpy(&head, buffer + at, NoticeHeadBytes);
        if (head.FileNameLength > length - at - NoticeHeadBytes)
            break;
        QString name(qsizetype(head.FileNameLength / sizeof(char16_t)), Qt::Uninitialized);
        std::memcpy(name.data(), buffer + at + NoticeHeadBytes, size_t(name.size()) * sizeof(char16_t));
        QStringList &list = head.Action == FILE_ACTION_REMOVED || head.Action == FILE_ACTION_RENAMED_OLD_NAME ? news.Gone
                                                                                                              : news.Changed;
        if (!name.isEmpty() && !list.contains(name))
            list << name;
        if (head.NextEntryOffset == 0 || head.NextEntryOffset > length - at)
            break;
        at += head.NextEntryOffset;
    }
    return news;
}

bool IsNetworkFolder(const QString &folder)
{
    const std::wstring full = FullPathOf(folder);
    if (full.starts_with(LR"(\\?\UNC\)"))
        return true;
    // The drive's root without the \\?\ before it, as GetDriveTypeW takes it.
    const std::wstring plain = full.starts_with(LR"(\\?\)") ? full.substr(4) : full;
    std::array<wchar_t, MAX_PATH + 1> root{};
    return !plain.empty() && ::GetVolumePathNameW(plain.c_str(), root.data(), DWORD(root.size())) &&
           ::GetDriveTypeW(root.data()) == DRIVE_REMOTE;
}

ChangeReader::ChangeReader(HANDLE folder, DWORD filter, Handler handler)
    : m_folder(folder), m_filter(filter), m_handler(std::move(handler)),
      m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_notifier(m_event)
{
    QObject::connect(&m_notifier, &QWinEventNotifier::activated, [this] { Completed(); });
}

ChangeReader::~ChangeReader()
{
    m_notifier.setEnabled(false);
    if (m_pending && ::CancelIoEx(m_folder, &m_overlapped)) {
        // The buffer is the system's until the read has ended.
        DWORD length = 0;
        ::GetOverlappedResult(m_folder, &m_overlapped, &length, TRUE);
    }
    ::CloseHandle(m_event);
    ::CloseHandle(m_folder);
}

DWORD ChangeReader::Read()
{
    if (m_event == nullptr)
        return ::GetLastError();
    ::ResetEvent(m_event);
    m_overlapped = OVERLAPPED{};
    m_overlapped.hEvent = m_event;
    if (!::ReadDirectoryChangesW(m_folder, m_buffer.data(), DWORD(m_buffer.size() * sizeof(DWORD)), FALSE, m_filter, nullptr,
                                 &m_overlapped, nullptr))
        return ::GetLastError();
    m_pending = true;
    return 0;
}

bool ChangeReader::Signalled() const
{
    return m_event != nullptr && ::WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0;
}

void ChangeReader::Completed()
{
    DWORD length = 0;
    const DWORD error = ::GetOverlappedResult(m_folder, &m_overlapped, &length, FALSE) ? 0 : ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE)
        return;
    m_pending = false;
    FolderNews news = ReadFolderNews(error, reinterpret_cast<const char *>(m_buffer.data()), length);
    // Read again before the news is handled: the system keeps what changes
    // meanwhile for the next read. Where none follows, the event is unset:
    // left set, Qt would tell of it again at once, and again, for as long as
    // this reader lives.
    if (news.Lost)
        ::ResetEvent(m_event);
    else if (Read() != 0)
        news.Lost = true;
    m_handler(news);
}

WatchFailure FailureOfFirstRead(DWORD error)
{
    // A driver that keeps no news of changes refuses the call itself; no
    // later attempt does better, so the folder is polled rather than waited for.
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ? WatchFailure::NetworkFileSystem
                                                                           : WatchFailure::Other;
}

WindowsFolderEvents::WindowsFolderEvents(const QString &folder, HANDLE handle, QString identity, QObject *parent)
    : FolderEvents(parent), m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      m_name(QFileInfo(m_folder).fileName()), m_identity(std::move(identity)), m_path(FullPathOf(folder)),
      m_changes(std::make_unique<ChangeReader>(
          handle, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE,
          [this](const FolderNews &news) { OnFolderNews(news); }))
{
    // A drive's root ends in one already; \\?\ paths take no second one.
    if (!m_path.ends_with(L'\\'))
        m_path += L'\\';
    m_recheck.setInterval(RecheckMilliseconds);
    connect(&m_recheck, &QTimer::timeout, this, &WindowsFolderEvents::RecheckHeld);
}

WindowsFolderEvents::~WindowsFolderEvents() = default;

DWORD WindowsFolderEvents::Start()
{
    if (const DWORD error = m_changes->Read())
        return error;
    // A drive's root has no parent to tell of it; a parent that cannot be
    // watched leaves the folder's removal to the countdown's run.
    HANDLE parent = m_name.isEmpty() ? INVALID_HANDLE_VALUE : OpenForChanges(FullPathOf(QFileInfo(m_folder).path()));
    if (parent != INVALID_HANDLE_VALUE) {
        m_parentChanges = std::make_unique<ChangeReader>(parent, FILE_NOTIFY_CHANGE_DIR_NAME,
                                                         [this](const FolderNews &news) { OnParentNews(news); });
        if (m_parentChanges->Read() != 0)
            m_parentChanges.reset();
    }
    return 0;
}

void WindowsFolderEvents::OnFolderNews(const FolderNews &news)
{
    if (m_lost)
        return;
    if (news.Lost) {
        Lose();
        return;
    }
    if (news.Overflowed) {
        emit Overflowed();
        return;
    }
    for (const QString &name : news.Gone)
        m_held.remove(name);
    // A name already held waits for its next look: four opens a second for a
    // file that its writer keeps writing. A name not wanted is never opened.
    for (const QString &name : news.Changed) {
        if (!m_held.contains(name) && Wanted(name.toUtf8()))
            Look(name);
    }
}

void WindowsFolderEvents::OnParentNews(const FolderNews &news)
{
    const auto ofFolder = [this](const QStringList &names) {
        return std::any_of(names.cbegin(), names.cend(),
                           [this](const QString &name) { return name.compare(m_name, Qt::CaseInsensitive) == 0; });
    };
    // News lost, or the parent's read ended (none follows then): the folder
    // may have gone unseen, so the one at the path is looked at now. When it
    // is still the one watched, its removal is left to the countdown's look.
    QString problem;
    if (!m_lost &&
        (ofFolder(news.Gone) || ((news.Lost || news.Overflowed) && FolderIdentity(m_folder, problem) != m_identity)))
        Lose();
    // Once it is lost (in this news too), a folder of its name made or
    // renamed in is its return, and so may be news lost.
    if (m_lost && (ofFolder(news.Changed) || news.Overflowed))
        emit Returned();
}

void WindowsFolderEvents::Look(const QString &name)
{
    switch (StateOf(m_path + name.toStdWString())) {
    case FileState::Finished:
        m_held.remove(name);
        // No writer holds it now: finished, as a close after writing is.
        emit Arrived(name.toUtf8());
        break;
    case FileState::Written:
        m_held.insert(name);
        break;
    case FileState::NoFile:
        m_held.remove(name);
        break;
    }
    if (m_held.isEmpty())
        m_recheck.stop();
    else if (!m_recheck.isActive())
        m_recheck.start();
}

void WindowsFolderEvents::RecheckHeld()
{
    const QSet<QString> held = m_held;
    for (const QString &name : held) {
        if (m_lost)
            return;
        Look(name);
    }
}

void WindowsFolderEvents::Lose()
{
    // Told once; the owner drops this object, which lets the folder go.
    m_lost = true;
    m_held.clear();
    m_recheck.stop();
    // The folder is let go, or a folder of its name could not be made
    // again; not here, where its reader may be telling of its end. The
    // parent's reader stays, to tell of its return.
    QTimer::singleShot(0, this, [this] { m_changes.reset(); });
    emit Lost();
}

WatchStart WatchFolderEvents(const QString &folder)
{
    // Changes that other machines make to a share are told late, partly or
    // not at all, so a network folder is polled; nor is it opened here, where
    // a server that does not answer would hold up the schedule.
    if (IsNetworkFolder(folder))
        return {{}, WatchFailure::NetworkFileSystem, {}, {}};
    const std::wstring path = FullPathOf(folder);
    HANDLE handle = path.empty() ? INVALID_HANDLE_VALUE : OpenForChanges(path);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = path.empty() ? DWORD(ERROR_INVALID_NAME) : ::GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {{}, missing ? WatchFailure::FolderMissing : WatchFailure::Other, qt_error_string(int(error)), {}};
    }
    // Named from the handle watched: no second open, and no folder put in its place meanwhile.
    const QString identity = FolderIdentityOf(handle);
    if (identity.isEmpty()) {
        ::CloseHandle(handle);
        return {{}, WatchFailure::FolderMissing, qt_error_string(ERROR_DIRECTORY), {}};
    }
    auto events = std::make_unique<WindowsFolderEvents>(folder, handle, identity);
    if (const DWORD error = events->Start())
        return {{}, FailureOfFirstRead(error), qt_error_string(int(error)), {}};
    return {std::move(events), WatchFailure::None, {}, {}, identity};
}

std::optional<qint64> FileChangeTime(const QString &folder, const QByteArray &name)
{
    // Names come as UTF-8, the form FullPath takes.
    const QString inFolder = QDir::toNativeSeparators(folder) + u'\\';
    const std::wstring path = FullPath(inFolder.toStdString() + name.toStdString());
    HANDLE file = path.empty() ? INVALID_HANDLE_VALUE
                               : ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FileStatus status{};
    const bool examined = StatHandle(file, status);
    ::CloseHandle(file);
    if (!examined)
        return std::nullopt;
    return qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}
