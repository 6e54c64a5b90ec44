#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

// Stands in for the desktop's notification service on a private bus.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString Title, Text;
        QStringList Actions;
    };
    QList<Notice> Notices;
    // What GetCapabilities answers: "body-markup" makes the body markup.
    QStringList Capabilities;

public slots:
    QStringList GetCapabilities() const { return Capabilities; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        Notices.append({summary, body, actions});
        return uint(Notices.size());
    }

signals:
    void ActionInvoked(uint id, const QString &action);
};

// A session bus of the test's own, ended with it. address() is empty
// where dbus-daemon is not installed.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QString Address() const { return m_address; }

    // Connects as name and offers the fake notification service; false when that fails.
    bool OfferNotifications(FakeNotificationService &service, const QString &name)
    {
        QDBusConnection side = QDBusConnection::connectToBus(m_address, name);
        return side.isConnected() &&
               side.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               side.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

private:
    QProcess m_daemon;
    QString m_address;
};
