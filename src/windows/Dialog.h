#pragma once

#include <QWidget>

// Sets up a dialog window: fixed size at its designed client size, a close
// button but no minimise or maximise, hidden when closed, not ending the
// program when closed, centred when first shown and kept in place after.
void SetUpDialogWindow(QWidget *dialog);
