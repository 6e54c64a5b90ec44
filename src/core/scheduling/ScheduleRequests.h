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

// The state in an answer to "state"; nothing for any other line.
std::optional<ScheduleState> ParseScheduleState(const QByteArray &answer);
