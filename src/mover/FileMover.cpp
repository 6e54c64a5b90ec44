/*
 * Moves files by name between two open folders, and tells later runs what is finished by what is
 * on disk. MoveMatchingFiles checks its arguments, clears leftovers of dead runs and hands each
 * matching folder entry to a Mover. Within one file system the entry is renamed at once; otherwise
 * it is copied to a locked temporary file and queued in m_batch. flushBatch then syncs the data,
 * publishes the names, syncs the folder and removes the sources, in that order. A taken name leads
 * to resolveClash from either path. finish() must follow the last move(), or the last queued
 * copies would stay unpublished.
 */
#include "mover/FileMover.h"

#include "mover/WildcardPattern.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <ostream>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Hidden names of copies in progress; the next run removes those of dead runs.
constexpr std::string_view TempPrefix = ".tovrane-move-";
constexpr std::string_view TempSuffix = ".tmp";
// A batch of copies shares one flush of the target file system.
constexpr size_t BatchFiles = 256;
// Tested after a copy has joined the batch, so the last file may carry the total past 1 GiB; a
// single 3 GiB file is flushed straight after its own copy.
constexpr off_t BatchBytes = off_t{1} << 30;
constexpr size_t CopyBuffer = size_t{1} << 20;

// Sole owner of a descriptor, with -1 for none. Closing also gives up a flock held through it, so
// a temporary file counts as in use just as long as its owner lives.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // Swapping hands the old descriptor to other, whose destructor closes it.
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The name must be longer than both parts together (14 + 4 characters), so ".tovrane-move-.tmp"
// itself, with nothing in between, is no temporary name.
bool isTempName(std::string_view name)
{
    return name.size() > TempPrefix.size() + TempSuffix.size() && name.substr(0, TempPrefix.size()) == TempPrefix &&
           name.substr(name.size() - TempSuffix.size()) == TempSuffix;
}

bool sameTimestamp(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Inode numbers repeat between file systems, so the device has to match as well.
bool sameInode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Returns 0, or -1 with the reason in errno; callers rely on EEXIST to recognise a taken name.
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors lead to the fallback. There the new name is made before the old one
    // goes, so the file has a name throughout.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the flag: a hard link never replaces either.
    if (::linkat(fromDir, from, toDir, to, 0) != 0)
        return -1;
    ::unlinkat(fromDir, from, 0);
    return 0;
}

