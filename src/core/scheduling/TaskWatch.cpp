#include "core/scheduling/TaskWatch.h"

#include "move-tool/WildcardPattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

TaskWatch::TaskWatch(const TaskRecord &task, FolderEventsSource source, QObject *parent)
    : QObject(parent), m_task(task), m_source(std::move(source))
{
    const QByteArray pattern = QFile::encodeName(task.FileType);
    if (WildcardPattern::IsValid(pattern.toStdString()))
        m_pattern = std::make_unique<WildcardPattern>(pattern.toStdString());
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMilliseconds());
    m_poll.setInterval(PollMilliseconds);
    m_retry.setInterval(RetryMilliseconds);
    connect(&m_quiet, &QTimer::timeout, this, &TaskWatch::QuietTimeElapsed);
    connect(&m_poll, &QTimer::timeout, this, &TaskWatch::PollNow);
    connect(&m_retry, &QTimer::timeout, this, &TaskWatch::Retry);
}

TaskWatch::~TaskWatch() = default;

int TaskWatch::QuietMilliseconds() const
{
    return std::max(DefaultQuietMilliseconds, m_task.MinAgeSeconds * 1000);
}

void TaskWatch::Start()
{
    WatchStart start = m_source(m_task.From);
    if (start.Events) {
        m_events = std::move(start.Events);
        m_mode = WatchMode::Events;
        m_retry.stop();
        connect(m_events.get(), &FolderEvents::Arrived, this, &TaskWatch::OnArrived);
        connect(m_events.get(), &FolderEvents::Overflowed, this, &TaskWatch::OnOverflowed);
        connect(m_events.get(), &FolderEvents::Lost, this, &TaskWatch::OnLost);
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
    m_mode = mode;
    m_seen.clear();
    m_retry.stop();
    m_poll.start();
}

void TaskWatch::Retry()
{
    if (m_mode == WatchMode::Waiting)
        Start();
}

void TaskWatch::OnArrived(const QByteArray &name)
{
    if (m_pattern && m_pattern->Matches(name.toStdString()))
        m_quiet.start(); // each close puts the run off by the whole quiet time again
}

void TaskWatch::QuietTimeElapsed()
{
    m_quiet.stop();
    emit RunWanted(m_task.MinAgeSeconds);
}

void TaskWatch::OnOverflowed()
{
    // What arrived meanwhile is unknown: the whole folder is looked through now.
    m_quiet.stop();
    emit Trouble(WatchTrouble::Overflowed, {});
    emit RunWanted(m_task.MinAgeSeconds);
}

void TaskWatch::OnLost()
{
    // Destroyed later: the news object is still reporting.
    m_events.release()->deleteLater();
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
        if (!m_pattern || !m_pattern->Matches(QFile::encodeName(file.fileName()).toStdString()))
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
