#pragma once

#include <QList>
#include <QString>

#include <chrono>

// Waits at most timeout for the process of that id to end; true when it has
// ended, or no process has that id.
bool WaitForProcessEnd(qint64 processId, std::chrono::milliseconds timeout);

// The processes, other than this one, whose program file lies in folder
// itself (not in a folder below it).
QList<qint64> ProcessesRunningFrom(const QString &folder);
