#pragma once

#include "core/history/HistoryReader.h"
#include "core/history/HistoryRetention.h"
#include "core/history/HistoryStore.h"
#include "core/history/HistoryWorker.h"
#include "core/scheduling/Scheduler.h"

#include <QObject>

// Keeps the history of the scheduler's runs: has each mover write its files
// and its run into it, and records the runs that did not start, were cut
// short, or that their mover could not end itself. Every write happens on the
// worker's thread, so the schedule and the window never wait for the
// history: while it is busy the movers go on and their runs are recorded
// once it is back.
class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    // Records into the history at path (made when missing).
    HistoryRecorder(Scheduler &scheduler, const QString &path, QObject *parent = nullptr);

    HistoryStore &Store() { return m_store; }
    // The thread for the reads that take long (Activity's grouped rows).
    HistoryReader &Reader() { return m_reader; }
    HistoryRetention *Retention() const { return m_retention.get(); }
    // Keeps, in the history, the problems of the task that the user was last told of.
    void RememberAnnounced(qint64 task, const QList<UserProblem> &problems);
    // Why the history could not be read when the recorder began; empty when it could.
    QString Problem() const { return m_problem; }

signals:
    // A run of the task's mover has been recorded to its end.
    void RunRecorded(const TaskRecord &task, const RunSummary &summary);
    // Something about the history itself that the user is to know, once;
    // the detail is the technical account of it, for the log.
    void HistoryProblem(HistoryTrouble trouble, const QString &detail);
    // A note about the task's watch has been recorded, under this history
    // task; the note as a problem, by which Activity finds it.
    void WatchTroubleRecorded(const TaskRecord &task, WatchTrouble trouble, qint64 historyTask, const UserProblem &note);

private:
    void OnRunFinished(const RunResult &result);
    // A note about the task's watch, as a run of its own with one note.
    void OnWatchProblem(const TaskRecord &task, WatchTrouble trouble, const QString &remedy);
    void OnRecorded(const TaskRecord &task, const std::optional<RunSummary> &summary);
    // The store reads what was recorded; names are packed.
    void TakeNewEntries();

    const QString m_path;
    HistoryStore m_store;
    std::unique_ptr<HistoryRetention> m_retention;
    QString m_problem;
    HistoryReader m_reader;
    // Last: its thread ends before anything it reports to goes.
    HistoryWorker m_worker;
};
