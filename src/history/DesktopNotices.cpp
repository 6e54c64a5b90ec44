#include "history/DesktopNotices.h"

#include "history/HistoryRecorder.h"
#include "history/TaskResult.h"
#include "translation/LangHelper.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notice itself invokes.
const QString DefaultAction = QStringLiteral("default");

} // namespace

DesktopNotices::DesktopNotices(HistoryRecorder &history, std::function<QString()> language, QDBusConnection bus,
                               QObject *parent)
    : QObject(parent), m_history(history), m_language(std::move(language)), m_bus(std::move(bus))
{
    connect(&history, &HistoryRecorder::RunRecorded, this, &DesktopNotices::OnRunRecorded);
    connect(&history, &HistoryRecorder::HistoryProblem, this, [this](const QString &text) {
        Notify(0, GetLangMessage(m_language(), QStringLiteral("NoticeHistoryTitle"), QStringLiteral("Tovrane: the history")),
               text);
    });
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
}

void DesktopNotices::OnRunRecorded(const TaskRecord &task, const RunSummary &run)
{
    if (!m_tracker.ShouldNotify(task, run))
        return;
    const QString language = m_language();
    const QString title =
        GetLangMessage(language, QStringLiteral("NoticeTitle"), QStringLiteral("Tovrane: task %1 needs you")).arg(task.Slot);
    Notify(m_history.Store().TaskIdOf(task), title, LastRunText(run, language));
}

void DesktopNotices::Notify(qint64 task, const QString &title, const QString &text)
{
    // Without a session bus a call would never be answered: the fallback at once.
    if (!m_bus.isConnected()) {
        Fallback(task, title, text);
        return;
    }
    // The server says whether it reads the body as markup; asked for each
    // notice, as the server may have changed since the last one.
    const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, task, title, text] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *watcher;
        // A server that cannot tell is taken at its word of the Notify call alone: plain text.
        const bool markup = !capabilities.isError() && capabilities.value().contains(QStringLiteral("body-markup"));
        SendNotice(task, title, text, markup ? text.toHtmlEscaped() : text);
    });
}

void DesktopNotices::SendNotice(qint64 task, const QString &title, const QString &text, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Tovrane") << uint(0) << QStringLiteral("tovrane") << title << body
         << QStringList{DefaultAction,
                        GetLangMessage(m_language(), QStringLiteral("ActivityTitle"), QStringLiteral("Activity"))}
         << QVariantMap() << -1;
    // Asked without waiting: the window goes on while the service answers, or does not.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, task, title, text] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            Fallback(task, title, text);
            return;
        }
        m_taskOfNotice.insert(reply.value(), task);
        emit Delivered(true);
    });
}

void DesktopNotices::Fallback(qint64 task, const QString &title, const QString &text)
{
    if (m_fallback && m_fallback(title, text))
        m_fallbackTask = task;
    emit Delivered(false);
}

void DesktopNotices::OnActionInvoked(uint id, const QString &action)
{
    const auto found = m_taskOfNotice.constFind(id);
    if (found != m_taskOfNotice.cend() && action == DefaultAction)
        emit Clicked(*found);
}

void DesktopNotices::FallbackClicked()
{
    if (m_fallbackTask != 0)
        emit Clicked(m_fallbackTask);
}
