/*
 * Keeps a window's outer size within minimum and maximum limits given in twips, where -1 means no
 * limit. AttachMessages registers three window messages with the subclasser, and ProcessMessage
 * acts on them according to the platform id read once at construction. Id 2 corrects sizes during
 * a drag and after a restore; id 1 fills in the tracking limits instead. The result is always 0,
 * so handled alone tells whether a message was dealt with.
 */
#include "server/app/WindowSizeLimiter.h"

#include "platform/utility/Twips.h"
#include "platform/utility/cSystemInfoUtility.h"
#include "server/app/Subclasser.h"
#include "server/general/krGeneral.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Twips to pixels, halves to even; the size messages carry 16-bit values.
int32_t pixels16(int32_t twips) {
    // Clamped while still a double, so the cast cannot overflow.
    const double value = std::nearbyint(twips / kTwipsPerPixel);
    return static_cast<int32_t>(std::clamp(value, -32768.0, 32767.0));
}

} // namespace

WindowSizeLimiter::WindowSizeLimiter() {
    DebugLog("Start WindowSizeLimiter::Initialise", dbmNormal, krIndent);
    tyVersionInfo info;
    SystemInfoUtility.GetVersionInfo(info);
    m_platformId = info.PlatformId;
    DebugLog("Finish WindowSizeLimiter::Initialise", dbmNormal, krOutdent);
}

WindowSizeLimiter::~WindowSizeLimiter() {
    DebugLog("Start WindowSizeLimiter::Terminate", dbmNormal, krIndent);
    DebugLog("Finish WindowSizeLimiter::Terminate", dbmNormal, krOutdent);
}

void WindowSizeLimiter::AttachMessages(Subclasser& subclasser) {
    subclasser.AddMessage(WM_SIZE, true, 0);
    subclasser.AddMessage(WM_SIZING, true, 0);
    subclasser.AddMessage(WM_GETMINMAXINFO, true, 0);
}

// Takes and returns pixels. Both tests compare the incoming value, not the result so far, so a
// minimum above the maximum does not settle on one of them: with 300 and 200 pixels, 150 becomes
// 300 but 250 becomes 200.
void WindowSizeLimiter::applySizeRule(int32_t& width, int32_t& height) const {
    const auto limit = [](int32_t value, int32_t minimum, int32_t maximum) {
        int32_t result = value;
        if (minimum != -1 && pixels16(minimum) > value) {
            result = pixels16(minimum);
        }
        if (maximum != -1 && pixels16(maximum) < value) {
            result = pixels16(maximum);
        }
        return result;
    };
    width = limit(width, MinWidth, MaxWidth);
    height = limit(height, MinHeight, MaxHeight);
}

int32_t WindowSizeLimiter::ProcessMessage(QWidget* window, uint32_t message, intptr_t wParam, intptr_t lParam,
                                          bool& handled) {
    handled = false;
    if (!LimitsEnabled) {
        return 0;
    }
    if (message == WM_SIZE && EnforceOnRestore && wParam == SIZE_RESTORED && m_platformId == 2 && window) {
        const QRect outer = window->frameGeometry();
        int32_t w = outer.width();
        int32_t h = outer.height();
        applySizeRule(w, h);
        // A size already within the limits leaves the window untouched and the message unhandled,
        // so a corrected window is not resized again.
        if (w == outer.width() && h == outer.height()) {
            return 0;
        }
        // The outer size is asked for; the window's own size is that less its frame.
        const QSize frame = outer.size() - window->size();
        window->move(outer.topLeft());
        window->resize(w - frame.width(), h - frame.height());
        window->repaint();
        handled = true;
        return 0;
    }
    if (message == WM_SIZING && m_platformId == 2 && lParam != 0) {
        auto& rect = *reinterpret_cast<tySizingRect*>(lParam);
        int32_t w = rect.Right - rect.Left;
        int32_t h = rect.Bottom - rect.Top;
        applySizeRule(w, h);
        // wParam names the dragged edge or corner. That edge moves and the opposite one stays put,
        // so the window does not drift: dragging the left edge (1) to Left 100 with Right 300 and
        // a 250 pixel minimum puts Left at 50. Dragging a side edge alone leaves the height as it
        // came, even when h was changed.
        switch (wParam) {
        case 3:
        case 4:
        case 5:
            rect.Top = rect.Bottom - h;
            break;
        case 6:
        case 7:
        case 8:
            rect.Bottom = rect.Top + h;
            break;
        default:
            break;
        }
        if (wParam == 1 || wParam == 4 || wParam == 7) {
            rect.Left = rect.Right - w;
        }
        if (wParam == 2 || wParam == 5 || wParam == 8) {
            rect.Right = rect.Left + w;
        }
        handled = true;
        return 0;
    }
    // Here the limits are handed over in advance instead of correcting a size afterwards; a limit
    // of -1 keeps the value already in the structure.
    if (message == WM_GETMINMAXINFO && m_platformId == 1 && lParam != 0) {
        auto& info = *reinterpret_cast<tyMINMAXINFO*>(lParam);
        if (MinWidth != -1) {
            info.ptMinTrackSize.x = twipsToPixels(MinWidth);
        }
        if (MinHeight != -1) {
            info.ptMinTrackSize.y = twipsToPixels(MinHeight);
        }
        if (MaxWidth != -1) {
            info.ptMaxTrackSize.x = twipsToPixels(MaxWidth);
        }
        if (MaxHeight != -1) {
            info.ptMaxTrackSize.y = twipsToPixels(MaxHeight);
        }
        handled = true;
        return 0;
    }
    return 0;
}
