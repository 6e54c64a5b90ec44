#include "move-tool/FolderLocks.h"

#include <cerrno>
#include <sys/file.h>
#include <tuple>

namespace {

bool LockFolder(int folder)
{
    // Waits for a mover that holds it; a file system without locks says so at once.
    while (::flock(folder, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

FolderLocks::FolderLocks(int source, const struct stat &sourceStat, int target, const struct stat &targetStat)
{
    if (std::tie(sourceStat.st_dev, sourceStat.st_ino) < std::tie(targetStat.st_dev, targetStat.st_ino)) {
        LockFolder(source);
        m_targetLocked = LockFolder(target);
    } else {
        m_targetLocked = LockFolder(target);
        LockFolder(source);
    }
}
