#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cDataObject.h"
#include "platform/controlhost/cStdFont.h"
#include "widgets/interfaces/_cAutoPlay.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* ClockStripProgId = "krWidgets3.uClockStrip";

enum enClockDisplayMode : int32_t { cdmNormal = 0, cdmCountDown = 1, cdmAutoPlay = 2 };

enum enClockDisplaySubTitle : int32_t { cdsNo = 0, cdsDate = 1, cdsAutoPlay = 2 };

// The clock strip's events, raised with a handler's error ignored. Click is declared and never raised.
struct __uClockStrip {
    Event<> Click;
    Event<> DblClick;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    Event<> Resize;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&> OLEDragDrop;
    Event<ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&, int16_t&> OLEDragOver;
    Event<enClockDisplayMode&> ClockDisplayModeChanged;
};

// A caption bar with a time box dropped below its right end: the time of day, the countdown to the hour or
// to an auto-play item's start. Sizes are twips; the time of day comes from the container's clock.
class _uClockStrip : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uClockStrip";

    virtual void UpdateDisplay() = 0;
    virtual ComPtr<_StdFont> CaptionFont() = 0;
    virtual void SetCaptionFont(const ComPtr<_StdFont>& font) = 0;
    virtual ComPtr<_StdFont> SubTitleFont() = 0;
    virtual void SetSubTitleFont(const ComPtr<_StdFont>& font) = 0;
    virtual ComPtr<_StdFont> TimeFont() = 0;
    virtual void SetTimeFont(const ComPtr<_StdFont>& font) = 0;
    virtual int32_t CaptionTextColour() = 0;
    virtual void LetCaptionTextColour(int32_t colour) = 0;
    virtual int32_t SubTitleTextColour() = 0;
    virtual void LetSubTitleTextColour(int32_t colour) = 0;
    virtual int32_t TimeTextColour() = 0;
    virtual void LetTimeTextColour(int32_t colour) = 0;
    virtual int32_t DropHeight() = 0;
    virtual int32_t DropWidth() = 0;
    virtual void LetDropWidth(int32_t twips) = 0;
    virtual enClockDisplayMode ClockDisplayMode() = 0;
    virtual void LetClockDisplayMode(enClockDisplayMode mode) = 0;
    virtual bool DisplayTopEdge() = 0;
    virtual void LetDisplayTopEdge(bool value) = 0;
    virtual enClockDisplaySubTitle ClockDisplayCaption() = 0;
    virtual void LetClockDisplayCaption(enClockDisplaySubTitle value) = 0;
    virtual std::string Caption() = 0;
    virtual void LetCaption(const std::string& caption) = 0;
    virtual ComPtr<_cAutoPlay> AutoPlay() = 0;
    virtual void SetAutoPlay(const ComPtr<_cAutoPlay>& item) = 0;
    virtual bool DisplayLogo() = 0;
    virtual void LetDisplayLogo(bool value) = 0;
    virtual ComPtr<_cGraphicsRenderer> GraphicsRenderer() = 0;
    virtual void SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) = 0;
    virtual __uClockStrip& Events() = 0;

protected:
    ~_uClockStrip() = default;
};

} // namespace krWidgets3
