// The mover's system calls on Windows. Descriptors are the C library's, each
// over a handle of its own; a name "in a folder" is the folder's full path
// (\\?\, so that long names and any name the file system holds can be given)
// and the name, as UTF-16. A source file is opened with a share mode that
// lets no one write it and lets it be renamed and removed: while the mover
// holds it, no writer can be open and none can start.
#include "move-tool/SystemCalls.h"

#include "move-tool/WindowsFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <io.h>
#include <vector>
#include <windows.h>

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Files created since the last flush of their file system: Windows flushes
// files one by one, not a file system at once.
struct CreatedFile {
    int Fd;
    FileStatus Identity;
};
std::vector<CreatedFile> createdFiles;

HANDLE OpenIn(int dir, const char *name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    std::wstring path;
    if (!PathInFolder(dir, name, path))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        SetErrnoFromWindows();
    return handle;
}

FileDescriptor OpenDescriptor(int dir, const char *name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    return FileDescriptor(AdoptHandle(OpenIn(dir, name, access, share, disposition, flags)));
}

bool SetBasicInformation(HANDLE handle, FILE_BASIC_INFO information)
{
    if (::SetFileInformationByHandle(handle, FileBasicInfo, &information, sizeof information))
        return true;
    SetErrnoFromWindows();
    return false;
}

bool Fails(BOOL done)
{
    if (!done)
        SetErrnoFromWindows();
    return !done;
}

} // namespace

bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP;
}

std::string ErrorWords(int error)
{
    return ErrnoText(error);
}

FileDescriptor OpenFolder(const std::string &path)
{
    const std::wstring full = FullPath(path);
    if (full.empty())
        return {};
    HANDLE handle = ::CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromWindows();
        return {};
    }
    FileDescriptor folder(AdoptHandle(handle));
    FileStatus status;
    if (folder.Valid() && StatOpen(folder.Get(), status) && !S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return {};
    }
    if (folder.Valid())
        RememberFolder(folder.Get(), full);
    return folder;
}

