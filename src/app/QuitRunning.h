#pragma once

#include <cstdio>

// What a setup program asks before it replaces or removes the program's
// files (tovrane-service --quit-running). Asks every program of this user
// that runs a schedule, on any settings folder, to end as its Quit does, and
// waits for each to end; then names every program still running from this
// program's folder: a window that views a service's schedule, an Activity
// window, a mover, or an older Tovrane that does not know the request. Each
// problem is a line on err. The result is the exit status: 0 when no program
// of this folder runs any more, StillRunningStatus when one still does.
int QuitRunningPrograms(std::FILE *err);

// Not 1, which an older program that does not know the option ends with.
constexpr int StillRunningStatus = 4;
