// tovrane-move [--dry-run] [--keep-both] [--min-age SECONDS] [--changed-before NANOSECONDS]
// [--wait SECONDS] [--records FD] [--history FILE [--run-id N] [--run-token N]] SOURCE PATTERN TARGET: moves the files of
// SOURCE that match PATTERN into TARGET without replacing any file there.
#include "move-tool/MoverMain.h"
#include "move-tool/SystemCalls.h"

int main(int argc, char *argv[])
{
    // A reader of the records or the output that has gone is told of as a
    // failure, rather than ending the mover halfway through a file.
    IgnoreBrokenPipes();
    return RunMover(argc, argv);
}
