#include "cControlSite.h"

#include "MessageBoxes.h"
#include "cDrawnControl.h"

#include <cmath>

void cControlSite::ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) {
    control.SetSize(static_cast<int32_t>(std::nearbyint(widthTwips / 15.0)),
                    static_cast<int32_t>(std::nearbyint(heightTwips / 15.0)));
}

int32_t cControlSite::MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    return ::MsgBox(prompt, style, title);
}
