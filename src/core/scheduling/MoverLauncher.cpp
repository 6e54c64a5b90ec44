/*
 * Runs each mover as a child process under its id and gathers its output until it ends. Start
 * registers an entry, the process's signals lead to Collect, and Finish reads what is left, takes
 * the entry out and emits Ended. Start and StopAll wait on processes, and a mover can finish
 * within such a wait, so entries are looked up again by id rather than held across it.
 */
#include "core/scheduling/MoverLauncher.h"

#include "core/platform/ProgramFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

namespace {

// Whether some of more was dropped.
bool Append(QByteArray &collected, const QByteArray &more, qint64 limit, qint64 &discarded)
{
    // With a limit of 10, 8 bytes collected and 5 more arriving, room is 2 and 3 bytes count as
    // discarded.
    const qint64 room = std::max<qint64>(0, limit - collected.size());
    collected.append(more.left(room));
    discarded += std::max<qint64>(0, more.size() - room);
    return more.size() > room;
}

} // namespace

QByteArray LastOutputLine(const MoverExit &exit)
{
    // Trimming drops the final newline, which would otherwise leave an empty last line. Where
    // there is no newline, lastIndexOf gives -1 and the whole text is returned.
    const QByteArray output = (exit.OutputEnd.isEmpty() ? exit.Output : exit.OutputEnd).trimmed();
    return output.mid(output.lastIndexOf('\n') + 1);
}

ProcessMoverLauncher::ProcessMoverLauncher(qint64 collectedLimit, QObject *parent)
    : MoverLauncher(parent), m_collectedLimit(collectedLimit)
{
}

ProcessMoverLauncher::~ProcessMoverLauncher()
{
    // Movers outlive a launcher that goes away without StopAll: they are
    // never killed behind the user's back, only no longer watched.
    for (const Running &running : std::as_const(m_running)) {
        running.Process->disconnect(this);
        // A process left as a child would be deleted with the launcher, and QProcess kills a
        // running process when it is destroyed.
        running.Process->setParent(nullptr);
        QObject::connect(running.Process, &QProcess::finished, running.Process, &QObject::deleteLater);
    }
}

bool ProcessMoverLauncher::Start(quint64 id, const QStringList &arguments, QString &problem)
{
    auto *process = new QProcess(this);
    process->setProgram(ProgramFolder() + QStringLiteral("/tovrane-move"));
    process->setArguments(arguments);
    process->setWorkingDirectory(QDir::currentPath());
    process->setStandardInputFile(QProcess::nullDevice());
    // Registered before start(), since a quick mover can reach Collect and Finish before Start
    // returns.
    m_running.insert(id, {process, {}, {}, false});
    connect(process, &QProcess::readyReadStandardOutput, this, [this, id] { Collect(id); });
    connect(process, &QProcess::readyReadStandardError, this, [this, id] { Collect(id); });
    connect(process, &QProcess::finished, this, [this, id] { Finish(id); });
    process->start();
    if (process->waitForStarted(-1)) {
        // Kept now: the process's id is gone once it has ended.
        if (const auto running = m_running.find(id); running != m_running.end())
            running->Exit.ProcessId = process->processId();
        return true;
    }
    problem = process->errorString();
    m_running.remove(id);
    delete process;
    return false;
}

void ProcessMoverLauncher::Collect(quint64 id)
{
    const auto found = m_running.find(id);
    if (found == m_running.end())
        return;
    QProcess *process = found->Process;
    MoverExit &exit = found->Exit;
    const QByteArray output = process->readAllStandardOutput();
    if (Append(exit.Output, output, m_collectedLimit, exit.DiscardedBytes))
        found->OutputCut = true;
    // Kept from the first read on, since only a later read may pass the limit; Finish hands it
    // over only if standard output was cut.
    found->OutputEnd = QByteArray(found->OutputEnd + output).right(OutputEndBytes);
    Append(exit.Errors, process->readAllStandardError(), m_collectedLimit, exit.DiscardedBytes);
}

void ProcessMoverLauncher::Finish(quint64 id)
{
    Collect(id);
    // Taken out before Ended is emitted, so a receiver that starts another mover does not meet
    // this entry.
    const Running running = m_running.take(id);
    MoverExit exit = running.Exit;
    if (running.OutputCut)
        exit.OutputEnd = running.OutputEnd;
    exit.Crashed = running.Process->exitStatus() == QProcess::CrashExit;
    exit.ExitCode = exit.Crashed ? -1 : running.Process->exitCode();
    // Deleted later, as this runs inside the process's own finished signal.
    running.Process->deleteLater();
    emit Ended(id, exit);
}

void ProcessMoverLauncher::StopAll(std::chrono::milliseconds grace)
{
    // The movers are safe to end at any moment: a file is whole at its source
    // or at its target; asking first lets a nearly done one finish its file.
    for (const Running &running : std::as_const(m_running))
        running.Process->terminate();
    // One deadline serves all movers: with a grace of 5000 ms, if the first takes 4000, the next
    // has 1000 left.
    const QDeadlineTimer deadline(grace);
    // keys() makes a copy of the ids, because waiting can run Finish, which removes entries from
    // m_running.
    for (const quint64 id : m_running.keys()) {
        const auto found = m_running.constFind(id);
        if (found == m_running.cend())
            continue;
        QProcess *process = found->Process;
        if (!process->waitForFinished(int(std::max<qint64>(0, deadline.remainingTime())))) {
            process->kill();
            process->waitForFinished(-1);
        }
    }
}
