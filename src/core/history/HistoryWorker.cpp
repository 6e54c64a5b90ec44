/*
 * Runs queued jobs against the history database on one thread, which the constructor starts and
 * the destructor joins. Callers append to the queue under the mutex and wake the thread; it runs
 * the front job with the mutex released, then removes it or leaves it in front for another try.
 * The database handle and the two already-told flags are used by that thread alone, so they need
 * no lock.
 */
#include "core/history/HistoryWorker.h"

#include "core/platform/PathBytes.h"
#include "history/HistorySystem.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <utility>

namespace {

// A busy history is asked again after this long.
constexpr std::chrono::seconds RetryPause{1};
// How long the last tries of the jobs left may take when the worker ends.
constexpr std::chrono::seconds LastTriesLimit{1};

} // namespace

// The thread is the last member declared, so the mutex, the queue and the flags it uses exist
// before it starts.
HistoryWorker::HistoryWorker(QString path, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_thread([this] { Work(); })
{
}

HistoryWorker::~HistoryWorker()
{
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
        // Waiting releases the mutex, which the worker needs to work off the queue. Past the limit
        // the flag leaves the jobs behind the running one unrun. The join comes after this block,
        // as the worker could not finish while the mutex is held.
        if (!m_wake.wait_for(lock, LastTriesLimit, [this] { return m_finished; }))
            m_abandoned = true;
    }
    m_thread.join();
}

void HistoryWorker::Post(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void HistoryWorker::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty() || m_abandoned) {
            m_finished = true;
            m_wake.notify_all();
            return;
        }
        // Run in place: a job tried again keeps what it did the first time.
        Job &job = m_jobs.front();
        // A deque keeps references to its elements valid when others are pushed at its end, so
        // Post may add jobs while this one runs; only this thread removes any.
        lock.unlock();
        HistoryDatabase *db = Database();
        bool done = db && job(*db);
        bool again = !done;
        if (!done && db && db->WasDamaged()) {
            MoveAside(QString::fromStdString(db->LastError()));
        } else if (!done && db && !db->WasBusy()) {
            emit Problem(
                HistoryTrouble::WriteRefused,
                QStringLiteral("Cannot write the history %1: %2").arg(m_path, QString::fromStdString(db->LastError())));
            again = false;
        }
        lock.lock();
        // While ending, each job gets this one try.
        if (!again || m_stopping)
            m_jobs.pop_front();
        else
            m_wake.wait_for(lock, RetryPause, [this] { return m_stopping; });
    }
}

HistoryDatabase *HistoryWorker::Database()
{
    const std::string path = PathBytes(m_path).toStdString();
    if (m_db && !m_db->IsFileAt(path))
        m_db.reset();
    if (m_db)
        return m_db.get();
    std::string problem;
    bool damaged = false;
    m_db = HistoryDatabase::Open(path, problem, HistoryDatabase::BusyWait, &damaged);
    if (!m_db) {
        if (damaged)
            MoveAside(QString::fromStdString(problem));
        else if (!CanHoldFile(path) && !std::exchange(m_toldNotAFile, true))
            emit Problem(HistoryTrouble::NotAFile, QString::fromStdString(problem));
        return nullptr;
    }
    // A successful opening rearms the notice, so a path that later names no file is told again.
    m_toldNotAFile = false;
    m_db->StopWaitingWhen(m_abandoned);
    m_db->SweepCutShort();
    return m_db.get();
}

void HistoryWorker::MoveAside(const QString &why)
{
    // Closed before the rename, so the file is not moved under an open connection; the next call
    // of Database opens the path afresh.
    m_db.reset();
    const QString aside = m_path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(m_path, aside)) {
        if (std::exchange(m_toldStuck, true))
            return;
        emit Problem(
            HistoryTrouble::Stuck,
            QStringLiteral("The history %1 is damaged (%2) and cannot be moved aside to %3").arg(m_path, why, aside));
        return;
    }
    // Its log goes with it; the index of the log is made anew.
    QFile::rename(m_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_toldStuck = false;
    emit MovedAside(aside, why);
}
