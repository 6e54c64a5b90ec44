#pragma once

#include <QStringList>

// The system's own profile functions, for tests that check a file against
// what the system itself writes and reads:
//   --system-write FILE SECTION KEY VALUE   writes one value; 0 when written
//   --system-read FILE SECTION KEY          prints the value as hex of its UTF-8
//   --code-page                             prints the ANSI code page
// The exit status of the command in args (the program's arguments); NotASystemCommand
// when args are none of these, which is every call where the system has no such functions.
inline constexpr int NotASystemCommand = -1;
int RunSystemProfileCommand(const QStringList &args);
