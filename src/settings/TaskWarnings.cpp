/*
 * Reports the first doubt about a task, testing path form, then existence, then sameness; the
 * later tests rely on the earlier ones.
 */
#include "settings/TaskWarnings.h"

#include "settings/TaskSlots.h"

#include <QDir>
#include <QFileInfo>

std::optional<TaskWarning> FirstTaskWarning(const QString &fileType, const QString &from, const QString &to)
{
    // Must precede the folder tests, because QFileInfo would resolve a relative path against the
    // working directory.
    if (!QDir::isAbsolutePath(from))
        return TaskWarning{QStringLiteral("FromNotFullPath"),
                           QStringLiteral("From is not a full path: Add again stores it.")};
    if (!QDir::isAbsolutePath(to))
        return TaskWarning{QStringLiteral("ToNotFullPath"), QStringLiteral("To is not a full path: Add again stores it.")};
    if (!QFileInfo(from).isDir())
        return TaskWarning{QStringLiteral("FromMissing"), QStringLiteral("From is no folder (yet): Add again stores it.")};
    if (!QFileInfo(to).isDir())
        return TaskWarning{QStringLiteral("ToMissing"), QStringLiteral("To is no folder (yet): Add again stores it.")};
    // Canonical paths see through links and "..". They are empty for missing files, so two missing
    // folders would compare equal without the tests above.
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return TaskWarning{QStringLiteral("SameFolders"), QStringLiteral("From and To are one folder: Add again stores it.")};
    // Slot 0 counts as no match.
    if (const int slot = SlotHoldingTask(fileType, from, to))
        return TaskWarning{QStringLiteral("SameTaskStored"), QStringLiteral("Same as task %1: Add again stores it twice."),
                           slot};
    return std::nullopt;
}
