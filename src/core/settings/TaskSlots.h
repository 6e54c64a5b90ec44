#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One stored move task and the slot (1 to TaskSlotCount) that holds it.
struct TaskRecord {
    QString FileType, From, To;
    int Slot = 0;
    // Switched off, a task stays stored and listed but no cycle runs it.
    bool Enabled = true;
    // Files changed more recently than this many seconds ago stay for the next run.
    int MinAgeSeconds = 0;
    // A file whose name a different file has in the target folder moves under
    // a free numbered name instead of staying where it is.
    bool KeepBoth = false;
    // Besides the countdown, files move as soon as they have finished arriving.
    bool Watch = false;

    // Watched now: a switched-off task neither runs nor watches.
    bool IsWatching() const { return Enabled && Watch; }

    bool operator==(const TaskRecord &) const = default;
};

inline constexpr int TaskSlotCount = 20;

// The tasks of all taken slots, in ascending slot order.
QList<TaskRecord> LoadTasks();
// What AddTaskToFreeSlot gives when it stores no task.
inline constexpr int NoFreeSlot = 0;
inline constexpr int TaskNotWritten = -1;

// Stores the task in the first free slot and returns its number; NoFreeSlot when
// every slot is taken, TaskNotWritten when the settings file could not be written.
int AddTaskToFreeSlot(const QString &fileType, const QString &from, const QString &to);
// The same for a task with its options (minimum age, keep both); its Slot is not read.
int AddTaskToFreeSlot(const TaskRecord &task);
// What one change of the task slots replaced: the settings file as it was
// before the change and as the change left it.
struct TaskSlotsUndo {
    QByteArray Before, After;
};
enum class UndoResult {
    Done,         // the file is as it was before the change
    ChangedSince, // the file was changed after the change; nothing was written
    NotWritten,   // the file could not be written
};
// Takes a change back, byte for byte, while the file is still as it left it.
UndoResult UndoTaskChange(const TaskSlotsUndo &undo);

// The changes of single slots and of all slots record what they replaced in
// Undo, when given, once they are written.

// Stores the task's texts and settings into its own slot, taken or free. False
// when the file could not be written; then nothing changed.
bool SaveTask(const TaskRecord &task, TaskSlotsUndo *undo = nullptr);
// Switches the task in slot off or on. False when the file could not be written.
bool SetTaskEnabled(int slot, bool enabled, TaskSlotsUndo *undo = nullptr);
// Empties one slot. False when the file could not be written.
bool ClearTask(int slot, TaskSlotsUndo *undo = nullptr);
// Empties every slot; the interval stays. False when the file could not be written.
bool ClearAllTasks(TaskSlotsUndo *undo = nullptr);
// The stored interval as Hour:Minute:Second, texts joined unchanged.
QString LoadIntervalText();
// The three stored parts of the interval (hour, minute, second), each at its
// default when absent, from one read of the settings file.
struct IntervalParts {
    QString Hour, Minute, Second;
};
IntervalParts LoadIntervalParts();
// False when the file could not be written.
bool SaveInterval(const QString &hour, const QString &minute, const QString &second);

// The file types that the task dialogs offer to choose from; any other can be typed.
inline const QStringList OfferedFileTypes{QStringLiteral("*.*"),   QStringLiteral("*.MOV"),  QStringLiteral("*.AVI"),
                                          QStringLiteral("*.MP4"), QStringLiteral("*.MP3"),  QStringLiteral("*.FLV"),
                                          QStringLiteral("*.MKV"), QStringLiteral("*.RMVB"), QStringLiteral("*.RM"),
                                          QStringLiteral("*.QSV"), QStringLiteral("*.ISO"),  QStringLiteral("*.RAR"),
                                          QStringLiteral("*.ZIP")};

// Names and defaults of the interval's settings, shared with the interval dialog.
inline const QString IntervalSection = QStringLiteral("Interval");
inline const QString HourKey = QStringLiteral("Hour");
inline const QString MinuteKey = QStringLiteral("Minute");
inline const QString SecondKey = QStringLiteral("Second");
inline const QString DefaultHour = QStringLiteral("00");
inline const QString DefaultMinute = QStringLiteral("10");
inline const QString DefaultSecond = QStringLiteral("00");
