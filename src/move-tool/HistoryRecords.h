#pragma once

#include "move-tool/FileMover.h"

#include <iosfwd>
#include <string>

// tovrane-move --history FILE [--run-id N]: moves as MoveMatchingFiles does
// and writes each file's record and the run into the history database FILE,
// into the run N that the program made for this mover when one is given. The
// moving never waits for the history; entries it could not take by the end
// (busy, missing or damaged) are reported and give exit status 1.
int MoveWithHistory(const std::string &historyPath, long long runId, const std::string &source, const std::string &pattern,
                    const std::string &target, std::ostream &out, std::ostream &err, MoveOptions options);
