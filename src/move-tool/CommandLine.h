#pragma once

#include "history/RunHistoryWriter.h"
#include "move-tool/FileMover.h"

#include <iosfwd>
#include <optional>
#include <string>

// What the command line asks of one run of the mover.
struct MoverCommand {
    MoveOptions Options;
    std::string HistoryPath; // empty for no history
    HistoryRun Run;          // with a history: the run the program made, or the token for a new one
    std::string Source;
    std::string Pattern;
    std::string Target;
    // --help: the usage is printed and nothing else is done.
    bool UsageAsked = false;
};

// Reads [--dry-run] [--keep-both] [--min-age SECONDS] [--wait SECONDS] [--records FD]
// [--history FILE [--run-id N] [--run-token N]] SOURCE PATTERN TARGET, or --help. Nothing when
// the arguments are wrong, after telling err why and how they go.
// How the arguments go, as --help prints it.
void PrintUsage(std::ostream &out);
std::optional<MoverCommand> ParseCommandLine(int argc, const char *const argv[], std::ostream &err);
