// tovrane-move SOURCE PATTERN TARGET: moves the files of SOURCE that match
// PATTERN into TARGET without replacing any file there.
#include "mover/FileMover.h"

#include <iostream>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::cerr << "usage: tovrane-move SOURCE PATTERN TARGET\n"
                     "Moves the files of folder SOURCE whose names match PATTERN (a name or a wildcard\n"
                     "such as *.MP4) into folder TARGET. Files already in TARGET are never replaced.\n";
        return MoverBadArguments;
    }
    return MoveMatchingFiles(argv[1], argv[2], argv[3], std::cout, std::cerr);
}
