#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Asks the user for a folder: file-system folders only, starting at the
// folder the box holds (boxText, as typed: a relative one in the working
// folder; the home folder where it names no folder), with nothing selected,
// the program's other windows taking no input meanwhile. The system's own
// folder dialog where it has one (Windows), else Qt's, with no button to make
// a new folder. The folder in the system's form; nothing when the user cancels.
std::optional<QString> PickFolder(QWidget *owner, const QString &instruction, const QString &boxText);
// The picker, given the full path of the folder it starts at.
using FolderPicker =
    std::function<std::optional<QString>(QWidget *owner, const QString &instruction, const QString &startFolder)>;
// Replaces the picker (tests); an empty function restores the real one.
void SetFolderPicker(FolderPicker picker);
