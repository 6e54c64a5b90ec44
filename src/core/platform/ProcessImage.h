#pragma once

#include <QString>
#include <QStringList>

// Runs program with the arguments in place of this process: it keeps the
// process id, the working folder, the environment and the standard streams,
// so whoever started this process (a shell, a service manager) signals and
// waits for the program. Returns only when the program cannot be started,
// with the reason.
QString ReplaceProcessImage(const QString &program, const QStringList &arguments);
