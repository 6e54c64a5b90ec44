#include "core/platform/FileReplace.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace {

// ".<name>.tmp-" followed by this many lower-case hexadecimal digits.
constexpr qsizetype RandomDigits = 12;

QString TemporaryPrefix(const QString &fileName)
{
    return u'.' + fileName + QStringLiteral(".tmp-");
}

#ifdef Q_OS_UNIX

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

#endif

} // namespace

bool IsTemporaryNameFor(const QString &name, const QString &fileName)
{
    const QString prefix = TemporaryPrefix(fileName);
    if (name.size() != prefix.size() + RandomDigits || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (!((name[i] >= u'0' && name[i] <= u'9') || (name[i] >= u'a' && name[i] <= u'f')))
            return false;
    return true;
}

void RemoveLeftoverTemporaries(const QString &path)
{
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    const QString prefix = TemporaryPrefix(info.fileName());
    for (const QFileInfo &entry : folder.entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System))
        if (IsTemporaryNameFor(entry.fileName(), info.fileName()) && !entry.isSymLink())
            folder.remove(entry.fileName());
}

#ifdef Q_OS_UNIX

bool ReplaceFileContents(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    struct stat replaced {};
    const bool replacing = ::stat(QFile::encodeName(path).constData(), &replaced) == 0;
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        const QString digits =
            QString::number(QRandomGenerator::global()->generate64() >> 16, 16).rightJustified(RandomDigits, u'0');
        temporary = info.absolutePath() + u'/' + TemporaryPrefix(info.fileName()) + digits;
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

#else

bool ReplaceFileContents(const QString &path, const QByteArray &bytes)
{
    // Windows: the save file writes a temporary file, with the permissions of
    // the file it replaces, and renames it with write-through.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size() && file.commit();
}

#endif
