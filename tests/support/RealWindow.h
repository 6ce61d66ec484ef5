#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <Qt>

#include <initializer_list>

class QWidget;

// A control in a real window, met as a user meets it.
//
// Mouse input goes through the window system's path (the window's platform events), so Qt itself makes the
// double click: a widget sees press, release, double click, release, as under a real mouse on xcb and on
// the offscreen platform. (QTest's widget overload of mouseDClick sends the double-click event alone.)
void RealClick(QWidget* widget, QPoint at);
void RealDoubleClick(QWidget* widget, QPoint at);

// Keys as the keyboard gives them: through the window to whatever has the focus in it.
void PressKeys(QWidget* window, std::initializer_list<Qt::Key> keys);
// Tab through the window until the target has the focus; false when a whole round never reached it.
bool TabTo(QWidget* window, QWidget* target);

// The widget's pixels as its screen shows them after the event loop ran: the flushed window read back
// through QScreen::grabWindow, never a paint made for the reading (QWidget::grab would paint on demand and
// so hide a repaint nobody asked for).
QImage ScreenPixels(QWidget* widget);

// Text read from pixels: ink is what is darker than the threshold (grey level). The box of all ink, empty
// when there is none.
QRect InkBox(const QImage& image, int threshold = 100);
// Whether the ink's right end is three dots on its bottom rows after a letter: a line of text without
// descenders cut short with "...".
bool EndsInThreeDots(const QImage& image, int threshold = 100);
