#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

// Makes sure a Qt application object exists for tests that need an event loop (a GUI one when withGui).
void ensureQtApp(bool withGui = false);
// Runs the action on the top-level window of that object name once it is shown, from inside whatever modal
// loop shows it; a test failure when it is not shown within kPatienceMs.
void WhenShown(const QString& name, std::function<void(QWidget*)> action);
// Runs the action on the next modal window (active, and not the one active at this call) from inside its
// modal loop; a test failure when none comes within kPatienceMs.
void WhenModal(std::function<void(QWidget*)> action);

// The same for a modal window of type T. Another modal window is a test failure and is closed, so that its
// loop ends instead of waiting for an answer that does not come.
template <typename T> void WhenModal(std::function<void(T&)> action) {
    WhenModal([action = std::move(action)](QWidget* modal) {
        if (auto* window = dynamic_cast<T*>(modal)) {
            action(*window);
            return;
        }
        ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className() << " "
                      << modal->objectName().toStdString();
        modal->close();
    });
}
