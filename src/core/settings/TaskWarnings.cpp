/*
 * Looks over a task before it is stored and gives the first doubt found, or nothing. The order
 * matters: relative paths are caught before folders are looked up, and both folders must exist
 * before they are compared.
 */
#include "core/settings/TaskWarnings.h"

#include "core/settings/TaskSlots.h"

#include <QDir>
#include <QFileInfo>

QString FirstMissingFolder(const QString &from, const QString &to)
{
    for (const QString &folder : {from, to})
        if (!QFileInfo(folder).isDir())
            return folder;
    return {};
}

std::optional<TaskWarning> FirstTaskWarning(const QString &fileType, const QString &from, const QString &to)
{
    if (!QDir::isAbsolutePath(from))
        return TaskWarning{QStringLiteral("FromNotFullPath"),
                           QStringLiteral("From is not a full path: Add again stores it.")};
    if (!QDir::isAbsolutePath(to))
        return TaskWarning{QStringLiteral("ToNotFullPath"), QStringLiteral("To is not a full path: Add again stores it.")};
    // When both are missing, From is the one named.
    if (const QString missing = FirstMissingFolder(from, to); !missing.isEmpty())
        return missing == from
                   ? TaskWarning{QStringLiteral("FromMissing"),
                                 QStringLiteral("From is no folder (yet): Add again stores it.")}
                   : TaskWarning{QStringLiteral("ToMissing"), QStringLiteral("To is no folder (yet): Add again stores it.")};
    // Canonical paths resolve links and dots, so D:/in and D:/out/../in match. A missing path
    // would give an empty text, making two missing folders look the same.
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return TaskWarning{QStringLiteral("SameFolders"), QStringLiteral("From and To are one folder: Add again stores it.")};
    // Slots count from 1, so 0 means no match.
    if (const int slot = SlotHoldingTask(fileType, from, to))
        return TaskWarning{QStringLiteral("SameTaskStored"), QStringLiteral("Same as task %1: Add again stores it twice."),
                           slot};
    return std::nullopt;
}
