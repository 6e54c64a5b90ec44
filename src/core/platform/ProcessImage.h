#pragma once

#include <QString>
#include <QStringList>

// Hands this process over to program with the arguments, so that whoever
// started this process (a shell, a service manager) signals and waits for the
// program. The result is the status this process is to exit with; problem
// tells why when the program cannot be started.
//
// On Linux the program runs in place of this process: it keeps the process
// id, the working folder, the environment and the standard streams, and the
// call returns only when the program cannot be started. Windows cannot
// replace a process: there the program (program.exe) is started with the
// same working folder and environment, on the console of whoever started
// this process where there is one (this process attaches to it and leaves
// its break events to the program), and the call waits for it to end and
// returns its exit status.
int HandOverProcess(const QString &program, const QStringList &arguments, QString &problem);
