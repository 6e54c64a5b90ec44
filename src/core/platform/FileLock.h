#pragma once

#include <QString>

#include <chrono>
#include <memory>

// An advisory lock on a lock file, across processes, held from a successful
// tryLock until the object ends. The system releases it when the holding
// process ends in any way, so a killed holder never blocks the others.
class FileLock {
public:
    explicit FileLock(QString lockFilePath);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Waits up to timeout for the lock; false when another holder kept it or
    // the lock file cannot be opened or made. A symbolic link is never
    // followed: a lock file that is not a regular file is refused.
    bool TryLock(std::chrono::milliseconds timeout);
    // After a failed TryLock: true when the lock file is a link, a folder or a
    // device, which waiting will not change.
    bool NotARegularFile() const { return m_notARegularFile; }

private:
    QString m_path;
    bool m_notARegularFile = false;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};
