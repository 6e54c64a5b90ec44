#pragma once

class Scheduler;

// Pauses or resumes the schedule and stores that for the next start; false
// when it could not be stored (the schedule is paused or resumed all the same).
bool PauseSchedule(Scheduler &scheduler, bool paused);
