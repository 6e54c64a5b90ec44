/*
 * Lets code written around descriptors, errno, stat fields and UTF-8 names work on Windows handles
 * and UTF-16 paths. Paths are built in two ways: FullPath makes one absolute from text, and
 * PathInFolder joins a name to the path of an open folder. The latter relies on knownFolders,
 * which RememberFolder fills after a folder is opened; without a matching entry the system is
 * asked for the path. StatHandle supplies the identity that tells whether an entry still belongs
 * to its descriptor.
 */
#include "move-tool/WindowsFiles.h"

#include <cerrno>
#include <cstring>
#include <io.h>
#include <unordered_map>

// The descriptor keeps owning the handle, so callers must not close what they get here.
HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); // NOLINT(performance-no-int-to-ptr): the C library's handle
}

int AdoptHandle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    // Ownership passes in on failure too: the handle is closed here, and the caller must not close
    // it again. errno is set last so that the close cannot disturb it.
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

void SetErrnoFromWindows()
{
    // This must run straight after the failed call, as a later system call may replace the last
    // error.
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        errno = ENOENT;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EWOULDBLOCK; // another program has the file open
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_NOT_SAME_DEVICE:
        errno = EXDEV;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_DIRECTORY:
        errno = ENOTDIR;
        break;
    case ERROR_DIR_NOT_EMPTY:
        errno = ENOTEMPTY;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        errno = EINVAL;
        break;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        errno = EOPNOTSUPP;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        errno = EPIPE;
        break;
    default:
        errno = EIO;
    }
}

std::string ErrnoText(int error)
{
    switch (error) {
    case EWOULDBLOCK:
        return "Another program has the file open";
    case EOPNOTSUPP:
        return "Operation not supported";
    case ECANCELED:
        return "Operation canceled";
    case ELOOP:
        return "Too many levels of symbolic links";
    case ESTALE:
        return "The file changed meanwhile";
    default:
        return std::strerror(error);
    }
}

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // The strict flag makes malformed UTF-8 fail instead of being replaced, so an empty result for
    // non-empty input means the bytes were invalid. FullPath and PathInFolder rely on this to
    // report EILSEQ.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                             nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    // Without a strict flag, an unpaired surrogate becomes the replacement character, so such a
    // name does not convert back to the same UTF-16.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                                             nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring FullPath(const std::string &path)
{
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        errno = path.empty() ? ENOENT : EILSEQ;
        return {};
    }
    // Asked with no buffer, the call returns the size including the terminator; with one that
    // fits, it returns the length without it. For C:\a that is 5, then 4, so a second result not
    // below the first means the path did not fit.
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length ? ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) : 0;
    if (written == 0 || written >= length) {
        SetErrnoFromWindows();
        return {};
    }
    full.resize(written);
    // This test precedes the next because such a path also begins with two backslashes and would
    // be taken for a network share.
    if (full.starts_with(LR"(\\?\)"))
        return full;
    // The two leading backslashes are dropped: \\server\share becomes \\?\UNC\server\share.
    if (full.starts_with(LR"(\\)")) // \\server\share
        return LR"(\\?\UNC\)" + full.substr(2);
    // Windows does not normalise paths behind this prefix, which is why the path is made absolute
    // first: C:\a becomes \\?\C:\a.
    return LR"(\\?\)" + full;
}

namespace {

// The paths of the folders opened, by descriptor, with the folder's identity:
// a descriptor closed and given to another folder is told by it.
struct KnownFolder {
    std::wstring Path;
    FileStatus Identity;
};
std::unordered_map<int, KnownFolder> knownFolders;

bool FinalPath(HANDLE folder, std::wstring &path)
{
    const DWORD length = ::GetFinalPathNameByHandleW(folder, nullptr, 0, VOLUME_NAME_DOS);
    if (length == 0) {
        SetErrnoFromWindows();
        return false;
    }
    path.assign(length, L'\0');
    const DWORD written = ::GetFinalPathNameByHandleW(folder, path.data(), length, VOLUME_NAME_DOS);
    if (written == 0 || written >= length) {
        SetErrnoFromWindows();
        return false;
    }
    path.resize(written);
    return true;
}

// The folder's path: the one it was opened by where known (the system's own
// answer has a limit on its length on some systems), else the system's.
bool FolderPath(int dir, std::wstring &path)
{
    const auto known = knownFolders.find(dir);
    FileStatus identity;
    // The number alone proves nothing, as descriptors are reused; the open folder must still have
    // the identity noted with the path.
    if (known != knownFolders.end() && StatHandle(HandleOf(dir), identity) && SameInode(identity, known->second.Identity)) {
        path = known->second.Path;
        return true;
    }
    return FinalPath(HandleOf(dir), path);
}

} // namespace

