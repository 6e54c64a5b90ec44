#pragma once

#include <QString>
#include <QStringList>

// Starts the mover (tovrane-move beside the program) with separate arguments,
// detached and without a shell; returns at once. False only when it could not
// be started. ShowMode is the window show command for a console on Windows.
bool RunCmd(const QStringList &Arguments, int ShowMode);
// Opens a file, folder or web address with the desktop's default handler.
void OpenWithShell(const QString &Target);
