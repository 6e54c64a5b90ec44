#pragma once

#include "history/NoticeTracker.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

class HistoryRecorder;

// A desktop notice when a task's run needs the user, once per task and
// distinct problem, and when the history itself has a problem: through the freedesktop notification service on the
// session bus, or, where no service answers, through the fallback (the
// tray's message of the window, the log of the window-free service). Where
// the service reads the body as markup, the text is escaped for it. A click
// on the notice asks for the task's history. Needs no display.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    DesktopNotices(HistoryRecorder &history, std::function<QString()> language,
                   QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Shows a notice where the notification service does not answer; true when shown.
    void SetFallback(std::function<bool(const QString &title, const QString &text)> fallback)
    {
        m_fallback = std::move(fallback);
    }
    // The fallback's notice was clicked.
    void FallbackClicked();

signals:
    // The notice of this history task was clicked.
    void Clicked(qint64 task);
    // A notice went out: through the service, or else the fallback (shown or not).
    void Delivered(bool throughService);

private slots:
    void OnActionInvoked(uint id, const QString &action);

private:
    void OnRunRecorded(const TaskRecord &task, const RunSummary &run);
    void Notify(qint64 task, const QString &title, const QString &text);
    // The Notify call: body is the text as the server is to read it.
    void SendNotice(qint64 task, const QString &title, const QString &text, const QString &body);
    // The notice where no notification service answers.
    void Fallback(qint64 task, const QString &title, const QString &text);

    HistoryRecorder &m_history;
    std::function<QString()> m_language;
    QDBusConnection m_bus;
    NoticeTracker m_tracker;
    std::function<bool(const QString &, const QString &)> m_fallback;
    QHash<uint, qint64> m_taskOfNotice; // notification id to history task
    qint64 m_fallbackTask = 0;
};
