#pragma once

#include "core/platform/ProcessWork.h"
#include "core/scheduling/TaskWatch.h"

#include <QHash>
#include <QList>

#include <functional>
#include <optional>

// Finds the movers that have done nothing for a while: stopped, or waiting
// for a folder whose disk or server does not answer. Each run is found once.
class StuckRuns {
public:
    using Clock = TaskWatch::Clock; // steady milliseconds
    using WorkProbe = std::function<std::optional<quint64>(qint64 processId)>;
    // How long a mover may do nothing before its run is stuck.
    static constexpr qint64 QuietLimitMilliseconds = qint64{2} * 60 * 1000;

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetProbe(WorkProbe probe) { m_probe = std::move(probe); }

    void Watch(quint64 run, qint64 processId);
    void Forget(quint64 run) { m_movers.remove(run); }
    // Looks at each mover; the runs found stuck since the last look.
    QList<quint64> Check();
    // Whether the run has been found stuck.
    bool Found(quint64 run) const { return m_movers.value(run).Found; }

private:
    struct Mover {
        qint64 ProcessId = 0;
        std::optional<quint64> Work; // as last seen
        qint64 Since = 0;            // when the work last changed
        bool Found = false;
    };
    Clock m_clock = TaskWatch::SteadyMilliseconds;
    WorkProbe m_probe = ProcessWork;
    QHash<quint64, Mover> m_movers;
};
