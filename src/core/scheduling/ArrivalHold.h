#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <optional>

// The news of a watched folder while runs of other tasks put files into it
// that are not to start a run of their own: what arrives while such a run
// goes on is held, and once the runs end, the names they published are
// dropped and the rest handed back. News of a published name that comes a
// moment after the run's end is the run's too: the system tells of a
// change a moment after it.
class ArrivalHold {
public:
    static constexpr qint64 LateNewsMilliseconds = 2000;

    // A run that may put files into the folder starts.
    void Begin() { ++m_runs; }
    // Such a run ended, having published these names (none known: any name
    // held may be its own); the arrivals held that it did not publish, with
    // the time of their news, once no such run goes on.
    QHash<QByteArray, qint64> End(const std::optional<QSet<QByteArray>> &published, qint64 now);
    // True when the news of this name is taken here: held, or dropped as a run's own.
    bool Take(const QByteArray &name, qint64 now);

private:
    int m_runs = 0;
    QHash<QByteArray, qint64> m_held;
    // The names the ended runs published, with the time until which news of them is theirs.
    QHash<QByteArray, qint64> m_publishedUntil;
    // Until when news of any name is taken for an ended run's, its names not known.
    qint64 m_anyUntil = -1;
};
