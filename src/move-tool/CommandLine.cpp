/*
 * Turns the mover's arguments into a MoverCommand, or into a message on err and an empty result.
 * One pass from left to right stores option values as they are met and gathers everything else as
 * operands. Rules that span several arguments wait until the pass is over, so --run-id may come
 * before the --history it needs. The usage text is shared by the help output and by most of the
 * errors.
 */
#include "move-tool/CommandLine.h"

#include "move-tool/MoveReport.h"
#include "move-tool/SystemCalls.h"

#include <charconv>
#include <ostream>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view Usage =
    "usage: tovrane-move [--dry-run] [--keep-both] [--min-age SECONDS] [--changed-before NANOSECONDS]\n"
    "                    [--wait SECONDS] [--records FD] [--history FILE [--run-id N] [--run-token N]]\n"
    "                    SOURCE PATTERN TARGET\n"
    "       tovrane-move --help\n"
    "Moves the files of folder SOURCE whose names match PATTERN (a name or a wildcard\n"
    "such as *.MP4) into folder TARGET. Files already in TARGET are never replaced.\n"
    "  --dry-run          list what a run would do now: each file that would move and each that would\n"
    "                     stay, and why; nothing is touched\n"
    "  --keep-both        a file whose name a different file has in TARGET moves under the first free\n"
    "                     numbered name (name (2).ext, name (3).ext, ...) instead of staying\n"
    "  --min-age SECONDS  leave files changed less than SECONDS ago for a later run; a change time\n"
    "                     ahead of the clock by less than SECONDS waits too, one further ahead moves\n"
    "  --changed-before NANOSECONDS  leave files whose change time is NANOSECONDS after the epoch\n"
    "                     or later for a later run\n"
    "  --wait SECONDS     give the run up when another mover holds a folder longer than SECONDS (60)\n"
    "  --records FD       write a record of each file to descriptor FD (1 for the output)\n"
    "  --history FILE     write a record of each file and of the run into the history database FILE\n"
    "  --run-id N         with --history: the records belong to run N, which the program made\n"
    "  --run-token N      with --history: the run made for the records keeps N, by which the program\n"
    "                     that started the mover finds it\n"
    "  --help             print this usage and move nothing\n";

// The whole text must be the number: "12s" stops at the s and is refused, as are an empty text, a
// leading space or plus sign, and a number too large for long long. "-1" parses but fails the last
// test, with value already overwritten, so value counts only when this returns true.
bool ParseNumber(std::string_view text, long long &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

} // namespace

void PrintUsage(std::ostream &out)
{
    out << Usage;
}

std::optional<MoverCommand> ParseCommandLine(int argc, const char *const argv[], std::ostream &err)
{
    MoverCommand command;
    MoveOptions &options = command.Options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A single dash does not make an option: "-x" is an operand. A name that starts with two
        // dashes has to come after "--".
        if (optionsEnded || !argument.starts_with("--")) {
            operands.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") {
            // Returns at once, so later arguments go unchecked and the operands are not filled in;
            // the caller has to look at UsageAsked first. A wrong argument before --help still
            // fails.
            command.UsageAsked = true;
            return command;
        }
        if (argument == "--dry-run") {
            options.DryRun = true;
            continue;
        }
        if (argument == "--keep-both") {
            options.KeepBoth = true;
            continue;
        }
        if (argument == "--history") {
            // An empty name is refused because an empty HistoryPath means no history. Whatever
            // follows is taken as the file, even if it looks like an option.
            if (i + 1 >= argc || *argv[i + 1] == '\0') {
                err << "tovrane-move: a file must follow --history\n" << Usage;
                return std::nullopt;
            }
            command.HistoryPath = argv[++i];
            continue;
        }
        long long value = 0;
        // A number option has to be listed here and have its own branch below; without the branch
        // its value would be taken for the --records descriptor.
        const bool known = argument == "--min-age" || argument == "--changed-before" || argument == "--wait" ||
                           argument == "--records" || argument == "--run-id" || argument == "--run-token";
        if (!known || i + 1 >= argc || !ParseNumber(argv[i + 1], value)) {
            err << "tovrane-move: " << (known ? "a number of 0 or more must follow " : "unknown option ")
                << PrintableName(argument) << '\n'
                << Usage;
            return std::nullopt;
        }
        ++i;
        if (argument == "--min-age") {
            options.MinAgeSeconds = value;
        } else if (argument == "--changed-before") {
            options.ChangedBeforeNanoseconds = value;
        } else if (argument == "--wait") {
            options.FolderWaitSeconds = value;
        } else if (argument == "--run-id") {
            command.Run.Id = value;
        } else if (argument == "--run-token") {
            command.Run.Token = value;
        } else if (value > 1 << 20 || !IsOpenDescriptor(static_cast<int>(value))) {
            // The bound is tested before the cast, so the value fits an int by then: 1048576 still
            // reaches the descriptor check, 1048577 does not.
            err << "tovrane-move: --records " << value << ": no such open descriptor\n";
            return std::nullopt;
        } else {
            options.RecordsFd = static_cast<int>(value);
            options.CountLine = value != STDOUT_FILENO; // the output then holds records alone
        }
    }
    // A wildcard the shell has expanded into several names ends up here too, as too many operands.
    if (operands.size() != 3) {
        err << Usage;
        return std::nullopt;
    }
    // Zero counts as not given: --run-id 0 passes without a history.
    if ((command.Run.Id > 0 || command.Run.Token > 0) && command.HistoryPath.empty()) {
        err << "tovrane-move: " << (command.Run.Id > 0 ? "--run-id" : "--run-token") << " needs --history\n" << Usage;
        return std::nullopt;
    }
    if (options.DryRun && !command.HistoryPath.empty()) {
        err << "tovrane-move: a dry run keeps no history; --dry-run and --history go apart\n" << Usage;
        return std::nullopt;
    }
    command.Source = operands[0];
    command.Pattern = operands[1];
    command.Target = operands[2];
    return command;
}
