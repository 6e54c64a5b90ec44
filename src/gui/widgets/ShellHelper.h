#pragma once

#include <QString>

// Opens a file, folder or web address with the desktop's default handler;
// false when no program could be started for it.
bool OpenWithShell(const QString &target);
