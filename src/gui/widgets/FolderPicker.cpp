/*
 * Asks for a folder through a replaceable function, or through a Qt dialog when none is set.
 * PickFolder makes that choice on each call, so a replacement takes effect at once. The answer of
 * a replacement is returned as it is, while the dialog's path is first given the platform's
 * separators.
 */
#include "gui/widgets/FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QToolButton>

namespace {

FolderPicker &Replacement()
{
    // Empty at the start, which stands for the real dialog.
    static FolderPicker picker;
    return picker;
}

std::optional<QString> AskWithDialog(QWidget *owner, const QString &instruction)
{
    const std::unique_ptr<QFileDialog> dialog = MakeFolderDialog(owner, instruction);
    // exec() blocks until the dialog closes. The check for an empty selection protects
    // constFirst() below.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
}

} // namespace

std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget *owner, const QString &instruction)
{
    auto dialog = std::make_unique<QFileDialog>(owner, instruction, QDir::homePath());
    dialog->setFileMode(QFileDialog::Directory);
    // ReadOnly disables making new folders; the button that would do it goes too.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    // Only Qt's own dialog has this button as a child widget, so DontUseNativeDialog must be set
    // before the search. If the name is not found, nothing is hidden.
    if (auto *newFolder = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

std::optional<QString> PickFolder(QWidget *owner, const QString &instruction)
{
    return Replacement() ? Replacement()(owner, instruction) : AskWithDialog(owner, instruction);
}

void SetFolderPicker(FolderPicker picker)
{
    Replacement() = std::move(picker);
}
