#pragma once

#include "history/HistoryDatabase.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What went wrong with the history itself, as the user is told of it.
enum class HistoryTrouble {
    MovedAside,   // it was damaged: moved aside, and a new one started
    Stuck,        // it is damaged and cannot be moved aside: nothing is recorded
    WriteRefused, // it refused a write for good (neither busy nor damaged)
    NotAFile,     // its path names a folder, a FIFO or a device: nothing is recorded
};

// The program's writes to the history, on a thread of their own, so that
// neither the window nor the schedule ever waits for the database. Jobs run
// one after another in the order given. One that finds the history busy
// (another program holds its lock) is tried again a second later until it
// succeeds, so what could not be recorded meanwhile is recorded once the
// history is back. A history deleted meanwhile is made anew; a damaged one
// is moved aside as History.sqlite.corrupt-<time> and a new one started. A
// path that names a folder or a FIFO is told once, and tried again as a busy
// history is.
class HistoryWorker : public QObject {
    Q_OBJECT
public:
    // A job: false when the history refused it, to be tried again when the
    // history was busy or damaged, and dropped with a Problem otherwise.
    using Job = std::function<bool(HistoryDatabase &db)>;

    explicit HistoryWorker(QString path, QObject *parent = nullptr);
    // Ends the thread once each job left has had one more try (the run that a
    // program's ending stopped is recorded then); a busy history holds these
    // tries up for a second at most, and jobs still not done are dropped.
    ~HistoryWorker() override;
    HistoryWorker(const HistoryWorker &) = delete;
    HistoryWorker &operator=(const HistoryWorker &) = delete;

    void Post(Job job);

signals:
    // The damaged history was moved aside to this path and a new one started.
    // Emitted on the worker's thread, as is Problem.
    void MovedAside(const QString &asidePath, const QString &why);
    // The history refused a write for good, or is damaged and cannot be
    // moved aside; the detail says what the system said, for the log.
    void Problem(HistoryTrouble trouble, const QString &detail);

private:
    void Work();
    // The history at the path, opened anew when it was deleted or replaced; null while it cannot be opened.
    HistoryDatabase *Database();
    void MoveAside(const QString &why);

    const QString m_path;
    std::unique_ptr<HistoryDatabase> m_db; // the worker thread's
    bool m_toldStuck = false;              // that a damaged history cannot be moved aside
    bool m_toldNotAFile = false;           // that the history's path names no file
    bool m_stopping = false;               // no job is tried again
    bool m_finished = false;               // the thread has ended its work
    std::atomic<bool> m_abandoned = false; // waits for a busy history end at once
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::thread m_thread;
};
