#pragma once

// One run of tovrane-move on its command line, as UTF-8; the exit status.
int RunMover(int argc, const char *const argv[]);
