#include "core/platform/FileLockSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileLockSystem {

Native Open(const QString &path, bool &notARegularFile)
{
    const QByteArray name = QFile::encodeName(path);
    // Links are not followed, so the lock never makes or opens a file elsewhere;
    // no blocking, so a named pipe in its place cannot hold the program up.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && errno != ELOOP)
        fd = ::open(name.constData(), O_RDONLY | flags); // a lock file made by another user
    struct stat status {};
    notARegularFile = fd < 0 ? errno == ELOOP : ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
    if (fd >= 0 && notARegularFile) {
        ::close(fd);
        return Closed;
    }
    return fd < 0 ? Closed : fd;
}

Attempt TryOnce(Native file)
{
    int result = 0;
    do
        result = ::flock(static_cast<int>(file), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return Attempt::Taken;
    return errno == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
}

void Close(Native file)
{
    ::close(static_cast<int>(file));
}

} // namespace FileLockSystem
