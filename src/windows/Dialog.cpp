/*
 * Gives dialogs their common window flags, fixed size and one-time centring, and checks a task's
 * three texts, answering with the key and default text of a message that the caller shows.
 */
#include "windows/Dialog.h"

#include "platform/Form.h"
#include "settings/IniHelper.h"
#include "translation/LangHelper.h"

#include <QEvent>

namespace {
// Centres the dialog the first time it is shown; later showings keep its place.
class FirstShowCentring : public QObject {
public:
    explicit FirstShowCentring(QWidget *dialog) : QObject(dialog) { dialog->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            CentreOnScreen(static_cast<QWidget *>(watched));
            watched->removeEventFilter(this);
        }
        // False lets the show event go on to the dialog and its other filters.
        return false;
    }
};
} // namespace

void SetUpDialogWindow(QWidget *dialog)
{
    dialog->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    // Takes the dialog's current size, so its layout must be set up before this call.
    dialog->setFixedSize(dialog->size());
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/tovrane/icon.png")));
    new FirstShowCentring(dialog);
}

// The first problem found wins: with both the file type and the source empty, only the file type
// is asked for. Texts that cannot be stored are reported after the empty ones.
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
