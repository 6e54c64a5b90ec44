#pragma once

#include <QMenu>
#include <QWidget>

// Gives the window's menu bar entries, buttons, check boxes and labelled boxes
// Alt+letter keys, without changing a caption: captions show exactly as
// written, so no '&' marks a letter. Each takes the first free letter of its
// built-in English caption, word starts first, in the order menu bar, labels,
// buttons; the keys stay the same in every language. Alt+letter opens a menu,
// triggers an entry, presses a button, toggles a check box or puts the focus
// into a label's box. Call it before the window's texts are translated.
void AssignAccessKeys(QWidget *window);

// In an open menu, a letter (with or without Alt) takes the entry that it
// belongs to: the first free letter of each entry's built-in English caption,
// word starts first, in the menu's order. The menus of the window's menu bar
// get these keys from AssignAccessKeys; other menus from this.
void AssignMenuKeys(QMenu *menu);
