/*
 * Gives the dialogs their common window behaviour and the checks and pickers that several of them
 * share. The behaviour sits in event filters that are children of the window, so they live as long
 * as it does and need no owner elsewhere. SetUpDialogWindow comes first and already handles Esc;
 * SetDefaultButton then adds a second key filter for Enter.
 */
#include "gui/windows/Dialog.h"

#include "core/settings/IniHelper.h"
#include "core/translation/LangHelper.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/FolderPicker.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/ShellHelper.h"

#include <QEvent>
#include <QKeyEvent>

namespace {
// Centres the dialog the first time it is shown; later showings keep its place.
class FirstShowCentring : public QObject {
public:
    explicit FirstShowCentring(QWidget *dialog) : QObject(dialog) { dialog->installEventFilter(this); }
    // Returning false lets the dialog handle its Show event as usual. Removing the filter after
    // the first showing is what keeps a place the user has moved the dialog to.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            CentreOnScreen(static_cast<QWidget *>(watched));
            watched->removeEventFilter(this);
        }
        return false;
    }
};

// Keys that no control of a window took: Esc closes it; Enter or Return
// presses its default button, when it has one.
class DialogKeys : public QObject {
public:
    DialogKeys(QWidget *window, QPushButton *defaultButton) : QObject(window), m_defaultButton(defaultButton)
    {
        window->installEventFilter(this);
    }
    // A key press reaches the window itself only when the focused control ignored it. Returning
    // true ends the event, so where two of these filters watch one window, the one installed last
    // runs first and the other does not act on the same key again.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            static_cast<QWidget *>(watched)->close();
            return true;
        }
        if (m_defaultButton && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            m_defaultButton->click();
            return true;
        }
        return false;
    }

private:
    QPushButton *m_defaultButton;
};
} // namespace

void SetUpDialogWindow(QWidget *dialog)
{
    // Qt::Window makes a widget that has a parent a window of its own instead of a control drawn
    // inside the parent.
    dialog->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    dialog->setFixedSize(dialog->size());
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/tovrane/icon.png")));
    new FirstShowCentring(dialog);
    CloseOnEscape(dialog);
}

void CloseOnEscape(QWidget *window)
{
    new DialogKeys(window, nullptr);
}

void SetDefaultButton(QWidget *dialog, QPushButton *button)
{
    button->setDefault(true);
    new DialogKeys(dialog, button);
}

// Reports the first problem only, in the order of the fields: with the file type and the target
// both empty, the answer is EmptyFile. The check for storable characters comes last and gives one
// message for all three texts.
std::optional<LangMessageKey> TaskTextsProblem(const QString &fileType, const QString &from, const QString &to)
{
    if (fileType.isEmpty())
        return LangMessageKey{QStringLiteral("EmptyFile"), QStringLiteral("Please input file type or file name!")};
    if (from.isEmpty())
        return LangMessageKey{QStringLiteral("EmptyFrom"), QStringLiteral("Please select the source directory!")};
    if (to.isEmpty())
        return LangMessageKey{QStringLiteral("EmptyTo"), QStringLiteral("Please select a target directory!")};
    if (!IsStorableConfigValue(fileType) || !IsStorableConfigValue(from) || !IsStorableConfigValue(to))
        return LangMessageKey{InvalidTextKey, InvalidTextDefault};
    return std::nullopt;
}

void OpenOrSay(const QString &target, const QString &language)
{
    if (!OpenWithShell(target))
        HandleError(
            GetLangMessage(language, QStringLiteral("OpenFailed"), QStringLiteral("No program could open %1.")).arg(target));
}

std::optional<QString> PickTaskFolder(QWidget *owner, TaskFolder folder)
{
    // The pickers' instructions are the same in every language, not taken from the language files.
    return PickFolder(owner, folder == TaskFolder::From ? QStringLiteral("选择源文件目录") : QStringLiteral("选择目标目录"));
}
