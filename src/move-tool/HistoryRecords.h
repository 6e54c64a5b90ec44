#pragma once

#include "history/RunHistoryWriter.h"
#include "move-tool/FileMover.h"

#include <iosfwd>
#include <string>

// tovrane-move --history FILE [--run-id N] [--run-token N]: moves as
// MoveMatchingFiles does and writes each file's record and the run into the
// history database FILE, into the run that the program made for this mover
// when one is given, else into a new one that keeps the program's token. The
// moving never waits for the history; entries it could not take by the end
// (busy, missing or damaged) are reported and give exit status 1.
int MoveWithHistory(const std::string &historyPath, HistoryRun run, const std::string &source, const std::string &pattern,
                    const std::string &target, std::ostream &out, std::ostream &err, MoveOptions options);
