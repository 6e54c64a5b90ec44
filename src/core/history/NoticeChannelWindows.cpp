#include "core/history/NoticeChannel.h"

// Windows shows notices through the tray's balloon, which needs the window
// program: the notices take the fallback.
std::unique_ptr<NoticeChannel> DesktopNoticeChannel()
{
    return nullptr;
}
