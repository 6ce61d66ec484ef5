/*
 * Answers a control's requests without a window by recording them in fields that the caller can
 * read back. PopupMenu returns at once and stores its callback; a later ChooseMenuEntry runs it,
 * while CloseMenu drops it unrun.
 */
#include "platform/controlhost/cHeadlessSite.h"

#include "platform/controlhost/cDrawnControl.h"
#include "platform/raster/RasterOps.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/Twips.h"

// Timers and text passed in are borrowed, not owned, so they must outlive the site.
cHeadlessSite::cHeadlessSite(cTimerService* timers, TextEngine* text)
    : m_timers(timers ? timers : &m_manualTimers), m_text(text ? text : &m_fakeText) {}

int32_t cHeadlessSite::MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    Messages.push_back({prompt, style, title});
    return defaultAnswer(style);
}

void cHeadlessSite::PopupMenu(const std::vector<cMenuEntry>& entries, int32_t x, int32_t y,
                              std::function<void(int32_t)> chosen) {
    MenuEntries = entries;
    MenuX = x;
    MenuY = y;
    ++MenuCount;
    m_menuChosen = std::move(chosen);
}

double cHeadlessSite::Now() {
    return FixedNow ? *FixedNow : cControlSite::Now();
}

bool cHeadlessSite::ChooseMenuEntry(int32_t index) {
    if (!m_menuChosen) {
        return false;
    }
    // Emptied before the call, so that a menu opened from inside the callback keeps its own
    // callback.
    const auto chosen = std::move(m_menuChosen);
    m_menuChosen = nullptr;
    chosen(index);
    return true;
}

void cHeadlessSite::CloseMenu() {
    m_menuChosen = nullptr;
}

bool cHeadlessSite::ParentBackground(cDrawnControl& control, RasterImage& out) {
    if (ParentImage.IsEmpty()) {
        return false;
    }
    // A Left of 300 twips starts the copy at x = 20 in ParentImage.
    const auto left = twipsToPixels(ExtenderValues.Left);
    const auto top = twipsToPixels(ExtenderValues.Top);
    out = RasterImage(control.ScaleWidth(), control.ScaleHeight());
    Raster::Copy(out, 0, 0, out.Width(), out.Height(), ParentImage, left, top);
    return true;
}
