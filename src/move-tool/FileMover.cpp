#include "move-tool/FileMover.h"

#include "move-tool/FileCopy.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/FolderLocks.h"
#include "move-tool/HistoryRecords.h"
#include "move-tool/InUseCheck.h"
#include "move-tool/MoveReport.h"
#include "move-tool/NumberedName.h"
#include "move-tool/TempName.h"
#include "move-tool/WildcardPattern.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <ostream>
#include <random>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A batch of copies shares one flush of the target file system.
constexpr size_t BatchFiles = 256;
constexpr off_t BatchBytes = off_t{1} << 30;
// Descriptors kept free for the folders, the listing, the records and a clash check.
constexpr rlim_t ReservedDescriptors = 12;
constexpr size_t CopyBuffer = size_t{128} << 10;
// Numbered names tried for one file before it is left where it is.
constexpr unsigned MaxNumberedNames = 100000;

bool SameTimestamp(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

std::string ErrorText(std::string_view what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// A rename that never replaces. File systems without the flag get a hard
// link, which never replaces either, and the removal of the old name; when
// that removal fails the link is taken back, so the file is never in both.
int RenameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat before {};
    if (::fstatat(fromDir, from, &before, AT_SYMLINK_NOFOLLOW) != 0 || ::linkat(fromDir, from, toDir, to, 0) != 0)
        return -1;
    if (::unlinkat(fromDir, from, 0) == 0)
        return 0;
    const int error = errno;
    struct stat linked {};
    if (::fstatat(toDir, to, &linked, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(linked, before))
        ::unlinkat(toDir, to, 0);
    errno = error;
    return -1;
}

// True when both open files hold the same bytes.
bool SameContent(int a, int b)
{
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    for (off_t offset = 0; offset < sa.st_size;) {
        const ssize_t readA = ::pread(a, bufferA.data(), bufferA.size(), offset);
        if (readA <= 0 || ::pread(b, bufferB.data(), static_cast<size_t>(readA), offset) != readA ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(readA)) != 0)
            return false;
        offset += readA;
    }
    return true;
}

std::string ReadLink(int dir, const char *name)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(dir, name, text.data(), text.size());
        if (length < 0)
            return {};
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
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// A file of the source folder on its way, from the look at it to its removal.
struct SourceFile {
    std::string Name;
    struct stat Stat {};
    FileDescriptor Fd;   // read-only, carrying the lease; not for symbolic links
    bool Leased = false; // otherwise WriterScan vouches for it
};

// One file copied to a temporary name and waiting for the batch's flush.
struct PendingCopy {
    SourceFile Source;
    std::string TempName; // empty for a symbolic link, which is made at publishing
    std::string LinkText;
    FileDescriptor Temp;
    std::string TargetName;   // its name in the target folder: its own, or a numbered one
    struct stat Published {}; // the file under that name, once published
};

class Mover {
public:
    Mover(int sourceDir, const struct stat &sourceDirStat, int targetDir, bool sameFileSystem, const MoveOptions &options,
          MoveReport &report);

    void RemoveStaleTemps(bool targetLocked) const;
    void Move(const char *name, unsigned char type);
    void Finish() { FlushBatch(); }

private:
    // Where a file was to go in the target folder.
    enum class Placed {
        Yes,     // it is there under the name given
        Settled, // the name holds it or a copy already (the move is done), or it stays: reported
        No,      // the attempt failed; errno says why
    };
    // What the target's file of the file's name is to it.
    enum class Clash { Settled, Different, Gone };

    template <typename Place> Placed PlaceInTarget(SourceFile &file, std::string &targetName, const Place &place);
    Clash SettleIfSame(SourceFile &file, const std::string &targetName);
    bool Open(SourceFile &file);
    bool TooNew(const struct stat &stat) const;
    bool Claim(SourceFile &file);
    bool StillFree(const SourceFile &file) const;
    void Preview(SourceFile &file);
    bool SameAsTarget(const SourceFile &file, const std::string &targetName, const struct stat &targetStat,
                      FileDescriptor &targetFd) const;
    bool RenameWithin(SourceFile &file);
    std::string WhyNotRemovable(const SourceFile &file);
    void CopyAcross(SourceFile &&file);
    bool CopyInto(PendingCopy &copy);
    bool CreateTemp(PendingCopy &copy);
    void DiscardTemp(PendingCopy &copy) const;
    void AddToBatch(PendingCopy &&copy, off_t bytes);
    void FlushBatch();
    bool Publish(PendingCopy &copy);
    void Withdraw(const PendingCopy &copy) const;
    void FinishMove(PendingCopy &copy);
    bool RemoveSource(const SourceFile &file, const PendingCopy *published);
    bool SourceUnchanged(const SourceFile &file) const;

    int m_sourceDir;
    struct stat m_sourceDirStat;
    int m_targetDir;
    bool m_sameFileSystem;
    MoveOptions m_options;
    MoveReport &m_report;
    size_t m_nameMax = NAME_MAX;
    std::mt19937 m_random;
    timespec m_startTime{};
    size_t m_batchFiles = BatchFiles;
    std::vector<PendingCopy> m_batch;
    off_t m_batchBytes = 0;
    WriterScan m_writers;
    bool m_useCopyRange = true;
    bool m_toldAttributesNotHeld = false;
    std::string m_sourceFolderProblem; // why nothing can leave the source folder, once asked
    bool m_askedSourceFolder = false;
    std::vector<char> m_buffer = std::vector<char>(CopyBuffer);
};

Mover::Mover(int sourceDir, const struct stat &sourceDirStat, int targetDir, bool sameFileSystem, const MoveOptions &options,
             MoveReport &report)
    : m_sourceDir(sourceDir), m_sourceDirStat(sourceDirStat), m_targetDir(targetDir), m_sameFileSystem(sameFileSystem),
      m_options(options), m_report(report), m_random(std::random_device{}())
{
    ::clock_gettime(CLOCK_REALTIME, &m_startTime);
    if (const long nameMax = ::fpathconf(targetDir, _PC_NAME_MAX); nameMax > 0)
        m_nameMax = static_cast<size_t>(nameMax);
    // Each waiting copy holds two descriptors: size the batch to what the process may open.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        m_batchFiles = static_cast<size_t>(
            std::clamp<rlim_t>((limit.rlim_cur - std::min(limit.rlim_cur, ReservedDescriptors)) / 2, 1, BatchFiles));
}

