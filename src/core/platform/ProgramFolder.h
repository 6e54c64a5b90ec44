#pragma once

#include <QString>

// The folder of the running executable, symbolic links resolved; where the
// mover and the language files lie.
QString ProgramFolder();
// Replaces the program folder (tests); an empty text restores the real one.
void SetProgramFolder(const QString &folder);
