// Stands in for src/move-tool/InUseCheck.cpp in the mover that bench/run measures
// against: every lease is granted at once and never broken, and no process is
// looked through, so the difference in time is what the in-use check costs.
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
    m_done = true;
}
