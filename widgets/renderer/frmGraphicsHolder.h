#pragma once

#include "platform/raster/RasterImage.h"

#include <array>

// A renderer's own set of templates, each held untinted and recoloured. Never shown; every picture is a pixel
// image that the controls copy pieces from.
class frmGraphicsHolder {
public:
    // Every recoloured picture starts as its untinted twin.
    frmGraphicsHolder();

    RasterImage picOriginalPanels;
    RasterImage picRenderPanels;
    std::array<RasterImage, 2> picOriginalTabs;
    std::array<RasterImage, 2> picRenderTabs;
    RasterImage picOriginalWave;
    RasterImage picRenderWave;
    // Never recoloured; drawn with its key colour transparent.
    RasterImage picLogo;
};
