#include "app/InstanceGuard.h"

#include "core/platform/LocalPeer.h"
#include "core/platform/RuntimeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

constexpr int AnswerMilliseconds = 2000;
constexpr qint64 MaxRequestLength = 1024;
const QByteArray ShowRequest = "show\n";
const QByteArray QueryRequest = "query\n";
const QByteArray WindowAnswer = "window\n";
const QByteArray ServiceAnswer = "service\n";

const QString LockPrefix = QStringLiteral("tovrane-");
const QString LockSuffix = QStringLiteral(".lock");
// The movers' locks lie beside the guard's on Linux.
const QString MoverLockPrefix = QStringLiteral("tovrane-move-");

// The path and name stem shared by the lock and the socket of the settings
// folder: named after the folder's identity, so that every way of reaching
// the folder meets at the same lock. Empty, with the reason, when there is no
// place for it.
QString GuardStem(QString &problem)
{
    const QString runtime = UserRuntimeFolder(problem);
    const QString identity = runtime.isEmpty() ? QString() : FolderIdentity(QDir::currentPath(), problem);
    return identity.isEmpty() ? QString() : runtime + u'/' + LockPrefix + identity;
}

// The local socket beside the lock whose path is stem; none without a stem.
QString SocketNameFor(const QString &stem)
{
    if (stem.isEmpty())
        return {};
    const QFileInfo place(stem);
    return UserLocalSocketName(place.path(), place.fileName() + QStringLiteral(".socket"));
}

} // namespace

InstanceGuard::InstanceGuard(Role role, QObject *parent)
    : QObject(parent), m_role(role), m_stem(GuardStem(m_problem)), m_socketPath(SocketNameFor(m_stem)),
      m_lock(m_stem + LockSuffix)
{
    // Never stale by age: a schedule may run for months. A dead holder is
    // still recognised by its process id.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server.nextPendingConnection())
            Answer(peer);
    });
}

InstanceGuard::Claim InstanceGuard::TryClaim()
{
    if (m_stem.isEmpty())
        return Claim::Claimed;
    if (m_lock.tryLock(0) || TakeUnheldLock()) {
        // Only the holder of the lock listens: a socket left by a dead holder is stale.
        QLocalServer::removeServer(m_socketPath);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(m_socketPath))
            m_problem = QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, m_server.errorString());
        return Claim::Claimed;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        m_problem = QStringLiteral("cannot create the lock file %1").arg(m_lock.fileName());
        return Claim::Claimed;
    }
    return AskHolder();
}

bool InstanceGuard::TakeUnheldLock()
{
    // The lock file names a process that runs, yet that id may be a dead
    // holder's given again since, to this program among others. What counts
    // is whether a process holds the file: while one does, the system keeps
    // it from being removed. A file with no record yet is a holder's that is
    // still starting, and is left to it.
    if (m_lock.error() != QLockFile::LockFailedError || HolderProcessId() == 0)
        return false;
    return m_lock.removeStaleLockFile() && m_lock.tryLock(0);
}

QString InstanceGuard::SocketPathOf(const QString &lockPath)
{
    return SocketNameFor(lockPath.chopped(LockSuffix.size()));
}

QStringList InstanceGuard::LockFiles(QString &problem)
{
    const QString runtime = UserRuntimeFolder(problem);
    if (runtime.isEmpty())
        return {};
    QStringList locks;
    for (const QString &name : QDir(runtime).entryList({LockPrefix + u'*' + LockSuffix}, QDir::Files))
        if (!name.startsWith(MoverLockPrefix))
            locks.append(runtime + u'/' + name);
    return locks;
}

qint64 InstanceGuard::HolderProcessId() const
{
    qint64 pid = 0;
    QString host, application;
    return m_lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

InstanceGuard::Claim InstanceGuard::AskHolder()
{
    QLocalSocket holder;
    holder.connectToServer(m_socketPath);
    if (!holder.waitForConnected(AnswerMilliseconds) || !LocalPeerIsProcess(holder, HolderProcessId()))
        return Claim::HeldByUnknown;
    holder.write(m_role == Role::Window ? ShowRequest : QueryRequest);
    holder.waitForBytesWritten(AnswerMilliseconds);
    while (!holder.canReadLine() && holder.waitForReadyRead(AnswerMilliseconds)) {
    }
    const QByteArray answer = holder.readLine();
    if (answer == WindowAnswer)
        return Claim::HeldByWindow;
    if (answer == ServiceAnswer)
        return Claim::HeldByService;
    return Claim::HeldByUnknown;
}

void InstanceGuard::Answer(QLocalSocket *peer)
{
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        // A line is short; a peer that sends more without a line end is not one of ours.
        if (!peer->canReadLine() && peer->bytesAvailable() > MaxRequestLength)
            return peer->abort();
        while (peer->canReadLine()) {
            // A longer line is cut at the limit: none of it is taken for a request.
            const QByteArray request = peer->readLine(MaxRequestLength + 1);
            if (!request.endsWith('\n'))
                return peer->abort();
            if (request == QuitRequest) {
                peer->write(QuitAnswer);
                peer->disconnectFromServer();
                emit QuitRequested();
                return;
            }
            const bool identify = request == ShowRequest || request == QueryRequest;
            if (identify || !m_handler) {
                peer->write(m_role == Role::Window ? WindowAnswer : ServiceAnswer);
                peer->disconnectFromServer();
                if (request == ShowRequest && m_role == Role::Window)
                    emit ShowRequested();
                return;
            }
            // A view of the schedule keeps its connection for its next request.
            peer->write(m_handler(request.trimmed()) + '\n');
        }
    });
}
