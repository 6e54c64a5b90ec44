// Loaded into tovrane-move (and tovrane-service) by the tests (LD_PRELOAD) to
// make system calls fail as failing disks and unusual file systems do. Each
// fault is switched on by an environment variable:
//   MOVER_FAULT_SYNC=1            fsync, fdatasync and syncfs fail with EIO
//   MOVER_FAULT_SYNC_FOLDERS=1    fsync of a folder fails with EIO
//   MOVER_FAULT_SYNC_FROM=N       fsync, fdatasync and syncfs fail with EIO from
//                                 the Nth of them on (counting from 1)
//   MOVER_FAULT_NO_RENAME_FLAG=1  renameat2 with flags fails with EINVAL
//   MOVER_FAULT_UNLINK_IN=FOLDER  unlinkat in FOLDER fails with EPERM; several
//                                 folders are separated by ':'
//   MOVER_FAULT_NO_LOCKS=1        flock fails with ENOLCK
//   MOVER_FAULT_NO_LOCKS_IN=A:B   flock of folder A or B, or of a file in them, fails with ENOLCK
//   MOVER_FAULT_NO_LEASES=1       F_SETLEASE fails with EINVAL
//   MOVER_FAULT_NO_XATTRS=1       fsetxattr fails with ENOTSUP
//   MOVER_FAULT_XATTR_GONE=NAME   fgetxattr of NAME fails with ENODATA, as when
//                                 it is removed between listing and reading
//   MOVER_FAULT_NO_CHOWN=1        fchown fails with EPERM
//   MOVER_FAULT_NO_LINK_TIMES=1   utimensat of a symbolic link fails with EOPNOTSUPP
//   MOVER_FAULT_READDIR_IN=FOLDER readdir of FOLDER fails with EIO once it has
//                                 given four entries
//   MOVER_FAULT_NO_SPACE=1        write and pwrite to regular files fail with ENOSPC
//   MOVER_FAULT_NO_FDOPENDIR=1    fdopendir fails with ENOMEM; a descriptor given
//                                 to it that is still open when the program
//                                 ends is reported on standard error
//   MOVER_FAULT_CLOCK_BACK=SECONDS the clock (CLOCK_REALTIME) is SECONDS behind
//   MOVER_FAULT_CLOCK_AT=SECONDS.NANOSECONDS the clock (CLOCK_REALTIME) stands
//                                 at that time since the epoch
//   MOVER_FAULT_NO_TMPFILE=1      openat with O_TMPFILE fails with EOPNOTSUPP, as
//                                 on file systems that make no unnamed files
//   MOVER_FAULT_KILL_AT_FLUSH=1   the first fsync, fdatasync or syncfs ends the
//                                 program (SIGKILL) instead, before anything is
//                                 published
//   MOVER_FAULT_WRITE_BEHIND=EIO  sync_file_range that waits for the writing fails
//                                 with EIO, as when the disk failed a write; the
//                                 error is then spent, and a later fsync of the
//                                 file succeeds
//   MOVER_FAULT_WRITE_BEHIND=EINVAL sync_file_range fails with EINVAL, as on file
//                                 systems that do not do it
//   MOVER_FAULT_NO_INOTIFY=1      inotify_init1 fails with EMFILE, as when the
//                                 user's inotify instances are all taken
//   MOVER_FAULT_REMOVE_AT_SYNC=N:FILE the Nth fsync of a tovrane-move first
//                                 removes FILE, FILE-wal and FILE-shm, as another
//                                 program deleting the history would (the mover
//                                 flushes its folders before each commit of its
//                                 entries)
//   MOVER_FAULT_NO_SESSION=FOLDER there is no /run/user (open fails with ENOENT),
//                                 as for a user without a login session, and the
//                                 program's folders in the shared temporary folder
//                                 (/tmp/tovrane-*) are in FOLDER for open and mkdir
//   MOVER_FAULT_HOME=FOLDER       the user's home in the password database is FOLDER
//   MOVER_FAULT_SAVE_OVER=FOLDER/NAME just before the first unlinkat or renameat2
//                                 that names NAME in FOLDER (as the file to remove
//                                 or rename, or as the name to rename to), another
//                                 program saves a new version over NAME as editors
//                                 do: it writes ".NAME.new", holding "new version
//                                 K" for the Kth save, and renames it over NAME
//   MOVER_FAULT_SAVE_OVER_TIMES=N saves so before each of the first N such calls
//                                 (1 when not given)
//   MOVER_FAULT_WRITER_AT=FOLDER/NAME just before the first renameat2 that
//                                 renames NAME in FOLDER, another program opens
//                                 NAME to append to it, as a recorder that reopens
//                                 its file by name does; the call is made once that
//                                 open waits for the mover's lease, and the
//                                 program appends "written late\n" when its open
//                                 returns
//   MOVER_FAULT_KILL_BEFORE=CALL:N the Nth renameat2 or unlinkat (CALL) made in
//                                 the folder MOVER_FAULT_KILL_IN ends the program
//                                 (SIGKILL) before it is made
//   MOVER_FAULT_KILL_AFTER=CALL:N the same, just after it is made
//   MOVER_FAULT_SHORT_NAMES=FOLDER:N names in FOLDER take at most N bytes: a
//                                 renameat2 to a longer one there fails with
//                                 ENAMETOOLONG, and fpathconf of FOLDER tells N
//   MOVER_FAULT_SHORT_NAMES_UNTOLD=1 fpathconf tells 255 instead, as a file
//                                 system that does not know its limit does
//   MOVER_FAULT_NO_THREADS=1      pthread_create fails with EAGAIN, as where the
//                                 limit of processes or threads is reached
//   MOVER_FAULT_TELL_TABLE=1      no fault: pthread_create first writes the size
//                                 of the process's descriptor table (FDSize of
//                                 /proc/self/status) to standard error, as
//                                 "descriptor table N"
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// True for the flushes from the one numbered MOVER_FAULT_SYNC_FROM on.
bool FlushFails()
{
    static long flushes = 0;
    const char *from = std::getenv("MOVER_FAULT_SYNC_FROM");
    return On("MOVER_FAULT_SYNC") || (from && ++flushes >= std::strtol(from, nullptr, 10));
}

