#include "gui/widgets/FolderDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QToolButton>

#include <memory>

namespace {

// Qt's own folder dialog: folders only, no button to make a new one.
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget *owner, const QString &instruction, const QString &startFolder)
{
    auto dialog = std::make_unique<QFileDialog>(owner, instruction, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    // ReadOnly disables making new folders; the button that would do it goes too.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    if (auto *newFolder = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

} // namespace

std::optional<QString> AskForFolder(QWidget *owner, const QString &instruction, const QString &startFolder)
{
    const std::unique_ptr<QFileDialog> dialog = MakeFolderDialog(owner, instruction, startFolder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
}
