#pragma once

// Settings of running in the background. They are keys of their own section
// of Config.ini, beside the tasks and the interval: one file to back up or
// move, written with the same care, and a section that readers of the tasks
// and the interval never look at.

// Whether closing the main window leaves the program running in the tray.
bool KeepInTray();
bool SetKeepInTray(bool keep);
// Whether the schedule was paused when the program last ran.
bool StoredPaused();
bool StorePaused(bool paused);
