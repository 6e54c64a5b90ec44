#include "core/platform/FileReplace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Gives the new file the owner, group and mode of the one it replaces, so that
// a write by the superuser leaves a user's file the user's. Changing the owner
// is allowed to the superuser only and the group to members of it; otherwise
// they stay the writer's, as they are for any file the writer makes.
bool TakeAttributesOf(int fd, const struct stat &replaced)
{
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    // After the owner: a change of owner clears the set-user and set-group bits.
    return ::fchmod(fd, replaced.st_mode & 07777) == 0;
}

void SyncFolderOf(const QString &filePath)
{
    // Best effort: file systems without folder flushes are left as they are.
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool ReplaceFileContents(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    struct stat replaced {};
    const bool replacing = ::stat(QFile::encodeName(path).constData(), &replaced) == 0;
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = info.absolutePath() + u'/' + NewTemporaryNameFor(info.fileName());
        // A new file gets the usual rights of new files: 0666 less the umask.
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const bool written = WriteAll(fd, bytes) && (!replacing || TakeAttributesOf(fd, replaced)) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporaryName.constData());
        return false;
    }
    SyncFolderOf(path);
    return true;
}
