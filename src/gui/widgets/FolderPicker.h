#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// Asks the user for a folder: file-system folders only, no button to make a
// new one, starting at the home folder with nothing selected, the program's
// other windows taking no input meanwhile. Nothing when the user cancels.
using FolderPicker = std::function<std::optional<QString>(QWidget *owner, const QString &instruction)>;
std::optional<QString> PickFolder(QWidget *owner, const QString &instruction);
// Replaces the picker (tests); an empty function restores the real one.
void SetFolderPicker(FolderPicker picker);
// The dialog that the real picker shows.
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget *owner, const QString &instruction);
