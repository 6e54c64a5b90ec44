#include "gui/widgets/FolderDialog.h"

#include <QDir>
#include <QFileDialog>

// Windows' own folder dialog, as Qt shows it: Quick access, This PC, the
// network, making a new folder, and paths typed with backslashes.
std::optional<QString> AskForFolder(QWidget *owner, const QString &instruction, const QString &startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(owner, instruction, startFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}
