/*
 * Turns task rows into launches of the mover, passing over rows whose file type is empty.
 */
#include "moving/MoveCycle.h"

namespace {
constexpr int ShowNormal = 1;
}

QStringList MoveArguments(const TaskRow &row)
{
    return {row.From, row.FileType, row.To};
}

void RunMoveCycle(const QList<TaskRow> &rows, const MoveLauncher &launch)
{
    for (const TaskRow &row : rows)
        if (!row.FileType.isEmpty())
            launch(MoveArguments(row), ShowNormal);
}
