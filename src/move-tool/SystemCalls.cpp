#include "move-tool/SystemCalls.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <linux/fs.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <vector>

bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

std::string ErrorWords(int error)
{
    return std::strerror(error);
}

std::optional<FailureReason> WhyNameRefused(std::string_view)
{
    return std::nullopt; // any name a folder here lists can be given in another
}

FileDescriptor OpenFolder(const std::string &path)
{
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor OpenFolderIn(int dir, const char *name)
{
    return FileDescriptor(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor OpenToRead(int dir, const char *name)
{
    // O_NONBLOCK also keeps a FIFO of that name from holding the open up until a writer comes.
    return FileDescriptor(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

FileDescriptor CreateNewFile(int dir, const char *name)
{
    return FileDescriptor(::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

FileDescriptor CreateUnnamedFile(int dir)
{
    // Naming it goes through /proc/self/fd: linking a descriptor itself takes a capability.
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    // The test runs once per process, so later calls have no failed system call to set errno for
    // them.
    if (!canName) {
        errno = EOPNOTSUPP;
        return {};
    }
    // O_EXCL is left out on purpose: with O_TMPFILE it would forbid giving the file a name later.
    return FileDescriptor(::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

bool UnnamedFilesUnsupported(int error)
{
    // EISDIR and EINVAL from kernels and C libraries that predate O_TMPFILE.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

bool NameUnnamedFile(int fd, int dir, const char *name)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The /proc entry is itself a symbolic link; AT_SYMLINK_FOLLOW makes linkat link the file
    // behind it.
    return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) == 0;
}

FileDescriptor OpenOrCreateFile(int dir, const char *name)
{
    // Without O_EXCL, runs that open the same name at the same time get the same file, as a shared
    // lock file needs.
    return FileDescriptor(::openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

namespace {

// "user <name> (<uid>)", or "user <uid>" for a user the system has no name for.
std::string UserName(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return "user " + std::string(found->pw_name) + " (" + std::to_string(uid) + ')';
    return "user " + std::to_string(uid);
}

// The user's home as the password database has it, whatever HOME says; empty when it names none.
std::string HomeFolder()
{
    passwd entry{};
    passwd *found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

// Takes the folder away, saying why, when it is another user's or, where it
// must be, open to others.
bool NotPrivate(RuntimeFolder &folder, const FileStatus &status, bool mustBeClosed)
{
    if (status.st_uid != ::geteuid())
        folder.OtherOwner = UserName(status.st_uid);
    else if (mustBeClosed && (status.st_mode & 077) != 0)
        folder.Problem = "is open to other users";
    else
        return false;
    folder.Fd = FileDescriptor();
    return true;
}

// Errors that say the home cannot hold the folder for any process of the
// user: none there, no folder, no right to make one. Others (no descriptor
// left, say) are this process's alone and must not send it elsewhere.
bool HomeCannotHold(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS;
}

// .cache/tovrane/runtime in the user's home, made when missing; nothing when
// the home cannot hold it. A folder of it that is another user's or open to
// others is returned without a descriptor, saying so: never passed over, so
// that no one else can send the locks elsewhere.
std::optional<RuntimeFolder> OpenHomeRuntimeFolder()
{
    RuntimeFolder folder;
    folder.Path = HomeFolder();
    if (folder.Path.empty())
        return std::nullopt;
    folder.Fd = FileDescriptor(::open(folder.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileStatus status{};
    // The home and its .cache may be links the user made; the program's own folders may not.
    for (const char *part : {".cache", "tovrane", "runtime"}) {
        const bool own = std::strcmp(part, ".cache") != 0;
        if (folder.Fd.Valid()) {
            folder.Path.append("/").append(part);
            if (::mkdirat(folder.Fd.Get(), part, 0700) != 0 && errno != EEXIST) {
                if (HomeCannotHold(errno))
                    return std::nullopt;
                folder.Problem = "cannot be made: " + ErrorWords(errno);
                folder.Fd = FileDescriptor();
                return folder;
            }
            folder.Fd = FileDescriptor(
                ::openat(folder.Fd.Get(), part, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0)));
        }
        if (!folder.Fd.Valid() || ::fstat(folder.Fd.Get(), &status) != 0) {
            if (HomeCannotHold(errno))
                return std::nullopt;
            folder.Problem = "cannot be opened: " + ErrorWords(errno);
            folder.Fd = FileDescriptor();
            return folder;
        }
        if (own && NotPrivate(folder, status, false))
            return folder;
    }
    NotPrivate(folder, status, true);
    return folder;
}

// tovrane-<uid> in the shared temporary folder, made when missing: used only
// while it is a real folder of this user's closed to others, which another
// user who made it first cannot give.
RuntimeFolder OpenSharedTemporaryRuntimeFolder()
{
    RuntimeFolder folder;
    folder.Path = "/tmp/tovrane-" + std::to_string(::geteuid());
    if (::mkdir(folder.Path.c_str(), 0700) != 0 && errno != EEXIST) {
        folder.Problem = "cannot be made: " + ErrorWords(errno);
        return folder;
    }
    folder.Fd = FileDescriptor(::open(folder.Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FileStatus status{};
    if (!folder.Fd.Valid() || ::fstat(folder.Fd.Get(), &status) != 0) {
        folder.Problem = "cannot be opened: " + ErrorWords(errno);
        folder.Fd = FileDescriptor();
        return folder;
    }
    NotPrivate(folder, status, true);
    return folder;
}

} // namespace

// /run/user/<uid> where the login manager made it. Without one,
// .cache/tovrane/runtime in the user's home, where no one else can make it
// first; only a home that cannot hold it (a service account's missing one)
// falls back to the user's folder in the shared temporary folder. Whether
// the home can hold it is the same for every process of the user, so all
// of them choose alike.
RuntimeFolder OpenRuntimeFolder()
{
    const uid_t uid = ::geteuid();
    RuntimeFolder folder;
    folder.Path = "/run/user/" + std::to_string(uid);
    folder.Fd = FileDescriptor(::open(folder.Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FileStatus status{};
    if (folder.Fd.Valid() && ::fstat(folder.Fd.Get(), &status) == 0 && status.st_uid == uid && (status.st_mode & 077) == 0)
        return folder;
    if (std::optional<RuntimeFolder> home = OpenHomeRuntimeFolder())
        return std::move(*home);
    return OpenSharedTemporaryRuntimeFolder();
}

FileDescriptor Duplicate(int fd)
{
    // A flock lock belongs to the open file, so both descriptors share it: it ends with Unlock on
    // either, or when the last of them is closed.
    return FileDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool IsOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) >= 0;
}

std::optional<std::size_t> RaisedDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    // With a soft limit of 1024 and a hard one of 4096 the result is 4096, or 1024 when the raise
    // is refused.
    if (limit.rlim_cur != limit.rlim_max) {
        const rlim_t soft = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            limit.rlim_cur = soft;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

void ReserveDescriptors(std::size_t count)
{
    // The table grows to hold the highest descriptor ever open and never shrinks.
    const FileDescriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid() || count == 0 || count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return;
    const int highest = ::fcntl(root.Get(), F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
    if (highest >= 0)
        ::close(highest);
}

bool LookAheadPays()
{
    return true;
}

bool StatAt(int dir, const char *name, FileStatus &status)
{
    return ::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool StatOpen(int fd, FileStatus &status)
{
    return ::fstat(fd, &status) == 0;
}

bool NameExists(int dir, const char *name)
{
    return ::faccessat(dir, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

bool MayChangeFolder(int dir)
{
    // AT_EACCESS tests the effective user, the one MoverUser gives, where the plain call would
    // test the real one. Changing names takes both write and search permission.
    return ::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

std::optional<std::size_t> LongestName(int dir)
{
    // fpathconf gives -1 for an error and for no limit alike, so neither yields a length.
    const long nameMax = ::fpathconf(dir, _PC_NAME_MAX);
    if (nameMax <= 0)
        return std::nullopt;
    return static_cast<std::size_t>(nameMax);
}

std::string ReadLink(int dir, const char *name)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(dir, name, text.data(), text.size());
        if (length < 0)
            return {};
        // readlinkat cuts long text without saying so, so a full buffer may hold only a part: 256
        // bytes read into 256 lead to another try with 512.
        if (static_cast<size_t>(length) < text.size()) {
            text.resize(static_cast<size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

bool ImmutableOrAppendOnly(int fd)
{
    int flags = 0;
    // A file system that does not know these flags fails the ioctl, and the file then counts as
    // changeable.
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

bool SameContent(int a, int b)
{
    FileStatus sa{}, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    for (off_t offset = 0; offset < sa.st_size;) {
        const ssize_t readA = ::pread(a, bufferA.data(), bufferA.size(), offset);
        // pread leaves the descriptors' own offsets alone. A read error or a file that has become
        // shorter counts as different content.
        if (readA <= 0 || ::pread(b, bufferB.data(), static_cast<size_t>(readA), offset) != readA ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(readA)) != 0)
            return false;
        offset += readA;
    }
    return true;
}

uid_t MoverUser()
{
    return ::geteuid();
}

gid_t MoverGroup()
{
    return ::getegid();
}

timespec WallClock()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

namespace {

EntryType TypeOf(unsigned char type)
{
    if (type == DT_REG)
        return EntryType::File;
    if (type == DT_LNK)
        return EntryType::Link;
    if (type == DT_DIR)
        return EntryType::Folder;
    // Some file systems list names without types; Unknown keeps these apart from Other, so that a
    // caller can look at the entry itself.
    return type == DT_UNKNOWN ? EntryType::Unknown : EntryType::Other;
}

} // namespace

// Owns the directory stream. A copy would close it twice, so copying is ruled out.
struct FolderListing::Reading {
    explicit Reading(DIR *dir) : Dir(dir) {}
    ~Reading() { ::closedir(Dir); }
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;
    DIR *Dir;
};

FolderListing::FolderListing(int folder)
{
    // closedir also closes the descriptor under the stream, so the stream gets a duplicate and the
    // caller's folder stays open.
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        // close may overwrite the reason fdopendir failed, which the caller reads from errno.
        const int error = errno;
        ::close(fd);
        errno = error;
        return;
    }
    m_reading = std::make_unique<Reading>(dir);
}

// Defined here because unique_ptr needs the complete Reading to delete it.
FolderListing::~FolderListing() = default;

bool FolderListing::Next(const char *&name, EntryType &type)
{
    errno = 0; // readdir tells an error from the end of the folder by errno alone
    // Without a stream this looks like the end of the folder, with errno 0, so Valid has to be
    // asked first.
    const dirent *entry = m_reading ? ::readdir(m_reading->Dir) : nullptr;
    if (!entry)
        return false;
    // The name lies in the stream's own storage: it has to be copied to outlive the next call or
    // the listing.
    name = entry->d_name;
    type = TypeOf(entry->d_type);
    return true;
}

int RenameNoReplace(int fromDir, const char *from, int toDir, const char *to, bool *bothNames)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the flag or the call is not supported. Other errors, such as EEXIST, are
    // the answer itself and must not lead to the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // The inode is noted before linking, so that the way back can recognize the link made here.
    FileStatus before{};
    if (::fstatat(fromDir, from, &before, AT_SYMLINK_NOFOLLOW) != 0 || ::linkat(fromDir, from, toDir, to, 0) != 0)
        return -1;
    if (::unlinkat(fromDir, from, 0) == 0)
        return 0;
    const int error = errno;
    FileStatus linked{};
    // Another program may have put its own file at the new name meanwhile; only the inode linked
    // above is taken away again.
    if (::fstatat(toDir, to, &linked, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(linked, before) &&
        ::unlinkat(toDir, to, 0) != 0 && bothNames)
        *bothNames = true;
    errno = error;
    return -1;
}

int RenameToOwnName(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (NameExists(toDir, to)) {
        errno = EEXIST;
        return -1;
    }
    return errno == ENOENT ? ::renameat(fromDir, from, toDir, to) : -1;
}

bool RemoveName(int dir, const char *name)
{
    return ::unlinkat(dir, name, 0) == 0;
}

bool MakeFolder(int dir, const char *name)
{
    return ::mkdirat(dir, name, 0700) == 0;
}

bool RemoveFolder(int dir, const char *name)
{
    return ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

bool MakeSymbolicLink(const std::string &text, int dir, const char *name)
{
    return ::symlinkat(text.c_str(), dir, name) == 0;
}

bool SetOwner(int fd, uid_t user, gid_t group)
{
    return ::fchown(fd, user, group) == 0;
}

bool SetMode(int fd, mode_t mode)
{
    return ::fchmod(fd, mode) == 0;
}

namespace {

std::array<timespec, 2> AccessAndModification(const FileStatus &like)
{
    // futimens and utimensat expect the access time first.
    return {like.st_atim, like.st_mtim};
}

} // namespace

bool SetTimes(int fd, const FileStatus &like)
{
    return ::futimens(fd, AccessAndModification(like).data()) == 0;
}

bool SetLinkTimes(int dir, const char *name, const FileStatus &like)
{
    return ::utimensat(dir, name, AccessAndModification(like).data(), AT_SYMLINK_NOFOLLOW) == 0;
}

bool FlushToDisk(int fd)
{
    return ::fsync(fd) == 0;
}

bool FlushFileSystem(int fd)
{
    return ::syncfs(fd) == 0;
}

bool TryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void Unlock(int fd)
{
    ::flock(fd, LOCK_UN);
}

// From the kernel's list of locks.
LockOwner LockHolder(int fd)
{
    LockOwner holder;
    FileStatus file{};
    if (::fstat(fd, &file) != 0)
        return holder;
    // Built the way /proc/locks writes it, device numbers in hexadecimal and the inode in decimal:
    // device 8:1 and inode 1234 give "08:01:1234".
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%" PRIuMAX, ::major(file.st_dev), ::minor(file.st_dev),
                  static_cast<uintmax_t>(file.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, id;
        fields >> number >> kind >> mode >> access >> pid >> id;
        // A process still waiting for the lock is listed with "->" in the second field, so it is
        // not mistaken for the holder.
        if (kind == "FLOCK" && id == wanted) {
            std::from_chars(pid.data(), pid.data() + pid.size(), holder.Pid);
            break;
        }
    }
    // Program stays empty when the holder has ended by now and its /proc entry is gone.
    if (holder.Pid > 0)
        std::getline(std::ifstream("/proc/" + std::to_string(holder.Pid) + "/comm"), holder.Program);
    return holder;
}

void IgnoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // A write may take only a part: of 10 bytes with 4 written, 6 go into the next round. An
        // interrupted call is repeated with the same data.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing sets no errno, and the caller would read a stale one.
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}
