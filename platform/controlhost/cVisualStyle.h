#pragma once

#include "platform/raster/tyRECT.h"

#include <cstdint>

class RasterImage;

// Push-button states of a visual style.
enum enPushButtonState : int32_t {
    pbsNormal = 1,
    pbsHot = 2,
    pbsPressed = 3,
    pbsDisabled = 4,
    pbsDefaulted = 5,
};

// The content margins of a drawn push button, in pixels.
struct tyMargins {
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;
};

// The platform's look of a push button, as a container offers it to its controls.
class cVisualStyle {
public:
    virtual ~cVisualStyle() = default;
    virtual void DrawPushButton(RasterImage& target, const tyRECT& rect, enPushButtonState state) = 0;
    virtual tyMargins PushButtonMargins(enPushButtonState state) = 0;
};