void KillAtFlush()
{
    if (On("MOVER_FAULT_KILL_AT_FLUSH"))
        ::raise(SIGKILL);
}

void RemoveAtSync()
{
    static long syncs = 0;
    const char *fault = std::getenv("MOVER_FAULT_REMOVE_AT_SYNC");
    char *file = nullptr;
    if (!fault || std::strcmp(program_invocation_short_name, "tovrane-move") != 0 ||
        std::strtol(fault, &file, 10) != ++syncs || *file != ':')
        return;
    for (const char *suffix : {"", "-wal", "-shm"})
        ::unlink((std::string(file + 1) + suffix).c_str());
}

int OpenAt(const char *name, int dirFd, const char *path, int flags, va_list arguments)
{
    // The mode is there only where the call creates a file.
    const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
    if ((flags & O_TMPFILE) == O_TMPFILE && On("MOVER_FAULT_NO_TMPFILE"))
        return Fail(EOPNOTSUPP);
    return Next<int (*)(int, const char *, int, ...)>(name)(dirFd, path, flags, mode);
}

// The path a call of the program's is to reach: /tmp/tovrane-* in the folder
// of MOVER_FAULT_NO_SESSION; null for one in /run/user that is not there.
const char *SessionlessPath(const char *path, std::string &redirected)
{
    const char *sharedTemp = std::getenv("MOVER_FAULT_NO_SESSION");
    if (!sharedTemp || !path)
        return path;
    if (std::strncmp(path, "/run/user/", 10) == 0)
        return nullptr;
    if (std::strncmp(path, "/tmp/tovrane-", 13) != 0)
        return path;
    redirected = std::string(sharedTemp) + (path + 4);
    return redirected.c_str();
}

