/*
 * Looks at other processes through handles opened with just the access each question needs. A wait
 * ends when the process handle is signalled. The search walks a snapshot of all processes, asks
 * for the program file of each and compares its folder with the wanted one.
 */
#include "core/platform/RunningPrograms.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <tlhelp32.h>

namespace {

// The program file of the process, as a path with forward slashes; empty when it cannot be looked at.
QString ProgramOf(DWORD processId)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return {};
    wchar_t path[32768];
    // On entry the buffer's capacity in characters, on return the path's length without its
    // terminating null.
    DWORD length = std::size(path);
    const bool known = ::QueryFullProcessImageNameW(process, 0, path, &length);
    ::CloseHandle(process);
    return known ? QDir::fromNativeSeparators(QString::fromWCharArray(path, static_cast<qsizetype>(length))) : QString();
}

} // namespace

bool WaitForProcessEnd(qint64 processId, std::chrono::milliseconds timeout)
{
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no process has that id
    // A timeout and a failed wait both give false, so true always means that the process has
    // ended.
    const bool ended = ::WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

QList<RunningProgram> ProcessesRunningFrom(const QString &folder)
{
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    QList<RunningProgram> processes;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return processes;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == ::GetCurrentProcessId())
            continue;
        const QString program = ProgramOf(entry.th32ProcessID);
        if (!program.isEmpty() && QFileInfo(program).path().compare(wanted, Qt::CaseInsensitive) == 0)
            processes.append({entry.th32ProcessID, program});
    }
    ::CloseHandle(snapshot);
    return processes;
}
