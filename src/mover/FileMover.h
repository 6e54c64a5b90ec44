#pragma once

#include <iosfwd>
#include <string>

// Exit statuses of the mover.
enum MoverExit : int {
    MoverAllMoved = 0,    // every matching file moved (none matching included)
    MoverSomeFailed = 1,  // some matching files could not be moved
    MoverBadArguments = 2 // bad arguments or folders: nothing moved
};

// Moves the files of source that match pattern into target, never replacing a
// file there. Regular files and symbolic links move; folders and special files
// stay. Within one file system a file moves by an atomic rename; across file
// systems it is copied to a hidden temporary name in target, flushed, checked
// against changes to the source, published under its name, and only then is
// the source removed. Reports each file it could not move on err and the
// count on out.
int MoveMatchingFiles(const std::string &source, const std::string &pattern, const std::string &target,
                      std::ostream &out, std::ostream &err);
