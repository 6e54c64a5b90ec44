#include "core/platform/ProfileFile.h"

#include "core/platform/FileLock.h"
#include "core/platform/FileReplace.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

enum class LoadStatus { Absent, Loaded, Damaged, Unusable };

// What the file at path holds and whether it may be written back: Absent when
// there is none, Unusable when it is not a regular file of sensible size or
// cannot be read, Damaged when it was read but holds a NUL byte, which a
// rewrite must not pass on as text. problem tells why.
LoadStatus Load(const QString &path, ProfileDocument &document, ProfileReadProblem &problem)
{
    using Kind = ProfileReadProblem::Kind;
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!info.isSymLink())
            return LoadStatus::Absent;
        problem = {Kind::NotAFile, {}, 0};
        return LoadStatus::Unusable;
    }
    if (!info.isFile()) {
        problem = {Kind::NotAFile, {}, 0};
        return LoadStatus::Unusable;
    }
    if (info.size() > ProfileFile::MaxFileSize) {
        problem = {Kind::TooLarge, {}, 0};
        return LoadStatus::Unusable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = info.isReadable() ? ProfileReadProblem{Kind::OpenFailed, file.errorString(), 0}
                                    : ProfileReadProblem{Kind::NotPermitted, {}, 0};
        return LoadStatus::Unusable;
    }
    std::optional<ProfileDocument> parsed = ProfileDocument::Parse(file.read(ProfileFile::MaxFileSize + 1));
    if (!parsed) {
        problem = {Kind::TooLarge, {}, 0};
        return LoadStatus::Unusable;
    }
    document = std::move(*parsed);
    if (document.FirstNulLine() > 0) {
        problem = {Kind::NulByte, {}, document.FirstNulLine()};
        return LoadStatus::Damaged;
    }
    return LoadStatus::Loaded;
}

bool IsReadOnly(const QFileInfo &info)
{
    // Checked on the mode bits too: the superuser passes every access check,
    // yet a file nobody may write is meant to stay as it is.
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & anyWrite) || !info.isWritable();
}

// The file at the end of a chain of symbolic links, so that writing replaces
// that file and every link stays; path itself when it is no link. A cycle
// ends at the system's limit on a link, which reading then finds unusable.
QString FinalTarget(const QString &path)
{
    // Where the chain ends at a file, the system resolves it: a target's ".."
    // then leaves the folder a linked folder leads to, which its text cannot tell.
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (!resolved.isEmpty())
        return resolved;
    constexpr int maxLinks = 40;
    QString target = path;
    for (int hop = 0; hop < maxLinks; ++hop) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

std::chrono::milliseconds &LockTimeout()
{
    static std::chrono::milliseconds timeout = ProfileFile::DefaultLockTimeout;
    return timeout;
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

void ProfileFile::SetLockTimeout(std::chrono::milliseconds timeout)
{
    LockTimeout() = timeout;
}

ProfileDocument ProfileFile::Load(ProfileReadProblem *problem) const
{
    ProfileDocument document;
    ProfileReadProblem found;
    ::Load(m_path, document, found);
    if (problem)
        *problem = found;
    return document;
}

QString ProfileFile::Read(const QString &section, const QString &key, const QString &defaultValue) const
{
    return Load().Value(section, key, defaultValue);
}

bool ProfileFile::Update(const std::function<bool(ProfileDocument &)> &edit)
{
    // A symbolic link is written through to the file it names.
    const QString target = FinalTarget(m_path);
    FileLock lock(target + QStringLiteral(".lock"));
    if (!lock.TryLock(LockTimeout())) {
        if (lock.NotARegularFile())
            qWarning("Not written: the lock file %s is not a regular file (a link, a folder or a device); remove it",
                     qPrintable(target + QStringLiteral(".lock")));
        return false;
    }
    // Under the lock no other writer is at work: temporary files are dead writers' leftovers.
    RemoveLeftoverTemporaries(target);
    const QFileInfo info(target);
    ProfileDocument document;
    ProfileReadProblem problem;
    const LoadStatus status = ::Load(target, document, problem);
    if (status == LoadStatus::Unusable || status == LoadStatus::Damaged)
        return false;
    if (!edit(document))
        return true;
    if (document.Refused() || (status == LoadStatus::Loaded && IsReadOnly(info)))
        return false;
    const QByteArray bytes = document.Bytes();
    if (!document.ChangesReadBackFrom(bytes))
        return false;
    return ReplaceFileContents(target, bytes);
}
