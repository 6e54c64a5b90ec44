#pragma once

#include <sys/stat.h>

// Exclusive locks on a mover's two folders, held for the whole run, so that
// movers whose folders overlap (the same task started twice, two tasks
// sharing a folder, tasks in opposite directions) take turns rather than
// work on the same files at once. Each mover takes its locks in one global
// order, by device and inode, so no two movers can wait for each other.
//
// A folder on a file system without locks (some network shares) is used
// unlocked; movers on it may then overlap.
class FolderLocks {
public:
    FolderLocks(int source, const struct stat &sourceStat, int target, const struct stat &targetStat);
    bool TargetLocked() const { return m_targetLocked; }

private:
    bool m_targetLocked = false;
};
