/*
 * Shows, raises and centres windows and attaches handlers to them through event filters. Both
 * filters run their handler through RunHandler and then pass the event on, so the widget still
 * receives it.
 */
#include "platform/Form.h"

#include "platform/ErrorHandler.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>

void ShowForm(QWidget *form)
{
    if (!form->isVisible())
        form->show();
    // A minimised window comes back as it was; that is no new showing.
    if (form->isMinimized())
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->raise();
    form->activateWindow();
}

// The form is the parent and deletes the filter with itself.
FormShowFilter::FormShowFilter(QWidget *form, std::function<void()> formShow) : QObject(form), m_formShow(std::move(formShow))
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

namespace {
class ClickFilter : public QObject {
public:
    ClickFilter(QWidget *control, std::function<void()> handler) : QObject(control), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            RunHandler(m_handler);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};
} // namespace

// The filter belongs to control through its parent, so the bare new does not leak. Each call adds
// another handler.
void OnClick(QWidget *control, std::function<void()> handler)
{
    new ClickFilter(control, std::move(handler));
}

void CentreOnScreen(QWidget *form)
{
    if (const QScreen *screen = form->screen()) {
        // move() places the outer frame, so the frame is what gets centred: 800x600 in a free area
        // of 1920x1040 at the origin lands at 560, 220.
        QRect frame = form->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form->move(frame.topLeft());
    }
}
