#pragma once

#include <QString>

// Opens a file, folder or web address with the desktop's default handler.
void OpenWithShell(const QString &target);
