#pragma once

// Exit statuses of the mover, which the program that starts it reads too.
enum MoverStatus : int {
    MoverAllMoved = 0,    // every matching file moved or left for the next run (none matching included)
    MoverSomeFailed = 1,  // some matching files could not be moved
    MoverBadArguments = 2 // bad arguments or folders, or a folder held by another mover too long: nothing moved
};
