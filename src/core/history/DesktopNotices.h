#pragma once

#include "core/history/NoticeChannel.h"
#include "core/history/NoticeTracker.h"
#include "core/platform/ProfileReadProblem.h"
#include "core/scheduling/TaskWatch.h"

#include <QObject>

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
// Needs no display.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    DesktopNotices(HistoryRecorder &history, const ChosenLanguage &language,
                   std::unique_ptr<NoticeChannel> channel = DesktopNoticeChannel(), QObject *parent = nullptr);

    // Shows a notice where the notification service does not answer; true when shown.
    void SetFallback(std::function<bool(const QString &title, const QString &text)> fallback)
    {
        m_fallback = std::move(fallback);
    }
    // The fallback's notice was clicked.
    void FallbackClicked();
    // The task's mover, this process, has done nothing for a while (Scheduler::RunStuck).
    void TellStuckRun(const TaskRecord &task, qint64 processId);
    // Tells that the settings file cannot be read whole, and why; nothing for no problem.
    void NotifySettingsProblem(const ProfileReadProblem &problem);

signals:
    // The notice of this history task was clicked; the problem it told of first.
    void Clicked(qint64 task, const UserProblem &problem);
    // A notice went out: through the desktop's channel, or else the fallback (shown or not).
    void Delivered(bool throughService);

private:
    void OnRunRecorded(const TaskRecord &task, const RunSummary &run);
    // A task that polls for want of folder watches is told of once, as its note in Activity.
    void OnWatchTrouble(const TaskRecord &task, WatchTrouble trouble, qint64 historyTask, const UserProblem &note);
    // What a notice is about: a history task (0 for the history itself) and its first problem.
    struct Subject {
        qint64 Task = 0;
        UserProblem Problem;
    };
    void Notify(const Subject &subject, const QString &title, const QString &text);
    // "Tovrane: task N needs you", in the language chosen now.
    QString TitleOf(const TaskRecord &task) const;
    // The notice where no notification service answers.
    void Fallback(const Subject &subject, const QString &title, const QString &text);

    HistoryRecorder &m_history;
    const ChosenLanguage &m_language;
    std::unique_ptr<NoticeChannel> m_channel; // none where the system has no channel
    NoticeTracker m_tracker;
    std::function<bool(const QString &, const QString &)> m_fallback;
    QHash<uint, Subject> m_subjectOfNotice; // by notification id
    Subject m_fallbackSubject;
};
