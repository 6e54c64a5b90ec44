/*
 * Replaces a file's contents by way of a temporary file in the same folder, which keeps the final
 * rename within one file system. On Unix ReplaceFileContents does each step itself; elsewhere
 * QSaveFile does. TemporaryPrefix and RandomDigits define the name form for both the writer and
 * the clean-up, so a change to either must keep IsTemporaryNameFor in step, or leftovers would no
 * longer be recognised.
 */
#include "platform/FileReplace.h"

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

// Translates bit by bit, since Qt's permission values differ from those of mode_t. Only the nine
// owner, group and other bits are carried over.
mode_t ModeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto &[permission, bit] : bits)
        if (permissions & permission)
            mode |= bit;
    return mode;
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

// For "a.txt", ".a.txt.tmp-0123456789ab" matches, while eleven digits or a capital "B" do not.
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
    // The wildcard only narrows the listing; the exact check decides, so a user's ".a.txt.tmp-old"
    // stays.
    for (const QFileInfo &entry : folder.entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System))
        if (IsTemporaryNameFor(entry.fileName(), info.fileName()) && !entry.isSymLink())
            folder.remove(entry.fileName());
}

#ifdef Q_OS_UNIX

bool ReplaceFileContents(const QString &path, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    const QFileInfo info(path);
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Shifting out 16 of 64 bits leaves 48, at most twelve hexadecimal digits. Smaller values
        // are padded, so 0xabc becomes "000000000abc".
        const QString digits =
            QString::number(QRandomGenerator::global()->generate64() >> 16, 16).rightJustified(RandomDigits, u'0');
        temporary = info.absolutePath() + u'/' + TemporaryPrefix(info.fileName()) + digits;
        // A new file gets the usual rights of new files: 0666 less the umask.
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try with new digits.
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // The rights are set before the flush and the rename, so the file never appears under its real
    // name with other rights.
    const bool written = WriteAll(fd, bytes) && (!permissions || ::fchmod(fd, ModeOf(*permissions)) == 0) && ::fsync(fd) == 0;
    // close can report a late write error, so its result counts too. It runs even when writing
    // failed, which keeps the descriptor from leaking.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporaryName.constData());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

#else

bool ReplaceFileContents(const QString &path, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    // Windows: the save file writes a temporary file and renames it with write-through.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (permissions)
        file.setPermissions(*permissions);
    // Without a successful commit QSaveFile drops its temporary file and the old contents stay.
    return file.write(bytes) == bytes.size() && file.commit();
}

#endif
