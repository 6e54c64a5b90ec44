#pragma once

#include <QWidget>

// Sets up a dialog window: fixed size at its designed client size, a close
// button but no minimise or maximise, hidden when closed, not ending the
// program when closed, centred when first shown and kept in place after. Made
// with the main window as parent, it is a window of its own that belongs to
// the main window (no taskbar entry of its own, kept above it), not modal.
void SetUpDialogWindow(QWidget *dialog);
