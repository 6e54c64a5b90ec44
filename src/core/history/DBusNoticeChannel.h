#pragma once

#include "core/history/NoticeChannel.h"

#include <QDBusConnection>

// Notices through the freedesktop notification service on a bus. Where the
// service reads the body as markup, the text is escaped for it.
class DBusNoticeChannel : public NoticeChannel {
    Q_OBJECT
public:
    explicit DBusNoticeChannel(QDBusConnection bus, QObject *parent = nullptr);

    void Send(const QString &title, const QString &text, const QString &actionLabel,
              std::function<void(std::optional<uint> id)> done) override;

private slots:
    void OnActionInvoked(uint id, const QString &action);

private:
    // The Notify call: body is the text as the server is to read it.
    void SendNotice(const QString &title, const QString &body, const QString &actionLabel,
                    const std::function<void(std::optional<uint> id)> &done);

    QDBusConnection m_bus;
};
