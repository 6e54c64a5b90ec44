#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The three texts of one task row of the task grid.
struct TaskRow {
    QString FileType, From, To;
};

// Starts the mover with the given arguments; false when it could not start.
using MoveLauncher = std::function<bool(const QStringList &Arguments, int ShowMode)>;

// The mover's arguments for one task: SOURCE PATTERN TARGET, texts unchanged.
QStringList MoveArguments(const TaskRow &row);

// Launches one mover per row that holds a file type, in row order, without
// waiting for any of them.
void RunMoveCycle(const QList<TaskRow> &rows, const MoveLauncher &launch);
