#include "QtTextEngine.h"

#include "RasterImage.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

QFont QtTextEngine::ToQFont(const TextFont& font) {
    QFont qfont(QString::fromStdString(font.Name));
    qfont.setPixelSize(std::max(font.PixelHeight(), 1));
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.Weight, 100, 900)));
    qfont.setItalic(font.Italic);
    qfont.setUnderline(font.Underline);
    qfont.setStrikeOut(font.Strikethrough);
    qfont.setStyleStrategy(QFont::NoAntialias);
    return qfont;
}

TextMetrics QtTextEngine::Metrics(const TextFont& font) {
    const QFontMetrics fm(ToQFont(font));
    return {fm.height(), fm.ascent(), fm.descent(), fm.averageCharWidth(), font.Weight};
}

TextSize QtTextEngine::Measure(const TextFont& font, const std::string& text) {
    const QFontMetrics fm(ToQFont(font));
    return {fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

void QtTextEngine::Draw(RasterImage& target, int32_t x, int32_t y, const TextFont& font, int32_t colour,
                        const std::string& text, bool prefix, const tyRECT* clip) {
    if (target.IsEmpty()) {
        return;
    }
    QString line = QString::fromStdString(text);
    int32_t marked = -1;
    if (prefix) {
        line = QString::fromStdU32String(StripPrefix(line.toStdU32String(), marked));
    }
    QImage surface = target.AsQImage();
    QPainter painter(&surface);
    if (clip) {
        painter.setClipRect(clip->Left, clip->Top, clip->Right - clip->Left, clip->Bottom - clip->Top);
    }
    const QFont qfont = ToQFont(font);
    const QFontMetrics fm(qfont);
    painter.setFont(qfont);
    const QColor pen(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    painter.setPen(pen);
    painter.translate(x, y);
    painter.rotate(-font.Escapement / 10.0);
    painter.drawText(0, fm.ascent(), line);
    if (marked >= 0) {
        const QString before = QString::fromStdU32String(line.toStdU32String().substr(0, marked));
        const QString mark = QString::fromStdU32String(line.toStdU32String().substr(marked, 1));
        const int left = fm.horizontalAdvance(before);
        const int under = fm.ascent() + std::max(fm.underlinePos(), 1);
        painter.fillRect(left, under, std::max(fm.horizontalAdvance(mark), 1), std::max(fm.lineWidth(), 1),
                         pen);
    }
}
