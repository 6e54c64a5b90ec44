/*
 * Compares timestamps to the nanosecond, and files by device and inode together.
 */
#include "move-tool/FileStatus.h"

bool SameTimestamp(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameInode(const FileStatus &a, const FileStatus &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
