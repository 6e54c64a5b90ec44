#include "gui/widgets/FolderPicker.h"

#include "gui/widgets/FolderDialog.h"

#include <QDir>
#include <QFileInfo>

namespace {

FolderPicker &Replacement()
{
    // Empty at the start, which stands for the real dialog.
    static FolderPicker picker;
    return picker;
}

QString StartingFolder(const QString &boxText)
{
    const QFileInfo folder(boxText);
    return !boxText.isEmpty() && folder.isDir() ? folder.absoluteFilePath() : QDir::homePath();
}

} // namespace

std::optional<QString> PickFolder(QWidget *owner, const QString &instruction, const QString &boxText)
{
    const QString startFolder = StartingFolder(boxText);
    return Replacement() ? Replacement()(owner, instruction, startFolder) : AskForFolder(owner, instruction, startFolder);
}

void SetFolderPicker(FolderPicker picker)
{
    Replacement() = std::move(picker);
}
