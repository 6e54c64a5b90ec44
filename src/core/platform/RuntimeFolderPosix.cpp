/*
 * Takes the folder OpenRuntimeFolder settles on, and turns its result into a Qt path or a problem
 * text.
 */
#include "core/platform/RuntimeFolder.h"

#include "move-tool/SystemCalls.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

QString UserRuntimeFolder(QString &problem)
{
    // The movers' own choice, so that the program's lock and socket live beside their lock files.
    const RuntimeFolder folder = OpenRuntimeFolder();
    QString path = QFile::decodeName(QByteArray::fromStdString(folder.Path));
    // The valid descriptor, not the path, tells that the folder was accepted: a refused one has a
    // path too, which the problem text names.
    if (folder.Fd.Valid())
        return path;
    problem = folder.OtherOwner.empty()
                  ? QStringLiteral("%1 %2").arg(path, QString::fromStdString(folder.Problem))
                  : QStringLiteral("%1 belongs to %2, not to this user").arg(path, QString::fromStdString(folder.OtherOwner));
    return {};
}

QString FolderIdentity(const QString &folder, QString &problem)
{
    struct stat status {};
    // stat follows links, so a link and the folder it leads to give one identity: device 2049 and
    // inode 255 become "801-ff".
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
