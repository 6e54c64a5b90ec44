#pragma once

#include <QString>

#include <cstdint>

// What FileLock asks of the system, in a file of each system's own: a lock
// file opened without following a link, and a lock on it that the system
// drops when the file is closed or its process ends.
namespace FileLockSystem {

using Native = std::intptr_t;
constexpr Native Closed = -1;

// Opens or makes the lock file; Closed on failure. notARegularFile tells
// whether the failure is a link, a folder or a device in its place.
Native Open(const QString &path, bool &notARegularFile);

enum class Attempt { Taken, Busy, Failed };
Attempt TryOnce(Native file);

// Closing releases the lock.
void Close(Native file);

} // namespace FileLockSystem
