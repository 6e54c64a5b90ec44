/*
 * Gives the program's windows their shared behaviour and wording. Window behaviour is added
 * through event filters that belong to the window and go with it, so callers keep no pointer to
 * them. The other functions turn task problems into text, open addresses and ask for folders.
 */
#include "gui/windows/Dialog.h"

#include "core/translation/LangHelper.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/FolderPicker.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/ShellHelper.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>

namespace {
// Centres the dialog the first time it is shown; later showings keep its place.
class FirstShowCentring : public QObject {
public:
    explicit FirstShowCentring(QWidget *dialog) : QObject(dialog) { dialog->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            CentreOnScreen(static_cast<QWidget *>(watched));
            // Removing the filter after the first showing is what lets a moved dialog keep its
            // place.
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
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt passes a key that the focused control ignores up to its parents, so a control that
        // uses Enter or Esc itself comes first.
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
    // Null when the window has no default button; Enter then passes on.
    QPushButton *m_defaultButton;
};
} // namespace

void SetUpDialogWindow(QWidget *dialog)
{
    dialog->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    // Takes the size of this moment, so the dialog must be laid out before.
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
    // A dialog may already have a filter from CloseOnEscape. Qt asks the newest first, and a key
    // it takes goes no further, so Esc closes once.
    new DialogKeys(dialog, button);
}

void KeepTypedText(QComboBox *fileTypeBox)
{
    // Comes first, since an editable box brings its own completer, which is removed below.
    fileTypeBox->setEditable(true);
    fileTypeBox->setInsertPolicy(QComboBox::NoInsert);
    // Without a completer a typed text also matches a listed one only in the same case.
    fileTypeBox->setCompleter(nullptr);
}

QString ProblemText(const TaskProblem &problem, const QString &language)
{
    const QString text = GetLangMessage(language, problem.Key, problem.Default);
    return problem.Argument.isEmpty() ? text : FillIn(text, {problem.Argument});
}

// Two problems A and B give two bulleted lines; a single one has no bullet, and an empty list
// gives an empty text.
QString ProblemList(const QList<TaskProblem> &problems, const QString &language)
{
    if (problems.size() == 1)
        return ProblemText(problems.first(), language);
    QStringList lines;
    for (const TaskProblem &problem : problems)
        lines << QStringLiteral("\u2022 ") + ProblemText(problem, language);
    return lines.join(u'\n');
}

// The shownAs text serves the message alone; the activity window opens a file URL but names the
// plain path.
void OpenOrSay(const QString &target, const QString &language, const QString &shownAs)
{
    if (!OpenWithShell(target))
        HandleError(GetLangMessage(language, QStringLiteral("OpenFailed"), QStringLiteral("No program could open %1."))
                        .arg(shownAs.isEmpty() ? target : shownAs));
}

std::optional<QString> PickTaskFolder(QWidget *owner, TaskFolder folder, const QString &boxText)
{
    // The pickers' instructions are the same in every language, not taken from the language files.
    return PickFolder(owner, folder == TaskFolder::From ? QStringLiteral("选择源文件目录") : QStringLiteral("选择目标目录"),
                      boxText);
}
