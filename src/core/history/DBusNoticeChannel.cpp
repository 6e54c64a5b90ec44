#include "core/history/DBusNoticeChannel.h"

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

std::unique_ptr<NoticeChannel> DesktopNoticeChannel()
{
    return std::make_unique<DBusNoticeChannel>(QDBusConnection::sessionBus());
}

std::optional<qsizetype> TrayToolTipLimit()
{
    // The desktop's tray host shows the tooltip whole.
    return std::nullopt;
}

TrayMessageLimits TrayMessageLimit()
{
    return {};
}

DBusNoticeChannel::DBusNoticeChannel(QDBusConnection bus, QObject *parent) : NoticeChannel(parent), m_bus(std::move(bus))
{
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
}

void DBusNoticeChannel::Send(const QString &title, const QString &text, const QString &actionLabel,
                             std::function<void(std::optional<uint> id)> done)
{
    // Without a session bus a call would never be answered: nobody takes the notice.
    if (!m_bus.isConnected()) {
        done(std::nullopt);
        return;
    }
    // The server says whether it reads the body as markup; asked for each
    // notice, as the server may have changed since the last one.
    const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, title, text, actionLabel, done = std::move(done)] {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *watcher;
                // A server that cannot tell is taken at its word of the Notify call alone: plain text.
                const bool markup = !capabilities.isError() && capabilities.value().contains(QStringLiteral("body-markup"));
                SendNotice(title, markup ? text.toHtmlEscaped() : text, actionLabel, done);
            });
}

void DBusNoticeChannel::SendNotice(const QString &title, const QString &body, const QString &actionLabel,
                                   const std::function<void(std::optional<uint> id)> &done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Tovrane") << uint(0) << QStringLiteral("tovrane") << title << body
         << QStringList{DefaultAction, actionLabel} << QVariantMap() << -1;
    // Asked without waiting: the window goes on while the service answers, or does not.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        done(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
    });
}

void DBusNoticeChannel::OnActionInvoked(uint id, const QString &action)
{
    if (action == DefaultAction)
        emit Clicked(id);
}