FileDescriptor OpenFolderIn(int dir, const char *name)
{
    std::wstring path;
    if (!PathInFolder(dir, name, path))
        return {};
    FileDescriptor folder = OpenDescriptor(dir, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (folder.Valid())
        RememberFolder(folder.Get(), path);
    return folder;
}

FileDescriptor OpenToRead(int dir, const char *name)
{
    // Delete access is asked for so that the file can be renamed and removed
    // later: a program that holds it open without letting it be is found now.
    return OpenDescriptor(dir, name, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN);
}

FileDescriptor CreateNewFile(int dir, const char *name)
{
    FileDescriptor fd = OpenDescriptor(dir, name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    FileStatus identity;
    if (fd.Valid() && StatOpen(fd.Get(), identity))
        createdFiles.push_back({fd.Get(), identity});
    return fd;
}

FileDescriptor CreateUnnamedFile(int)
{
    errno = EOPNOTSUPP; // Windows names every file it creates
    return {};
}

bool UnnamedFilesUnsupported(int error)
{
    return error == EOPNOTSUPP;
}

bool NameUnnamedFile(int, int, const char *)
{
    errno = EOPNOTSUPP;
    return false;
}

FileDescriptor OpenOrCreateFile(int dir, const char *name)
{
    return OpenDescriptor(dir, name, GENERIC_READ | GENERIC_WRITE, ShareAll, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

// %LOCALAPPDATA%\Tovrane\Locks, in the profile that only the user may enter, made when missing.
RuntimeFolder OpenRuntimeFolder()
{
    std::array<wchar_t, MAX_PATH> base{};
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), static_cast<DWORD>(base.size()));
    if (length == 0 || length >= base.size())
        return {FileDescriptor(), "%LOCALAPPDATA%\\Tovrane\\Locks", {}, "is not known: LOCALAPPDATA names no folder"};
    std::wstring path(base.data(), length);
    RuntimeFolder folder;
    for (const wchar_t *part : {L"\\Tovrane", L"\\Tovrane\\Locks"}) {
        folder.Path = Utf8(path + part);
        if (Fails(::CreateDirectoryW((path + part).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)) {
            folder.Problem = "cannot be made: " + ErrorWords(errno);
            return folder;
        }
    }
    folder.Fd = OpenFolder(folder.Path);
    if (!folder.Fd.Valid())
        folder.Problem = "cannot be opened: " + ErrorWords(errno);
    return folder;
}

FileDescriptor Duplicate(int fd)
{
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (Fails(::DuplicateHandle(::GetCurrentProcess(), HandleOf(fd), ::GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS)))
        return {};
    FileDescriptor duplicate(AdoptHandle(copy));
    std::wstring folder;
    if (duplicate.Valid() && FolderPathOf(fd, folder))
        RememberFolder(duplicate.Get(), folder);
    return duplicate;
}

bool IsOpenDescriptor(int fd)
{
    return fd >= 0 && HandleOf(fd) != INVALID_HANDLE_VALUE;
}

std::optional<std::size_t> RaisedDescriptorLimit()
{
    // The C library's own table of descriptors is the limit: 2048 in all.
    return std::size_t{2048};
}

bool LookAheadPays()
{
    return false; // not measured here
}

void ReserveDescriptors(std::size_t)
{
    // What this spares is a wait of the Linux kernel's: here the table grows without one.
}

bool StatAt(int dir, const char *name, FileStatus &status)
{
    HANDLE handle = OpenIn(dir, name, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = StatHandle(handle, status);
    ::CloseHandle(handle);
    return known;
}

bool StatOpen(int fd, FileStatus &status)
{
    return StatHandle(HandleOf(fd), status);
}

bool NameExists(int dir, const char *name)
{
    std::wstring path;
    return PathInFolder(dir, name, path) && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MayChangeFolder(int)
{
    return true; // what the folder's access list allows shows when a file is renamed or removed
}

std::optional<std::size_t> LongestName(int dir)
{
    DWORD longest = 0;
    if (!::GetVolumeInformationByHandleW(HandleOf(dir), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) || longest == 0)
        return std::nullopt;
    return static_cast<std::size_t>(longest); // in UTF-16 units, which no UTF-8 name has more of than bytes
}

std::string ReadLink(int, const char *)
{
    errno = EOPNOTSUPP; // links are moved by a rename within a volume only
    return {};
}

bool ImmutableOrAppendOnly(int fd)
{
    // A read-only file cannot be removed: its copy would be in both folders.
    FILE_BASIC_INFO information{};
    return ::GetFileInformationByHandleEx(HandleOf(fd), FileBasicInfo, &information, sizeof information) &&
           (information.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY;
}

bool SameContent(int a, int b)
{
    FileStatus sa, sb;
    if (!StatOpen(a, sa) || !StatOpen(b, sb) || sa.st_size != sb.st_size)
        return false;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    for (off_t offset = 0; offset < sa.st_size;) {
        const long long readA = ReadAt(HandleOf(a), bufferA.data(), bufferA.size(), offset);
        if (readA <= 0 || ReadAt(HandleOf(b), bufferB.data(), static_cast<std::size_t>(readA), offset) != readA ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(readA)) != 0)
            return false;
        offset += readA;
    }
    return true;
}

uid_t MoverUser()
{
    return 0;
}

gid_t MoverGroup()
{
    return 0;
}

timespec WallClock()
{
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return TimeOf((static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

int RenameNoReplace(int fromDir, const char *from, int toDir, const char *to, bool *)
{
    std::wstring fromPath, toPath;
    if (!PathInFolder(fromDir, from, fromPath) || !PathInFolder(toDir, to, toPath))
        return -1;
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken, in any case, is never replaced;
    // without MOVEFILE_COPY_ALLOWED another volume is refused (EXDEV) and the mover copies.
    return Fails(::MoveFileExW(fromPath.c_str(), toPath.c_str(), 0)) ? -1 : 0;
}

int RenameToOwnName(int fromDir, const char *from, int toDir, const char *to)
{
    return RenameNoReplace(fromDir, from, toDir, to); // which never removes a name on its own here
}

bool RemoveName(int dir, const char *name)
{
    std::wstring path;
    return PathInFolder(dir, name, path) && !Fails(::DeleteFileW(path.c_str()));
}

bool MakeFolder(int dir, const char *name)
{
    // A new folder takes the access list of the source folder, which the mover's user may change.
    std::wstring path;
    return PathInFolder(dir, name, path) && !Fails(::CreateDirectoryW(path.c_str(), nullptr));
}

bool RemoveFolder(int dir, const char *name)
{
    std::wstring path;
    return PathInFolder(dir, name, path) && !Fails(::RemoveDirectoryW(path.c_str()));
}

bool MakeSymbolicLink(const std::string &, int, const char *)
{
    errno = EOPNOTSUPP;
    return false;
}

bool SetOwner(int, uid_t, gid_t)
{
    return true; // the copy is the mover's user's, as every file the mover makes
}

bool SetMode(int fd, mode_t mode)
{
    FILE_BASIC_INFO information{};
    information.FileAttributes = (mode & S_IWRITE) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    return SetBasicInformation(HandleOf(fd), information);
}

bool SetTimes(int fd, const FileStatus &like)
{
    FILE_BASIC_INFO information{};
    information.LastAccessTime.QuadPart = FileTimeOf(like.st_atim);
    information.LastWriteTime.QuadPart = FileTimeOf(like.st_mtim);
    return SetBasicInformation(HandleOf(fd), information);
}

bool SetLinkTimes(int, const char *, const FileStatus &)
{
    errno = EOPNOTSUPP;
    return false;
}

bool FlushToDisk(int fd)
{
    FileStatus status;
    if (!StatOpen(fd, status))
        return false;
    // A folder's names are in the volume's journal once they are made: there is nothing to flush.
    return S_ISDIR(status.st_mode) || !Fails(::FlushFileBuffers(HandleOf(fd)));
}

bool FlushFileSystem(int fd)
{
    FileStatus folder;
    if (!StatOpen(fd, folder))
        return false;
    std::vector<CreatedFile> left;
    for (const CreatedFile &created : createdFiles) {
        FileStatus now;
        // A descriptor closed since, or given to another file, is no longer one to flush.
        if (!IsOpenDescriptor(created.Fd) || !StatOpen(created.Fd, now) || !SameInode(now, created.Identity))
            continue;
        if (now.st_dev != folder.st_dev) {
            left.push_back(created);
            continue;
        }
        if (Fails(::FlushFileBuffers(HandleOf(created.Fd))))
            return false;
    }
    createdFiles = std::move(left);
    return true;
}

bool TryLock(int fd)
{
    return TryLockHandle(HandleOf(fd));
}

void Unlock(int fd)
{
    UnlockHandle(HandleOf(fd));
}

LockOwner LockHolder(int)
{
    return {}; // Windows does not tell who holds a lock
}

void IgnoreBrokenPipes()
{
    // A write to a pipe whose reader has gone fails with an error here; no signal ends the process.
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 30));
        const int written = ::_write(fd, data.data(), piece);
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
