#pragma once

#include <QWidget>

#include <functional>

// Shows a window without making it modal: a hidden window becomes visible, a
// minimised one is restored, and either way it comes to the front, active.
void ShowForm(QWidget *form);

// Calls FormShow each time the window goes from hidden to visible, not when it
// is restored from minimised.
class FormShowFilter : public QObject {
public:
    FormShowFilter(QWidget *form, std::function<void()> formShow);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_formShow;
};

// Calls handler on every left-button click on control (controls without a
// click signal of their own: edit boxes, pictures).
void OnClick(QWidget *control, std::function<void()> handler);

// Centres a window on its screen's work area.
void CentreOnScreen(QWidget *form);

// Where a window of the wanted size goes: centred on the anchor (empty: on
// the work area), never larger than the work area, and inside it.
QRect PlacedWithin(QSize wanted, const QRect &anchor, const QRect &workArea);

// Gives the window the wanted size, or less where its screen is smaller,
// centred on the anchor window (null: on the screen), frame and all inside
// the screen's work area.
void PlaceOver(QWidget *form, QSize wanted, const QWidget *anchor);
