#include "move-tool/InUseCheck.h"

#include "move-tool/FileDescriptor.h"
#include "move-tool/SystemCalls.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace InUse {

namespace {

std::atomic<BreakCount> breaks{0};
static_assert(std::atomic<BreakCount>::is_always_lock_free, "counted in a signal handler");

void CountBreak(int)
{
    breaks.fetch_add(1, std::memory_order_relaxed);
}

// The kernel tells a lease's break by SIGIO, whose default action would end
// the process. Counting the signals spares a question to the kernel after
// every step of a move; where they cannot be counted, every check asks.
bool CountingBreaks()
{
    static const bool counting = [] {
        struct sigaction action {};
        action.sa_handler = CountBreak;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigset_t signal{};
        sigemptyset(&signal);
        sigaddset(&signal, SIGIO);
        if (::sigaction(SIGIO, &action, nullptr) == 0 && ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr) == 0)
            return true;
        std::signal(SIGIO, SIG_IGN);
        return false;
    }();
    return counting;
}

} // namespace

BreakCount BreaksSoFar()
{
    return breaks.load(std::memory_order_relaxed);
}

Lease TakeReadLease(int fd)
{
    CountingBreaks();
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Lease::Held;
    return errno == EAGAIN ? Lease::InUse : Lease::Unavailable;
}

bool LeaseBroken(int fd, BreakCount takenAt)
{
    if (CountingBreaks() && BreaksSoFar() == takenAt)
        return false;
    return ::fcntl(fd, F_GETLEASE) != F_RDLCK;
}

void ReleaseLease(int fd)
{
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

Thread ThisThread()
{
    // The mask that lets the signal in is the calling thread's own, and a
    // thread started later inherits it: set up here, not by the first lease
    // taken, which may be another thread's.
    CountingBreaks();
    return static_cast<Thread>(::gettid());
}

void SendBreaksTo(int fd, Thread thread)
{
    // A break before this reached the taking thread, which counted it as it left the kernel.
    const f_owner_ex owner{F_OWNER_TID, thread};
    ::fcntl(fd, F_SETOWN_EX, &owner);
}

} // namespace InUse

namespace {

// Reads a small /proc file whole; empty when it cannot.
std::string ReadSmallFile(int folder, const char *name)
{
    FileDescriptor fd(::openat(folder, name, O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.Valid())
        return text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd.Get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

bool OpenForWriting(int fdInfoFolder, const char *fdName)
{
    const std::string info = ReadSmallFile(fdInfoFolder, fdName);
    const size_t at = info.find("flags:");
    if (at == std::string::npos)
        return false;
    // The kernel writes the flags in octal: 0100002 masked with O_ACCMODE leaves 2, which is
    // O_RDWR.
    const unsigned long flags = std::strtoul(info.c_str() + at + 6, nullptr, 8);
    const unsigned long access = flags & O_ACCMODE;
    return access == O_WRONLY || access == O_RDWR;
}

} // namespace

void WriterScan::Refresh(std::uint64_t device)
{
    m_inodes.clear();
    m_done = true;
    const FileDescriptor proc = OpenFolder("/proc");
    if (!proc.Valid())
        return;
    FolderListing processes(proc.Get());
    const std::string self = std::to_string(::getpid());
    const char *name = nullptr;
    EntryType type{};
    while (processes.Next(name, type)) {
        // The mover's own process is left out, or files it has open for writing itself would count
        // as in use.
        if (name[0] < '1' || name[0] > '9' || self == name)
            continue;
        FileDescriptor processFolder(::openat(proc.Get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!processFolder.Valid())
            continue;
        ScanOpenFiles(processFolder.Get(), device);
        // A shared mapping outlives the descriptor it was made from, so the open files alone would
        // not show it.
        ScanMappings(processFolder.Get(), device);
    }
}

void WriterScan::ScanOpenFiles(int processFolder, std::uint64_t device)
{
    FileDescriptor fds(::openat(processFolder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor fdInfo(::openat(processFolder, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fds.Valid() || !fdInfo.Valid())
        return; // another user's process, or gone
    FolderListing listing(fds.Get());
    const char *name = nullptr;
    EntryType type{};
    while (listing.Next(name, type)) {
        // Dot entries, other devices, files that are not regular and inodes already found are
        // dropped before the costlier read of fdinfo.
        struct stat file {};
        // Following the descriptor's link gives the open file itself.
        if (name[0] == '.' || ::fstatat(fds.Get(), name, &file, 0) != 0 || file.st_dev != device || !S_ISREG(file.st_mode) ||
            IsWritten(file.st_ino))
            continue;
        if (OpenForWriting(fdInfo.Get(), name))
            m_inodes.insert(file.st_ino);
    }
}

void WriterScan::ScanMappings(int processFolder, std::uint64_t device)
{
    // Lines read "start-end perms offset major:minor inode path".
    const std::string maps = ReadSmallFile(processFolder, "maps");
    size_t line = 0;
    while (line < maps.size()) {
        size_t end = maps.find('\n', line);
        if (end == std::string::npos)
            end = maps.size();
        char perms[8] = {};
        unsigned int major = 0, minor = 0;
        unsigned long long inode = 0;
        // From "7f00-7f10 rw-s 0 08:01 42 /a" four values are stored: rw-s, 8, 1 and 42, so inode
        // 42 is added when device 8:1 is scanned. With rw-p the writes stay private to the process
        // and the line is passed over.
        const std::string text = maps.substr(line, end - line);
        // NOLINTNEXTLINE(cert-err34-c): the kernel writes these fields, always in range
        if (std::sscanf(text.c_str(), "%*s %7s %*s %x:%x %llu", perms, &major, &minor, &inode) == 4 && perms[1] == 'w' &&
            perms[3] == 's' && makedev(major, minor) == device)
            m_inodes.insert(static_cast<ino_t>(inode));
        line = end + 1;
    }
}
