#include "core/settings/TaskWarnings.h"

#include "core/settings/TaskRings.h"

#include "move-tool/WildcardPattern.h"

#include <QDir>
#include <QFileInfo>

namespace {

TaskProblem Warning(const char *key, const char *englishDefault, const QString &argument = {})
{
    return {TaskProblem::Kind::Warning, QString::fromLatin1(key), QString::fromLatin1(englishDefault), argument};
}

// A pattern the mover looks for among a folder's file names: one name, not a folder's.
bool NamesFiles(const QString &fileType)
{
    return fileType != u"." && fileType != u".." && WildcardPattern::IsValid(fileType.toStdString());
}

// The folder's path with its links resolved, or as written when it does not exist.
QString FolderIdentity(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

void AddFolderWarnings(const TaskRecord &task, QList<TaskProblem> &warnings)
{
    const bool fromFull = QDir::isAbsolutePath(task.From);
    const bool toFull = QDir::isAbsolutePath(task.To);
    if (!task.From.isEmpty() && !fromFull)
        warnings << Warning("FromNotFullPathProblem", "From is not a full path");
    if (!task.To.isEmpty() && !toFull)
        warnings << Warning("ToNotFullPathProblem", "To is not a full path");
    // A folder that is not a full path is found only where the mover starts: not looked for here.
    if (fromFull && !QFileInfo(task.From).isDir())
        warnings << Warning("FromMissingProblem", "From is no folder (yet)");
    if (toFull && !QFileInfo(task.To).isDir())
        warnings << Warning("ToMissingProblem", "To is no folder (yet)");
    if (task.From.isEmpty() || task.To.isEmpty())
        return;
    const QString from = FolderIdentity(task.From);
    const QString to = FolderIdentity(task.To);
    if (from == to)
        warnings << Warning("SameFoldersProblem", "From and To are one folder");
    else if (to.startsWith(from.endsWith(u'/') ? from : from + u'/'))
        warnings << Warning("ToInsideFromProblem", "To is inside From");
}

// The ring of folders the task makes with the stored ones, in place of
// its slot's task, told by another task of the ring.
void AddRingWarning(const TaskRecord &task, QList<TaskProblem> &warnings)
{
    QList<TaskRecord> tasks = LoadTasks();
    tasks.removeIf([&](const TaskRecord &stored) { return stored.Slot == task.Slot; });
    tasks.append(task);
    if (const int partner = TaskRings(tasks).Partner(task.Slot))
        warnings << Warning("TaskRingProblem", "Makes a ring of folders with task %1", QString::number(partner));
}

} // namespace

QString FirstMissingFolder(const QString &from, const QString &to)
{
    for (const QString &folder : {from, to})
        if (!QFileInfo(folder).isDir())
            return folder;
    return {};
}

QList<TaskProblem> TaskWarnings(const TaskRecord &task)
{
    QList<TaskProblem> warnings;
    AddFolderWarnings(task, warnings);
    if (!task.FileType.isEmpty() && !NamesFiles(task.FileType))
        warnings << Warning("FileTypeNoFileProblem", "File Type names no file");
    for (const TaskRecord &stored : LoadTasks())
        if (stored.Slot != task.Slot && stored.FileType == task.FileType && stored.From == task.From &&
            stored.To == task.To) {
            warnings << TaskProblem{TaskProblem::Kind::Duplicate, QStringLiteral("SameTaskStoredProblem"),
                                    QStringLiteral("Same as task %1"), QString::number(stored.Slot)};
            break;
        }
    AddRingWarning(task, warnings);
    return warnings;
}
