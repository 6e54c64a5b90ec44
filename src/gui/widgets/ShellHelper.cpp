/*
 * Lets Qt read the target as user input, so a full path and a web address both become a URL the
 * desktop can open.
 */
#include "gui/widgets/ShellHelper.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenWithShell(const QString &target)
{
    return QDesktopServices::openUrl(QUrl::fromUserInput(target));
}
