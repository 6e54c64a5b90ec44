/*
 * Helpers for showing and placing windows and for reacting to their events. The event filters are
 * children of the widget they watch, so they are deleted with it, and they run their callbacks
 * through RunHandler. PlaceOver gathers the screen, the anchor and the frame's margins, then
 * leaves the arithmetic to PlacedWithin, which touches no window.
 */
#include "gui/widgets/Form.h"

#include "gui/widgets/ErrorHandler.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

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

// As an event filter it runs before the form handles the event, so formShow is called ahead of the
// form's own showEvent.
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
        // Acts on the release of the button. The event then goes on to the control, which still
        // handles it itself.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            RunHandler(m_handler);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};
} // namespace

void OnClick(QWidget *control, std::function<void()> handler)
{
    // Not leaked: the control is the filter's parent and deletes it. A second call for the same
    // control adds a handler and does not replace the first.
    new ClickFilter(control, std::move(handler));
}

void CentreOnScreen(QWidget *form)
{
    if (const QScreen *screen = form->screen()) {
        // move() places the outer frame, so the frame is what gets centred, not the inner area.
        QRect frame = form->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form->move(frame.topLeft());
    }
}

QRect PlacedWithin(QSize wanted, const QRect &anchor, const QRect &workArea)
{
    // Limiting the size first keeps the upper bounds of the clamps below from falling under the
    // lower ones, which std::clamp does not allow.
    QRect placed(QPoint(0, 0), wanted.boundedTo(workArea.size()));
    placed.moveCenter(anchor.isEmpty() ? workArea.center() : anchor.center());
    // right() is the last column inside, hence the + 1. In a work area from 0 to 999, a width of
    // 400 centred on x = 950 would start at 751; the bound 999 - 400 + 1 moves it to 600.
    placed.moveLeft(std::clamp(placed.left(), workArea.left(), workArea.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), workArea.top(), workArea.bottom() - placed.height() + 1));
    return placed;
}

void PlaceOver(QWidget *form, QSize wanted, const QWidget *anchor)
{
    // A hidden anchor counts as none: the window is then centred on its own screen.
    const bool anchored = anchor && anchor->isVisible();
    const QScreen *screen = anchored ? anchor->screen() : form->screen();
    if (!screen)
        return;
    // The window's frame is not known before it is first shown: the anchor's, as one of the same window manager.
    const QWidget *framed = form->isVisible() ? form : anchored ? anchor : nullptr;
    QMargins frame;
    // With neither window visible the margins stay zero and the frame is not allowed for.
    if (framed) {
        const QRect outer = framed->frameGeometry(), inner = framed->geometry();
        frame = {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                 outer.bottom() - inner.bottom()};
    }
    // setGeometry sets the inner area without the frame, so the work area is first reduced by the
    // frame's margins. Otherwise the title bar could end up outside it.
    form->setGeometry(
        PlacedWithin(wanted, anchored ? anchor->geometry() : QRect(), screen->availableGeometry().marginsRemoved(frame)));
}