void Mover::RemoveStaleTemps(bool targetLocked) const
{
    DIR *dir = ::fdopendir(::dup(m_targetDir));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name))
            continue;
        // A copy in progress holds a lock on its temporary file; a dead run's
        // lock is gone. Where files cannot be locked, the folder's lock says
        // that no mover is at work there.
        FileDescriptor fd(::openat(m_targetDir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid())
            continue;
        const bool unused = ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 || (LocksUnsupported(errno) && targetLocked);
        struct stat opened {
        }, named{};
        if (unused && ::fstat(fd.Get(), &opened) == 0 &&
            ::fstatat(m_targetDir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(opened, named))
            ::unlinkat(m_targetDir, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool Mover::TooNew(const struct stat &stat) const
{
    // The change time, which programs cannot set back as they can the modification time.
    return m_options.MinAgeSeconds > 0 && stat.st_ctim.tv_sec > m_startTime.tv_sec - m_options.MinAgeSeconds;
}

// Opens a regular file for its lease and a look at it; false when it is not to be moved now.
bool Mover::Open(SourceFile &file)
{
    const auto openSource = [&] {
        // Without O_NONBLOCK a writer's lease would hold the mover up.
        return FileDescriptor(::openat(m_sourceDir, file.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    };
    file.Fd = openSource();
    if (!file.Fd.Valid() && (errno == EMFILE || errno == ENFILE) && !m_batch.empty()) {
        FlushBatch();
        file.Fd = openSource();
    }
    if (!file.Fd.Valid()) {
        if (errno == EWOULDBLOCK)
            m_report.Left(file.Name, MoveReport::LeftBecause::InUse);
        else if (errno != ENOENT && errno != ELOOP) // gone, or replaced by a link meanwhile
            m_report.Failed(file.Name, ErrorText("cannot open it", errno));
        return false;
    }
    if (::fstat(file.Fd.Get(), &file.Stat) != 0) {
        m_report.Failed(file.Name, ErrorText("cannot read its attributes", errno));
        return false;
    }
    return S_ISREG(file.Stat.st_mode);
}

// Makes sure no writer has the file open, and that any later writer will be noticed.
bool Mover::Claim(SourceFile &file)
{
    switch (InUse::TakeReadLease(file.Fd.Get())) {
    case InUse::Lease::Held:
        file.Leased = true;
        return true;
    case InUse::Lease::InUse:
        return false;
    case InUse::Lease::Unavailable:
        break;
    }
    if (!m_writers.Done())
        m_writers.Refresh(file.Stat.st_dev);
    return !m_writers.IsWritten(file.Stat.st_ino);
}

bool Mover::StillFree(const SourceFile &file) const
{
    if (!file.Fd.Valid())
        return true; // a symbolic link
    return file.Leased ? !InUse::LeaseBroken(file.Fd.Get()) : !m_writers.IsWritten(file.Stat.st_ino);
}

void Mover::Move(const char *name, unsigned char type)
{
    // The folder entry's type spares a look at the file on the common path.
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
        return; // folders and special files are never moved
    SourceFile file;
    file.Name = name;
    if (type != DT_REG) {
        if (::fstatat(m_sourceDir, name, &file.Stat, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) // gone: another run moved it meanwhile
                m_report.Failed(name, ErrorText("cannot read its attributes", errno));
            return;
        }
        if (!S_ISREG(file.Stat.st_mode) && !S_ISLNK(file.Stat.st_mode))
            return;
    }
    if (!S_ISLNK(file.Stat.st_mode) && !Open(file))
        return;
    if (TooNew(file.Stat)) {
        m_report.Left(name, MoveReport::LeftBecause::TooNew);
        return;
    }
    if (file.Fd.Valid() && !Claim(file)) {
        m_report.Left(name, MoveReport::LeftBecause::InUse);
        return;
    }
    if (m_options.DryRun) {
        Preview(file);
        return;
    }
    if (m_sameFileSystem && RenameWithin(file))
        return;
    CopyAcross(std::move(file));
}

// What a run would do with a file that is free to go: the clash and
// removal checks a move makes, without the move.
void Mover::Preview(SourceFile &file)
{
    if (file.Leased)
        InUse::ReleaseLease(file.Fd.Get()); // a writer opening it now need not wait for the preview
    const char *name = file.Name.c_str();
    std::string targetName;
    const auto free = [this](const char *candidate) {
        struct stat targetStat {};
        if (::fstatat(m_targetDir, candidate, &targetStat, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : -1;
        errno = EEXIST;
        return -1;
    };
    switch (PlaceInTarget(file, targetName, free)) {
    case Placed::Settled:
        return;
    case Placed::No:
        m_report.Failed(name, ErrorText("cannot read the file of that name in the target folder", errno));
        return;
    case Placed::Yes:
        break;
    }
    if (const std::string problem = WhyNotRemovable(file); !problem.empty())
        m_report.Failed(name, problem);
    else
        m_report.Moved(name, file.Stat.st_size, targetName);
}

// Moves the file by a rename; false when it must be copied instead.
bool Mover::RenameWithin(SourceFile &file)
{
    const char *name = file.Name.c_str();
    std::string targetName;
    const auto rename = [&](const char *to) { return RenameNoReplace(m_sourceDir, name, m_targetDir, to); };
    switch (PlaceInTarget(file, targetName, rename)) {
    case Placed::Yes:
        // A writer that opened it meanwhile gets it back where it was; its bytes are kept either way.
        if (!StillFree(file) && RenameNoReplace(m_targetDir, targetName.c_str(), m_sourceDir, name) == 0)
            m_report.Left(name, MoveReport::LeftBecause::InUse);
        else
            m_report.Moved(name, file.Stat.st_size, targetName);
        return true;
    case Placed::Settled:
        return true;
    case Placed::No:
        break;
    }
    if (errno == EXDEV || errno == EPERM)
        return false; // another file system mounted within the folder, or no links there
    if (errno != ENOENT)
        m_report.Failed(name, ErrorText("cannot rename it into the target folder", errno));
    return true;
}

// The checks that removing the file will make, asked before copying it, so a
// file that cannot leave the source folder is not copied again every run.
std::string Mover::WhyNotRemovable(const SourceFile &file)
{
    if (!m_askedSourceFolder) {
        m_askedSourceFolder = true;
        if (::faccessat(m_sourceDir, ".", W_OK | X_OK, AT_EACCESS) != 0)
            m_sourceFolderProblem = ErrorText("it cannot be removed from the source folder", errno);
        else if (ImmutableOrAppendOnly(m_sourceDir))
            m_sourceFolderProblem = "it cannot be removed from the source folder: the folder is immutable or append-only";
    }
    if (!m_sourceFolderProblem.empty())
        return m_sourceFolderProblem;
    if (file.Fd.Valid() && ImmutableOrAppendOnly(file.Fd.Get()))
        return "it cannot be removed from the source folder: the file is immutable or append-only";
    const uid_t user = ::geteuid();
    if ((m_sourceDirStat.st_mode & S_ISVTX) != 0 && user != 0 && user != file.Stat.st_uid && user != m_sourceDirStat.st_uid)
        return "it cannot be removed from the source folder: the folder lets only a file's owner remove it";
    return {};
}

void Mover::CopyAcross(SourceFile &&file)
{
    // A clash is settled before copying where it can be; one that keeps
    // both is settled when the copy is published.
    if (::faccessat(m_targetDir, file.Name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        const Clash clash = SettleIfSame(file, file.Name);
        if (clash == Clash::Settled)
            return;
        if (clash == Clash::Different && !m_options.KeepBoth) {
            m_report.Clash(file.Name);
            return;
        }
    }
    if (const std::string problem = WhyNotRemovable(file); !problem.empty()) {
        m_report.Failed(file.Name, problem);
        return;
    }
    PendingCopy copy;
    copy.Source = std::move(file);
    const SourceFile &source = copy.Source;
    if (S_ISLNK(source.Stat.st_mode)) {
        copy.LinkText = ReadLink(m_sourceDir, source.Name.c_str());
        if (copy.LinkText.empty())
            m_report.Failed(source.Name, ErrorText("cannot read the link", errno));
        else
            AddToBatch(std::move(copy), 0);
        return;
    }
    if (!CreateTemp(copy)) {
        m_report.Failed(source.Name, ErrorText("cannot create a temporary file in the target folder", errno));
        return;
    }
    if (!CopyInto(copy)) {
        const int error = errno;
        DiscardTemp(copy);
        if (error == ECANCELED)
            m_report.Left(source.Name, MoveReport::LeftBecause::InUse);
        else if (error == ESTALE)
            m_report.Failed(source.Name, "it changed while it was being copied; it stays in the source folder");
        else
            m_report.Failed(source.Name, ErrorText("cannot copy it into the target folder", error));
        return;
    }
    AddToBatch(std::move(copy), source.Stat.st_size);
}

// Copies bytes, owner, mode, extended attributes and times to the temporary file.
bool Mover::CopyInto(PendingCopy &copy)
{
    const SourceFile &source = copy.Source;
    const int temp = copy.Temp.Get();
    if (!CopyFileData(source.Fd.Get(), temp, source.Stat.st_size, m_buffer, m_useCopyRange,
                      [&] { return StillFree(source); }))
        return false;
    const bool foreignOwner = source.Stat.st_uid != ::geteuid() || source.Stat.st_gid != ::getegid();
    if ((foreignOwner && ::fchown(temp, source.Stat.st_uid, source.Stat.st_gid) != 0 && errno != EPERM) ||
        ::fchmod(temp, source.Stat.st_mode & 07777) != 0)
        return false;
    // After the mode, which would otherwise change the ACL's mask.
    const AttributesCopied attributes = CopyExtendedAttributes(source.Fd.Get(), temp);
    if (attributes == AttributesCopied::Failed)
        return false;
    if (attributes == AttributesCopied::NotHeld && !m_toldAttributesNotHeld) {
        m_toldAttributesNotHeld = true;
        m_report.Notice("the target folder cannot hold extended attributes or ACLs; files are moved without them");
    }
    const timespec times[2] = {source.Stat.st_atim, source.Stat.st_mtim};
    return ::futimens(temp, times) == 0;
}

bool Mover::CreateTemp(PendingCopy &copy)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        copy.TempName = MakeTempName(static_cast<std::uint32_t>(m_random()));
        FileDescriptor fd(
            ::openat(m_targetDir, copy.TempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid() && (errno == EMFILE || errno == ENFILE) && !m_batch.empty()) {
            FlushBatch();
            --attempt;
            continue;
        }
        if (!fd.Valid()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Locked before use. A cleaner that removed it before the lock is
        // noticed and a new name taken; where locks are missing it goes unlocked.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                continue; // a cleaner has it and removes it
            if (!LocksUnsupported(errno)) {
                const int error = errno;
                ::unlinkat(m_targetDir, copy.TempName.c_str(), 0);
                errno = error;
                return false;
            }
        }
        struct stat opened {
        }, named{};
        if (::fstat(fd.Get(), &opened) != 0 ||
            ::fstatat(m_targetDir, copy.TempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(opened, named))
            continue;
        copy.Temp = std::move(fd);
        return true;
    }
    errno = EEXIST;
    return false;
}

void Mover::DiscardTemp(PendingCopy &copy) const
{
    if (!copy.Temp.Valid())
        return;
    ::unlinkat(m_targetDir, copy.TempName.c_str(), 0);
    copy.Temp = FileDescriptor();
}

void Mover::AddToBatch(PendingCopy &&copy, off_t bytes)
{
    m_batch.push_back(std::move(copy));
    m_batchBytes += bytes;
    if (m_batch.size() >= m_batchFiles || m_batchBytes >= BatchBytes)
        FlushBatch();
}

bool Mover::SourceUnchanged(const SourceFile &file) const
{
    struct stat now {};
    if (::fstatat(m_sourceDir, file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, file.Stat))
        return false;
    return now.st_size == file.Stat.st_size && SameTimestamp(now.st_mtim, file.Stat.st_mtim);
}

void Mover::FlushBatch()
{
    if (m_batch.empty())
        return;
    std::vector<PendingCopy> batch = std::exchange(m_batch, {});
    m_batchBytes = 0;
    // Writers that opened an unleased file since the run looked keep it.
    if (std::any_of(batch.begin(), batch.end(), [](const PendingCopy &c) { return c.Source.Fd.Valid() && !c.Source.Leased; }))
        m_writers.Refresh(m_sourceDirStat.st_dev);
    // The copies reach the disk before any of them is published; a failed
    // flush publishes none of them.
    const bool flushed = batch.size() == 1 && batch.front().Temp.Valid() ? ::fsync(batch.front().Temp.Get()) == 0
                                                                         : ::syncfs(m_targetDir) == 0;
    if (!flushed) {
        const std::string reason = ErrorText("cannot write it to the target folder's disk", errno);
        for (PendingCopy &copy : batch) {
            DiscardTemp(copy);
            m_report.Failed(copy.Source.Name, reason);
        }
        return;
    }
    std::vector<PendingCopy *> published;
    for (PendingCopy &copy : batch)
        if (Publish(copy))
            published.push_back(&copy);
    // The new names reach the disk before any source is removed.
    if (!published.empty() && ::fsync(m_targetDir) != 0) {
        const std::string reason = ErrorText("cannot write the target folder to its disk", errno);
        for (const PendingCopy *copy : published) {
            Withdraw(*copy);
            m_report.Failed(copy->Source.Name, reason);
        }
        return;
    }
    for (PendingCopy *copy : published)
        FinishMove(*copy);
    m_report.Flush();
}

bool Mover::Publish(PendingCopy &copy)
{
    SourceFile &source = copy.Source;
    const char *name = source.Name.c_str();
    if (!StillFree(source)) {
        DiscardTemp(copy);
        m_report.Left(name, MoveReport::LeftBecause::InUse);
        return false;
    }
    if (!SourceUnchanged(source)) {
        DiscardTemp(copy);
        if (::faccessat(m_sourceDir, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            m_report.Failed(name, "it changed while it was being copied; it stays in the source folder");
        return false;
    }
    const bool isLink = !copy.Temp.Valid();
    const auto place = [&](const char *to) {
        return isLink ? ::symlinkat(copy.LinkText.c_str(), m_targetDir, to)
                      : RenameNoReplace(m_targetDir, copy.TempName.c_str(), m_targetDir, to);
    };
    const Placed placed = PlaceInTarget(source, copy.TargetName, place);
    if (placed == Placed::Yes) {
        const char *published = copy.TargetName.c_str();
        if (isLink) {
            const timespec times[2] = {source.Stat.st_atim, source.Stat.st_mtim};
            ::utimensat(m_targetDir, published, times, AT_SYMLINK_NOFOLLOW);
        }
        return isLink ? ::fstatat(m_targetDir, published, &copy.Published, AT_SYMLINK_NOFOLLOW) == 0
                      : ::fstat(copy.Temp.Get(), &copy.Published) == 0;
    }
    const int error = errno;
    DiscardTemp(copy);
    if (placed == Placed::No)
        m_report.Failed(name, ErrorText("cannot give it its name in the target folder", error));
    return false;
}

// Takes a published copy back, if the name still holds it.
void Mover::Withdraw(const PendingCopy &copy) const
{
    struct stat now {};
    if (::fstatat(m_targetDir, copy.TargetName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(now, copy.Published))
        ::unlinkat(m_targetDir, copy.TargetName.c_str(), 0);
}

void Mover::FinishMove(PendingCopy &copy)
{
    if (!StillFree(copy.Source)) {
        Withdraw(copy);
        m_report.Left(copy.Source.Name, MoveReport::LeftBecause::InUse);
        return;
    }
    if (!RemoveSource(copy.Source, &copy))
        return;
    if (!StillFree(copy.Source)) {
        std::string text = PrintableName(copy.Source.Name);
        text.insert(0, 1, '\'');
        text.append("' was opened for writing just as it was moved; what was written then is only in the removed source");
        m_report.Notice(text);
    }
    m_report.Moved(copy.Source.Name, copy.Source.Stat.st_size, copy.TargetName);
}

// Removes the very file that was looked at; a new file of that name stays.
// When it cannot be removed, the published copy is taken back so the file is
// not in both folders. False when the source was not removed by this mover.
bool Mover::RemoveSource(const SourceFile &file, const PendingCopy *published)
{
    struct stat now {};
    if (::fstatat(m_sourceDir, file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, file.Stat))
        return false; // another run has taken it meanwhile
    if (::unlinkat(m_sourceDir, file.Name.c_str(), 0) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    const int error = errno;
    if (published)
        Withdraw(*published);
    m_report.Failed(file.Name, ErrorText("it cannot be removed from the source folder", error));
    return false;
}

// True when the target's file called targetName is this very file (a hard
// link), the same link, or holds the same bytes; targetFd is then the file compared.
bool Mover::SameAsTarget(const SourceFile &file, const std::string &targetName, const struct stat &targetStat,
                         FileDescriptor &targetFd) const
{
    if (SameInode(file.Stat, targetStat))
        return true;
    if (S_ISLNK(file.Stat.st_mode) && S_ISLNK(targetStat.st_mode))
        return ReadLink(m_sourceDir, file.Name.c_str()) == ReadLink(m_targetDir, targetName.c_str());
    if (!S_ISREG(file.Stat.st_mode) || !S_ISREG(targetStat.st_mode) || !file.Fd.Valid())
        return false;
    targetFd = FileDescriptor(::openat(m_targetDir, targetName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return targetFd.Valid() && SameContent(file.Fd.Get(), targetFd.Get());
}

// The target folder has a file called targetName. When it is the same file
// or a copy of it (a move that was cut short after publishing), the source
// is removed and the move is done.
Mover::Clash Mover::SettleIfSame(SourceFile &file, const std::string &targetName)
{
    const char *name = file.Name.c_str();
    struct stat targetStat {};
    if (::fstatat(m_targetDir, targetName.c_str(), &targetStat, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Clash::Gone;
        m_report.Failed(name, ErrorText("cannot read the file of that name in the target folder", errno));
        return Clash::Settled;
    }
    FileDescriptor targetFd;
    if (!SameAsTarget(file, targetName, targetStat, targetFd))
        return Clash::Different;
    if (m_options.DryRun) {
        m_report.Moved(name, file.Stat.st_size, targetName); // a run removes the source that is already there
        return Clash::Settled;
    }
    // A copy there must be on disk before the last other copy goes.
    if (targetFd.Valid() && (::fsync(targetFd.Get()) != 0 || ::fsync(m_targetDir) != 0)) {
        m_report.Clash(name);
        return Clash::Settled;
    }
    if (StillFree(file) && RemoveSource(file, nullptr))
        m_report.Moved(name, file.Stat.st_size, targetName);
    return Clash::Settled;
}

// Gives the file its name in the target folder by place(name), which fails
// with EEXIST where the name is taken. A name that holds the file or a copy
// of it already settles the move. A different file keeps its name: the
// arriving file stays in the source folder, or, where the task keeps both,
// goes under the first free numbered name; targetName is the name it got.
template <typename Place> Mover::Placed Mover::PlaceInTarget(SourceFile &file, std::string &targetName, const Place &place)
{
    targetName = file.Name;
    for (unsigned number = 1, attempt = 0; attempt < MaxNumberedNames; ++attempt) {
        if (place(targetName.c_str()) == 0)
            return Placed::Yes;
        if (errno != EEXIST)
            return Placed::No;
        switch (SettleIfSame(file, targetName)) {
        case Clash::Settled:
            return Placed::Settled;
        case Clash::Gone:
            continue; // freed meanwhile: the same name again
        case Clash::Different:
            break;
        }
        if (!m_options.KeepBoth) {
            m_report.Clash(file.Name);
            return Placed::Settled;
        }
        targetName = NumberedName(file.Name, ++number, m_nameMax);
    }
    m_report.Failed(file.Name, "no free numbered name is left for it in the target folder");
    return Placed::Settled;
}

FileDescriptor OpenFolder(const std::string &path, std::string_view role, std::ostream &err)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid())
        err << "tovrane-move: " << role << " folder '" << PrintableName(path) << "': " << std::strerror(errno) << '\n';
    return fd;
}

constexpr std::string_view Usage =
    "usage: tovrane-move [--dry-run] [--keep-both] [--min-age SECONDS] [--records FD] [--history FILE [--run-id N]]\n"
    "                    SOURCE PATTERN TARGET\n"
    "Moves the files of folder SOURCE whose names match PATTERN (a name or a wildcard\n"
    "such as *.MP4) into folder TARGET. Files already in TARGET are never replaced.\n"
    "  --dry-run          list what a run would do now: each file that would move and each that would\n"
    "                     stay, and why; nothing is touched\n"
    "  --keep-both        a file whose name a different file has in TARGET moves under the first free\n"
    "                     numbered name (name (2).ext, name (3).ext, ...) instead of staying\n"
    "  --min-age SECONDS  leave files changed less than SECONDS ago for a later run\n"
    "  --records FD       write a record of each file to descriptor FD (1 for the output)\n"
    "  --history FILE     write a record of each file and of the run into the history database FILE\n"
    "  --run-id N         with --history: the records belong to run N, which the program made\n";

bool ParseNumber(std::string_view text, long long &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

} // namespace

int MoveMatchingFiles(const std::string &source, const std::string &pattern, const std::string &target, std::ostream &out,
                      std::ostream &err, const MoveOptions &options)
{
    if (!WildcardPattern::IsValid(pattern)) {
        err << "tovrane-move: the pattern must be a file name or wildcard, not empty and without a folder: '"
            << PrintableName(pattern) << "'\n";
        return MoverBadArguments;
    }
    const FileDescriptor sourceDir = OpenFolder(source, "source", err);
    const FileDescriptor targetDir = OpenFolder(target, "target", err);
    if (!sourceDir.Valid() || !targetDir.Valid())
        return MoverBadArguments;
    struct stat sourceStat {
    }, targetStat{};
    if (::fstat(sourceDir.Get(), &sourceStat) != 0 || ::fstat(targetDir.Get(), &targetStat) != 0)
        return MoverBadArguments;
    if (SameInode(sourceStat, targetStat)) {
        err << "tovrane-move: source and target are the same folder: '" << PrintableName(source) << "'\n";
        return MoverBadArguments;
    }

    // Held until the folders are closed, at the end of the run.
    const FolderLocks locks(sourceDir.Get(), sourceStat, targetDir.Get(), targetStat);
    MoveReport report(out, err, options.RecordsFd, options.CountLine, options.DryRun);
    if (options.History)
        options.History->MovingBetween(sourceDir.Get(), targetDir.Get());
    report.SetSink(options.History);
    report.Started(source, pattern, target);
    Mover mover(sourceDir.Get(), sourceStat, targetDir.Get(), sourceStat.st_dev == targetStat.st_dev, options, report);
    if (!options.DryRun)
        mover.RemoveStaleTemps(locks.TargetLocked());
    const WildcardPattern matcher(pattern);
    DIR *dir = ::fdopendir(::dup(sourceDir.Get()));
    if (!dir) {
        err << "tovrane-move: source folder '" << PrintableName(source) << "': " << std::strerror(errno) << '\n';
        return MoverBadArguments;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR || IsTempName(entry->d_name) || !matcher.Matches(entry->d_name))
            continue;
        mover.Move(entry->d_name, entry->d_type);
    }
    ::closedir(dir);
    mover.Finish();
    report.Finished();
    return report.AnyFailed() ? MoverSomeFailed : MoverAllMoved;
}

int RunMover(int argc, const char *const argv[], std::ostream &out, std::ostream &err)
{
    MoveOptions options;
    std::string historyPath;
    long long runId = 0;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || !argument.starts_with("--")) {
            operands.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--dry-run") {
            options.DryRun = true;
            continue;
        }
        if (argument == "--keep-both") {
            options.KeepBoth = true;
            continue;
        }
        if (argument == "--history") {
            if (i + 1 >= argc || *argv[i + 1] == '\0') {
                err << "tovrane-move: a file must follow --history\n" << Usage;
                return MoverBadArguments;
            }
            historyPath = argv[++i];
            continue;
        }
        long long value = 0;
        const bool known = argument == "--min-age" || argument == "--records" || argument == "--run-id";
        if (!known || i + 1 >= argc || !ParseNumber(argv[i + 1], value)) {
            err << "tovrane-move: " << (known ? "a number of 0 or more must follow " : "unknown option ")
                << PrintableName(argument) << '\n'
                << Usage;
            return MoverBadArguments;
        }
        ++i;
        if (argument == "--min-age") {
            options.MinAgeSeconds = value;
        } else if (argument == "--run-id") {
            runId = value;
        } else if (value > 1 << 20 || ::fcntl(static_cast<int>(value), F_GETFD) < 0) {
            err << "tovrane-move: --records " << value << ": no such open descriptor\n";
            return MoverBadArguments;
        } else {
            options.RecordsFd = static_cast<int>(value);
            options.CountLine = value != STDOUT_FILENO; // the output then holds records alone
        }
    }
    if (operands.size() != 3) {
        err << Usage;
        return MoverBadArguments;
    }
    if (runId > 0 && historyPath.empty()) {
        err << "tovrane-move: --run-id needs --history\n" << Usage;
        return MoverBadArguments;
    }
    if (options.DryRun && !historyPath.empty()) {
        err << "tovrane-move: a dry run keeps no history; --dry-run and --history go apart\n" << Usage;
        return MoverBadArguments;
    }
    if (!historyPath.empty())
        return MoveWithHistory(historyPath, runId, operands[0], operands[1], operands[2], out, err, options);
    return MoveMatchingFiles(operands[0], operands[1], operands[2], out, err, options);
}
