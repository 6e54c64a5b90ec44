#pragma once

#include "core/settings/TaskWarnings.h"

#include <QList>

#include <optional>

// The one check of a task before Add or Edit stores it (task.Slot: the slot it
// goes into, 0 for a new one). Every problem, refusals first: the empty texts
// in the order file type, From, To, then a text the settings file cannot hold,
// then the warnings (TaskWarnings). Empty when the task can be stored as it is.
QList<TaskProblem> TaskProblems(const TaskRecord &task);
// True when one of the problems keeps the task from being stored.
bool RefusesTask(const QList<TaskProblem> &problems);
// What holds the task back now, to be told together: every refusal when there
// is one (a warning's "stores it again" would not be true then), else every warning.
QList<TaskProblem> StandingProblems(const QList<TaskProblem> &problems);

// Warnings are told once: the same task offered again at once is stored as it
// stands. Refusals hold every time.
class TaskWarningGate {
public:
    // True when the task may be stored now: it has no problem, or only
    // warnings that the last offer of this same task was told of.
    bool LetsStore(const TaskRecord &task, const QList<TaskProblem> &problems);

private:
    std::optional<TaskRecord> m_warned;
};
