/*
 * Watches the parent's resize events and lays out the anchored controls again from their designed
 * rectangles. The parent must have its designed size when the object is constructed, and each
 * control its designed geometry when Anchor is called. Only pointers to the controls are kept, so
 * they must live as long as the parent can resize.
 */
#include "gui/widgets/Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget *parent) : QObject(parent), m_parent(parent), m_designedSize(parent->size())
{
    parent->installEventFilter(this);
}

void Anchors::Anchor(QWidget *control, int edges)
{
    // Distances are taken against the size the layout was designed for.
    m_controls.append({control, edges, control->geometry()});
}

bool Anchors::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent && event->type() == QEvent::Resize) {
        const int dx = m_parent->width() - m_designedSize.width();
        const int dy = m_parent->height() - m_designedSize.height();
        for (const Anchored &a : std::as_const(m_controls)) {
            // Starts from the designed rectangle, not the current one, so that repeated resizing
            // adds up no drift.
            QRect r = a.Designed;
            // If the parent grows from 400 to 500, dx is 100. A control at 300 with width 80 moves
            // to 400 when anchored right only, and becomes 180 wide in place when anchored left
            // and right.
            if (a.Edges & akRight) {
                if (a.Edges & akLeft)
                    r.setWidth(r.width() + dx);
                else
                    r.moveLeft(r.left() + dx);
            }
            if (a.Edges & akBottom) {
                if (a.Edges & akTop)
                    r.setHeight(r.height() + dy);
                else
                    r.moveTop(r.top() + dy);
            }
            a.Control->setGeometry(r);
        }
    }
    return QObject::eventFilter(watched, event);
}
