/*
 * Draws and measures text as plain blocks, so that sizes follow from the font's height and the
 * number of characters alone, without any installed font. Metrics, Measure and Draw share
 * CellWidth and CellHeight, which keeps measured and drawn text in step. Draw works out each pixel
 * in an unturned line and lets one helper turn, clip and set it.
 */
#include "platform/raster/FakeTextEngine.h"

#include "platform/raster/RasterImage.h"

#include <QString>

#include <algorithm>

namespace {
std::u32string toUtf32(const std::string& text) {
    // Counts whole code points, so a character outside the basic plane takes one cell, not two.
    return QString::fromStdString(text).toStdU32String();
}
} // namespace

int32_t FakeTextEngine::CellHeight(const TextFont& font) {
    return std::max(font.PixelHeight(), 1);
}

int32_t FakeTextEngine::CellWidth(const TextFont& font) {
    return std::max(CellHeight(font) / 2, 1);
}

TextMetrics FakeTextEngine::Metrics(const TextFont& font) {
    const int32_t h = CellHeight(font);
    const int32_t ascent = h * 4 / 5;
    // The descent is the remainder, so rounding never breaks the sum: a height of 16 gives 12 and
    // 4.
    return {h, ascent, h - ascent, CellWidth(font), font.Weight};
}

TextSize FakeTextEngine::Measure(const TextFont& font, const std::string& text) {
    return {static_cast<int32_t>(toUtf32(text).size()) * CellWidth(font), CellHeight(font)};
}

void FakeTextEngine::Draw(RasterImage& target, int32_t x, int32_t y, const TextFont& font, int32_t colour,
                          const std::string& text, bool prefix, const tyRECT* clip) {
    std::u32string line = toUtf32(text);
    int32_t marked = -1;
    if (prefix) {
        line = StripPrefix(line, marked);
    }
    const int32_t cw = CellWidth(font);
    const int32_t ch = CellHeight(font);
    // Quarter turns from 0 to 3, negative angles included: -900 gives -1, then 3, the same as
    // 2700.
    const int32_t turns = (font.Escapement % 900 == 0) ? ((font.Escapement / 900) % 4 + 4) % 4 : 0;
    // (px, py) in the unturned line, relative to its top-left corner; y grows downwards.
    auto plot = [&](int32_t px, int32_t py) {
        int32_t tx = x + px, ty = y + py;
        switch (turns) {
        case 1:
            tx = x + py;
            // The extra 1 puts the line's first pixel next to the origin instead of on it, as a
            // pixel covers the area from its coordinate to the next.
            ty = y - 1 - px;
            break;
        case 2:
            tx = x - 1 - px;
            ty = y - 1 - py;
            break;
        case 3:
            tx = x - 1 - py;
            ty = y + px;
            break;
        default:
            break;
        }
        // The clip is tested after the turn, in target coordinates; its right and bottom edges lie
        // outside.
        if (clip && (tx < clip->Left || tx >= clip->Right || ty < clip->Top || ty >= clip->Bottom)) {
            return;
        }
        target.SetPixel(tx, ty, colour);
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const int32_t left = static_cast<int32_t>(i) * cw;
        // Without a marked letter, marked is -1 and matches no index.
        const bool underline = font.Underline || static_cast<int32_t>(i) == marked;
        if (line[i] != U' ') {
            for (int32_t py = 1; py < ch; ++py) {
                for (int32_t px = 0; px < std::max(cw - 1, 1); ++px) {
                    plot(left + px, py);
                }
            }
        }
        if (underline) {
            for (int32_t px = 0; px < cw; ++px) {
                plot(left + px, ch - 1);
            }
        }
    }
}
