#pragma once

#include <QString>

#include <cstdio>

// Writes text and a line end to stream (standard output or error). A
// console of Windows shows bytes in its own code page, not UTF-8: there a
// stream that is a console gets the text as wide characters, which it shows
// whatever its code page. A pipe or a file, and every stream elsewhere, gets
// UTF-8 bytes.
void PrintLine(std::FILE *stream, const QString &text);

// Keeps a console window that was opened for this program alone (as
// Explorer opens one for a console program, which closes with it) on the
// screen until a key is pressed, so that the message the program ends with
// can be read. Nothing where standard error is no such console: a console a
// shell shares, a pipe, a file, or any stream on other systems.
void KeepOwnConsoleUntilKeyPress();
