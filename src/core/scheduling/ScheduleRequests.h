#pragma once

#include "core/scheduling/TaskWatch.h"
#include "core/settings/TaskSlots.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Scheduler;

// The requests that a window sends to the program that runs the schedule of
// its settings folder, and their answers: one line of text each way, the
// answers JSON objects (docs/schedule-protocol.md).

// The requests' verbs. Each is a line of its own, but for RunTask, which
// names the slot after a blank (RunTaskRequest).
namespace ScheduleVerb {
inline const QByteArray State = QByteArrayLiteral("state");
inline const QByteArray RunNow = QByteArrayLiteral("run-now");
inline const QByteArray RunTask = QByteArrayLiteral("run-task");
inline const QByteArray Pause = QByteArrayLiteral("pause");
inline const QByteArray Resume = QByteArrayLiteral("resume");
inline const QByteArray Reload = QByteArrayLiteral("reload");
} // namespace ScheduleVerb

// The request to start the task of this slot alone.
QByteArray RunTaskRequest(int slot);

// What a view shows of a schedule.
struct ScheduleState {
    QString Countdown;
    bool Paused = false;
    QList<TaskRecord> Tasks;
    // How the program that runs the schedule watches each watching task's
    // folder, by slot; none for a task it did not say of, as earlier versions.
    QHash<int, WatchMode> WatchModes;
};

// Reads Config.ini again into the schedule: the tasks and the pause. The
// interval is read at each reset anyway.
void ReloadSchedule(Scheduler &scheduler);

// Carries out one request (its line without the line end) on the schedule and
// gives the answer's line, without its line end.
QByteArray AnswerScheduleRequest(Scheduler &scheduler, const QByteArray &request);

// The state in an answer to ScheduleVerb::State; nothing for any other line.
std::optional<ScheduleState> ParseScheduleState(const QByteArray &answer);
