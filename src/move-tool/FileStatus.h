#pragma once

#include <ctime>

// The attributes of a file as the mover looks at them: struct stat where the
// system has one, and the same fields filled from the system's own calls
// where it has none (with the POSIX names the mover uses that it lacks).
#ifdef _WIN32
#include "move-tool/FileStatusWindows.h"
#else
#include <sys/stat.h>
#include <sys/types.h>
using FileStatus = struct stat;
#endif

bool SameTimestamp(const timespec &a, const timespec &b);
bool SameInode(const FileStatus &a, const FileStatus &b);
