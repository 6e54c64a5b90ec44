/*
 * Converts the text to a URL, so that both local paths and web addresses work, and ignores whether
 * opening succeeded.
 */
#include "scheduling/ShellHelper.h"

#include <QDesktopServices>
#include <QUrl>

void OpenWithShell(const QString &target)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(target));
}
