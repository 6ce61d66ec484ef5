/*
 * Measures and draws text with Qt, keeping the last resolved font and a few shaped lines so that a
 * text measured and then drawn is shaped once. Both Measure and Draw go through fontFor and then
 * lineFor. When lineFor gives null, they fall back on QFontMetrics and QPainter::drawText. The
 * kept font and lines are shared state changed by both calls, so one engine must not be used from
 * several threads at once.
 */
#include "platform/raster/QtTextEngine.h"

#include "platform/raster/RasterImage.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

// Enough for a caption measured line by line and then drawn.
constexpr size_t kKeptLines = 8;

} // namespace

// The last font asked for, resolved once.
struct QtTextEngine::Font {
    // Metrics is built from QtFont, so QtFont must stay declared before it: members are
    // initialised in the order of declaration.
    explicit Font(const TextFont& font) : Key(font), QtFont(ToQFont(font)), Metrics(QtFont) {}

    TextFont Key;
    QFont QtFont;
    QFontMetrics Metrics;
};

// One line shaped for both its width and its drawing. The layout puts the items where
// QPainter::drawText(QPointF, QString) puts them, with the painter's direction, so drawing it gives the same
// pixels.
struct QtTextEngine::Line {
    Line(const Font& font, const QString& line, Qt::LayoutDirection direction)
        : Key(font.Key), Text(line), Direction(direction), Layout(line, font.QtFont) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        // Blanks at the end count towards the width, as they do in
        // QFontMetrics::horizontalAdvance.
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        option.setTextDirection(direction);
        Layout.setTextOption(option);
        // Keeps the shaped glyphs in the layout after endLayout, so that drawing need not shape
        // the text again.
        Layout.setCacheEnabled(true);
        Layout.beginLayout();
        const QTextLine created = Layout.createLine();
        Layout.endLayout();
        Width = qRound(created.horizontalAdvance());
        Ascent = created.ascent();
    }

    TextFont Key;
    QString Text;
    Qt::LayoutDirection Direction;
    QTextLayout Layout;
    int32_t Width = 0;
    qreal Ascent = 0;
};

// Defined here, where Font and Line are complete types, because the owning pointers need that to
// delete them.
QtTextEngine::QtTextEngine() = default;
QtTextEngine::~QtTextEngine() = default;

QFont QtTextEngine::ToQFont(const TextFont& font) {
    QFont qfont(QString::fromStdString(font.Name));
    // Qt does not accept a pixel size of 0 or less, hence the lower bound.
    qfont.setPixelSize(std::max(font.PixelHeight(), 1));
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.Weight, 100, 900)));
    qfont.setItalic(font.Italic);
    qfont.setUnderline(font.Underline);
    qfont.setStrikeOut(font.Strikethrough);
    qfont.setStyleStrategy(QFont::NoAntialias);
    return qfont;
}

const QtTextEngine::Font& QtTextEngine::fontFor(const TextFont& font) {
    // One font is kept, so the returned reference holds until a call with a different font
    // replaces it.
    if (!m_font || !(m_font->Key == font)) {
        m_font = std::make_unique<Font>(font);
    }
    return *m_font;
}

// Null where a layout would not match QPainter::drawText: decorations are drawn per item there and merged
// by a layout; a line separator breaks a layout's line; QFontMetrics measures only up to U+009C.
const QtTextEngine::Line* QtTextEngine::lineFor(const Font& font, const QString& text) {
    if (text.isEmpty() || font.Key.Underline || font.Key.Strikethrough ||
        text.contains(QChar::LineSeparator) || text.contains(QChar(0x9C))) {
        return nullptr;
    }
    const Qt::LayoutDirection direction = this->direction();
    // The direction is part of the match because it is fixed when the line is shaped; a line
    // shaped left to right is of no use after a switch.
    const auto found = std::find_if(m_lines.begin(), m_lines.end(), [&](const std::unique_ptr<Line>& line) {
        return line->Text == text && line->Direction == direction && line->Key == font.Key;
    });
    if (found != m_lines.end()) {
        // Moves the hit to the front and the lines before it back by one, so the last entry is the
        // one unused for longest and the first to be dropped.
        std::rotate(m_lines.begin(), found, found + 1);
        return m_lines.front().get();
    }
    if (m_lines.size() == kKeptLines) {
        m_lines.pop_back();
    }
    // The vector moves the pointers, not the lines, so a returned line stays in place until it is
    // dropped from the list.
    m_lines.insert(m_lines.begin(), std::make_unique<Line>(font, text, direction));
    return m_lines.front().get();
}

