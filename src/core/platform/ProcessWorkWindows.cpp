/*
 * Adds up a process's kernel and user time and its counts of reads, writes and other operations
 * into one number.
 */
#include "core/platform/ProcessWork.h"

#include <windows.h>

std::optional<quint64> ProcessWork(qint64 processId)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (!process)
        return std::nullopt;
    FILETIME created{}, ended{}, kernel{}, user{};
    IO_COUNTERS io{};
    const bool known = ::GetProcessTimes(process, &created, &ended, &kernel, &user) && ::GetProcessIoCounters(process, &io);
    ::CloseHandle(process);
    if (!known)
        return std::nullopt;
    // A FILETIME holds a 64-bit count in two halves, joined here so that the sum carries across
    // them.
    const auto time = [](const FILETIME &t) { return (quint64{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return time(kernel) + time(user) + io.ReadOperationCount + io.WriteOperationCount + io.OtherOperationCount;
}
