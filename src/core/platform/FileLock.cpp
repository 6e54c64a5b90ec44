#include "core/platform/FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct FileLock::Handle {
    int Fd = -1;
    ~Handle()
    {
        if (Fd >= 0)
            ::close(Fd); // closing releases the lock
    }
};

namespace {
bool TryOnce(int fd)
{
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}
} // namespace

bool FileLock::TryLock(std::chrono::milliseconds timeout)
{
    auto handle = std::make_unique<Handle>();
    const QByteArray name = QFile::encodeName(m_path);
    // Links are not followed, so the lock never makes or opens a file elsewhere;
    // no blocking, so a named pipe in its place cannot hold the program up.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    handle->Fd = ::open(name.constData(), O_RDWR | O_CREAT | flags, 0666);
    if (handle->Fd < 0 && errno != ELOOP)
        handle->Fd = ::open(name.constData(), O_RDONLY | flags); // a lock file made by another user
    struct stat status {};
    m_notARegularFile = handle->Fd < 0 ? errno == ELOOP : ::fstat(handle->Fd, &status) != 0 || !S_ISREG(status.st_mode);
    if (handle->Fd < 0 || m_notARegularFile)
        return false;
    const QDeadlineTimer deadline(timeout);
    unsigned long pause = 1;
    while (!TryOnce(handle->Fd)) {
        if (errno != EWOULDBLOCK || deadline.hasExpired())
            return false;
        QThread::msleep(std::min<unsigned long>(pause, static_cast<unsigned long>(deadline.remainingTime()) + 1));
        pause = std::min<unsigned long>(pause * 2, 16);
    }
    m_handle = std::move(handle);
    return true;
}

#else
#include <QLockFile>

struct FileLock::Handle {
    explicit Handle(const QString &path) : lock(path) {}
    QLockFile lock;
};

bool FileLock::TryLock(std::chrono::milliseconds timeout)
{
    auto handle = std::make_unique<Handle>(m_path);
    if (!handle->lock.tryLock(static_cast<int>(timeout.count())))
        return false;
    m_handle = std::move(handle);
    return true;
}
#endif

FileLock::FileLock(QString lockFilePath) : m_path(std::move(lockFilePath)) {}

FileLock::~FileLock() = default;
