/*
 * Keeps tasks in numbered sections, "Task1" up to TaskSlotCount, and the interval in a section of
 * its own. An empty FileType marks a slot as free, and loading, adding and clearing all depend on
 * that rule. Each reader takes its values from a single document, and each change goes out as one
 * update.
 */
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

// Free slots are skipped, so a position in the list is not a slot number: tasks in slots 1 and 3
// give two records, which carry 1 and 3.
QList<TaskRecord> LoadTasks()
{
    const ProfileDocument config = ReadConfig();
    QList<TaskRecord> tasks;
    for (int slot = 1; slot <= TaskSlotCount; ++slot) {
        const QString section = TaskSection(slot);
        TaskRecord task{config.value(section, FileTypeKey, QString()), config.value(section, FromKey, QString()),
                        config.value(section, ToKey, QString()), slot};
        if (!task.FileType.isEmpty())
            tasks.append(task);
    }
    return tasks;
}

int AddTaskToFreeSlot(const QString &FileType, const QString &From, const QString &To)
{
    // Finding the free slot and filling it are one change under the settings
    // lock: two programs adding at once never pick the same slot.
    int stored = NoFreeSlot;
    const bool written = UpdateConfig([&](ProfileDocument &config) {
        for (int slot = 1; slot <= TaskSlotCount; ++slot) {
            // Only FileType decides; folders left in such a slot are overwritten.
            if (config.value(TaskSection(slot), FileTypeKey, QString()).isEmpty()) {
                // One replacement of the file: never a task without its folders.
                for (const ProfileValue &value : TaskValues(slot, FileType, From, To))
                    config.setValue(value);
                stored = slot;
                return true;
            }
        }
        return false;
    });
    // A slot chosen before a failed save is not reported.
    return written ? stored : TaskNotWritten;
}

// Clearing stores empty values in each slot instead of removing the sections, which makes
// LoadTasks skip them.
bool ClearAllTasks()
{
    QList<ProfileValue> values;
    for (int slot = 1; slot <= TaskSlotCount; ++slot)
        values += TaskValues(slot, QString(), QString(), QString());
    return WriteConfigValues(values);
}

// The parts are joined as stored, without padding or range checks: "1", "5" and "0" give "1:5:0".
QString LoadIntervalText()
{
    const ProfileDocument config = ReadConfig();
    const QString hour = config.value(IntervalSection, HourKey, DefaultHour);
    const QString minute = config.value(IntervalSection, MinuteKey, DefaultMinute);
    const QString second = config.value(IntervalSection, SecondKey, DefaultSecond);
    return hour + u':' + minute + u':' + second;
}

bool SaveInterval(const QString &Hour, const QString &Minute, const QString &Second)
{
    return WriteConfigValues({{IntervalSection, HourKey, Hour},
                       {IntervalSection, MinuteKey, Minute},
                       {IntervalSection, SecondKey, Second}});
}
