/*
 * Paints the wizard's design pictures, reduces them to 256 colours and keeps their serialized
 * form. A request for bytes draws the picture the first time a thread asks for it and afterwards
 * returns the cached bytes. A request for a picture object loads a fresh one from those same
 * bytes, so both forms come from a single drawing. The shape helpers share the painter, and each
 * caller has to set pen and brush before painting a path of its own.
 */
#include "widgets/dialogs/WizardPictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace krWidgets3 {

namespace {

const QColor kDeep(0x10, 0x2A, 0x5C);
const QColor kSea(0x1F, 0x6F, 0x9F);
const QColor kLight(0xF2, 0xF6, 0xFA);
const QColor kGold(0xF0, 0xB4, 0x28);

// The gradient runs slightly aslant, for a 132 x 297 picture from (0, 0) to (52.8, 297). The fill
// covers the whole image, which matters because a new QImage starts with undefined pixels.
void background(QPainter& painter, const QSize& size) {
    QLinearGradient fill(0, 0, size.width() * 0.4, size.height());
    fill.setColorAt(0, kSea);
    fill.setColorAt(1, kDeep);
    painter.fillRect(QRect(QPoint(0, 0), size), fill);
}

// Arcs spreading from a point to the right: the station on air.
void waves(QPainter& painter, QPointF centre, double first, double step, int count, double alpha) {
    for (int i = 0; i < count; ++i) {
        QColor colour = kLight;
        // Fades outwards: with alpha 0.9 and count 3 the arcs get 0.9, 0.6 and 0.3.
        colour.setAlphaF(alpha * (1.0 - static_cast<double>(i) / count));
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
        const double r = first + step * i;
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock; -50
        // with a span of 100 centres the arc on the right.
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
}

// A five-pointed star, its points at radius outer.
QPainterPath star(QPointF centre, double outer) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Even corners are the points, odd ones the notches between them, 36 degrees apart. The
        // first angle of -90 degrees is straight up because y grows downwards: centre (35, 35)
        // with outer 8 starts at (35, 27).
        const double r = (i % 2 == 0) ? outer : outer * 0.42;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// The point top is the middle of the capsule's upper edge, and the other measures are multiples of
// width. With top y 7 and width 10 the capsule ends at 24, the cradle at 29 and the foot at 34.
void microphone(QPainter& painter, QPointF top, double width) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLight);
    painter.drawRoundedRect(QRectF(top.x() - width / 2, top.y(), width, width * 1.7), width / 2, width / 2);
    painter.setPen(QPen(kLight, width * 0.16, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF cradle(top.x() - width * 0.8, top.y() + width * 0.5, width * 1.6, width * 1.7);
    // From 200 to 340 degrees, the lower part of the ellipse, so the cradle is open at the top.
    painter.drawArc(cradle, 200 * 16, 140 * 16);
    const double foot = top.y() + width * 2.25;
    painter.drawLine(QPointF(top.x(), top.y() + width * 2.2), QPointF(top.x(), foot + width * 0.45));
    painter.drawLine(QPointF(top.x() - width * 0.5, foot + width * 0.45),
                     QPointF(top.x() + width * 0.5, foot + width * 0.45));
}

QImage draw(WizardPicture which) {
    const QSize size = which == WizardPicture::PageIcon      ? QSize(45, 45)
                       : which == WizardPicture::StartBanner ? QSize(132, 297)
                                                             : QSize(158, 201);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    background(painter, size);
    switch (which) {
    case WizardPicture::PageIcon:
        microphone(painter, QPointF(17, 7), 10);
        waves(painter, QPointF(22, 17), 11, 5, 3, 0.9);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGold);
        painter.drawPath(star(QPointF(35, 35), 8));
        break;
    case WizardPicture::StartBanner:
        // The largest radius is 24 + 6 * 14 = 108, which reaches x = 138 and is cut off by the
        // picture's right edge at 132. The waves come first so that the microphone stands in front
        // of them.
        waves(painter, QPointF(30, 120), 24, 14, 7, 0.55);
        microphone(painter, QPointF(30, 92), 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGold);
        painter.drawPath(star(QPointF(96, 232), 18));
        painter.drawPath(star(QPointF(60, 262), 9));
        break;
    case WizardPicture::FinishBanner: {
        waves(painter, QPointF(20, 100), 30, 14, 6, 0.45);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGold);
        painter.drawEllipse(QPointF(84, 96), 42, 42);
        QPainterPath tick;
        tick.moveTo(63, 98);
        tick.lineTo(78, 114);
        tick.lineTo(106, 80);
        painter.setPen(QPen(kDeep, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without this the gold brush would still be set, and drawPath would fill the open tick as
        // if it were closed.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        break;
    }
    }
    // Painting has to be finished before the image is converted.
    painter.end();
    // 256 colours, as the pictures a wizard is designed with.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither).convertToFormat(QImage::Format_RGB32);
}

} // namespace

ComPtr<_StdPicture> WizardDesignPicture(WizardPicture which) {
    // Loading from the saved bytes gives the control the same 256-colour picture that its property
    // default is compared with.
    return cStdPicture::Load(WizardDesignBytes(which));
}

const PropertyBytes& WizardDesignBytes(WizardPicture which) {
    // Drawn once per thread, like the library's other per-thread state.
    thread_local std::array<PropertyBytes, 3> saved;
    // The enum value is the index, so a new WizardPicture needs a larger array as well as a size
    // and a case in draw().
    PropertyBytes& bytes = saved[static_cast<size_t>(which)];
    // Empty bytes mean "not drawn yet". The returned reference points into this thread's cache and
    // must not outlive the thread.
    if (bytes.empty()) {
        bytes = cStdPicture::Save(cStdPicture::New(vbPicTypeBitmap, RasterImage::FromQImage(draw(which))));
    }
    return bytes;
}

} // namespace krWidgets3
