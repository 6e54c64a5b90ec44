#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>

class HistoryDatabase;

// Keeps the history bounded: entries older than [History] KeepDays (90) of
// Config.ini, and the oldest beyond KeepEntries (1000000), are removed at
// start and every few hours, on a thread of their own so that neither the
// window nor a mover waits for it. 0 means no limit. On the same thread the
// names of new entries are packed for searching (NameIndex).
class HistoryRetention : public QObject {
    Q_OBJECT
public:
    explicit HistoryRetention(QString path, QObject *parent = nullptr);
    ~HistoryRetention() override;

    // Starts a pruning now unless one runs.
    void PruneNow();
    // Packs the names of the entries added since the last packing, unless a packing waits or runs.
    void PackNamesNow();

    static constexpr int DefaultKeepDays = 90;
    static constexpr qint64 DefaultKeepEntries = 1000000;

signals:
    // A pruning ended, having removed this many entries (-1: the history could not be opened).
    void Pruned(qint64 removed);

private:
    // The history at path, for the pool's thread; null when it cannot be opened.
    std::unique_ptr<HistoryDatabase> Open(const std::string &path) const;

    QString m_path;
    QTimer m_timer;
    QThreadPool m_pool;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_packing = false;
    std::atomic<bool> m_stopping = false;
};
