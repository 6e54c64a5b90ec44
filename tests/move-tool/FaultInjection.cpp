// Loaded into tovrane-move by the tests (LD_PRELOAD) to make system calls
// fail as failing disks and unusual file systems do. Each fault is switched
// on by an environment variable:
//   MOVER_FAULT_SYNC=1            fsync, fdatasync and syncfs fail with EIO
//   MOVER_FAULT_SYNC_FOLDERS=1    fsync of a folder fails with EIO
//   MOVER_FAULT_NO_RENAME_FLAG=1  renameat2 with flags fails with EINVAL
//   MOVER_FAULT_UNLINK_IN=FOLDER  unlinkat in FOLDER fails with EPERM
//   MOVER_FAULT_NO_LOCKS=1        flock fails with ENOLCK
//   MOVER_FAULT_NO_LOCKS_IN=A:B   flock of folder A or B, or of a file in them, fails with ENOLCK
//   MOVER_FAULT_NO_LEASES=1       F_SETLEASE fails with EINVAL
//   MOVER_FAULT_NO_XATTRS=1       fsetxattr fails with ENOTSUP
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool On(const char *fault)
{
    return std::getenv(fault) != nullptr;
}

template <typename Function> Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int Fail(int error)
{
    errno = error;
    return -1;
}

std::string FolderOf(int dirFd)
{
    char entry[64], target[4096];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", dirFd);
    const ssize_t length = ::readlink(entry, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// True when fd is one of the folders listed (separated by colons) or a file directly in one.
bool InListedFolder(int fd, const char *list)
{
    const std::string path = FolderOf(fd);
    const std::string parent = path.substr(0, path.rfind('/'));
    const std::string folders = std::string(":") + list + ':';
    return !path.empty() &&
           (folders.find(':' + path + ':') != std::string::npos || folders.find(':' + parent + ':') != std::string::npos);
}

bool IsFolder(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

extern "C" {

int fsync(int fd)
{
    if (On("MOVER_FAULT_SYNC") || (On("MOVER_FAULT_SYNC_FOLDERS") && IsFolder(fd)))
        return Fail(EIO);
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    return On("MOVER_FAULT_SYNC") ? Fail(EIO) : Next<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd)
{
    return On("MOVER_FAULT_SYNC") ? Fail(EIO) : Next<int (*)(int)>("syncfs")(fd);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    if (flags != 0 && On("MOVER_FAULT_NO_RENAME_FLAG"))
        return Fail(EINVAL);
    return Next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2")(fromDir, from, toDir, to, flags);
}

int unlinkat(int dirFd, const char *name, int flags)
{
    const char *folder = std::getenv("MOVER_FAULT_UNLINK_IN");
    if (folder && FolderOf(dirFd) == folder)
        return Fail(EPERM);
    return Next<int (*)(int, const char *, int)>("unlinkat")(dirFd, name, flags);
}

int flock(int fd, int operation)
{
    const char *lockless = std::getenv("MOVER_FAULT_NO_LOCKS_IN");
    if (On("MOVER_FAULT_NO_LOCKS") || (lockless && InListedFolder(fd, lockless)))
        return Fail(ENOLCK);
    return Next<int (*)(int, int)>("flock")(fd, operation);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (On("MOVER_FAULT_NO_XATTRS"))
        return Fail(ENOTSUP);
    return Next<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

static int Control(const char *name, int fd, int command, va_list arguments)
{
    const long argument = va_arg(arguments, long);
    if (command == F_SETLEASE && argument != F_UNLCK && On("MOVER_FAULT_NO_LEASES"))
        return Fail(EINVAL);
    return Next<int (*)(int, int, ...)>(name)(fd, command, argument);
}

int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int result = Control("fcntl", fd, command, arguments);
    va_end(arguments);
    return result;
}

int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int result = Control("fcntl64", fd, command, arguments);
    va_end(arguments);
    return result;
}
}
