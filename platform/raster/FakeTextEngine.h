#pragma once

#include "platform/raster/TextEngine.h"

// Every character is a cell PixelHeight() high and half as wide (at least 1); a drawn glyph fills its cell
// but the last column and the first row, so neighbouring glyphs stay apart; blanks draw nothing. Underlined
// characters also fill their cell's last row. Escapements other than 0, 900, 1800 and 2700 draw as 0.
class FakeTextEngine : public TextEngine {
public:
    TextMetrics Metrics(const TextFont& font) override;
    TextSize Measure(const TextFont& font, const std::string& text) override;
    void Draw(RasterImage& target, int32_t x, int32_t y, const TextFont& font, int32_t colour,
              const std::string& text, bool prefix = false, const tyRECT* clip = nullptr) override;

    static int32_t CellWidth(const TextFont& font);
    static int32_t CellHeight(const TextFont& font);
};
