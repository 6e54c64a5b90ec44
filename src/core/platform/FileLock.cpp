/*
 * Takes the lock by trying without blocking and sleeping between tries until the deadline. The
 * handle passes to the object only on success; on the other paths its destructor closes the file
 * at once.
 */
#include "core/platform/FileLock.h"

#include "core/platform/FileLockSystem.h"

#include <QDeadlineTimer>
#include <QThread>

struct FileLock::Handle {
    FileLockSystem::Native File = FileLockSystem::Closed;
    ~Handle()
    {
        if (File != FileLockSystem::Closed)
            FileLockSystem::Close(File);
    }
};

FileLock::FileLock(QString lockFilePath) : m_path(std::move(lockFilePath)) {}

// Defined here because unique_ptr needs the complete Handle to delete it.
FileLock::~FileLock() = default;

bool FileLock::TryLock(std::chrono::milliseconds timeout)
{
    auto handle = std::make_unique<Handle>();
    handle->File = FileLockSystem::Open(m_path, m_notARegularFile);
    if (handle->File == FileLockSystem::Closed)
        return false;
    // The first try comes before the deadline is checked, so a timeout of zero still tries once.
    const QDeadlineTimer deadline(timeout);
    unsigned long pause = 1;
    for (FileLockSystem::Attempt attempt = FileLockSystem::TryOnce(handle->File); attempt != FileLockSystem::Attempt::Taken;
         attempt = FileLockSystem::TryOnce(handle->File)) {
        if (attempt == FileLockSystem::Attempt::Failed || deadline.hasExpired())
            return false;
        QThread::msleep(std::min<unsigned long>(pause, static_cast<unsigned long>(deadline.remainingTime()) + 1));
        // The pauses run 1, 2, 4, 8 and then 16 ms.
        pause = std::min<unsigned long>(pause * 2, 16);
    }
    m_handle = std::move(handle);
    return true;
}
