#pragma once

#include "move-tool/FailureReason.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/FileStatus.h"
#include "move-tool/SystemCalls.h"

#include <optional>
#include <string>

// Exclusive locks on a mover's two folders, held for the whole run, so that
// movers whose folders overlap (the same task started twice, two tasks
// sharing a folder, tasks in opposite directions) take turns rather than
// work on the same files at once.
//
// A folder is locked through a lock file named after its device and inode in
// the user's private runtime folder: no other user can open it, so no one
// else can hold a task up or switch the locks off, and it works where the
// folder's own file system has no locks (network shares without a lock
// service). Where that folder or a lock file in it cannot be had, the run
// must not begin, and Unlockable says why. Movers of other
// machines are kept out by the folder's own lock, taken without waiting where
// the file system has locks. A folder is held when its lock file is locked
// and its own lock taken or not to be had; a run whose folders are not both
// held must not rely on another mover staying away.
//
// Each mover takes its lock files in one global order, by device and inode,
// so no two movers can wait for each other, and waits for each at most
// waitSeconds; then it gives up, and Busy says who held the folder.
class FolderLocks {
public:
    FolderLocks(int source, const FileStatus &sourceStat, int target, const FileStatus &targetStat, long long waitSeconds);
    ~FolderLocks();
    FolderLocks(const FolderLocks &) = delete;
    FolderLocks &operator=(const FolderLocks &) = delete;

    // The folder that another process held past the wait.
    struct Holder {
        bool Source = false; // otherwise the target
        pid_t Pid = 0;       // 0 when it cannot be told
        std::string Program;
    };
    const std::optional<Holder> &Busy() const { return m_busy; }
    // Why the lock files cannot be had: the runtime folder is another user's, or unusable.
    const std::optional<FailureReason> &Unlockable() const { return m_unlockable; }
    // A note for the run when the lock files' file system has no locks: the run goes on, unlocked.
    const std::optional<FailureReason> &Unlocked() const { return m_unlocked; }
    bool TargetHeld() const { return m_target.Held(); }
    bool BothHeld() const { return m_source.Held() && m_target.Held(); }

private:
    struct Lock {
        int Folder = -1;
        FileDescriptor File; // the locked lock file
        std::string Name;    // its name in the runtime folder
        bool OwnLock = false;
        bool OwnLockHeldElsewhere = false;
        bool Held() const { return File.Valid() && !OwnLockHeldElsewhere; }
    };
    bool Take(Lock &lock, const FileStatus &folderStat, long long waitSeconds, bool isSource);
    void Release(Lock &lock) const;

    RuntimeFolder m_runtimeFolder;
    Lock m_source, m_target;
    std::optional<Holder> m_busy;
    std::optional<FailureReason> m_unlockable, m_unlocked;
};
