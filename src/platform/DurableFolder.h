#pragma once

#include <QString>

// Flushes the folder that holds filePath, so that a file just renamed into it
// survives a crash. Best effort: file systems without folder flushes are left as they are.
void SyncFolderOf(const QString &filePath);
