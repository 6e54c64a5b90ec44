#pragma once

#include "core/settings/TaskSlots.h"

#include <QList>
#include <QString>

// One thing about a task that a dialog tells before storing it.
struct TaskProblem {
    enum class Kind {
        Refusal,   // the task cannot be stored as it stands
        Warning,   // it can, but may not be what the user means
        Duplicate, // a warning: storing it makes a second slot of the same task
    };
    Kind Severity = Kind::Warning;
    // The language file's message key and its built-in English text, which
    // holds %1 where the argument goes; the text names the problem alone.
    QString Key, Default;
    QString Argument;
};

// The warnings about a task that can be stored, in this order: a folder that
// is not a full path, a folder that does not exist (yet: a removable drive may
// come later), the same folder on both sides, the target inside the source, a
// file type that names no file, a task of the same texts in another slot than
// the task's own, a ring of folders with stored tasks (see TaskRings). Empty
// texts are not looked at: they are refused.
QList<TaskProblem> TaskWarnings(const TaskRecord &task);
// The first of From and To that is not an existing folder; empty when both are.
QString FirstMissingFolder(const QString &from, const QString &to);
