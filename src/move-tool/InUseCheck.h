#pragma once

#include <cstdint>
#include <unordered_set>

// Finds files that another program holds open for writing.
//
// The sure way is a read lease: the kernel grants it only while no one has
// the file open for writing (a writable shared mapping counts), and breaks it
// as soon as anyone opens the file for writing later. A mover holds the lease
// from before it copies or renames a file until the source is gone, and
// withdraws the move when the lease was broken meanwhile.
//
// Where leases are not to be had (files of another owner without the
// capability, file systems without leases), WriterScan looks through the open
// files and mappings of the processes this user may see. That finds writers
// that hold the file open when it looks, not one that opens it a moment later.
namespace InUse {

enum class Lease {
    Held,       // no writer; any later writer breaks the lease
    InUse,      // someone holds the file open for writing
    Unavailable // no lease on this file: ask WriterScan
};

// How many of the process's leases the kernel has told it were broken so
// far. A lease taken when the count was n is unbroken while the count is
// still n: asking the kernel is needed only once it has moved.
using BreakCount = unsigned int;
BreakCount BreaksSoFar();
// Takes a read lease on fd, which must be open read-only.
Lease TakeReadLease(int fd);
// True when a writer has opened the file since the lease was taken,
// BreaksSoFar() having given takenAt just before.
bool LeaseBroken(int fd, BreakCount takenAt);
// Lets a waiting writer go on at once rather than after the kernel's time-out.
void ReleaseLease(int fd);

// The thread that asks LeaseBroken: the kernel's signal of a break reaches
// the thread that took the lease, and is counted only once that thread next
// leaves the kernel, so a lease taken on one thread and asked about on
// another has its breaks sent to the asking one. ThisThread also lets the
// signal reach the calling thread, where it was blocked at start.
using Thread = int;
Thread ThisThread();
void SendBreaksTo(int fd, Thread thread);

} // namespace InUse

// The inodes of one device that processes hold open for writing or have
// mapped writable and shared, as they were when refresh last looked.
class WriterScan {
public:
    void Refresh(std::uint64_t device);
    bool IsWritten(std::uint64_t inode) const { return m_inodes.contains(inode); }
    bool Done() const { return m_done; }

private:
    void ScanOpenFiles(int processFolder, std::uint64_t device);
    void ScanMappings(int processFolder, std::uint64_t device);

    std::unordered_set<std::uint64_t> m_inodes;
    bool m_done = false;
};
