#pragma once

#include <QLabel>
#include <QWidget>

// Labels size themselves to their text and grow to the right with it; the
// designed sizes fit the designed font, and the font on a system may differ.
inline void SetLabelText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

// Sizes every label of a window to its text.
inline void AutoSizeLabels(QWidget *form)
{
    for (QLabel *label : form->findChildren<QLabel *>())
        label->adjustSize();
}
