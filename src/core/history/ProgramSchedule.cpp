/*
 * Builds the scheduler first, then the history, language and notices around it, since each later
 * constructor takes references to objects made earlier.
 */
#include "core/history/ProgramSchedule.h"

#include "core/history/DesktopNotices.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryStore.h"
#include "core/platform/ConsoleText.h"
#include "core/scheduling/RunReport.h"
#include "core/scheduling/Scheduler.h"
#include "core/translation/ChosenLanguage.h"

namespace {
void PrintProblem(const QString &problem)
{
    PrintLine(stderr, EscapeControlCharacters(problem));
}
} // namespace

ProgramSchedule::ProgramSchedule(RemoteSchedule *remote) : m_scheduler(std::make_unique<Scheduler>())
{
    if (remote)
        m_scheduler->ViewRemote(*remote);
    m_history = std::make_unique<HistoryRecorder>(*m_scheduler, HistoryFilePath());
    // A problem met while the history was being constructed came before the signal below was
    // connected, so it is read here once.
    if (!m_history->Problem().isEmpty())
        PrintProblem(m_history->Problem());
    QObject::connect(m_history.get(), &HistoryRecorder::HistoryProblem,
                     [](HistoryTrouble, const QString &detail) { PrintProblem(detail); });
    m_language = std::make_unique<ChosenLanguage>();
    m_notices = std::make_unique<DesktopNotices>(*m_history, *m_language);
    QObject::connect(m_scheduler.get(), &Scheduler::RunStuck, m_notices.get(), &DesktopNotices::TellStuckRun);
}

// Defined here, where the held types are complete; members go in reverse order, notices first and
// scheduler last.
ProgramSchedule::~ProgramSchedule() = default;
