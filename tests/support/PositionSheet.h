#pragma once

#include "platform/raster/RasterImage.h"

#include <cstdint>

// A template sheet whose pixels name their own place: x in the red byte, y in the green byte, and a blue
// byte no fill uses. Swapped into a renderer's holder, it shows exactly which template pixel landed where.
inline int32_t PositionCode(int32_t x, int32_t y) {
    return x | (y << 8) | (0x5A << 16);
}

inline RasterImage PositionSheet(int32_t width, int32_t height) {
    RasterImage sheet(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            sheet.SetPixel(x, y, PositionCode(x, y));
        }
    }
    return sheet;
}
