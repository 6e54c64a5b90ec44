/*
 * Lets QUrl::fromUserInput turn plain text into an address for the desktop.
 */
#include "moving/ShellHelper.h"

#include <QDesktopServices>
#include <QUrl>

void OpenWithShell(const QString &Target)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(Target));
}
