#pragma once

#include <ctime>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

// The file system calls the mover builds on, each small enough to be tried
// alone: the one place where what POSIX and Linux offer is asked for directly.

bool SameTimestamp(const timespec &a, const timespec &b);
bool SameInode(const struct stat &a, const struct stat &b);

// True when error says that the file system has no locks, rather than that a lock is held.
bool LocksUnsupported(int error);

// "what: the text of error".
std::string ErrorText(std::string_view what, int error);

// A rename that never replaces. File systems without the flag get a hard
// link, which never replaces either, and the removal of the old name; when
// that removal fails the link is taken back. Where that fails too, the file
// has both names and *bothNames, when given, is set.
int RenameNoReplace(int fromDir, const char *from, int toDir, const char *to, bool *bothNames = nullptr);

// True when both open files hold the same bytes.
bool SameContent(int a, int b);

// The text of the symbolic link name in dir; empty when it cannot be read.
std::string ReadLink(int dir, const char *name);

// True when the open file or folder may not be changed or only be added to.
bool ImmutableOrAppendOnly(int fd);

// A listing of the open folder, on a descriptor of its own that closedir
// closes; null, with errno, when it cannot be begun.
DIR *OpenListing(int folder);
