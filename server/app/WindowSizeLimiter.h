#pragma once

#include <cstdint>

class QWidget;
class Subclasser;

struct tyPOINT {
    int32_t x = 0;
    int32_t y = 0;
};
// The window's size limits in pixels, as WM_GETMINMAXINFO carries them (40 bytes).
struct tyMINMAXINFO {
    tyPOINT ptReserved;
    tyPOINT ptMaxSize;
    tyPOINT ptMaxPosition;
    tyPOINT ptMinTrackSize;
    tyPOINT ptMaxTrackSize;
};
// The drag rectangle of WM_SIZING, in pixels.
struct tySizingRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// Keeps a top-level window between a minimum and a maximum outer size, given in twips (-1: no limit), by
// answering the window's size messages.
class WindowSizeLimiter {
public:
    WindowSizeLimiter();
    ~WindowSizeLimiter();

    bool LimitsEnabled = false;
    bool EnforceOnRestore = false;
    int32_t MinWidth = 0;
    int32_t MinHeight = 0;
    int32_t MaxWidth = 32000;
    int32_t MaxHeight = 32000;

    void AttachMessages(Subclasser& subclasser);
    // lParam: a tySizingRect* for WM_SIZING, a tyMINMAXINFO* for WM_GETMINMAXINFO.
    int32_t ProcessMessage(QWidget* window, uint32_t message, intptr_t wParam, intptr_t lParam,
                           bool& handled);

    // The size rule: width and height (pixels) brought within the limits; the maximum wins over the minimum.
    void applySizeRule(int32_t& width, int32_t& height) const;

    // Platform id of the version record read at creation: 1 the 95 family, 2 the NT family.
    int32_t PlatformId() const { return m_platformId; }
    void PlatformId(int32_t id) { m_platformId = id; }

private:
    int32_t m_platformId = 0;
};
