#include "move-tool/FolderLocks.h"

#include "move-tool/MoveReport.h"
#include "move-tool/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <tuple>

namespace {

// "cannot lock the folders against other movers: the lock folder '<path>' ...".
FailureReason LockFolderUnusable(const std::string &path, const std::string &otherOwner, const std::string &problem)
{
    std::string told = "cannot lock the folders against other movers: the lock folder '" + PrintableName(path) + "' ";
    if (!otherOwner.empty())
        return {told + "belongs to " + otherOwner + ", not to this user", Coded("lock-folder-owner", {path, otherOwner})};
    return {told + problem, Coded("lock-folder", {path, problem})};
}

} // namespace

FolderLocks::FolderLocks(int source, const FileStatus &sourceStat, int target, const FileStatus &targetStat,
                         long long waitSeconds)
    : m_runtimeFolder(OpenRuntimeFolder())
{
    m_source.Folder = source;
    m_target.Folder = target;
    if (!m_runtimeFolder.Fd.Valid()) {
        m_unlockable = LockFolderUnusable(m_runtimeFolder.Path, m_runtimeFolder.OtherOwner, m_runtimeFolder.Problem);
        return;
    }
    const bool sourceFirst = std::tie(sourceStat.st_dev, sourceStat.st_ino) < std::tie(targetStat.st_dev, targetStat.st_ino);
    if (sourceFirst ? Take(m_source, sourceStat, waitSeconds, true) && Take(m_target, targetStat, waitSeconds, false)
                    : Take(m_target, targetStat, waitSeconds, false) && Take(m_source, sourceStat, waitSeconds, true))
        return;
    Release(m_source);
    Release(m_target);
}

FolderLocks::~FolderLocks()
{
    // The folders' own locks go first: a mover that takes the lock files next finds them free.
    Release(m_source);
    Release(m_target);
}

// Locks the folder's lock file, waiting at most waitSeconds for another
// mover; false when it gave up or the lock file cannot be made. A folder
// whose lock file's file system has no locks is used unlocked, and Unlocked says so.
bool FolderLocks::Take(Lock &lock, const FileStatus &folderStat, long long waitSeconds, bool isSource)
{
    char name[96];
    std::snprintf(name, sizeof name, "tovrane-move-%jx-%jx.lock", static_cast<uintmax_t>(folderStat.st_dev),
                  static_cast<uintmax_t>(folderStat.st_ino));
    lock.Name = name;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        FileDescriptor file = OpenOrCreateFile(m_runtimeFolder.Fd.Get(), name);
        if (!file.Valid()) {
            m_unlockable = LockFolderUnusable(m_runtimeFolder.Path, {}, "cannot hold a lock file: " + ErrorWords(errno));
            return false;
        }
        bool locked = false;
        while (!(locked = TryLock(file.Get())) && errno == EWOULDBLOCK) {
            if (std::chrono::steady_clock::now() >= deadline) {
                const LockOwner owner = LockHolder(file.Get());
                m_busy = Holder{isSource, owner.Pid, owner.Program};
                return false;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(100));
        }
        if (!locked) { // no locks where the lock files are
            m_unlocked = FailureReason{"the lock folder '" + PrintableName(m_runtimeFolder.Path) +
                                           "' has no file locks: the folders are not locked against other movers",
                                       Coded("lock-folder-unlocked", {m_runtimeFolder.Path})};
            break;
        }
        // A holder removes its lock file before it lets go: a lock on a removed file is taken again.
        FileStatus opened{}, named{};
        if (StatOpen(file.Get(), opened) && StatAt(m_runtimeFolder.Fd.Get(), name, named) && SameInode(opened, named)) {
            lock.File = std::move(file);
            break;
        }
    }
    if (TryLock(lock.Folder))
        lock.OwnLock = true;
    else
        lock.OwnLockHeldElsewhere = errno == EWOULDBLOCK;
    return true;
}

void FolderLocks::Release(Lock &lock) const
{
    if (lock.OwnLock)
        Unlock(lock.Folder);
    lock.OwnLock = false;
    if (lock.File.Valid())
        RemoveName(m_runtimeFolder.Fd.Get(), lock.Name.c_str());
    lock.File = FileDescriptor();
}
