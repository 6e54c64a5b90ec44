#include "core/history/NoticeChannel.h"

// Windows shows notices through the tray's balloon, which needs the window
// program: the notices take the fallback.
std::unique_ptr<NoticeChannel> DesktopNoticeChannel()
{
    return nullptr;
}

std::optional<qsizetype> TrayToolTipLimit()
{
    // The tray icon's tooltip holds 128 UTF-16 units with the closing zero.
    return 127;
}

TrayMessageLimits TrayMessageLimit()
{
    // A balloon's title holds 64 UTF-16 units and its text 256, with their closing zeros.
    return {63, 255};
}
