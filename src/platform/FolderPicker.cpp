/*
 * Asks for a folder through a replaceable function. PickFolder calls the one stored by
 * SetFolderPicker, or the Qt dialog when none is set; both give no value for a cancelled choice.
 */
#include "platform/FolderPicker.h"

#include <QDir>
#include <QFileDialog>

namespace {

// A static inside the function is built on first use, so the order in which source files are
// initialised does not matter.
FolderPicker &Replacement()
{
    static FolderPicker picker;
    return picker;
}

std::optional<QString> AskWithDialog(QWidget *owner, const QString &instruction)
{
    QFileDialog dialog(owner, instruction, QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    // ReadOnly takes away the button that makes new folders.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

} // namespace

std::optional<QString> PickFolder(QWidget *owner, const QString &instruction)
{
    return Replacement() ? Replacement()(owner, instruction) : AskWithDialog(owner, instruction);
}

void SetFolderPicker(FolderPicker picker)
{
    Replacement() = std::move(picker);
}