Qt::LayoutDirection QtTextEngine::direction() const {
    return m_direction.value_or(QGuiApplication::layoutDirection());
}

TextMetrics QtTextEngine::Metrics(const TextFont& font) {
    const QFontMetrics& fm = fontFor(font).Metrics;
    return {fm.height(), fm.ascent(), fm.descent(), fm.averageCharWidth(), font.Weight};
}

TextSize QtTextEngine::Measure(const TextFont& font, const std::string& text) {
    const Font& resolved = fontFor(font);
    const QString line = QString::fromStdString(text);
    // The text is measured as given; a prefix is taken out in Draw only, so a caller must strip it
    // first to get the width of the drawn line.
    const Line* shaped = lineFor(resolved, line);
    return {shaped ? shaped->Width : resolved.Metrics.horizontalAdvance(line), resolved.Metrics.height()};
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
    const Font& resolved = fontFor(font);
    const QFontMetrics& fm = resolved.Metrics;
    const Line* shaped = lineFor(resolved, line);
    // Declared before the painter, so that the painter ends first; a QImage must outlive the
    // painter working on it.
    QImage surface = target.AsQImage();
    QPainter painter(&surface);
    if (clip) {
        // Set before the origin is moved and turned, so the clip stays an upright rectangle in
        // target coordinates.
        painter.setClipRect(clip->Left, clip->Top, clip->Right - clip->Left, clip->Bottom - clip->Top);
    }
    // Red is in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
    const QColor pen(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    painter.setPen(pen);
    painter.translate(x, y);
    // Escapement counts tenths of a degree counter-clockwise, while QPainter turns clockwise: 900
    // becomes -90. Coming after translate, the turn is about (x, y), the line's top-left corner.
    painter.rotate(-font.Escapement / 10.0);
    if (shaped) {
        // The layout's baseline sits at its unrounded ascent; drawText's at the rounded one.
        shaped->Layout.draw(&painter, QPointF(0, fm.ascent() - shaped->Ascent));
    } else {
        painter.setFont(resolved.QtFont);
        painter.setLayoutDirection(direction());
        painter.drawText(0, fm.ascent(), line);
    }
    if (marked >= 0) {
        // marked counts code points but a QString counts UTF-16 units, so the split is made in
        // UTF-32. With one character outside the basic plane before the mark, marked is 1 and
        // before.size() is 2, the position the layout needs.
        const QString before = QString::fromStdU32String(line.toStdU32String().substr(0, marked));
        const QString mark = QString::fromStdU32String(line.toStdU32String().substr(marked, 1));
        int left = fm.horizontalAdvance(before);
        // Right to left the marked letter is not where the letters before it end.
        if (shaped && shaped->Direction == Qt::RightToLeft) {
            const QTextLine laid = shaped->Layout.lineAt(0);
            const auto from = static_cast<int>(before.size());
            // The letter's start is its right edge here, so the smaller of its two cursor
            // positions is the left one.
            left =
                qRound(std::min(laid.cursorToX(from), laid.cursorToX(from + static_cast<int>(mark.size()))));
        }
        // At least one pixel below the baseline and, in the next call, at least one pixel wide and
        // high, so that the mark shows even in tiny fonts.
        const int under = fm.ascent() + std::max(fm.underlinePos(), 1);
        painter.fillRect(left, under, std::max(fm.horizontalAdvance(mark), 1), std::max(fm.lineWidth(), 1),
                         pen);
    }
}