int Open(const char *name, const char *path, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
    std::string redirected;
    const char *reached = SessionlessPath(path, redirected);
    if (!reached)
        return Fail(ENOENT);
    return Next<int (*)(const char *, int, ...)>(name)(reached, flags, mode);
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

bool IsRegularFile(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// True when the folder of dirFd is one of the ':'-separated folders of the variable.
bool FolderListed(const char *variable, int dirFd)
{
    const char *list = std::getenv(variable);
    if (!list)
        return false;
    const std::string folder = FolderOf(dirFd);
    for (const char *at = list;;) {
        const char *end = std::strchr(at, ':');
        const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
        if (folder.size() == length && folder.compare(0, length, at, length) == 0)
            return true;
        if (!end)
            return false;
        at = end + 1;
    }
}

// The descriptors given to a failing fdopendir, checked when the program ends.
int refusedFolderFds[16];
size_t refusedFolderCount = 0;

__attribute__((destructor)) void ReportLeakedFolderFds()
{
    for (size_t i = 0; i < refusedFolderCount; ++i) {
        struct stat status {};
        if (::fstat(refusedFolderFds[i], &status) != 0)
            continue; // closed
        char text[64];
        const int length = std::snprintf(text, sizeof text, "leaked descriptor %d\n", refusedFolderFds[i]);
        if (::write(STDERR_FILENO, text, static_cast<size_t>(length)) < 0)
            return;
    }
}

// Another program's save over NAME, before the call that names it in dirFd (MOVER_FAULT_SAVE_OVER).
void SaveOverBefore(int dirFd, const char *name)
{
    const char *saved = std::getenv("MOVER_FAULT_SAVE_OVER");
    if (!saved)
        return;
    static long saves = 0;
    const char *times = std::getenv("MOVER_FAULT_SAVE_OVER_TIMES");
    const std::string path = saved;
    const std::string folder = path.substr(0, path.rfind('/')), base = path.substr(path.rfind('/') + 1);
    if (saves >= (times ? std::strtol(times, nullptr, 10) : 1) || base != name || FolderOf(dirFd) != folder)
        return;
    const std::string content = "new version " + std::to_string(++saves);
    const std::string temp = folder + "/." + base + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) || ::close(fd) != 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0)
        std::abort();
}

// The descriptor of this process that holds a read lease on the file; -1 when none does.
int LeasedDescriptor(const struct stat &file)
{
    DIR *descriptors = ::opendir("/proc/self/fd");
    int leased = -1;
    while (const dirent *entry = descriptors ? ::readdir(descriptors) : nullptr) {
        const int fd = static_cast<int>(std::strtol(entry->d_name, nullptr, 10));
        struct stat open {};
        if (entry->d_name[0] != '.' && ::fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino &&
            ::fcntl(fd, F_GETLEASE) == F_RDLCK)
            leased = fd;
    }
    if (descriptors)
        ::closedir(descriptors);
    return leased;
}

