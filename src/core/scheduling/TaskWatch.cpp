#include "core/scheduling/TaskWatch.h"

#include "core/platform/RuntimeFolder.h"
#include "move-tool/WildcardPattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Quiet times that end this soon after the first of them wait for one run
// with it: a steady stream of files then starts a mover for several at a
// time, not one for each (a mover costs milliseconds of CPU), and a file
// waits at most this long past its own quiet time, never less than it.
constexpr qint64 GroupMilliseconds = 200;

} // namespace

qint64 TaskWatch::SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString TaskWatch::SystemFolderIdentity(const QString &folder)
{
    QString problem;
    return FolderIdentity(folder, problem);
}

TaskWatch::TaskWatch(const TaskRecord &task, FolderEventsSource source, Clock clock, FolderIdentitySource identity,
                     QObject *parent)
    : QObject(parent), m_task(task), m_source(std::move(source)), m_identity(std::move(identity)), m_clock(std::move(clock))
{
    // UTF-8, as the mover and the news take names (QFile::encodeName is the
    // ANSI code page on Windows, where it loses what that page lacks).
    const QByteArray pattern = task.FileType.toUtf8();
    if (WildcardPattern::IsValid(pattern.toStdString()))
        m_pattern = std::make_unique<WildcardPattern>(pattern.toStdString());
    m_quiet.setSingleShot(true);
    // Not early: a file's quiet time is never cut short.
    m_quiet.setTimerType(Qt::PreciseTimer);
    m_quiet.setInterval(QuietMilliseconds());
    m_poll.setInterval(PollMilliseconds);
    m_retry.setInterval(RetryMilliseconds);
    connect(&m_quiet, &QTimer::timeout, this, &TaskWatch::QuietTimeElapsed);
    connect(&m_poll, &QTimer::timeout, this, &TaskWatch::PollNow);
    connect(&m_retry, &QTimer::timeout, this, [this] { Retry(); });
}

TaskWatch::~TaskWatch() = default;

int TaskWatch::QuietMilliseconds() const
{
    return std::max(DefaultQuietMilliseconds, m_task.MinAgeSeconds * 1000);
}

void TaskWatch::Start()
{
    // The source names the folder it watches: a polled network folder is
    // not examined here, where a server that does not answer would hold up
    // the schedule.
    WatchStart start = m_source(m_task.From);
    if (start.Events) {
        m_events = std::move(start.Events);
        m_events->SetNameFilter([this](const QByteArray &name) { return Matches(name); });
        m_watchedIdentity = start.Identity;
        m_mode = WatchMode::Events;
        m_retry.stop();
        connect(m_events.get(), &FolderEvents::Arrived, this, [this](const QByteArray &name) { OnArrived(name, false); });
        connect(m_events.get(), &FolderEvents::Made, this, [this](const QByteArray &name) { OnArrived(name, true); });
        connect(m_events.get(), &FolderEvents::Overflowed, this, &TaskWatch::OnOverflowed);
        connect(m_events.get(), &FolderEvents::Lost, this, &TaskWatch::OnLost);
        // Later: the news object is still reporting, and the retry replaces it.
        connect(
            m_events.get(), &FolderEvents::Returned, this, [this] { Retry(); }, Qt::QueuedConnection);
        return;
    }
    switch (start.Failure) {
    case WatchFailure::NetworkFileSystem:
        StartPolling(WatchMode::PollingNetwork);
        break;
    case WatchFailure::NoWatchesLeft:
        StartPolling(WatchMode::PollingNoWatch);
        emit Trouble(WatchTrouble::NoWatchesLeft, start.Remedy);
        break;
    case WatchFailure::None:
    case WatchFailure::FolderMissing:
    case WatchFailure::Other:
        m_mode = WatchMode::Waiting;
        m_retry.start();
        break;
    }
}

void TaskWatch::StartPolling(WatchMode mode)
{
    // A lost folder's news would tell of nothing that polling does not see.
    m_events.reset();
    m_mode = mode;
    m_seen.clear();
    m_retry.stop();
    m_poll.start();
}

void TaskWatch::Retry(Looker looker)
{
    if (m_mode == WatchMode::Events && m_identity(m_task.From) != m_watchedIdentity) {
        // The events would be of a folder no longer at the path.
        m_events.reset();
        m_mode = WatchMode::Waiting;
    }
    if (m_mode != WatchMode::Waiting)
        return;
    Start();
    // What the folder holds sent this watch no news: the task runs for it at
    // the end of a quiet time from now, when all of it has been quiet as
    // long as a file told of is; a file changed meanwhile is told of.
    if (m_mode == WatchMode::Events && looker == Looker::Watch && !m_quiet.isActive())
        m_quiet.start(QuietMilliseconds());
}

bool TaskWatch::Matches(const QByteArray &name) const
{
    return m_pattern && m_pattern->Matches(name.toStdString());
}

qint64 TaskWatch::FirstQuietEnd() const
{
    return *std::min_element(m_arrived.cbegin(), m_arrived.cend()) + QuietMilliseconds();
}

void TaskWatch::TakeWaitingFiles(const TaskWatch &other)
{
    for (auto file = other.m_arrived.cbegin(); file != other.m_arrived.cend(); ++file) {
        if (Matches(file.key())) {
            m_arrived.insert(file.key(), file.value());
            if (other.m_madeOnly.contains(file.key()))
                m_madeOnly.insert(file.key());
        }
    }
    // An end already past runs from the event loop, never inside the change.
    if (!m_arrived.isEmpty())
        TimeFirstQuietEnd();
}