// A write may accept only part of the data, so the loop goes on from the first byte not yet taken.
// A result of zero counts as failure, as retrying it could loop forever.
bool writeAll(int out, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(out, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Copies all bytes of in to out: within the kernel where the file systems can
// copy between themselves, otherwise through buffer (faster than sendfile,
// which moves a page at a time). useCopyRange is cleared for the rest of the
// run once they cannot.
bool copyBytes(int in, int out, off_t size, bool &useCopyRange, std::vector<char> &buffer)
{
    off_t done = 0;
    while (done < size) {
        // The buffer size caps each step of either method: 2.5 MiB is copied as 1 MiB, 1 MiB and
        // 0.5 MiB.
        const auto want = static_cast<size_t>(std::min<off_t>(size - done, static_cast<off_t>(buffer.size())));
        ssize_t copied = -1;
        if (useCopyRange) {
            // The null offsets make the call use and advance both file positions, as read and
            // write do, so the fallback can take over at the byte where this method stopped.
            copied = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                useCopyRange = false;
                continue;
            }
        } else {
            copied = ::read(in, buffer.data(), want);
            if (copied > 0 && !writeAll(out, buffer.data(), static_cast<size_t>(copied)))
                return false;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            return false; // an error, or the source shrank meanwhile
        done += copied;
    }
    return true;
}

// True when both open files hold the same bytes.
bool sameContent(int a, int b)
{
    // Unequal sizes settle the matter without reading, and two empty files are equal. An error or
    // a short read of b counts as a difference, which leaves the source in place.
    struct stat sa {}, sb {};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    for (off_t offset = 0; offset < sa.st_size;) {
        // pread ignores the file position, which matters because the copying may already have read
        // the source descriptor to its end.
        const ssize_t readA = ::pread(a, bufferA.data(), bufferA.size(), offset);
        if (readA <= 0 || ::pread(b, bufferB.data(), static_cast<size_t>(readA), offset) != readA ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(readA)) != 0)
            return false;
        offset += readA;
    }
    return true;
}

// Returns the link's text, or an empty string on failure with errno set by readlinkat.
std::string readLink(int dir, const char *name)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(dir, name, text.data(), text.size());
        if (length < 0)
            return {};
        // readlinkat cuts long text without telling, so a full buffer may mean a cut. A text of
        // exactly 256 bytes fills the first buffer and is read again with 512.
        if (static_cast<size_t>(length) < text.size()) {
            text.resize(static_cast<size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// One file copied to a temporary name and waiting for the batch's flush.
struct PendingCopy {
    std::string name;
    std::string tempName; // empty for a symbolic link, which is made at publishing
    std::string linkText;
    // Taken before the copying began; publish and removeSource compare the file now under the name
    // with it.
    struct stat sourceStat {};
    // Kept open so that resolveClash can still compare the bytes if the name is taken at
    // publishing.
    FileDescriptor source;
    // Holds the lock that keeps other runs from removing the temporary file. It is invalid for a
    // symbolic link, which is how publish tells the two apart.
    FileDescriptor temp;
};

// Holds the state of one run. The folder descriptors are borrowed, so they must outlive it. A file
// that vanishes before it is moved or copied counts neither as moved nor as failed.
class Mover {
public:
    Mover(int sourceDir, int targetDir, bool sameFileSystem, std::ostream &err)
        : m_sourceDir(sourceDir), m_targetDir(targetDir), m_sameFileSystem(sameFileSystem), m_err(err),
          m_random(std::random_device{}())
    {
    }

    void removeStaleTemps();
    void move(const char *name, unsigned char type);
    void finish() { flushBatch(); }

    size_t moved() const { return m_moved; }
    size_t failed() const { return m_failed; }

private:
    void report(std::string_view name, std::string_view reason)
    {
        m_err << "tovrane-move: '" << name << "' not moved: " << reason << '\n';
        ++m_failed;
    }
    void reportErrno(std::string_view name, std::string_view what)
    {
        report(name, std::string(what) + ": " + std::strerror(errno));
    }
    void copyAcross(const char *name, const struct stat &sourceStat);
    bool createTemp(PendingCopy &copy);
    void flushBatch();
    bool publish(PendingCopy &copy);
    void removeSource(const std::string &name, const struct stat &sourceStat);
    void resolveClash(const std::string &name, const struct stat &sourceStat, int sourceFd);
    bool sourceUnchanged(const PendingCopy &copy) const;

    int m_sourceDir;
    int m_targetDir;
    bool m_sameFileSystem;
    std::ostream &m_err;
    std::mt19937_64 m_random;
    std::vector<PendingCopy> m_batch;
    off_t m_batchBytes = 0;
    bool m_useCopyRange = true;
    std::vector<char> m_buffer = std::vector<char>(CopyBuffer);
    size_t m_moved = 0;
    size_t m_failed = 0;
};

void Mover::removeStaleTemps()
{
    // closedir also closes the descriptor given to fdopendir, so it gets a duplicate and
    // m_targetDir stays open.
    DIR *dir = ::fdopendir(::dup(m_targetDir));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        // A copy in progress holds a lock on its temporary file; a dead run's lock is gone.
        FileDescriptor fd(::openat(m_targetDir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Between the open and the lock the name may have passed to another file. Since unlinkat
        // goes by name, it runs only if the name still leads to the locked inode.
        struct stat opened {}, named {};
        if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &opened) == 0 &&
            ::fstatat(m_targetDir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(opened, named))
            ::unlinkat(m_targetDir, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Tries the cheapest way first: a rename within one file system, then a clash check, then a queued
// copy. After a queued copy the source is still there until its batch is flushed.
void Mover::move(const char *name, unsigned char type)
{
    // The folder entry's type spares a look at the file on the common path.
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
        return; // folders and special files are never moved
    struct stat sourceStat {};
    const auto readSource = [&] {
        if (::fstatat(m_sourceDir, name, &sourceStat, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        if (errno != ENOENT) // gone: another run moved it meanwhile
            reportErrno(name, "cannot read its attributes");
        return false;
    };
    if (type == DT_UNKNOWN && !readSource())
        return;
    if (type == DT_UNKNOWN && !S_ISREG(sourceStat.st_mode) && !S_ISLNK(sourceStat.st_mode))
        return;
    if (m_sameFileSystem) {
        if (renameNoReplace(m_sourceDir, name, m_targetDir, name) == 0) {
            ++m_moved;
            return;
        }
        if (errno == ENOENT)
            return;
        // EEXIST goes on as well, so that the clash check below can tell an identical file from a
        // different one.
        if (errno != EEXIST && errno != EXDEV && errno != EPERM) {
            reportErrno(name, "cannot rename it into the target folder");
            return;
        }
        // EXDEV: another file system mounted within the folder; EPERM: no links there. Copy instead.
    }
    // The rename needed no attributes, but the steps below do. For DT_UNKNOWN they were read
    // above.
    if (type != DT_UNKNOWN && !readSource())
        return;
    // Spares copying a file whose name is already taken. The name can still appear later, so
    // publish decides again with calls that never replace.
    if (::faccessat(m_targetDir, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        // O_NOFOLLOW makes this fail for a symbolic link; the resulting -1 does no harm, as
        // resolveClash compares links by their text.
        FileDescriptor fd(::openat(m_sourceDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        resolveClash(name, sourceStat, fd.get());
        return;
    }
    copyAcross(name, sourceStat);
}

bool Mover::createTemp(PendingCopy &copy)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Sixteen hexadecimal digits for 64 random bits, and the terminating zero.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(m_random()));
        copy.tempName = std::string(TempPrefix) + suffix + std::string(TempSuffix);
        // O_EXCL ensures a new file, and mode 0600 keeps the unfinished copy closed to other users
        // until copyAcross sets the source's mode.
        FileDescriptor fd(::openat(m_targetDir, copy.tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Locked before use; a cleaner that removed it before the lock is noticed and a new name taken.
        struct stat opened {}, named {};
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &opened) != 0 ||
            ::fstatat(m_targetDir, copy.tempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(opened, named))
            continue;
        copy.temp = std::move(fd);
        return true;
    }
    return false;
}

// Prepares one file and leaves it in m_batch under its temporary name. Nothing appears under the
// real name, and the source is not touched, before flushBatch.
void Mover::copyAcross(const char *name, const struct stat &sourceStat)
{
    PendingCopy copy;
    copy.name = name;
    copy.sourceStat = sourceStat;
    // A link has no data to flush, so only its text is queued. It counts towards BatchFiles but
    // not towards m_batchBytes.
    if (S_ISLNK(sourceStat.st_mode)) {
        copy.linkText = readLink(m_sourceDir, name);
        if (copy.linkText.empty()) {
            reportErrno(name, "cannot read the link");
            return;
        }
        m_batch.push_back(std::move(copy));
        if (m_batch.size() >= BatchFiles)
            flushBatch();
        return;
    }
    copy.source = FileDescriptor(::openat(m_sourceDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    // The inode check catches another file having taken the name since its attributes were read.
    if (!copy.source.valid() || ::fstat(copy.source.get(), &opened) != 0 || !sameInode(opened, sourceStat)) {
        if (copy.source.valid() || errno != ENOENT)
            reportErrno(name, "cannot open it");
        return;
    }
    if (!createTemp(copy)) {
        reportErrno(name, "cannot create a temporary file in the target folder");
        return;
    }
    const int temp = copy.temp.get();
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    const bool foreignOwner = sourceStat.st_uid != ::geteuid() || sourceStat.st_gid != ::getegid();
    // The order matters: writing changes the modification time, so the times come last, and a
    // change of owner can clear the set-user-ID bits, so the mode follows it. EPERM from fchown is
    // accepted, because an ordinary user cannot give files away; the copy then keeps the mover's
    // owner.
    if (!copyBytes(copy.source.get(), temp, sourceStat.st_size, m_useCopyRange, m_buffer) ||
        (foreignOwner && ::fchown(temp, sourceStat.st_uid, sourceStat.st_gid) != 0 && errno != EPERM) ||
        ::fchmod(temp, sourceStat.st_mode & 07777) != 0 || ::futimens(temp, times) != 0) {
        reportErrno(name, "cannot copy it into the target folder");
        ::unlinkat(m_targetDir, copy.tempName.c_str(), 0);
        return;
    }
    m_batchBytes += sourceStat.st_size;
    m_batch.push_back(std::move(copy));
    if (m_batch.size() >= BatchFiles || m_batchBytes >= BatchBytes)
        flushBatch();
}

// Looks the name up afresh instead of asking the open descriptor, so a file put in its place is
// noticed as well as one that was written to.
bool Mover::sourceUnchanged(const PendingCopy &copy) const
{
    struct stat now {};
    if (::fstatat(m_sourceDir, copy.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, copy.sourceStat))
        return false;
    return now.st_size == copy.sourceStat.st_size && sameTimestamp(now.st_mtim, copy.sourceStat.st_mtim);
}

void Mover::flushBatch()
{
    // finish() also comes here when every file was renamed and nothing was queued.
    if (m_batch.empty())
        return;
    // The copies reach the disk before any of them is published.
    if (m_batch.size() == 1 && m_batch.front().temp.valid())
        ::fsync(m_batch.front().temp.get());
    else
        ::syncfs(m_targetDir);
    // Pointers into m_batch stay valid because nothing is added to it before the clear below.
    std::vector<PendingCopy *> published;
    for (PendingCopy &copy : m_batch)
        if (publish(copy))
            published.push_back(&copy);
    // The new names reach the disk before any source is removed.
    ::fsync(m_targetDir);
    for (const PendingCopy *copy : published)
        removeSource(copy->name, copy->sourceStat);
    // Destroys the entries, which closes their descriptors and so releases the locks.
    m_batch.clear();
    m_batchBytes = 0;
}

// True means that the new name exists and the source still has to be removed. False means that
// nothing is left to do for this entry, even where resolveClash has just removed the source
// itself.
bool Mover::publish(PendingCopy &copy)
{
    const char *name = copy.name.c_str();
    const bool isLink = !copy.temp.valid();
    if (!sourceUnchanged(copy)) {
        if (!isLink)
            ::unlinkat(m_targetDir, copy.tempName.c_str(), 0);
        // A source that is gone altogether is passed over in silence, as in move().
        if (::faccessat(m_sourceDir, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            report(name, "it changed while it was being copied; it stays in the source folder");
        return false;
    }
    const int result = isLink ? ::symlinkat(copy.linkText.c_str(), m_targetDir, name)
                              : renameNoReplace(m_targetDir, copy.tempName.c_str(), m_targetDir, name);
    if (result == 0) {
        if (isLink) {
            const timespec times[2] = {copy.sourceStat.st_atim, copy.sourceStat.st_mtim};
            ::utimensat(m_targetDir, name, times, AT_SYMLINK_NOFOLLOW);
        }
        return true;
    }
    // Saved because the unlinkat below may overwrite errno.
    const int error = errno;
    if (!isLink)
        ::unlinkat(m_targetDir, copy.tempName.c_str(), 0);
    if (error == EEXIST) {
        resolveClash(copy.name, copy.sourceStat, copy.source.get());
        return false;
    }
    errno = error;
    reportErrno(name, "cannot give it its name in the target folder");
    return false;
}

// Also counts the file as moved when its name has vanished from the source or now belongs to
// another file, since the copy is already in place.
void Mover::removeSource(const std::string &name, const struct stat &sourceStat)
{
    // Only the very file that was copied; a new file of that name stays.
    struct stat now {};
    if (::fstatat(m_sourceDir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(now, sourceStat) &&
        ::unlinkat(m_sourceDir, name.c_str(), 0) != 0 && errno != ENOENT) {
        reportErrno(name, "it is in the target folder but cannot be removed from the source folder");
        return;
    }
    ++m_moved;
}

// The target folder already has a file of this name. Only when it holds the
// same bytes (a move that was cut short after publishing) is the source removed.
void Mover::resolveClash(const std::string &name, const struct stat &sourceStat, int sourceFd)
{
    const char *cname = name.c_str();
    struct stat now {}, targetStat {};
    if (::fstatat(m_sourceDir, cname, &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, sourceStat))
        return; // another run has moved it meanwhile
    // Stays false when the target vanishes meanwhile or when one side is a link and the other a
    // regular file; the source is then kept and reported.
    bool identical = false;
    if (::fstatat(m_targetDir, cname, &targetStat, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(sourceStat.st_mode) && S_ISLNK(targetStat.st_mode)) {
            identical = readLink(m_sourceDir, cname) == readLink(m_targetDir, cname);
        } else if (S_ISREG(sourceStat.st_mode) && S_ISREG(targetStat.st_mode) && sourceFd >= 0) {
            FileDescriptor targetFd(::openat(m_targetDir, cname, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            // One inode under both names needs no comparison of bytes.
            identical = targetFd.valid() && (sameInode(sourceStat, targetStat) || sameContent(sourceFd, targetFd.get()));
            // The copy there must be on disk before the last other copy goes.
            identical = identical && ::fsync(targetFd.get()) == 0 && ::fsync(m_targetDir) == 0;
        }
    }
    if (!identical) {
        report(name, "a different file of that name is in the target folder");
        return;
    }
    if (sameInode(sourceStat, targetStat)) {
        ++m_moved; // the same file seen through two links: nothing to remove
        return;
    }
    removeSource(name, sourceStat);
}

FileDescriptor openFolder(const std::string &path, std::string_view role, std::ostream &err)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        err << "tovrane-move: " << role << " folder '" << path << "': " << std::strerror(errno) << '\n';
    return fd;
}

} // namespace

int MoveMatchingFiles(const std::string &source, const std::string &pattern, const std::string &target,
                      std::ostream &out, std::ostream &err)
{
    if (!WildcardPattern::isValid(pattern)) {
        err << "tovrane-move: the pattern must be a file name or wildcard, not empty and without a folder: '"
            << pattern << "'\n";
        return MoverBadArguments;
    }
    const FileDescriptor sourceDir = openFolder(source, "source", err);
    const FileDescriptor targetDir = openFolder(target, "target", err);
    // Tested only after both opens, so that two bad folders are both reported.
    if (!sourceDir.valid() || !targetDir.valid())
        return MoverBadArguments;
    struct stat sourceStat {}, targetStat {};
    if (::fstat(sourceDir.get(), &sourceStat) != 0 || ::fstat(targetDir.get(), &targetStat) != 0)
        return MoverBadArguments;
    // Comparing inodes also catches one folder reached by two spellings or through a symbolic
    // link.
    if (sameInode(sourceStat, targetStat)) {
        err << "tovrane-move: source and target are the same folder: '" << source << "'\n";
        return MoverBadArguments;
    }

    Mover mover(sourceDir.get(), targetDir.get(), sourceStat.st_dev == targetStat.st_dev, err);
    mover.removeStaleTemps();
    const WildcardPattern matcher(pattern);
    DIR *dir = ::fdopendir(::dup(sourceDir.get()));
    if (!dir) {
        err << "tovrane-move: source folder '" << source << "': " << std::strerror(errno) << '\n';
        return MoverBadArguments;
    }
    while (const dirent *entry = ::readdir(dir)) {
        // Temporary names are left out because this source may be the target of another run, whose
        // unfinished copies a wide pattern could match.
        if (entry->d_type == DT_DIR || isTempName(entry->d_name) || !matcher.matches(entry->d_name))
            continue;
        mover.move(entry->d_name, entry->d_type);
    }
    ::closedir(dir);
    mover.finish();
    out << mover.moved() << " file(s) moved.\n";
    return mover.failed() == 0 ? MoverAllMoved : MoverSomeFailed;
}
