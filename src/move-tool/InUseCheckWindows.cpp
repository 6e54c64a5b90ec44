// On Windows the source is opened with a share mode that lets no one write
// it (SystemCallsWindows.cpp): the open itself fails while a writer has the
// file, and no writer can open it while the mover holds it. That open is the
// lease, held until the mover closes the file; there is nothing to scan.
#include "move-tool/InUseCheck.h"

namespace InUse {

Lease TakeReadLease(int)
{
    return Lease::Held;
}

BreakCount BreaksSoFar()
{
    return 0;
}

bool LeaseBroken(int, BreakCount)
{
    return false;
}

void ReleaseLease(int) {}

Thread ThisThread()
{
    return 0;
}

void SendBreaksTo(int, Thread) {}

} // namespace InUse

void WriterScan::Refresh(std::uint64_t)
{
    m_inodes.clear();
    m_done = true;
}
