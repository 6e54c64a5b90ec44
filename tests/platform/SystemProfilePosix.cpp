#include "SystemProfile.h"

// POSIX systems have no profile functions of their own.
int RunSystemProfileCommand(const QStringList &)
{
    return NotASystemCommand;
}
