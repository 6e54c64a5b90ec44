/*
 * Opens the folder that holds a path and calls fsync on it, since on Unix a new name is stored in
 * the folder, not the file.
 */
#include "platform/DurableFolder.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

void SyncFolderOf(const QString &filePath)
{
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
#else
    // Windows makes a completed rename durable on its own.
    Q_UNUSED(filePath);
#endif
}
