#include "app/QuitRunning.h"

#include "app/InstanceGuard.h"
#include "core/platform/ConsoleText.h"
#include "core/platform/LocalPeer.h"
#include "core/platform/ProgramFolder.h"
#include "core/platform/RunningPrograms.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>

namespace {

constexpr int AnswerMilliseconds = 2000;
// A holder ends its movers within a second; writing its history may take a while on a slow disk.
constexpr std::chrono::milliseconds EndingTime(30000);

// Asks the holder of the lock file to end and waits for it. Empty when it
// ended or nothing held the lock; else why it still runs.
QString AskHolderToQuit(const QString &lockPath)
{
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    // A lock that this program can take was left by a program that ended.
    if (lock.tryLock(0) || (lock.error() == QLockFile::LockFailedError && lock.removeStaleLockFile() && lock.tryLock(0)))
        return {};
    qint64 holder = 0;
    QString host, application;
    if (!lock.getLockInfo(&holder, &host, &application) || holder == 0)
        return QStringLiteral("a Tovrane that is starting holds %1").arg(QDir::toNativeSeparators(lockPath));
    QLocalSocket socket;
    socket.connectToServer(InstanceGuard::SocketPathOf(lockPath));
    if (!socket.waitForConnected(AnswerMilliseconds) || !LocalPeerIsProcess(socket, holder))
        return QStringLiteral("Tovrane (process %1) does not answer").arg(holder);
    socket.write(QuitRequest);
    socket.waitForBytesWritten(AnswerMilliseconds);
    while (!socket.canReadLine() && socket.waitForReadyRead(AnswerMilliseconds)) {
    }
    if (socket.readLine() != QuitAnswer)
        return QStringLiteral("Tovrane (process %1) does not know the request to end: it is an older version").arg(holder);
    if (!WaitForProcessEnd(holder, EndingTime))
        return QStringLiteral("Tovrane (process %1) was asked to end but still runs after %2 s")
            .arg(holder)
            .arg(EndingTime.count() / 1000);
    return {};
}

} // namespace

int QuitRunningPrograms(std::FILE *err)
{
    QString problem;
    const QStringList locks = InstanceGuard::LockFiles(problem);
    if (!problem.isEmpty())
        PrintLine(err, QStringLiteral("cannot look for the schedules that run: ") + problem);
    for (const QString &lock : locks)
        if (const QString refusal = AskHolderToQuit(lock); !refusal.isEmpty())
            PrintLine(err, refusal);
    // Of the folder's programs, Tovrane's own: an uninstaller that runs in
    // place, which asks this, lies in the folder too.
    bool left = false;
    for (const RunningProgram &program : ProcessesRunningFrom(ProgramFolder()))
        if (QFileInfo(program.Path).fileName().startsWith(QStringLiteral("tovrane"), Qt::CaseInsensitive)) {
            PrintLine(err, QStringLiteral("%1 still runs as process %2.")
                               .arg(QDir::toNativeSeparators(program.Path))
                               .arg(program.ProcessId));
            left = true;
        }
    return left ? StillRunningStatus : 0;
}
