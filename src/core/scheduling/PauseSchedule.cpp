/*
 * Applies the pause to the running schedule first, then reports whether storing it worked.
 */
#include "core/scheduling/PauseSchedule.h"

#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"

bool PauseSchedule(Scheduler &scheduler, bool paused)
{
    scheduler.SetPaused(paused);
    return StorePaused(paused);
}
