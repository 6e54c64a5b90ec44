#include "core/settings/TaskSlots.h"

#include "core/settings/IniHelper.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

const QString FileTypeKey = QStringLiteral("FileType");
const QString FromKey = QStringLiteral("From");
const QString ToKey = QStringLiteral("To");
// Keys beside the three texts; readers that know only those pass over them.
const QString EnabledKey = QStringLiteral("Enabled");
const QString MinAgeKey = QStringLiteral("MinAge");
const QString OnClashKey = QStringLiteral("OnClash");
const QString TriggerKey = QStringLiteral("Trigger");
const QString SwitchedOff = QStringLiteral("0");
// Anything else, or nothing, leaves a file whose name is taken where it is.
const QString KeepBothValue = QStringLiteral("KeepBoth");
// Anything else, or nothing, runs the task at the countdown alone.
const QString WatchValue = QStringLiteral("Watch");

QString TaskSection(int slot)
{
    return QStringLiteral("Task") + QString::number(slot);
}

QList<ProfileValue> TaskValues(int slot, const QString &fileType, const QString &from, const QString &to)
{
    const QString section = TaskSection(slot);
    return {{section, FileTypeKey, fileType}, {section, FromKey, from}, {section, ToKey, to}};
}

// A setting beyond the three texts. Its default is the empty text, written only
// to replace a stored value: a task that uses no setting keeps a section of
// the three keys that every reader knows.
void SetTaskSetting(ProfileDocument &config, int slot, const QString &key, const QString &value)
{
    const QString section = TaskSection(slot);
    if (config.Value(section, key, QString()) != value)
        config.SetValue({section, key, value});
}

QString EnabledValue(bool enabled)
{
    return enabled ? QString() : SwitchedOff;
}

void SetTask(ProfileDocument &config, const TaskRecord &task)
{
    for (const ProfileValue &value : TaskValues(task.Slot, task.FileType, task.From, task.To))
        config.SetValue(value);
    SetTaskSetting(config, task.Slot, EnabledKey, EnabledValue(task.Enabled));
    SetTaskSetting(config, task.Slot, MinAgeKey, task.MinAgeSeconds > 0 ? QString::number(task.MinAgeSeconds) : QString());
    SetTaskSetting(config, task.Slot, OnClashKey, task.KeepBoth ? KeepBothValue : QString());
    SetTaskSetting(config, task.Slot, TriggerKey, task.Watch ? WatchValue : QString());
}

// One change under the settings lock that records, when asked, the file's
// bytes before and after it.
bool UpdateTaskSlots(TaskSlotsUndo *undo, const std::function<void(ProfileDocument &)> &edit)
{
    TaskSlotsUndo recorded;
    const bool written = UpdateConfig([&](ProfileDocument &config) {
        recorded.Before = config.Bytes();
        edit(config);
        recorded.After = config.Bytes();
        return true;
    });
    if (written && undo)
        *undo = recorded;
    return written;
}

bool IsTaskSlot(int slot)
{
    return slot >= 1 && slot <= TaskSlotCount;
}

} // namespace

QList<TaskRecord> LoadTasks()
{
    const ProfileDocument config = ReadConfig();
    QList<TaskRecord> tasks;
    for (int slot = 1; slot <= TaskSlotCount; ++slot) {
        const QString section = TaskSection(slot);
        TaskRecord task{config.Value(section, FileTypeKey, QString()), config.Value(section, FromKey, QString()),
                        config.Value(section, ToKey, QString()), slot};
        task.Enabled = config.Value(section, EnabledKey, QString()).trimmed() != SwitchedOff;
        // Anything but a whole number of seconds asks for no wait.
        task.MinAgeSeconds = std::max(0, config.Value(section, MinAgeKey, QString()).toInt());
        task.KeepBoth = config.Value(section, OnClashKey, QString()).trimmed().compare(KeepBothValue, Qt::CaseInsensitive) ==
                        0;
        task.Watch = config.Value(section, TriggerKey, QString()).trimmed().compare(WatchValue, Qt::CaseInsensitive) == 0;
        if (!task.FileType.isEmpty())
            tasks.append(task);
    }
    return tasks;
}

int AddTaskToFreeSlot(const QString &fileType, const QString &from, const QString &to)
{
    return AddTaskToFreeSlot(TaskRecord{fileType, from, to});
}

int AddTaskToFreeSlot(const TaskRecord &task)
{
    // Finding the free slot and filling it are one change under the settings
    // lock: two programs adding at once never pick the same slot.
    int storedSlot = NoFreeSlot;
    const bool written = UpdateConfig([&](ProfileDocument &config) {
        for (int slot = 1; slot <= TaskSlotCount; ++slot) {
            if (config.Value(TaskSection(slot), FileTypeKey, QString()).isEmpty()) {
                // One replacement of the file: never a task without its folders,
                // nor one that takes over settings left by an emptied slot.
                TaskRecord stored = task;
                stored.Slot = slot;
                SetTask(config, stored);
                storedSlot = slot;
                return true;
            }
        }
        return false;
    });
    return written ? storedSlot : TaskNotWritten;
}

UndoResult UndoTaskChange(const TaskSlotsUndo &undo)
{
    bool changedSince = false;
    const bool written = UpdateConfig([&](ProfileDocument &config) {
        // Anything written after the change would be lost with it.
        changedSince = config.Bytes() != undo.After;
        const std::optional<ProfileDocument> before = ProfileDocument::Parse(undo.Before);
        if (changedSince || !before)
            return false;
        config = *before;
        return true;
    });
    if (changedSince)
        return UndoResult::ChangedSince;
    return written ? UndoResult::Done : UndoResult::NotWritten;
}

bool SaveTask(const TaskRecord &task, TaskSlotsUndo *undo)
{
    return IsTaskSlot(task.Slot) && UpdateTaskSlots(undo, [&](ProfileDocument &config) { SetTask(config, task); });
}

bool SetTaskEnabled(int slot, bool enabled, TaskSlotsUndo *undo)
{
    return IsTaskSlot(slot) && UpdateTaskSlots(undo, [&](ProfileDocument &config) {
               SetTaskSetting(config, slot, EnabledKey, EnabledValue(enabled));
           });
}

bool ClearTask(int slot, TaskSlotsUndo *undo)
{
    return IsTaskSlot(slot) && UpdateTaskSlots(undo, [&](ProfileDocument &config) {
               SetTask(config, {QString(), QString(), QString(), slot});
           });
}

bool ClearAllTasks(TaskSlotsUndo *undo)
{
    return UpdateTaskSlots(undo, [](ProfileDocument &config) {
        for (int slot = 1; slot <= TaskSlotCount; ++slot) {
            for (const ProfileValue &value : TaskValues(slot, QString(), QString(), QString()))
                config.SetValue(value);
        }
    });
}

IntervalParts LoadIntervalParts()
{
    const ProfileDocument config = ReadConfig();
    return {config.Value(IntervalSection, HourKey, DefaultHour), config.Value(IntervalSection, MinuteKey, DefaultMinute),
            config.Value(IntervalSection, SecondKey, DefaultSecond)};
}

QString LoadIntervalText()
{
    const IntervalParts parts = LoadIntervalParts();
    return parts.Hour + u':' + parts.Minute + u':' + parts.Second;
}

bool SaveInterval(const QString &hour, const QString &minute, const QString &second)
{
    return WriteConfigValues(
        {{IntervalSection, HourKey, hour}, {IntervalSection, MinuteKey, minute}, {IntervalSection, SecondKey, second}});
}
