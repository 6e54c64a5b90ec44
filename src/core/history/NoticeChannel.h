#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The desktop's own way of showing a notice, where the system has one: the
// notification service on the session bus on Linux. Windows has none that
// works without a window; there the notices take the fallback.
class NoticeChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows a notice whose one action, a click on it, is labelled
    // actionLabel. done gets the notice's id once the desktop has taken it,
    // or nothing when nobody took it; it may be called before Send returns.
    virtual void Send(const QString &title, const QString &text, const QString &actionLabel,
                      std::function<void(std::optional<uint> id)> done) = 0;

signals:
    // The notice with this id was clicked.
    void Clicked(uint id);
};

// The desktop's channel of this system, on the user's session; none where the
// system has no such channel.
std::unique_ptr<NoticeChannel> DesktopNoticeChannel();

// The most characters the tray's tooltip shows; none where it shows them all.
std::optional<qsizetype> TrayToolTipLimit();

// The most characters of a tray message's title and text; none where they are shown whole.
struct TrayMessageLimits {
    std::optional<qsizetype> Title, Text;
};
TrayMessageLimits TrayMessageLimit();
