#include "moving/ShellHelper.h"

#include "platform/ProgramFolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

bool RunCmd(const QStringList &Arguments, int ShowMode)
{
    Q_UNUSED(ShowMode); // a console window is a Windows matter; here output goes to ours
    try {
        return QProcess::startDetached(ProgramFolder() + QStringLiteral("/tovrane-move"), Arguments,
                                       QDir::currentPath());
    } catch (...) {
        return false;
    }
}

void OpenWithShell(const QString &Target)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(Target));
}
