/*
 * Sends mouse and key events to a widget's native window and reads the screen back as pixels that
 * tests can measure. Positions are given in the widget's own coordinates and mapped to its
 * top-level window, on which both events and grabs work. The input helpers run the event loop
 * before they return, so a test can check the effect directly.
 */
#include "tests/support/RealWindow.h"

#include "tests/support/Patience.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QPoint inWindow(QWidget* widget, QPoint at) {
    return widget->mapTo(widget->window(), at);
}

} // namespace

// The window must have been created natively, as showing it does; windowHandle() is null before
// that.
void RealClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow(widget, at));
    QApplication::processEvents();
}

void RealDoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       inWindow(widget, at));
    QApplication::processEvents();
}

void PressKeys(QWidget* window, std::initializer_list<Qt::Key> keys) {
    for (const Qt::Key key : keys) {
        // Events are processed after each key, so a focus change made by one key is in place for
        // the next.
        QTest::keyClick(window->window()->windowHandle(), key);
        QApplication::processEvents();
    }
}

bool TabTo(QWidget* window, QWidget* target) {
    window = window->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, kPatienceMs)) {
            return false;
        }
    }
    // A window's Tab chain is far shorter than this.
    for (int tabs = 0; tabs < 64 && QApplication::focusWidget() != target; ++tabs) {
        PressKeys(window, {Qt::Key_Tab});
    }
    // Asked once more because the loop also ends when its 64 tabs are used up.
    return QApplication::focusWidget() == target;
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

QRect InkBox(const QImage& image, int threshold) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold) {
                // Uniting an empty rectangle with a pixel gives that pixel, so the first ink needs
                // no case of its own.
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Walks from the right end of the ink to the left over four runs of neighbouring inked columns.
// The first three must be dots and the fourth must not be.
bool EndsInThreeDots(const QImage& image, int threshold) {
    const QRect box = InkBox(image, threshold);
    if (box.isEmpty()) {
        return false;
    }
    // The top ink row of a column within the box, or none.
    auto columnTop = [&](int x) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < threshold) {
                return y;
            }
        }
        return box.bottom() + 1;
    };
    // For ink 20 rows high this is 5, and the width limit below is 6: a run is a dot when all its
    // ink lies in the lowest five rows and it spans at most six columns.
    const int dotHeight = std::max(2, box.height() / 4);
    int x = box.right();
    for (int run = 0; run < 4; ++run) {
        while (x >= box.left() && columnTop(x) > box.bottom()) {
            --x;
        }
        // The ink ran out before the fourth run, so three dots with nothing before them are
        // refused as well.
        if (x < box.left()) {
            return false;
        }
        const int right = x;
        int top = box.bottom() + 1;
        for (; x >= box.left() && columnTop(x) <= box.bottom(); --x) {
            top = std::min(top, columnTop(x));
        }
        const bool dot = top > box.bottom() - dotHeight && right - x <= std::max(2, box.height() / 3);
        if (dot != (run < 3)) {
            return false;
        }
    }
    return true;
}
