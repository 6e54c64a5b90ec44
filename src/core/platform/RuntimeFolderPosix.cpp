/*
 * Finds the user's folder by testing candidates in turn: the session folder first, then one under
 * /tmp that is created on demand. Both must pass the same type, owner and mode test.
 */
#include "core/platform/RuntimeFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when path is a folder (not a link) of the user that nobody else may enter.
bool IsPrivateFolder(const QString &path, QString &problem)
{
    struct stat status {};
    // lstat examines a link itself, so a link to a proper folder fails the S_ISDIR test below.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        problem = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // 077 covers the group and other bits: mode 0700 passes, 0750 leaves 050 and is refused.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        problem = QStringLiteral("%1 is not a folder of this user's closed to others").arg(path);
        return false;
    }
    return true;
}

} // namespace

QString UserRuntimeFolder(QString &problem)
{
    const QString uid = QString::number(::geteuid());
    QString session = QStringLiteral("/run/user/") + uid;
    // Kept apart from problem, which stays untouched when the fallback succeeds.
    QString sessionProblem;
    if (IsPrivateFolder(session, sessionProblem))
        return session;
    QString own = QStringLiteral("/tmp/tovrane-") + uid;
    // EEXIST is accepted because an earlier run may have made the folder; the check below still
    // decides.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        problem = QStringLiteral("cannot make %1: %2").arg(own, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    return IsPrivateFolder(own, problem) ? own : QString();
}

QString FolderIdentity(const QString &folder, QString &problem)
{
    struct stat status {};
    // stat follows links, so a link and its target yield one identity.
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0) {
        problem = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    return IdentityOf(status.st_dev, status.st_ino);
}

QString UserLocalSocketName(const QString &runtimeFolder, const QString &name)
{
    return runtimeFolder + u'/' + name;
}
