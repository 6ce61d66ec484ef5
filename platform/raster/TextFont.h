#pragma once

#include <cstdint>
#include <string>

// A font as the controls persist and hand it round: the fields of a standard font object.
struct TextFont {
    std::string Name = "Arial";
    // Points; 1 point is 20 twips and a pixel is 15 twips, so the em height in pixels is Size * 4 / 3.
    double Size = 8.25;
    // 400 normal, 700 bold.
    int16_t Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    int16_t Charset = 0;
    // Direction of the text line in tenths of a degree, counter-clockwise (900 runs upwards).
    int32_t Escapement = 0;

    bool Bold() const { return Weight >= 600; }
    void SetBold(bool bold) { Weight = bold ? 700 : 400; }
    // Em height in whole pixels, halves to even.
    int32_t PixelHeight() const;

    bool operator==(const TextFont&) const = default;
};
