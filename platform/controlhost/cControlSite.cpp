#include "platform/controlhost/cControlSite.h"

#include "platform/controlhost/cDrawnControl.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cDateTimeUtility.h"

#include <cmath>

void cControlSite::ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) {
    control.SetSize(static_cast<int32_t>(std::nearbyint(widthTwips / kTwipsPerPixel)),
                    static_cast<int32_t>(std::nearbyint(heightTwips / kTwipsPerPixel)));
}

void cControlSite::PopupMenu(const std::vector<cMenuEntry>&, int32_t, int32_t, std::function<void(int32_t)>) {}

double cControlSite::Now() {
    return DateTimeUtility.Now();
}

int32_t cControlSite::MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    return ::MsgBox(prompt, style, title);
}
