#pragma once

#include <QList>
#include <QString>

#include <chrono>

// Waits at most timeout for the process of that id to end; true when it has
// ended, or no process has that id.
bool WaitForProcessEnd(qint64 processId, std::chrono::milliseconds timeout);

struct RunningProgram {
    qint64 ProcessId = 0;
    QString Path; // the program file, with forward slashes
};

// The processes, other than this one, whose program file lies in folder
// itself (not in a folder below it).
QList<RunningProgram> ProcessesRunningFrom(const QString &folder);
