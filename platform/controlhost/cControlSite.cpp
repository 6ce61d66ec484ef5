#include "cControlSite.h"

#include "cDateTimeUtility.h"
#include "MessageBoxes.h"
#include "cDrawnControl.h"

#include <cmath>

void cControlSite::ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) {
    control.SetSize(static_cast<int32_t>(std::nearbyint(widthTwips / 15.0)),
                    static_cast<int32_t>(std::nearbyint(heightTwips / 15.0)));
}

void cControlSite::PopupMenu(const std::vector<cMenuEntry>&, int32_t, int32_t, std::function<void(int32_t)>) {}

double cControlSite::Now() {
    return DateTimeUtility.Now();
}

int32_t cControlSite::MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    return ::MsgBox(prompt, style, title);
}
