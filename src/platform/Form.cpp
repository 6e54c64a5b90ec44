#include "platform/Form.h"

#include "platform/ErrorHandler.h"

#include <QEvent>
#include <QScreen>

void ShowForm(QWidget *form)
{
    if (!form->isVisible())
        form->show();
    form->raise();
    form->activateWindow();
}

FormShowFilter::FormShowFilter(QWidget *form, std::function<void()> formShow)
    : QObject(form), m_formShow(std::move(formShow))
{
    form->installEventFilter(this);
}

bool FormShowFilter::eventFilter(QObject *watched, QEvent *event)
{
    // A spontaneous show comes from the window system (a restore); ours come from show().
    if (event->type() == QEvent::Show && !event->spontaneous())
        RunHandler(m_formShow);
    return QObject::eventFilter(watched, event);
}

void CentreOnScreen(QWidget *form)
{
    if (const QScreen *screen = form->screen()) {
        QRect frame = form->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form->move(frame.topLeft());
    }
}
