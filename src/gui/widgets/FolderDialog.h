#pragma once

#include <QString>

#include <optional>

class QWidget;

// The folder dialog of this system, at the folder given (a full path), the
// instruction as its title: the folder chosen, in the system's form, or
// nothing when the user cancels.
std::optional<QString> AskForFolder(QWidget *owner, const QString &instruction, const QString &startFolder);