void RememberFolder(int fd, const std::wstring &path)
{
    FileStatus identity;
    // When the identity cannot be read nothing is stored, and later lookups fall back on the
    // system's answer.
    if (StatHandle(HandleOf(fd), identity))
        knownFolders[fd] = KnownFolder{path, identity};
}

bool PathInFolder(int dir, const char *name, std::wstring &path)
{
    if (!FolderPath(dir, path))
        return false;
    const std::wstring wideName = Wide(name);
    if (wideName.empty()) {
        errno = EILSEQ;
        return false;
    }
    if (!path.ends_with(L'\\'))
        path += L'\\';
    path += wideName;
    return true;
}

bool FolderPathOf(int dir, std::wstring &path)
{
    return FolderPath(dir, path);
}

namespace {

constexpr long long FileTimeOf1970 = 116444736000000000LL;

} // namespace

timespec TimeOf(long long fileTime)
{
    const long long since1970 = fileTime - FileTimeOf1970;
    long long seconds = since1970 / 10000000, rest = since1970 % 10000000;
    // Division rounds toward zero, but tv_nsec must not be negative. One tick before 1970 gives 0
    // seconds and rest -1, which becomes -1 second and 9999999 ticks, or 999999900 ns.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(rest * 100);
    return time;
}

long long FileTimeOf(const timespec &time)
{
    // Anything below 100 ns is dropped: 250 ns becomes 2 ticks, which TimeOf gives back as 200 ns.
    return static_cast<long long>(time.tv_sec) * 10000000 + time.tv_nsec / 100 + FileTimeOf1970;
}

bool StatHandle(HANDLE handle, FileStatus &status)
{
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    // Two queries are needed: the first gives identity, links and size, the second the change time
    // that the first lacks. status is left untouched unless both succeed.
    if (!::GetFileInformationByHandle(handle, &information) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
        SetErrnoFromWindows();
        return false;
    }
    const DWORD attributes = information.dwFileAttributes;
    status = FileStatus{};
    status.st_dev = information.dwVolumeSerialNumber;
    status.st_ino = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    mode_t type = S_IFREG;
    // Reparse points are tested first because a link to a folder also carries the directory
    // attribute and would otherwise pass for a real folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        type = S_IFLNK;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        type = S_IFDIR;
    const mode_t access = (attributes & FILE_ATTRIBUTE_READONLY) ? S_IREAD : S_IREAD | S_IWRITE;
    status.st_mode = static_cast<mode_t>(type | access);
    status.st_nlink = information.nNumberOfLinks;
    status.st_size = static_cast<off_t>((std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow);
    status.st_atim = TimeOf(times.LastAccessTime.QuadPart);
    status.st_mtim = TimeOf(times.LastWriteTime.QuadPart);
    status.st_ctim = TimeOf(times.ChangeTime.QuadPart);
    return true;
}

OVERLAPPED OverlappedAt(off_t offset)
{
    const auto position = static_cast<std::uint64_t>(offset);
    OVERLAPPED at{};
    // The halves of the offset are fields of a union, as the system's interface has them.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    // An offset of 0x100000005 is split into Offset 5 and OffsetHigh 1.
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
    return at;
}

long long ReadAt(HANDLE handle, char *data, std::size_t size, off_t offset)
{
    OVERLAPPED at = OverlappedAt(offset);
    DWORD got = 0;
    // The size is capped at 1 GiB so that it fits a DWORD; a caller wanting more has to read again
    // from a later offset.
    if (!::ReadFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, &at)) {
        // With an explicit offset, reading at or past the end is reported as an error, which is
        // turned into the usual count of 0.
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        SetErrnoFromWindows();
        return -1;
    }
    return got;
}

namespace {

OVERLAPPED LockedByte()
{
    return OverlappedAt(0x7FFFFFFFFFFFFFFE);
}

} // namespace

bool TryLockHandle(HANDLE handle)
{
    OVERLAPPED at = LockedByte();
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return true;
    const DWORD error = ::GetLastError();
    // Both codes mean that the lock could not be had at once; other errors become ENOLCK, so
    // callers can tell a busy file from a failed lock.
    errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK : ENOLCK;
    return false;
}

void UnlockHandle(HANDLE handle)
{
    // Unlocking has to name exactly the range that was locked, so both functions take it from
    // LockedByte with a length of 1.
    OVERLAPPED at = LockedByte();
    ::UnlockFileEx(handle, 0, 1, 0, &at);
}
