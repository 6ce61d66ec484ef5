/*
 * Turns a point size into whole pixels: 8.25 points give 11.
 */
#include "platform/raster/TextFont.h"

#include <cmath>

int32_t TextFont::PixelHeight() const {
    return static_cast<int32_t>(std::nearbyint(Size * 4.0 / 3.0));
}
