#include "core/platform/ConsoleText.h"

void PrintLine(std::FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
}

void KeepOwnConsoleUntilKeyPress()
{
    // A terminal outlives the programs started in it.
}
