#include "core/history/DesktopNotices.h"

#include "core/history/HistoryRecorder.h"
#include "core/history/NoticeText.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"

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

DesktopNotices::DesktopNotices(HistoryRecorder &history, const ChosenLanguage &language, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_history(history), m_language(language), m_bus(std::move(bus)),
      m_tracker([&history](qint64 task) { return history.Store().AnnouncedProblems(task); },
                [&history](qint64 task, const QList<UserProblem> &problems) { history.RememberAnnounced(task, problems); })
{
    connect(&history, &HistoryRecorder::RunRecorded, this, &DesktopNotices::OnRunRecorded);
    // In plain words; what the system said goes to the log.
    connect(&history, &HistoryRecorder::HistoryProblem, this, [this](HistoryTrouble trouble) {
        const QString shownIn = m_language.Name();
        Notify({}, GetLangMessage(shownIn, QStringLiteral("NoticeHistoryTitle"), QStringLiteral("Tovrane: the history")),
               HistoryTroubleText(trouble, shownIn));
    });
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
}

void DesktopNotices::OnRunRecorded(const TaskRecord &task, const RunSummary &run)
{
    const QList<UserProblem> problems = m_tracker.NewProblems(task, run);
    if (problems.isEmpty())
        return;
    const QString language = m_language.Name();
    const QString title = FillIn(
        GetLangMessage(language, QStringLiteral("NoticeTitle"), QStringLiteral("Tovrane: task %1 needs you")),
        {QString::number(task.Slot)});
    // The run's own task: the history keeps a folder given relative to the settings folder as a full path.
    Notify({run.Task, problems.first()}, title, NoticeText(task.Slot, problems, language));
}

void DesktopNotices::Notify(const Subject &subject, const QString &title, const QString &text)
{
    // Without a session bus a call would never be answered: the fallback at once.
    if (!m_bus.isConnected()) {
        Fallback(subject, title, text);
        return;
    }
    // The server says whether it reads the body as markup; asked for each
    // notice, as the server may have changed since the last one.
    const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, subject, title, text] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> capabilities = *watcher;
        // A server that cannot tell is taken at its word of the Notify call alone: plain text.
        const bool markup = !capabilities.isError() && capabilities.value().contains(QStringLiteral("body-markup"));
        SendNotice(subject, title, text, markup ? text.toHtmlEscaped() : text);
    });
}

void DesktopNotices::SendNotice(const Subject &subject, const QString &title, const QString &text, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Tovrane") << uint(0) << QStringLiteral("tovrane") << title << body
         << QStringList{DefaultAction,
                        GetLangMessage(m_language.Name(), QStringLiteral("ActivityTitle"), QStringLiteral("Activity"))}
         << QVariantMap() << -1;
    // Asked without waiting: the window goes on while the service answers, or does not.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, subject, title, text] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            Fallback(subject, title, text);
            return;
        }
        m_subjectOfNotice.insert(reply.value(), subject);
        emit Delivered(true);
    });
}

void DesktopNotices::Fallback(const Subject &subject, const QString &title, const QString &text)
{
    if (m_fallback && m_fallback(title, text))
        m_fallbackSubject = subject;
    emit Delivered(false);
}

void DesktopNotices::OnActionInvoked(uint id, const QString &action)
{
    const auto found = m_subjectOfNotice.constFind(id);
    if (found != m_subjectOfNotice.cend() && action == DefaultAction)
        emit Clicked(found->Task, found->Problem);
}

void DesktopNotices::FallbackClicked()
{
    if (m_fallbackSubject.Task != 0)
        emit Clicked(m_fallbackSubject.Task, m_fallbackSubject.Problem);
}
