#include "core/scheduling/ArrivalHold.h"

#include <algorithm>
#include <utility>

QHash<QByteArray, qint64> ArrivalHold::End(const std::optional<QSet<QByteArray>> &published, qint64 now)
{
    // A watch made while the run went on never began its hold.
    m_runs = std::max(0, m_runs - 1);
    m_publishedUntil.removeIf([now](const std::pair<const QByteArray &, qint64 &> &name) { return name.second < now; });
    // Where the run's records were not had whole, any name is taken for its own,
    // that held and that of news a moment later.
    if (!published)
        m_anyUntil = now + LateNewsMilliseconds;
    const QList<QByteArray> names = published ? published->values() : m_held.keys();
    for (const QByteArray &name : names) {
        m_held.remove(name);
        m_publishedUntil.insert(name, now + LateNewsMilliseconds);
    }
    return m_runs == 0 ? std::exchange(m_held, {}) : QHash<QByteArray, qint64>();
}

bool ArrivalHold::Take(const QByteArray &name, qint64 now)
{
    if (m_runs > 0) {
        m_held.insert(name, now);
        return true;
    }
    if (now <= m_anyUntil)
        return true;
    const auto published = m_publishedUntil.constFind(name);
    return published != m_publishedUntil.cend() && now <= *published;
}
