#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the history asks of the operating system: each system has its own file.

// True when the process of that number is running.
bool ProcessAlive(std::int64_t pid);
std::int64_t CurrentProcess();

// Which file a path names: its device (volume) and its number on it.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
};
// Nothing when the path names no file that can be looked at.
std::optional<FileIdentity> IdentityOf(const std::string &path);
// False when the path names something that holds no data of its own, where a
// history cannot be: a folder, a FIFO, a device (links followed).
bool CanHoldFile(const std::string &path);

// A task's folder as the history keeps it, the same whichever program records
// or looks it up: the path made absolute against the working folder. On
// Windows that is the full path as its users write it, with backslashes and
// without the long-path prefix, in UTF-8; elsewhere the bytes as given. The
// path itself where it cannot be made absolute.
std::string TaskFolderForm(const std::string &path);
// The form that a folder an earlier version recorded has now: on Windows
// without the long-path prefix that the mover recorded then.
std::string RecordedFolderForm(const std::string &recorded);
