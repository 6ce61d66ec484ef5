#include "tests/support/RealWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

QPoint inWindow(QWidget* widget, QPoint at) {
    return widget->mapTo(widget->window(), at);
}

} // namespace

void RealClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow(widget, at));
    QApplication::processEvents();
}

void RealDoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       inWindow(widget, at));
    QApplication::processEvents();
}

QImage ScreenPixels(QWidget* widget) {
    // Posted paints run and are flushed to the window before it is read.
    QApplication::processEvents();
    QTest::qWait(10);
    QWidget* window = widget->window();
    const QPoint at = inWindow(widget, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
