#pragma once

#include <QString>

#include <functional>

class QWidget;

// Makes sure a Qt application object exists for tests that need an event loop (a GUI one when withGui).
void ensureQtApp(bool withGui = false);
// Runs the action on the top-level window of that object name once it is shown, from inside whatever modal
// loop shows it; a test failure when it is not shown within about ten seconds.
void WhenShown(const QString& name, std::function<void(QWidget*)> action);
