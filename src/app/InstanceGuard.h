#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

// The exit status of a program that does not start because another program
// already runs the schedule of its settings.
constexpr int AlreadyRunningStatus = 3;

// The request that asks the holder of a settings folder to end, as its Quit
// does, and the holder's answer before it ends.
inline const QByteArray QuitRequest = "quit\n";
inline const QByteArray QuitAnswer = "quitting\n";

// Keeps one schedule per settings folder. The first program on a folder
// holds a lock file and answers on a local socket; a later one learns from
// it whether a window or the service holds the folder, and asks a window to
// come to the front. Both live in the user's private runtime folder, named
// after the settings folder's identity. A holder that died, even by kill -9, leaves a
// lock that the next program recognises as stale and takes over, whatever
// process id the lock file names.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Role { Window, Service };
    enum class Claim {
        Claimed,       // this program runs the schedule
        HeldByWindow,  // a window runs it and was asked to come to the front
        HeldByService, // the service runs it
        HeldByUnknown, // another program holds the lock but did not answer
    };

    // For the settings folder that is the working folder now.
    explicit InstanceGuard(Role role, QObject *parent = nullptr);

    Claim TryClaim();
    // The process that holds the lock after a failed claim, 0 when unknown.
    qint64 HolderProcessId() const;
    // Why the guard could not work at all, after a claim that was not made
    // because the runtime folder cannot be used; the program then runs unguarded.
    QString Problem() const { return m_problem; }
    // Where the holder of the lock answers.
    QString SocketPath() const { return m_socketPath; }
    // Where the holder of the lock file lockPath, of any settings folder, answers.
    static QString SocketPathOf(const QString &lockPath);
    // The lock files of the guards of every settings folder in the user's
    // runtime folder, held or left behind; none, with the reason in problem,
    // when there is no such folder.
    static QStringList LockFiles(QString &problem);
    // How the holder answers the requests of a view of its schedule (each a
    // line, without its end); without a handler only "show" and "query" are
    // answered.
    void SetRequestHandler(std::function<QByteArray(const QByteArray &)> handler) { m_handler = std::move(handler); }

signals:
    // Another window program was started on the same settings.
    void ShowRequested();
    // Another program (a setup program that is to replace this one's files)
    // asked this one to end.
    void QuitRequested();

private:
    // Takes the lock when its file names a holder but no process holds it.
    bool TakeUnheldLock();
    Claim AskHolder();
    void Answer(QLocalSocket *peer);

    Role m_role;
    QString m_problem;
    QString m_stem;
    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer m_server;
    std::function<QByteArray(const QByteArray &)> m_handler;
};
