#include "cHeadlessSite.h"

#include "RasterOps.h"
#include "cDrawnControl.h"

#include <cmath>

cHeadlessSite::cHeadlessSite(cTimerService* timers, TextEngine* text)
    : m_timers(timers ? timers : &m_manualTimers), m_text(text ? text : &m_fakeText) {}

bool cHeadlessSite::ParentBackground(cDrawnControl& control, RasterImage& out) {
    if (ParentImage.IsEmpty()) {
        return false;
    }
    const auto left = static_cast<int32_t>(std::nearbyint(ExtenderValues.Left / 15.0));
    const auto top = static_cast<int32_t>(std::nearbyint(ExtenderValues.Top / 15.0));
    out = RasterImage(control.ScaleWidth(), control.ScaleHeight());
    Raster::Copy(out, 0, 0, out.Width(), out.Height(), ParentImage, left, top);
    return true;
}
