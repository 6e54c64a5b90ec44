#pragma once

class InstanceGuard;
class Scheduler;

// Ends the program that runs the scheduler in order: the movers in flight get
// a moment to finish their file, then the event loop ends with status 0.
void EndSchedule(Scheduler &scheduler);

// Writes one line per run of the scheduler and per problem on standard error.
void LogRuns(const Scheduler &scheduler);

// Runs the schedule of Config.ini in the working folder without windows until
// SIGTERM or SIGINT; logs one line per run and per problem on standard error.
// Paused, it keeps the countdown standing as the window left it. Windows opened
// on the same settings are answered through the guard that it claimed. The
// result is the program's exit status.
int RunService(bool paused, InstanceGuard &guard);
