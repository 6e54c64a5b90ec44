#include "core/scheduling/ArrivalHold.h"

#include <algorithm>
#include <utility>

QHash<QByteArray, qint64> ArrivalHold::End(const QSet<QByteArray> &published, qint64 now)
{
    // A watch made while the run went on never began its hold.
    m_runs = std::max(0, m_runs - 1);
    m_publishedUntil.removeIf([now](const std::pair<const QByteArray &, qint64 &> &name) { return name.second < now; });
    for (const QByteArray &name : published) {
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
    const auto published = m_publishedUntil.constFind(name);
    return published != m_publishedUntil.cend() && now <= *published;
}
