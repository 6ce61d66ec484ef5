#pragma once

#include "platform/raster/TextFont.h"
#include "platform/raster/tyRECT.h"

#include <cstdint>
#include <string>

class RasterImage;

struct TextMetrics {
    int32_t Height = 0;
    int32_t Ascent = 0;
    int32_t Descent = 0;
    int32_t AveCharWidth = 0;
    int32_t Weight = 0;
};

struct TextSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TextSize&) const = default;
};

// Measuring and drawing one line of UTF-8 text. Qt draws real fonts; the fake draws fixed cells so that tests
// can check where captions land.
class TextEngine {
public:
    virtual ~TextEngine() = default;

    virtual TextMetrics Metrics(const TextFont& font) = 0;
    // The line as written ("&" characters included), unrotated.
    virtual TextSize Measure(const TextFont& font, const std::string& text) = 0;
    // The top-left corner of the line's cell at (x, y), turned by the font's escapement about that corner.
    // With prefix set, "&" underlines the next character and is not drawn, and "&&" draws one "&". Pixels
    // outside clip (when given) are left alone.
    virtual void Draw(RasterImage& target, int32_t x, int32_t y, const TextFont& font, int32_t colour,
                      const std::string& text, bool prefix = false, const tyRECT* clip = nullptr) = 0;

    // The line as it fits in width: whole, or as many whole characters as fit followed by "..." (blanks
    // before the dots dropped, and a right-to-left mark after them where the kept text ends right to left);
    // "..." alone when not one character fits.
    std::string Elided(const TextFont& font, const std::string& text, int32_t width);

    // The text without its prefix marks; underlined := index (in characters) of the marked character, or -1.
    static std::u32string StripPrefix(const std::u32string& text, int32_t& underlined);
};
