#pragma once

#include "core/history/NoticeTracker.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

class ChosenLanguage;
class HistoryRecorder;

// A desktop notice when a task's run brings a problem that needs the user
// (NoticeTracker tells which), in plain words (NoticeText), and when the history itself has a problem: through the
// freedesktop notification service on the session bus, or, where no service answers, through the fallback (the tray's message
// of the window, the log of the window-free service). Where the service reads the body as markup, the text is escaped for it.
// A click on the notice asks for the task's history. Notices are in the language chosen when they go out.
// Needs no display.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    DesktopNotices(HistoryRecorder &history, const ChosenLanguage &language,
                   QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Shows a notice where the notification service does not answer; true when shown.
    void SetFallback(std::function<bool(const QString &title, const QString &text)> fallback)
    {
        m_fallback = std::move(fallback);
    }
    // The fallback's notice was clicked.
    void FallbackClicked();

signals:
    // The notice of this history task was clicked; the problem it told of first.
    void Clicked(qint64 task, const UserProblem &problem);
    // A notice went out: through the service, or else the fallback (shown or not).
    void Delivered(bool throughService);

private slots:
    void OnActionInvoked(uint id, const QString &action);

private:
    void OnRunRecorded(const TaskRecord &task, const RunSummary &run);
    // What a notice is about: a history task (0 for the history itself) and its first problem.
    struct Subject {
        qint64 Task = 0;
        UserProblem Problem;
    };
    void Notify(const Subject &subject, const QString &title, const QString &text);
    // The Notify call: body is the text as the server is to read it.
    void SendNotice(const Subject &subject, const QString &title, const QString &text, const QString &body);
    // The notice where no notification service answers.
    void Fallback(const Subject &subject, const QString &title, const QString &text);

    HistoryRecorder &m_history;
    const ChosenLanguage &m_language;
    QDBusConnection m_bus;
    NoticeTracker m_tracker;
    std::function<bool(const QString &, const QString &)> m_fallback;
    QHash<uint, Subject> m_subjectOfNotice; // by notification id
    Subject m_fallbackSubject;
};
