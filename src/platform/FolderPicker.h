#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Asks the user for a folder: file-system folders only, no button to make a
// new one, starting at the top with nothing selected, the program's other
// windows taking no input meanwhile. Nothing when the user cancels.
using FolderPicker = std::function<std::optional<QString>(QWidget *owner, const QString &instruction)>;
std::optional<QString> PickFolder(QWidget *owner, const QString &instruction);
// Replaces the picker (tests); an empty function restores the real one.
void SetFolderPicker(FolderPicker picker);
