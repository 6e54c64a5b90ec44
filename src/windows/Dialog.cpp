#include "windows/Dialog.h"

#include "platform/Form.h"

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
        return false;
    }
};
} // namespace

void SetUpDialogWindow(QWidget *dialog)
{
    dialog->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(dialog->size());
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/tovrane/icon.png")));
    new FirstShowCentring(dialog);
}
