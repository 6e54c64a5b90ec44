#pragma once

#include "history/HistoryRetention.h"
#include "history/HistoryStore.h"
#include "scheduling/Scheduler.h"

#include <QHash>
#include <QObject>

// Keeps the history of the scheduler's runs: makes a run for each mover and
// has the mover write its files into it, and records the runs that did not
// start or were cut short. Without a usable history the movers run as before
// and Problem() tells why.
class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    // Records into the history at path (made when missing).
    HistoryRecorder(Scheduler &scheduler, const QString &path, QObject *parent = nullptr);

    HistoryStore &Store() { return m_store; }
    // Null without a usable history.
    HistoryRetention *Retention() const { return m_retention.get(); }
    QString Problem() const { return m_problem; }

signals:
    // A run of the task has been recorded to its end.
    void RunRecorded(const TaskRecord &task, const RunSummary &summary);

private:
    QStringList MoverOptions(const TaskRecord &task);
    void OnRunFinished(const RunResult &result);

    HistoryStore m_store;
    std::unique_ptr<HistoryRetention> m_retention;
    QString m_problem;
    // The run made for each task's running mover; one runs per task at a time.
    QHash<QString, qint64> m_pending;
};
