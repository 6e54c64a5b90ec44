#pragma once

#include <QString>

#include <optional>

// Something about a task that can be stored but may not be what the user
// means; the user is told and may store it all the same.
struct TaskWarning {
    // The language file's message key and its built-in English text, which
    // holds %1 where the argument goes.
    QString Key, Default;
    int Argument = 0;
};

// The first of: a folder that is not a full path, a folder that does not
// exist (yet: a removable drive may come later), the same folder on both
// sides, a task of the same texts stored already (its slot). Nothing when none.
std::optional<TaskWarning> FirstTaskWarning(const QString &fileType, const QString &from, const QString &to);
// The first of From and To that is not an existing folder; empty when both are.
QString FirstMissingFolder(const QString &from, const QString &to);