// A writer's open of NAME before the call that renames it in dirFd (MOVER_FAULT_WRITER_AT).
void WriterBefore(int dirFd, const char *name)
{
    static bool opened = false;
    const char *at = std::getenv("MOVER_FAULT_WRITER_AT");
    if (!at || opened)
        return;
    const std::string path = at;
    if (path.substr(path.rfind('/') + 1) != name || FolderOf(dirFd) != path.substr(0, path.rfind('/')))
        return;
    opened = true;
    struct stat file {};
    const int leased = ::stat(path.c_str(), &file) == 0 ? LeasedDescriptor(file) : -1;
    if (leased < 0)
        std::abort();
    const pid_t writer = ::fork();
    if (writer < 0)
        std::abort();
    if (writer == 0) {
        // Straight to the kernel: the calls of this library are not for the writer.
        // The lease is the mover's: held here too, it would keep this open waiting.
        ::syscall(SYS_close, leased);
        static constexpr char late[] = "written late\n";
        const long fd = ::syscall(SYS_openat, AT_FDCWD, path.c_str(), O_WRONLY | O_APPEND);
        ::_exit(fd >= 0 && ::syscall(SYS_write, fd, late, sizeof late - 1) == static_cast<long>(sizeof late - 1) ? 0 : 1);
    }
    // The open has begun once it breaks the lease; it then waits until the mover lets the file go.
    for (int waited = 0; ::fcntl(leased, F_GETLEASE) == F_RDLCK; ++waited) {
        if (waited == 60000)
            std::abort();
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

// The end of the program at the call that the variable names (CALL:N), counted in calls.
void KillAtCall(const char *variable, const char *call, int dirFd, long &calls)
{
    const char *at = std::getenv(variable);
    const char *colon = at ? std::strchr(at, ':') : nullptr;
    if (!colon || std::string(at, colon) != call || !FolderListed("MOVER_FAULT_KILL_IN", dirFd))
        return;
    if (++calls == std::strtol(colon + 1, nullptr, 10))
        ::raise(SIGKILL);
}

// The longest name that MOVER_FAULT_SHORT_NAMES lets the folder of dirFd take; 0 for no limit.
size_t ShortNameLimit(int dirFd)
{
    const char *at = std::getenv("MOVER_FAULT_SHORT_NAMES");
    const char *colon = at ? std::strrchr(at, ':') : nullptr;
    if (!colon || FolderOf(dirFd) != std::string(at, colon))
        return 0;
    return std::strtoul(colon + 1, nullptr, 10);
}

template <typename Entry> Entry *ReadEntry(const char *name, DIR *dir)
{
    static int given = 0;
    if (FolderListed("MOVER_FAULT_READDIR_IN", ::dirfd(dir)) && ++given > 4) {
        errno = EIO;
        return nullptr;
    }
    return Next<Entry *(*)(DIR *)>(name)(dir);
}

} // namespace

extern "C" {

int fsync(int fd)
{
    KillAtFlush();
    RemoveAtSync();
    if (FlushFails() || (On("MOVER_FAULT_SYNC_FOLDERS") && IsFolder(fd)))
        return Fail(EIO);
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    KillAtFlush();
    return FlushFails() ? Fail(EIO) : Next<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd)
{
    KillAtFlush();
    return FlushFails() ? Fail(EIO) : Next<int (*)(int)>("syncfs")(fd);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    static long before = 0, after = 0;
    SaveOverBefore(fromDir, from);
    SaveOverBefore(toDir, to);
    KillAtCall("MOVER_FAULT_KILL_BEFORE", "renameat2", fromDir, before);
    WriterBefore(fromDir, from);
    if (flags != 0 && On("MOVER_FAULT_NO_RENAME_FLAG"))
        return Fail(EINVAL);
    if (const size_t limit = ShortNameLimit(toDir); limit > 0 && std::strlen(to) > limit)
        return Fail(ENAMETOOLONG);
    const int result = Next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2")(fromDir, from, toDir,
                                                                                                      to, flags);
    KillAtCall("MOVER_FAULT_KILL_AFTER", "renameat2", fromDir, after);
    return result;
}

int unlinkat(int dirFd, const char *name, int flags)
{
    static long before = 0, after = 0;
    SaveOverBefore(dirFd, name);
    KillAtCall("MOVER_FAULT_KILL_BEFORE", "unlinkat", dirFd, before);
    if (FolderListed("MOVER_FAULT_UNLINK_IN", dirFd))
        return Fail(EPERM);
    const int result = Next<int (*)(int, const char *, int)>("unlinkat")(dirFd, name, flags);
    KillAtCall("MOVER_FAULT_KILL_AFTER", "unlinkat", dirFd, after);
    return result;
}

long fpathconf(int fd, int name)
{
    if (const size_t limit = ShortNameLimit(fd); name == _PC_NAME_MAX && limit > 0)
        return On("MOVER_FAULT_SHORT_NAMES_UNTOLD") ? 255 : static_cast<long>(limit);
    return Next<long (*)(int, int)>("fpathconf")(fd, name);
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

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    const char *gone = std::getenv("MOVER_FAULT_XATTR_GONE");
    if (gone && std::strcmp(gone, name) == 0)
        return Fail(ENODATA);
    return Next<ssize_t (*)(int, const char *, void *, size_t)>("fgetxattr")(fd, name, value, size);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    return On("MOVER_FAULT_NO_CHOWN") ? Fail(EPERM) : Next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int utimensat(int dirFd, const char *name, const struct timespec times[2], int flags)
{
    struct stat status {};
    if (On("MOVER_FAULT_NO_LINK_TIMES") && (flags & AT_SYMLINK_NOFOLLOW) != 0 &&
        ::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return Fail(EOPNOTSUPP);
    return Next<int (*)(int, const char *, const struct timespec *, int)>("utimensat")(dirFd, name, times, flags);
}

dirent *readdir(DIR *dir)
{
    return ReadEntry<dirent>("readdir", dir);
}

dirent64 *readdir64(DIR *dir)
{
    return ReadEntry<dirent64>("readdir64", dir);
}

int clock_gettime(clockid_t clock, struct timespec *time)
{
    const int result = Next<int (*)(clockid_t, struct timespec *)>("clock_gettime")(clock, time);
    if (const char *back = std::getenv("MOVER_FAULT_CLOCK_BACK"); back && result == 0 && clock == CLOCK_REALTIME)
        time->tv_sec -= std::strtol(back, nullptr, 10);
    if (const char *at = std::getenv("MOVER_FAULT_CLOCK_AT"); at && result == 0 && clock == CLOCK_REALTIME) {
        char *fraction = nullptr;
        time->tv_sec = std::strtoll(at, &fraction, 10);
        time->tv_nsec = *fraction == '.' ? std::strtol(fraction + 1, nullptr, 10) : 0;
    }
    return result;
}

DIR *fdopendir(int fd)
{
    if (On("MOVER_FAULT_NO_FDOPENDIR")) {
        if (refusedFolderCount < std::size(refusedFolderFds))
            refusedFolderFds[refusedFolderCount++] = fd;
        errno = ENOMEM;
        return nullptr;
    }
    return Next<DIR *(*)(int)>("fdopendir")(fd);
}

ssize_t write(int fd, const void *data, size_t size)
{
    if (On("MOVER_FAULT_NO_SPACE") && IsRegularFile(fd))
        return Fail(ENOSPC);
    return Next<ssize_t (*)(int, const void *, size_t)>("write")(fd, data, size);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    if (On("MOVER_FAULT_NO_SPACE") && IsRegularFile(fd))
        return Fail(ENOSPC);
    return Next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite")(fd, data, size, offset);
}

int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags)
{
    const char *fault = std::getenv("MOVER_FAULT_WRITE_BEHIND");
    if (fault && std::strcmp(fault, "EINVAL") == 0)
        return Fail(EINVAL);
    if (fault && std::strcmp(fault, "EIO") == 0 && (flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        return Fail(EIO);
    return Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range")(fd, offset, length, flags);
}

static int Control(const char *name, int fd, int command, va_list arguments)
{
    const long argument = va_arg(arguments, long);
    if (command == F_SETLEASE && argument != F_UNLCK && On("MOVER_FAULT_NO_LEASES"))
        return Fail(EINVAL);
    return Next<int (*)(int, int, ...)>(name)(fd, command, argument);
}

int openat(int dirFd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int result = OpenAt("openat", dirFd, path, flags, arguments);
    va_end(arguments);
    return result;
}

int openat64(int dirFd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int result = OpenAt("openat64", dirFd, path, flags, arguments);
    va_end(arguments);
    return result;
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

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *), void *argument)
{
    if (On("MOVER_FAULT_NO_THREADS"))
        return EAGAIN;
    if (On("MOVER_FAULT_TELL_TABLE")) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("FDSize:", 0) == 0)
                std::fprintf(stderr, "descriptor table %s\n", line.c_str() + line.find_first_not_of("FDSize: \t"));
    }
    return Next<int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)>("pthread_create")(thread, attributes,
                                                                                                           start, argument);
}

