/*
 * Fallback behaviour for a container that overrides none of these: sizes are rounded to plain
 * pixels, a popup request is dropped without calling back.
 */
#include "platform/controlhost/cControlSite.h"

#include "platform/controlhost/cDrawnControl.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cDateTimeUtility.h"

void cControlSite::ResizeControl(cDrawnControl& control, double widthTwips, double heightTwips) {
    control.SetSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
}

void cControlSite::PopupMenu(const std::vector<cMenuEntry>&, int32_t, int32_t, std::function<void(int32_t)>) {}

double cControlSite::Now() {
    return DateTimeUtility.Now();
}

int32_t cControlSite::MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    // The leading :: picks the global function; without it this member would call itself
    // endlessly.
    return ::MsgBox(prompt, style, title);
}
