#pragma once

#include "core/settings/TaskWarnings.h"

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;

// Sets up a dialog window: fixed size at its designed client size, a close
// button but no minimise or maximise, hidden when closed, not ending the
// program when closed, centred when first shown and kept in place after. Made
// with the main window as parent, it is a window of its own that belongs to
// the main window (no taskbar entry of its own, kept above it), not modal.
void SetUpDialogWindow(QWidget *dialog);
// Esc closes the window, as its close button does.
void CloseOnEscape(QWidget *window);
// Enter or Return anywhere in the dialog presses this button, which shows as the default.
void SetDefaultButton(QWidget *dialog, QPushButton *button);

// A task's file type box, editable, that keeps what is typed: it completes
// nothing from its list and adds nothing to it.
void KeepTypedText(QComboBox *fileTypeBox);
// The words of one problem of a task, in the language.
QString ProblemText(const TaskProblem &problem, const QString &language);
// The words of the problems: one alone, or several as a list, one a line.
QString ProblemList(const QList<TaskProblem> &problems, const QString &language);

// Opens the address with the desktop's default program, or says in the
// language that no program could open it, naming it as shownAs where given.
void OpenOrSay(const QString &target, const QString &language, const QString &shownAs = {});

// Asks for a task's source (From) or target (To) folder, starting at the
// folder the box holds now.
enum class TaskFolder { From, To };
std::optional<QString> PickTaskFolder(QWidget *owner, TaskFolder folder, const QString &boxText);
