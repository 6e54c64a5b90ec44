#pragma once

#include "move-tool/FileStatus.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <windows.h>

// What the Windows files of the mover share: descriptors over handles, UTF-8
// names as UTF-16 paths, and Windows' errors as errno.

HANDLE HandleOf(int fd);
// A descriptor that owns handle; -1, with errno, when handle is invalid or no descriptor is free.
int AdoptHandle(HANDLE handle);

// Sets errno to what GetLastError() says.
void SetErrnoFromWindows();
// The text of an errno value, also of those the C library has no text for.
std::string ErrnoText(int error);

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);
// The path made absolute, as \\?\ takes it; empty, with errno, when it cannot be.
std::wstring FullPath(const std::string &path);
// The full path of name in the open folder dir; false, with errno, when the folder's path cannot be had.
bool PathInFolder(int dir, const char *name, std::wstring &path);
bool FolderPathOf(int dir, std::wstring &path);
// Keeps the path that the folder fd was opened by, for PathInFolder.
void RememberFolder(int fd, const std::wstring &path);

// An exclusive lock of a byte far past the end of the file, without waiting,
// so the lock keeps no one from the file's bytes; the system drops it when the
// handle is closed. False, with errno EWOULDBLOCK when another holds it.
bool TryLockHandle(HANDLE handle);
void UnlockHandle(HANDLE handle);

bool StatHandle(HANDLE handle, FileStatus &status);
// Between Windows' file times (100 ns since 1601) and times since 1970.
timespec TimeOf(long long fileTime);
long long FileTimeOf(const timespec &time);

// What a read or write at offset, or a lock of the byte there, is given.
OVERLAPPED OverlappedAt(off_t offset);
// Reads at most size bytes at offset; the bytes read, or -1 with errno.
long long ReadAt(HANDLE handle, char *data, std::size_t size, off_t offset);
