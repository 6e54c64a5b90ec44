/*
 * Waits for a process through a descriptor that poll reports readable at its end, and finds a
 * folder's programs by following the exe link of the numbered entries in /proc.
 */
#include "core/platform/RunningPrograms.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

bool WaitForProcessEnd(qint64 processId, std::chrono::milliseconds timeout)
{
    // A descriptor of the process itself: readable once it has ended, and
    // never another process's that took its id since.
    const auto descriptor = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    // ESRCH means that no process has the id, which counts as ended; another failure tells nothing
    // about the process and gives false.
    if (descriptor < 0)
        return errno == ESRCH;
    pollfd ended{descriptor, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&ended, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    ::close(descriptor);
    return ready > 0;
}

QList<RunningProgram> ProcessesRunningFrom(const QString &folder)
{
    const QString wanted = QFileInfo(folder).canonicalFilePath();
    const qint64 self = ::getpid();
    QList<RunningProgram> processes;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number || id == self)
            continue;
        // The link's target is empty when it cannot be read, and that process is left out. For
        // /opt/app/bin/tool, path() is /opt/app/bin, so the folder /opt/app does not match.
        const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(id)).symLinkTarget();
        if (!program.isEmpty() && QFileInfo(program).path() == wanted)
            processes.append({id, program});
    }
    return processes;
}
