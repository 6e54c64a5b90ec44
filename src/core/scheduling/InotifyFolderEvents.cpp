#include "core/scheduling/InotifyFolderEvents.h"

#include "core/platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// A name made in the folder is told of too: a link (hard, symbolic, or giving
// a file made without a name its name) sends no close or rename of its own.
// It is told apart from a close, as a file its writer made is still written.
constexpr unsigned WatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Magic numbers that linux/magic.h leaves out.
constexpr long CifsType = 0xFF534D42;
constexpr long Smb2Type = 0xFE534D42;
constexpr long FuseType = 0x65735546;
constexpr long AfsFsType = 0x6B414653;
constexpr long CephType = 0x00C36400;
constexpr long Nfs4Type = 0x6E667364; // nfsd's own

// The command that raises the exhausted limit (a name under fs.inotify) to
// twice what it is now.
QString Remedy(const QString &limitName, long fallback)
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/") + limitName);
    long present = fallback;
    // An unreadable file or number counts as 0 at most, so the fallback holds. With a fallback of
    // 8192, a limit of 65536 gives 131072 in the command, and 4096 gives 16384.
    if (limit.open(QIODevice::ReadOnly))
        present = std::max(present, QString::fromLatin1(limit.readAll()).trimmed().toLong());
    return QStringLiteral("sudo sysctl fs.inotify.%1=%2").arg(limitName).arg(present * 2);
}

} // namespace

bool IsPolledFileSystemType(long type)
{
    // Cut to 32 bits because a type with its top bit set may arrive sign-extended:
    // 0xFFFFFFFFFF534D42 must still match 0xFF534D42.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case static_cast<unsigned long>(CifsType):
    case static_cast<unsigned long>(Smb2Type):
    case static_cast<unsigned long>(FuseType):
    case static_cast<unsigned long>(AfsFsType):
    case AFS_SUPER_MAGIC:
    case static_cast<unsigned long>(CephType):
    case CODA_SUPER_MAGIC:
    case static_cast<unsigned long>(Nfs4Type):
    case V9FS_MAGIC:
        return true;
    default:
        return false;
    }
}

InotifyFolderEvents::InotifyFolderEvents(int fd, QByteArray folder, int folderWatch, QObject *parent)
    : FolderEvents(parent), m_fd(fd), m_folder(std::move(folder)), m_name(m_folder.mid(m_folder.lastIndexOf('/') + 1)),
      m_folderWatch(folderWatch), m_notifier(fd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &InotifyFolderEvents::ReadPending);
}

InotifyFolderEvents::~InotifyFolderEvents()
{
    // Members are destroyed only after this body, so without this the notifier would still be
    // active on a closed descriptor.
    m_notifier.setEnabled(false);
    ::close(m_fd);
}

void InotifyFolderEvents::ReadPending()
{
    alignas(inotify_event) std::array<char, std::size_t{16} * 1024> buffer{};
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer.data(), buffer.size());
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char *text = buffer.data() + at + sizeof event;
            const QByteArray name(text, qsizetype(strnlen(text, event.len)));
            at += ssize_t(sizeof event + event.len);
            // The rest of the lost folder's news tells nothing.
            if (m_lost && event.wd != m_parentWatch && !(event.mask & IN_Q_OVERFLOW))
                continue;
            if (event.mask & IN_Q_OVERFLOW) {
                // Once the folder is lost, what was lost may have been its return.
                if (m_lost)
                    emit Returned();
                else
                    emit Overflowed();
            } else if (m_parentWatch >= 0 && event.wd == m_parentWatch) {
                if (event.mask & IN_IGNORED) {
                    // The parent went too: the retry's look is left.
                    m_parentWatch = -1;
                    m_notifier.setEnabled(false);
                    return;
                }
                if ((event.mask & IN_ISDIR) && name == m_name)
                    emit Returned();
            } else if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // Told once: the watch ends with the first of these. A folder
                // unmounted leaves the one below, which the next look finds.
                m_lost = true;
                ::inotify_rm_watch(m_fd, m_folderWatch);
                emit Lost();
                if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                    WatchParent();
                if (m_parentWatch < 0) {
                    m_notifier.setEnabled(false);
                    return;
                }
            } else if (!name.isEmpty() && !(event.mask & IN_ISDIR)) {
                if (event.mask & IN_CREATE)
                    emit Made(name);
                else
                    emit Arrived(name);
            }
        }
    }
}

void InotifyFolderEvents::WatchParent()
{
    const qsizetype slash = m_folder.lastIndexOf('/');
    if (slash < 0 || m_name.isEmpty())
        return;
    const QByteArray parent = slash == 0 ? QByteArray("/") : m_folder.left(slash);
    // Where the parent went too, the retry's look is left.
    m_parentWatch = ::inotify_add_watch(m_fd, parent.constData(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    if (m_parentWatch < 0)
        return;
    // Back before the parent's watch began, which then tells nothing of it.
    struct stat status {};
    if (::stat(m_folder.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        emit Returned();
}

WatchStart WatchFolderEventsWith(const QString &folder, const AddWatchCall &addWatch, const InitCall &init)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statfs fileSystem {};
    if (::statfs(path.constData(), &fileSystem) != 0) {
        const int error = errno;
        return {{},
                error == ENOENT ? WatchFailure::FolderMissing : WatchFailure::Other,
                QString::fromLocal8Bit(std::strerror(error)),
                {}};
    }
    if (IsPolledFileSystemType(long(fileSystem.f_type)))
        return {{}, WatchFailure::NetworkFileSystem, {}, {}};
    // Named before the watch is added: a folder put in its place meanwhile
    // then differs at the next look, and is watched anew.
    QString problem;
    const QString identity = FolderIdentity(folder, problem);
    const int fd = init(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        // EMFILE: the user's inotify instances are all taken, as the watches can be.
        const int error = errno;
        if (error == EMFILE)
            return {{},
                    WatchFailure::NoWatchesLeft,
                    QString::fromLocal8Bit(std::strerror(error)),
                    Remedy(QStringLiteral("max_user_instances"), 128)};
        return {{}, WatchFailure::Other, QString::fromLocal8Bit(std::strerror(error)), {}};
    }
    const int folderWatch = addWatch(fd, path.constData(), WatchedEvents);
    if (folderWatch < 0) {
        const int error = errno;
        ::close(fd);
        const WatchFailure failure = error == ENOSPC                       ? WatchFailure::NoWatchesLeft
                                     : error == ENOENT || error == ENOTDIR ? WatchFailure::FolderMissing
                                                                           : WatchFailure::Other;
        return {{},
                failure,
                QString::fromLocal8Bit(std::strerror(error)),
                failure == WatchFailure::NoWatchesLeft ? Remedy(QStringLiteral("max_user_watches"), 8192) : QString()};
    }
    return {std::make_unique<InotifyFolderEvents>(
                fd, QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())), folderWatch),
            WatchFailure::None,
            {},
            {},
            identity};
}

WatchStart WatchFolderEvents(const QString &folder)
{
    return WatchFolderEventsWith(folder,
                                 [](int fd, const char *path, unsigned mask) { return ::inotify_add_watch(fd, path, mask); });
}

std::optional<qint64> FileChangeTime(const QString &folder, const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    struct stat status {};
    if (::fstatat(AT_FDCWD, path.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}
