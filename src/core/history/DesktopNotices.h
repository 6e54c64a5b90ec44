#pragma once

#include "core/history/NoticeChannel.h"
#include "core/history/NoticeGathering.h"
#include "core/history/NoticeTracker.h"
#include "core/platform/ProfileReadProblem.h"
#include "core/scheduling/TaskWatch.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class ChosenLanguage;
class HistoryRecorder;

// A desktop notice when a task's run brings a problem that needs the user
// (NoticeTracker tells which), in plain words (NoticeText), when a task
// polls because no folder watches are left, and when the history itself has a problem: through the
// desktop's channel (the notification service on the session bus), or, where there is none or it does not answer, through
// the fallback (the tray's message of the window, the log of the window-free service).
// A click on the notice asks for the task's history. Notices are in the language chosen when they go out.
// Where the fallback shows only its latest notice (a tray's balloon), the notices that come close together go out
// through it as one (NoticeGathering). Needs no display.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    DesktopNotices(HistoryRecorder &history, const ChosenLanguage &language,
                   std::unique_ptr<NoticeChannel> channel = DesktopNoticeChannel(), QObject *parent = nullptr);

    using Fallback = std::function<bool(const QString &title, const QString &text)>;
    // What the fallback shows: each notice (a log), or only its latest, each one
    // replacing the one before (a tray's balloon).
    enum class FallbackShows { Each, Latest };
    // Shows a notice where the notification service does not answer; true when shown.
    void SetFallback(Fallback fallback, FallbackShows shows = FallbackShows::Each)
    {
        m_fallback = std::move(fallback);
        m_fallbackShows = shows;
    }
    // The fallback's notice was clicked.
    void FallbackClicked();
    // The clock by which notices are gathered for a fallback that shows its latest only.
    void SetClock(NoticeGathering::Clock clock) { m_gathering.SetClock(std::move(clock)); }
    // Shows the notices gathered for the fallback once they are due (the
    // gathering timer's work; a test calls it after moving its clock on).
    void ShowGathered();
    // The task's mover, this process, has done nothing for a while (Scheduler::RunStuck).
    void TellStuckRun(const TaskRecord &task, qint64 processId);
    // Tells that the settings file cannot be read whole, and why; nothing for no problem.
    void NotifySettingsProblem(const ProfileReadProblem &problem);

signals:
    // The notice of this history task was clicked; the problem it told of
    // first. The task is 0 where the notice told of several tasks.
    void Clicked(qint64 task, const UserProblem &problem);
    // A notice went out: through the desktop's channel, or else the fallback (shown or not).
    void Delivered(bool throughService);

private:
    void OnRunRecorded(const TaskRecord &task, const RunSummary &run);
    // A task that polls for want of folder watches is told of once, as its note in Activity.
    void OnWatchTrouble(const TaskRecord &task, WatchTrouble trouble, qint64 historyTask, const UserProblem &note);
    void Notify(const NoticeSubject &subject, const QString &title, const QString &text);
    // "Tovrane: task N needs you", in the language chosen now.
    QString TitleOf(const TaskRecord &task) const;
    // The notice where no notification service answers.
    void ShowThroughFallback(const ShownNotice &notice);

    HistoryRecorder &m_history;
    const ChosenLanguage &m_language;
    std::unique_ptr<NoticeChannel> m_channel; // none where the system has no channel
    NoticeTracker m_tracker;
    Fallback m_fallback;
    FallbackShows m_fallbackShows = FallbackShows::Each;
    NoticeGathering m_gathering;
    QTimer m_gatheringTimer;
    QHash<uint, NoticeSubject> m_subjectOfNotice; // by notification id
    QList<NoticeSubject> m_fallbackSubjects;      // of the fallback's latest notice
};
