#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

// Makes sure a Qt application object exists for tests that need an event loop (a GUI one when withGui).
void ensureQtApp(bool withGui = false);
// Runs the action on the top-level window of that object name once it is shown, from inside whatever modal
// loop shows it; a test failure when it is not shown within about ten seconds.
void WhenShown(const QString& name, std::function<void(QWidget*)> action);
// The widget's pixels as its screen shows them once the event loop has run: what a user sees, where
// QWidget::grab would paint on demand and so hide a repaint that nobody asked for.
QImage grabOnScreen(QWidget* widget);