void TaskWatch::TimeFirstQuietEnd()
{
    m_quiet.start(int(std::max<qint64>(0, FirstQuietEnd() - m_clock())));
}

void TaskWatch::ReleaseArrivals(const std::optional<QSet<QByteArray>> &published)
{
    const QHash<QByteArray, qint64> held = m_hold.End(published, m_clock());
    for (auto file = held.cbegin(); file != held.cend(); ++file)
        m_arrived.insert(file.key(), std::max(file.value(), m_arrived.value(file.key())));
    // What the hold dropped as the runs' own (all it held where their names
    // are not known) is waited for no more, made or not.
    m_madeOnly.removeIf(
        [&](const QByteArray &name) { return !m_arrived.contains(name) && (!published || published->contains(name)); });
    if (!held.isEmpty())
        TimeFirstQuietEnd();
}

void TaskWatch::OnArrived(const QByteArray &name, bool madeOnly)
{
    if (!Matches(name))
        return;
    // Held news keeps it too: the file may be handed back.
    if (madeOnly)
        m_madeOnly.insert(name);
    else
        m_madeOnly.remove(name);
    if (m_hold.Take(name, m_clock()))
        return;
    // Each close puts this file off by the whole quiet time again; the
    // others keep theirs, so a steady stream of new files moves as it comes.
    m_arrived.insert(name, m_clock());
    if (!m_quiet.isActive())
        m_quiet.start(QuietMilliseconds());
}

void TaskWatch::QuietTimeElapsed()
{
    m_quiet.stop();
    bool madeOnly = false;
    if (!m_arrived.isEmpty() && !TakeQuietGroup(madeOnly))
        return;
    // Files still within their quiet time stay for the run at its end: the
    // mover leaves what changed more recently than the quiet time. So does
    // a file told of only by its making that changed since: a writer the
    // in-use check cannot see may still write it, and its close tells. One
    // linked in complete moves: its change time is no later than its news,
    // and the mover takes an age equal to the minimum as old enough.
    const int youngest = m_arrived.isEmpty() && !madeOnly ? 0 : (QuietMilliseconds() + 999) / 1000;
    emit RunWanted(std::max(m_task.MinAgeSeconds, youngest));
}

std::optional<qint64> TaskWatch::EarliestWaitingChange() const
{
    std::optional<qint64> earliest;
    for (auto file = m_arrived.cbegin(); file != m_arrived.cend(); ++file) {
        // By its bytes: a name that is not UTF-8 would not survive a QString.
        const std::optional<qint64> changed = FileChangeTime(m_task.From, file.key());
        if (!changed)
            continue; // gone: nothing to leave
        earliest = earliest ? std::min(*earliest, *changed) : *changed;
    }
    return earliest;
}

bool TaskWatch::TakeQuietGroup(bool &madeOnly)
{
    const qint64 now = m_clock();
    const int quiet = QuietMilliseconds();
    // The first quiet time to end, and the last that ends soon enough after it to share its run.
    const qint64 firstEnd = FirstQuietEnd();
    qint64 groupEnd = firstEnd;
    for (const qint64 event : std::as_const(m_arrived)) {
        if (event + quiet <= firstEnd + GroupMilliseconds)
            groupEnd = std::max(groupEnd, event + quiet);
    }
    if (groupEnd > now) {
        m_quiet.start(int(groupEnd - now));
        return false;
    }
    m_arrived.removeIf([&](const std::pair<const QByteArray &, qint64 &> &file) {
        if (file.second + quiet > now)
            return false;
        madeOnly = m_madeOnly.remove(file.first) || madeOnly;
        return true;
    });
    if (!m_arrived.isEmpty())
        m_quiet.start(int(FirstQuietEnd() - now));
    return true;
}

void TaskWatch::OnOverflowed()
{
    // What arrived meanwhile is unknown: the whole folder is looked through now.
    m_quiet.stop();
    for (auto file = m_arrived.cbegin(); file != m_arrived.cend(); ++file)
        m_madeOnly.remove(file.key());
    m_arrived.clear();
    emit Trouble(WatchTrouble::Overflowed, {});
    emit RunWanted(m_task.MinAgeSeconds);
}

void TaskWatch::OnLost()
{
    // The news object stays: it may tell of the folder's return.
    m_mode = WatchMode::Waiting;
    m_retry.start();
}

void TaskWatch::PollNow()
{
    if (m_mode != WatchMode::PollingNetwork && m_mode != WatchMode::PollingNoWatch)
        return;
    // A run is asked once for each file that became ready: unchanged since
    // the last poll and old enough to move. A file the run leaves (a clash,
    // a refusal) asks for no other until it changes.
    QHash<QString, Seen> seen;
    bool ready = false;
    const QDateTime oldEnough = QDateTime::currentDateTime().addSecs(-PolledMinAgeSeconds);
    const QFileInfoList files =
        QDir(m_task.From).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        if (!Matches(file.fileName().toUtf8()))
            continue;
        Seen now{file.size(), file.lastModified(), file.metadataChangeTime()};
        const auto before = m_seen.constFind(file.fileName());
        if (before != m_seen.cend() && before->SameLook(now)) {
            now.RunAsked = before->RunAsked || now.Modified <= oldEnough;
            ready = ready || (now.RunAsked && !before->RunAsked);
        }
        seen.insert(file.fileName(), now);
    }
    m_seen = seen;
    if (ready)
        emit RunWanted(std::max(m_task.MinAgeSeconds, PolledMinAgeSeconds));
}
