#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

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

// A message of the language files: its key and its built-in text.
struct LangMessageKey {
    QString Key, Default;
};
// Why a task's three texts cannot be stored, or nothing when they can.
std::optional<LangMessageKey> TaskTextsProblem(const QString &fileType, const QString &from, const QString &to);

// Opens the address with the desktop's default program, or says in the
// language that no program could open it.
void OpenOrSay(const QString &target, const QString &language);

// Asks for a task's source (From) or target (To) folder.
enum class TaskFolder { From, To };
std::optional<QString> PickTaskFolder(QWidget *owner, TaskFolder folder);
