#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/raster/RasterImage.h"
#include "platform/raster/tyRECT.h"

#include <cstdint>

namespace krWidgets3 {

inline constexpr const char* GraRendSvcProgId = "krWidgets3.cGraRendSvc";

// The renderer's colour schemes and box types; the library's renderer uses these very enumerations.
enum enGraCtlPresetCols : int32_t {
    gcpCustom = 0,
    gcpGrey = 1,
    gcpBlue = 2,
    gcpStrawberries = 3,
    gcpBanana = 4,
    gcpGreenLeaf = 5,
    gcpOatmeal = 6,
    gcpChocolate = 7,
    gcpMarine = 8,
    gcpGunMetal = 9,
    gcpTavonav2 = 10,
};

enum enGraRenBoxType : int32_t { grbtNormal = 0, grbtCurvedSmall = 1 };

// The renderer's event; a handler's error is ignored.
struct __cGraphicsRenderer {
    Event<> FactorsChanged;
};

// The drawing engine of the drawn controls as hosts see it. There is one object per renderer: two controls
// drawing with the same renderer hand out the same object. Colours are &HBBGGRR.
class _cGraphicsRenderer : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cGraphicsRenderer";

    virtual void DrawLargeOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual void DrawLargeInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual void DrawCurvedOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual void DrawSmallInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    // The box pair of the box type: large or curved and small; another type draws nothing.
    virtual void DrawOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    virtual void DrawInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) = 0;
    // Stored as given: no check, no repaint, no event.
    virtual enGraRenBoxType BoxType() = 0;
    virtual void LetBoxType(enGraRenBoxType value) = 0;
    // Covers one pixel less than rct on the right and at the bottom.
    virtual void DrawTabBox(RasterImage& hdc, const tyRECT& rct) = 0;
    virtual int32_t MainColour() = 0;
    virtual int32_t InnerColour() = 0;
    virtual int32_t LightColour() = 0;
    virtual void SetCustomFactors(float RedFactor, float GreenFactor, float BlueFactor) = 0;
    virtual void SetToColour(int32_t Colour) = 0;
    // A factor let clamps into 0 to 2 and writes the clamped value back into the caller's variable.
    virtual float RedCustomFactor() = 0;
    virtual void LetRedCustomFactor(float& value) = 0;
    virtual float GreenCustomFactor() = 0;
    virtual void LetGreenCustomFactor(float& value) = 0;
    virtual float BlueCustomFactor() = 0;
    virtual void LetBlueCustomFactor(float& value) = 0;
    virtual void UsePresetFactors(int32_t ColourPreset) = 0;
    virtual enGraCtlPresetCols ColourSet() = 0;
    // Tints the source's Width x Height pixels from (0, 0) into the destination at (0, 0); nothing without
    // both pictures (none stands for a 0 handle).
    virtual void ProcessPicture(const RasterImage* SourceDC, RasterImage* DestDC, int32_t Width,
                                int32_t Height) = 0;
    virtual bool RaiseEvents() = 0;
    virtual void LetRaiseEvents(bool value) = 0;
    virtual ComPtr<_cGraphicsRenderer> DefaultGraphicsRenderer() = 0;
    virtual bool IsGlobalRenderer() = 0;
    virtual int32_t TextColour() = 0;
    virtual void LetTextColour(int32_t value) = 0;
    virtual int32_t InnerTextColour() = 0;
    virtual void LetInnerTextColour(int32_t value) = 0;
    virtual __cGraphicsRenderer& Events() = 0;

protected:
    ~_cGraphicsRenderer() = default;
};

// Hands out the thread's shared renderer and private ones; while a service lives its thread keeps the shared
// renderer (and its colour scheme).
class _cGraRendSvc : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._cGraRendSvc";

    virtual ComPtr<_cGraphicsRenderer> DefaultGraphicsRenderer() = 0;
    // A new private renderer on every call.
    virtual ComPtr<_cGraphicsRenderer> NewGraphicsRenderer() = 0;

protected:
    ~_cGraRendSvc() = default;
};

} // namespace krWidgets3