int inotify_init1(int flags)
{
    if (On("MOVER_FAULT_NO_INOTIFY"))
        return Fail(EMFILE);
    return Next<int (*)(int)>("inotify_init1")(flags);
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int result = Open("open", path, flags, arguments);
    va_end(arguments);
    return result;
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int result = Open("open64", path, flags, arguments);
    va_end(arguments);
    return result;
}

int mkdir(const char *path, mode_t mode)
{
    std::string redirected;
    const char *reached = SessionlessPath(path, redirected);
    if (!reached)
        return Fail(ENOENT);
    return Next<int (*)(const char *, mode_t)>("mkdir")(reached, mode);
}

// The entry of the user with uid, its home replaced by MOVER_FAULT_HOME.
int getpwuid_r(uid_t uid, struct passwd *entry, char *buffer, size_t size, struct passwd **result)
{
    const int error = Next<int (*)(uid_t, struct passwd *, char *, size_t, struct passwd **)>("getpwuid_r")(
        uid, entry, buffer, size, result);
    static std::string home;
    if (const char *fakeHome = std::getenv("MOVER_FAULT_HOME"); error == 0 && *result && uid == ::geteuid() && fakeHome) {
        home = fakeHome;
        entry->pw_dir = home.data();
    }
    return error;
}
}
