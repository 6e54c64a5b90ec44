#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Which edges of its parent a control keeps its distance to.
enum AnchorEdge { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Keeps anchored controls at their distances to the anchored edges of their
// parent as the parent resizes. A control anchored left and right (or top and
// bottom) stretches; one anchored right only moves with the right edge.
class Anchors : public QObject {
public:
    explicit Anchors(QWidget *parent);
    void Anchor(QWidget *control, int edges);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Anchored {
        QWidget *Control = nullptr;
        int Edges = 0;
        QRect Designed;
    };
    QWidget *m_parent;
    QSize m_designedSize;
    QList<Anchored> m_controls;
};
