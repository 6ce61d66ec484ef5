#pragma once

#include "platform/controlhost/ControlEvent.h"
#include "platform/raster/tyRECT.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"

#include <cstdint>
#include <memory>

class RasterImage;
class cGraRendSvc;
class frmGraphicsHolder;

// The hosts' enumerations, for the library's own code outside the namespace too.
using krWidgets3::enGraCtlPresetCols;
using enum krWidgets3::enGraCtlPresetCols;
using krWidgets3::enGraRenBoxType;
using enum krWidgets3::enGraRenBoxType;

// Multipliers for the red, green and blue channel of a grey template pixel.
struct tyColourFactors {
    float Red = 0;
    float Green = 0;
    float Blue = 0;
};

// The control library's drawing engine: grey templates tinted by three colour factors, from which it cuts
// boxes. Obtained from AcquireGlobalRenderer (the thread's shared one) or cGraRendSvc, never made directly.
// A renderer belongs to the thread that made it. Colours are &HBBGGRR.
class cGraphicsRenderer {
    struct CreationKey {
        explicit CreationKey() = default;
    };

public:
    explicit cGraphicsRenderer(CreationKey);
    ~cGraphicsRenderer();
    cGraphicsRenderer(const cGraphicsRenderer&) = delete;
    cGraphicsRenderer& operator=(const cGraphicsRenderer&) = delete;

    // Boxes: hdc is the target, rct is read only (Right and Bottom exclusive), FillColour a plain RGB colour.
    void DrawLargeOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour);
    void DrawLargeInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour);
    void DrawCurvedOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour);
    void DrawSmallInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour);
    void DrawOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour);
    void DrawInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour);
    enGraRenBoxType BoxType() const { return m_boxType; }
    void BoxType(enGraRenBoxType value) { m_boxType = value; }
    void DrawTabBox(RasterImage& hdc, const tyRECT& rct);

    int32_t MainColour() const { return m_mainColour; }
    int32_t InnerColour() const { return m_innerColour; }
    int32_t LightColour() const { return m_lightColour; }

    void SetCustomFactors(float RedFactor, float GreenFactor, float BlueFactor);
    void SetToColour(int32_t Colour);
    float RedCustomFactor() const { return m_factors.Red; }
    float GreenCustomFactor() const { return m_factors.Green; }
    float BlueCustomFactor() const { return m_factors.Blue; }
    // The clamped value is written back into the caller's variable.
    void RedCustomFactor(float& value);
    void GreenCustomFactor(float& value);
    void BlueCustomFactor(float& value);
    void UsePresetFactors(int32_t ColourPreset);
    enGraCtlPresetCols ColourSet() const { return m_colourSet; }

    // Tints the source's Width x Height pixels from (0, 0) into the destination at (0, 0); nothing without
    // both pictures.
    void ProcessPicture(const RasterImage* SourceDC, RasterImage* DestDC, int32_t Width, int32_t Height);

    bool RaiseEvents() const { return m_raiseEvents; }
    void RaiseEvents(bool value) { m_raiseEvents = value; }

    // The calling thread's shared renderer at this moment, or none.
    std::shared_ptr<cGraphicsRenderer> DefaultGraphicsRenderer() const;
    bool IsGlobalRenderer() const { return m_isGlobalRenderer; }

    // OLE colours, stored as given.
    int32_t TextColour() const { return m_textColour; }
    void TextColour(int32_t value);
    int32_t InnerTextColour() const { return m_innerTextColour; }
    void InnerTextColour(int32_t value);

    // Raised after a factor, preset or text-colour change, once the colours and templates hold their new
    // values; a handler's error is ignored.
    ControlEvent<> FactorsChanged;

    // Library-internal: the template holder the controls copy from.
    std::shared_ptr<frmGraphicsHolder> HolderForm() const { return m_holder; }
    void HolderForm(const std::shared_ptr<frmGraphicsHolder>& holder);
    tyColourFactors Factors() const { return m_factors; }

private:
    friend std::shared_ptr<cGraphicsRenderer> AcquireGlobalRenderer();
    friend void RecolourHolderPictures(frmGraphicsHolder* holder, cGraphicsRenderer& renderer);
    friend class cGraRendSvc;

    static std::shared_ptr<cGraphicsRenderer> Create();
    void drawBox(RasterImage& hdc, const tyRECT& rct, int32_t fill, int32_t sx, int32_t sy, int32_t c,
                 int32_t edgeSliceWidth, int32_t sideSliceHeight);
    void changed();
    void raiseFactorsChanged();
    void setFactor(float tyColourFactors::*channel, float& value);

    std::shared_ptr<frmGraphicsHolder> m_holder;
    // The recoloured box sheet inside the holder.
    RasterImage* m_boxSource = nullptr;
    enGraRenBoxType m_boxType = grbtNormal;
    bool m_isGlobalRenderer = false;
    tyColourFactors m_factors{0.94f, 0.99f, 1.23f};
    int32_t m_mainColour = 0;
    int32_t m_innerColour = 0;
    int32_t m_lightColour = 0;
    enGraCtlPresetCols m_colourSet = gcpCustom;
    int32_t m_textColour = 0x793D00;
    int32_t m_innerTextColour = 0xFFFFFF;
    bool m_raiseEvents = true;
};
