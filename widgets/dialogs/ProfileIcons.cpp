/*
 * Draws small profile and button icons in code, so their shapes scale from fractions of the
 * requested size. The drawing helpers paint into a picture filled with one mask grey, and the icon
 * step then turns exactly that grey transparent. Button icons take another path: they are painted
 * straight onto a transparent 16 pixel pixmap.
 */
#include "widgets/dialogs/ProfileIcons.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

namespace ProfileIcons {

namespace {

// Must stay equal to kMaskColour in the header. A shape painted in exactly this grey would turn
// into a hole in Icon().
const QColor kMask(0xC0, 0xC0, 0xC0);

// A remote drive gets a flatter body to leave room for its cable: the body ends at 0.3 + 0.32 =
// 0.62 of the size, where the cable's stem starts.
void drive(QPainter& p, double s, bool remote) {
    p.setPen(QPen(Qt::black, s / 16));
    p.setBrush(QColor(0x70, 0x70, 0x78));
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.3, s * 0.88, s * (remote ? 0.32 : 0.4)), s / 16, s / 16);
    p.setBrush(remote ? QColor(0x20, 0x60, 0xE0) : QColor(0x20, 0xD0, 0x30));
    p.drawEllipse(QRectF(s * 0.74, s * (remote ? 0.4 : 0.44), s * 0.12, s * 0.12));
    if (remote) {
        p.setPen(QPen(QColor(0x10, 0x30, 0x90), s / 10));
        p.drawLine(QPointF(s * 0.5, s * 0.62), QPointF(s * 0.5, s * 0.86));
        p.drawLine(QPointF(s * 0.18, s * 0.86), QPointF(s * 0.82, s * 0.86));
    }
}

void screen(QPainter& p, double s, double x, double y) {
    p.setPen(QPen(Qt::black, s / 20));
    p.setBrush(QColor(0x30, 0x90, 0xE0));
    p.drawRect(QRectF(x, y, s * 0.38, s * 0.28));
    p.drawLine(QPointF(x + s * 0.19, y + s * 0.28), QPointF(x + s * 0.19, y + s * 0.36));
}

void database(QPainter& p, double s) {
    p.setPen(QPen(Qt::black, s / 16));
    p.setBrush(QColor(0xE0, 0xB0, 0x30));
    const QRectF body(s * 0.2, s * 0.2, s * 0.6, s * 0.62);
    p.drawRect(body);
    for (double y : {0.2, 0.41, 0.62}) {
        p.drawEllipse(QRectF(s * 0.2, s * (y - 0.07), s * 0.6, s * 0.16));
    }
}

} // namespace

QImage Picture(const std::string& key, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(kMask);
    // Antialiasing stays off here: edges blended with the grey would no longer match the mask
    // colour and would leave a fringe in Icon().
    QPainter p(&image);
    const double s = size;
    if (key == "network") {
        screen(p, s, s * 0.04, s * 0.1);
        screen(p, s, s * 0.58, s * 0.1);
        p.setPen(QPen(QColor(0x10, 0x30, 0x90), s / 10));
        // The cables hang from the middle of the screens: 0.04 + 0.38 / 2 = 0.23 and 0.58 + 0.19 =
        // 0.77.
        p.drawLine(QPointF(s * 0.23, s * 0.5), QPointF(s * 0.23, s * 0.82));
        p.drawLine(QPointF(s * 0.77, s * 0.5), QPointF(s * 0.77, s * 0.82));
        p.drawLine(QPointF(s * 0.23, s * 0.82), QPointF(s * 0.77, s * 0.82));
    } else if (key == "server") {
        database(p, s);
    } else {
        drive(p, s, key == "networkdrive");
    }
    return image;
}

QIcon Icon(const std::string& key, int size) {
    QPixmap pixmap = QPixmap::fromImage(Picture(key, size));
    pixmap.setMask(pixmap.createMaskFromColor(kMask));
    return QIcon(pixmap);
}

QIcon ButtonIcon(const std::string& name) {
    QPixmap pixmap(16, 16);
    // A new pixmap's content is undefined, so it is cleared before the antialiased strokes blend
    // into it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (name == "add") {
        p.setPen(QPen(QColor(0x10, 0x90, 0x20), 3));
        p.drawLine(8, 2, 8, 14);
        p.drawLine(2, 8, 14, 8);
    } else if (name == "delete") {
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 3));
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
    } else {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(QColor(0xF0, 0xD0, 0x40));
        p.drawPolygon(QPolygon({QPoint(2, 14), QPoint(3, 10), QPoint(12, 1), QPoint(15, 4), QPoint(6, 13)}));
    }
    return QIcon(pixmap);
}

} // namespace ProfileIcons
