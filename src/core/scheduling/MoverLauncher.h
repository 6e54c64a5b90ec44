#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>

class QProcess;

// How one mover ended.
struct MoverExit {
    int ExitCode = -1;         // its exit status, when it was not Crashed
    bool Crashed = false;      // ended by a signal instead of exiting
    QByteArray Output, Errors; // what it wrote on standard output and standard error
    qint64 DiscardedBytes = 0; // output beyond the collecting limit, dropped
    // Where standard output passed the limit, its last bytes, which hold its
    // last line whole (the run's summary); empty where nothing was dropped.
    QByteArray OutputEnd{};
    qint64 ProcessId = 0; // its process, 0 where it had none of its own
};

// The last line the mover wrote on standard output, whatever was dropped of it.
QByteArray LastOutputLine(const MoverExit &exit);

// Starts movers and reports how each one ended.
class MoverLauncher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts a mover with these arguments and returns at once. Ended(id, ...)
    // follows when it ends, possibly before this returns. False when it could
    // not start: problem then says why, and no Ended follows.
    virtual bool Start(quint64 id, const QStringList &arguments, QString &problem) = 0;
    // Ends every running mover, each reporting Ended before this returns: asked
    // to stop first, killed when still running after grace.
    virtual void StopAll(std::chrono::milliseconds grace) = 0;
    // The process of a running mover; 0 where it has none of its own.
    virtual qint64 ProcessIdOf(quint64) const { return 0; }

signals:
    void Ended(quint64 id, const MoverExit &exit);
};

// Runs tovrane-move from the program folder in the working directory, one
// process per mover, collecting its exit status and output.
class ProcessMoverLauncher final : public MoverLauncher {
    Q_OBJECT
public:
    // Keeps the first collectedLimit bytes of each stream of a mover.
    explicit ProcessMoverLauncher(qint64 collectedLimit = MaxCollectedBytes, QObject *parent = nullptr);
    ~ProcessMoverLauncher() override;

    bool Start(quint64 id, const QStringList &arguments, QString &problem) override;
    void StopAll(std::chrono::milliseconds grace) override;
    qint64 ProcessIdOf(quint64 id) const override { return m_running.value(id).Exit.ProcessId; }

    // Collected per stream and mover; a mover that reports more keeps running,
    // only the rest of its output is dropped.
    static constexpr qint64 MaxCollectedBytes = qint64{4} * 1024 * 1024;
    // The end of standard output kept beside: room for a summary line.
    static constexpr qint64 OutputEndBytes = 4096;

private:
    const qint64 m_collectedLimit;
    struct Running {
        QProcess *Process = nullptr;
        MoverExit Exit;
        QByteArray OutputEnd; // the last OutputEndBytes of standard output, so far
        bool OutputCut = false;
    };
    void Collect(quint64 id);
    void Finish(quint64 id);

    QHash<quint64, Running> m_running;
};
