#include "core/platform/FileLockSystem.h"

#include "move-tool/WindowsFiles.h"

#include <QDir>

#include <cerrno>
#include <windows.h>

namespace FileLockSystem {

Native Open(const QString &path, bool &notARegularFile)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // A link (reparse point) is opened as itself, never followed, and then refused.
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A folder cannot be opened as a file.
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        notARegularFile = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
        return Closed;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    notARegularFile = ::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &information) ||
                      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
    if (notARegularFile) {
        ::CloseHandle(file);
        return Closed;
    }
    return reinterpret_cast<Native>(file);
}

Attempt TryOnce(Native file)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the lock's interface keeps the handle as an integer
    if (TryLockHandle(reinterpret_cast<HANDLE>(file)))
        return Attempt::Taken;
    // errno must be read before another call can change it.
    return errno == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
}

void Close(Native file)
{
    ::CloseHandle(reinterpret_cast<HANDLE>(file)); // NOLINT(performance-no-int-to-ptr): as in TryOnce
}

} // namespace FileLockSystem
