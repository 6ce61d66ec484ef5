/*
 * Chooses the parent widget for a dialog from Qt's current windows, falling back on one remembered
 * main window.
 */
#include "platform/utility/DialogOwner.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

// A QPointer turns null when its widget is destroyed, so the fallback never dangles.
QPointer<QWidget>& mainWindow() {
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QWidget* DialogOwner() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return nullptr;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    QWidget* main = mainWindow();
    return main && main->isVisible() ? main : nullptr;
}

void setMainDialogOwner(QWidget* window) {
    mainWindow() = window;
}
