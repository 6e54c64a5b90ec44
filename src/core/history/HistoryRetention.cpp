#include "core/history/HistoryRetention.h"

#include "core/platform/PathBytes.h"
#include "core/settings/IniHelper.h"
#include "history/HistoryDatabase.h"
#include "history/NameIndex.h"

#include <utility>

namespace {

constexpr int PruneEveryMilliseconds = 6 * 60 * 60 * 1000;

// A limit from the settings; the default when absent or not a whole number of 0 or more.
qint64 Limit(const QString &key, qint64 fallback)
{
    bool number = false;
    const qint64 value = ReadConfigValue(QStringLiteral("History"), key, QString()).toLongLong(&number);
    return number && value >= 0 ? value : fallback;
}

} // namespace

HistoryRetention::HistoryRetention(QString path, QObject *parent) : QObject(parent), m_path(std::move(path))
{
    m_pool.setMaxThreadCount(1);
    m_timer.setInterval(PruneEveryMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &HistoryRetention::PruneNow);
    m_timer.start();
}

HistoryRetention::~HistoryRetention()
{
    // A pruning or packing that waits for another program's lock ends at once.
    m_stopping = true;
    m_pool.waitForDone();
}

void HistoryRetention::PruneNow()
{
    if (m_running.exchange(true))
        return;
    // The limits are read here, on the window's thread, where the settings live.
    const qint64 maxAge = Limit(QStringLiteral("KeepDays"), DefaultKeepDays) * 24 * 60 * 60 * 1000;
    const qint64 keepEntries = Limit(QStringLiteral("KeepEntries"), DefaultKeepEntries);
    const std::string path = PathBytes(m_path).toStdString();
    m_pool.start([this, path, maxAge, keepEntries] {
        const std::unique_ptr<HistoryDatabase> db = Open(path);
        const qint64 removed = db ? db->Prune(maxAge, keepEntries) : -1;
        m_running = false;
        emit Pruned(removed);
    });
}

std::unique_ptr<HistoryDatabase> HistoryRetention::Open(const std::string &path) const
{
    std::string problem;
    std::unique_ptr<HistoryDatabase> db = HistoryDatabase::Open(path, problem);
    if (db)
        db->StopWaitingWhen(m_stopping);
    return db;
}

void HistoryRetention::PackNamesNow()
{
    if (m_packing.exchange(true))
        return;
    const std::string path = PathBytes(m_path).toStdString();
    m_pool.start([this, path] {
        // Cleared before reading, so entries added meanwhile get a packing of their own.
        m_packing = false;
        // Where it fails, searches read the entries not packed one by one: slower, as exact.
        if (const std::unique_ptr<HistoryDatabase> db = Open(path))
            NameIndex::Update(*db);
    });
}
