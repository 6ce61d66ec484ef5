#pragma once

#include <cmath>
#include <cstdint>

// The design measures windows and controls in twips; the screen here has 96 pixels to the inch.
inline constexpr double kTwipsPerPixel = 15.0;

// Twips to whole pixels, a half to the even neighbour.
inline int32_t twipsToPixels(double twips) {
    return static_cast<int32_t>(std::nearbyint(twips / kTwipsPerPixel));
}
