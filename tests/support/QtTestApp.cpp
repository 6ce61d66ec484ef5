/*
 * Creates the Qt application on first need and lets a test act on a window that opens later.
 * WhenShown() and WhenModal() return at once and must be called before the code that blocks in the
 * window's loop. Both start a timer through whenFound(), whose ticks are delivered by whatever
 * event loop then runs on the thread, a dialog's modal loop included.
 */
#include "tests/support/QtTestApp.h"

#include "tests/support/Patience.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

void ensureQtApp(bool withGui) {
    if (QCoreApplication::instance()) {
        return;
    }
    // Qt refers to argc and argv for as long as the application object lives, so they must outlast
    // this call.
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    // The 0 keeps setenv() from overwriting, so a platform already set in the environment wins
    // over "offscreen".
    if (withGui) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    } else {
        new QCoreApplication(argc, argv);
    }
}

namespace {

// Polls every 5 ms for the window that find gives; runs the action on it once, or adds the failure when it
// does not come within the patience of a wait for what must come.
void whenFound(std::function<QWidget*()> find, std::function<void(QWidget*)> action, std::string missing) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(timer, &QTimer::timeout,
                     [timer, waited, find = std::move(find), action = std::move(action), missing] {
                         if (QWidget* window = find()) {
                             // Stopped before the action runs: an action that enters an event loop
                             // of its own would otherwise get further ticks and be run again.
                             timer->stop();
                             timer->deleteLater();
                             action(window);
                             return;
                         }
                         if (waited->hasExpired(kPatienceMs)) {
                             timer->stop();
                             timer->deleteLater();
                             ADD_FAILURE() << missing;
                         }
                     });
    timer->start(5);
}

} // namespace

void WhenShown(const QString& name, std::function<void(QWidget*)> action) {
    whenFound(
        [name]() -> QWidget* {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == name && window->isVisible()) {
                    return window;
                }
            }
            return nullptr;
        },
        std::move(action), name.toStdString() + " was never shown");
}

void WhenModal(std::function<void(QWidget*)> action) {
    // A QPointer turns null when its window is destroyed, so a new window at the same address is
    // not mistaken for the old one.
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    whenFound(
        [before]() -> QWidget* {
            QWidget* modal = QApplication::activeModalWidget();
            return modal != before ? modal : nullptr;
        },
        std::move(action), "no modal window came");
}
