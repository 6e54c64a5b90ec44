// tovrane-move [--dry-run] [--keep-both] [--min-age SECONDS] [--wait SECONDS] [--records FD]
// [--history FILE [--run-id N]] SOURCE PATTERN TARGET: moves the files of
// SOURCE that match PATTERN into TARGET without replacing any file there.
#include "move-tool/CommandLine.h"
#include "move-tool/HistoryRecords.h"

#include <iostream>

int main(int argc, char *argv[])
{
    const std::optional<MoverCommand> command = ParseCommandLine(argc, argv, std::cerr);
    if (!command)
        return MoverBadArguments;
    if (!command->HistoryPath.empty())
        return MoveWithHistory(command->HistoryPath, command->RunId, command->Source, command->Pattern, command->Target,
                               std::cout, std::cerr, command->Options);
    return MoveMatchingFiles(command->Source, command->Pattern, command->Target, std::cout, std::cerr, command->Options);
}
