/*
 * Samples each mover's work value at every Check and reports a run when that value has stood still
 * for the quiet limit.
 */
#include "core/scheduling/StuckRuns.h"

void StuckRuns::Watch(quint64 run, qint64 processId)
{
    m_movers.insert(run, {processId, m_probe(processId), m_clock(), false});
}

QList<quint64> StuckRuns::Check()
{
    QList<quint64> stuck;
    const qint64 now = m_clock();
    for (auto mover = m_movers.begin(); mover != m_movers.end(); ++mover) {
        const std::optional<quint64> work = m_probe(mover->ProcessId);
        // A mover that cannot be looked at is never taken for stuck.
        if (!work || work != mover->Work) {
            // A failed probe restarts the quiet time, and so does the first reading after it,
            // since that differs from the empty value.
            mover->Work = work;
            mover->Since = now;
            continue;
        }
        if (!mover->Found && now - mover->Since >= QuietLimitMilliseconds) {
            mover->Found = true;
            stuck.append(mover.key());
        }
    }
    return stuck;
}
