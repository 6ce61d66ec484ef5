#pragma once

#include "platform/raster/TextFont.h"

#include <cstdint>
#include <string>

// What the container tells its controls about itself.
struct cAmbientProperties {
    // True while the host runs, False in a designer.
    bool UserMode = true;
    // The container's scale units, as the container names them ("Twip", "Pixel"...).
    std::string ScaleUnits = "Twip";
    // OLE colours; system colours stay untranslated here.
    int32_t BackColor = static_cast<int32_t>(0x8000000F);
    int32_t ForeColor = static_cast<int32_t>(0x80000012);
    TextFont Font;
    std::string DisplayName;
};
