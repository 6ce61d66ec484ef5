#pragma once

#include "platform/raster/RasterImage.h"

#include <array>

// The untinted template pictures of every renderer, drawn by rule once per process. Every slice that a box
// or tab stretches is uniform along its stretch, so boxes look the same whatever sampling a copy uses.
class GraphicsTemplates {
public:
    // Box sheet, 60 x 60: large outer (0, 0), curved outer (30, 0), large inner (0, 30), small inner (30,
    // 30).
    RasterImage Panels;
    // Tab sheets: (0) 68 x 127 for strips on the left or right edge, (1) 127 x 68, its rows and columns
    // exchanged.
    std::array<RasterImage, 2> Tabs;
    // Diagonal wave, 47 x 28.
    RasterImage Wave;
    // Colour emblem, 39 x 38, on the key colour.
    RasterImage Logo;

    static constexpr int32_t kLogoKeyColour = 0xD0A89F;
    static constexpr int32_t kMainGrey = 170;
    static constexpr int32_t kInnerGrey = 119;
    static constexpr int32_t kLightGrey = 198;

    static const GraphicsTemplates& Instance();

private:
    GraphicsTemplates();
};
