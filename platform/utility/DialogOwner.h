#pragma once

class QWidget;

// The window a dialog or message box belongs to, so that it opens over the window that asked: the modal
// dialog open now (whatever raises a box while it is open runs under it), else the active window, else the
// program's main window while it is shown; nullptr when there is none.
QWidget* DialogOwner();
// The program's main window, the owner of last resort; nullptr when it goes.
void setMainDialogOwner(QWidget* window);
