#include "settings/TaskSlots.h"

#include "settings/IniHelper.h"

namespace {

const QString FileTypeKey = QStringLiteral("FileType");
const QString FromKey = QStringLiteral("From");
const QString ToKey = QStringLiteral("To");

QString TaskSection(int slot)
{
    return QStringLiteral("Task") + QString::number(slot);
}

QList<ProfileValue> TaskValues(int slot, const QString &fileType, const QString &from, const QString &to)
{
    const QString section = TaskSection(slot);
    return {{section, FileTypeKey, fileType}, {section, FromKey, from}, {section, ToKey, to}};
}

} // namespace

QList<TaskRecord> LoadTasks()
{
    QList<TaskRecord> tasks;
    for (int slot = 1; slot <= TaskSlotCount; ++slot) {
        const QString section = TaskSection(slot);
        TaskRecord task{ReadConfigValue(section, FileTypeKey, QString()),
                        ReadConfigValue(section, FromKey, QString()),
                        ReadConfigValue(section, ToKey, QString()), slot};
        if (!task.FileType.isEmpty())
            tasks.append(task);
    }
    return tasks;
}

int AddTaskToFreeSlot(const QString &FileType, const QString &From, const QString &To)
{
    for (int slot = 1; slot <= TaskSlotCount; ++slot) {
        if (ReadConfigValue(TaskSection(slot), FileTypeKey, QString()).isEmpty()) {
            // One replacement of the file: never a task without its folders.
            return WriteConfigValues(TaskValues(slot, FileType, From, To)) ? slot : TaskNotWritten;
        }
    }
    return NoFreeSlot;
}

bool ClearAllTasks()
{
    QList<ProfileValue> values;
    for (int slot = 1; slot <= TaskSlotCount; ++slot)
        values += TaskValues(slot, QString(), QString(), QString());
    return WriteConfigValues(values);
}

QString LoadIntervalText()
{
    const QString hour = ReadConfigValue(IntervalSection, HourKey, DefaultHour);
    const QString minute = ReadConfigValue(IntervalSection, MinuteKey, DefaultMinute);
    const QString second = ReadConfigValue(IntervalSection, SecondKey, DefaultSecond);
    return hour + u':' + minute + u':' + second;
}

bool SaveInterval(const QString &Hour, const QString &Minute, const QString &Second)
{
    return WriteConfigValues({{IntervalSection, HourKey, Hour},
                       {IntervalSection, MinuteKey, Minute},
                       {IntervalSection, SecondKey, Second}});
}
