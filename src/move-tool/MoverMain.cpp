/*
 * Turns a command line into one move run and its exit status. The parsed command picks the usage,
 * a move with history or a plain move, and the resulting status then passes through a last check
 * of both output streams, which can raise it but never lower it.
 */
#include "move-tool/MoverMain.h"

#include "move-tool/CommandLine.h"
#include "move-tool/HistoryRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

int Run(int argc, const char *const argv[])
{
    const std::optional<MoverCommand> command = ParseCommandLine(argc, argv, std::cerr);
    if (!command)
        return MoverBadArguments;
    if (command->UsageAsked) {
        PrintUsage(std::cout);
        return MoverAllMoved; // asked for, the usage is a success that moved nothing
    }
    if (!command->HistoryPath.empty())
        return MoveWithHistory(command->HistoryPath, command->Run, command->Source, command->Pattern, command->Target,
                               std::cout, std::cerr, command->Options);
    return MoveMatchingFiles(command->Source, command->Pattern, command->Target, std::cout, std::cerr, command->Options);
}

// A run whose report could not be written has not succeeded, whatever it moved.
int CheckedOutput(int status)
{
    // Taken before the flush: if the stream had failed earlier, errno may since have been
    // overwritten, so its words are added only when this flush is what failed.
    const bool writtenSoFar = static_cast<bool>(std::cout);
    std::cout.flush();
    if (!std::cout) {
        // Copied first, since writing to std::cerr may itself change errno.
        const int error = errno;
        std::cerr << "tovrane-move: cannot write the output";
        if (writtenSoFar)
            std::cerr << ": " << std::strerror(error);
        std::cerr << '\n';
    }
    std::cerr.flush();
    // The larger status wins: with a failed stream, 0 becomes 1, while 2 stays 2.
    return std::cout && std::cerr ? status : std::max(status, static_cast<int>(MoverSomeFailed));
}

} // namespace

int RunMover(int argc, const char *const argv[])
{
    return CheckedOutput(Run(argc, argv));
}
