// tovrane-move [--dry-run] [--keep-both] [--min-age SECONDS] [--records FD]
// [--history FILE [--run-id N]] SOURCE PATTERN TARGET: moves the files of
// SOURCE that match PATTERN into TARGET without replacing any file there.
#include "move-tool/FileMover.h"

#include <iostream>

int main(int argc, char *argv[])
{
    return RunMover(argc, argv, std::cout, std::cerr);
}
