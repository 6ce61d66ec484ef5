#include "cControlSite.h"

#include "cDrawnControl.h"

#include <cmath>

void cControlSite::ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) {
    control.SetSize(static_cast<int32_t>(std::nearbyint(widthTwips / 15.0)),
                    static_cast<int32_t>(std::nearbyint(heightTwips / 15.0)));
}
