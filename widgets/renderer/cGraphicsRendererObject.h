#pragma once

#include "platform/com/ComObject.h"
#include "platform/controlhost/ControlEvent.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"

#include <memory>

class cGraphicsRenderer;

namespace krWidgets3 {

// A renderer as the library hands it to hosts. There is at most one object per renderer on its thread, so
// hosts can compare the renderers of two controls; the object keeps its renderer, and the library, alive.
class cGraphicsRendererObject : public ComObject<_cGraphicsRenderer> {
public:
    explicit cGraphicsRendererObject(std::shared_ptr<cGraphicsRenderer> renderer);
    ~cGraphicsRendererObject() override;

    // The renderer's object, made on first need; empty for no renderer.
    static ComPtr<_cGraphicsRenderer> For(const std::shared_ptr<cGraphicsRenderer>& renderer);
    // The renderer behind an object of this library; none for an empty reference. A renderer object of
    // another library is refused with ceTypeMismatch.
    static std::shared_ptr<cGraphicsRenderer> RendererOf(const ComPtr<_cGraphicsRenderer>& object,
                                                         const char* source);

    void DrawLargeOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) override;
    void DrawLargeInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) override;
    void DrawCurvedOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) override;
    void DrawSmallInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) override;
    void DrawOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) override;
    void DrawInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) override;
    enGraRenBoxType BoxType() override;
    void LetBoxType(enGraRenBoxType value) override;
    void DrawTabBox(RasterImage& hdc, const tyRECT& rct) override;
    int32_t MainColour() override;
    int32_t InnerColour() override;
    int32_t LightColour() override;
    void SetCustomFactors(float RedFactor, float GreenFactor, float BlueFactor) override;
    void SetToColour(int32_t Colour) override;
    float RedCustomFactor() override;
    void LetRedCustomFactor(float& value) override;
    float GreenCustomFactor() override;
    void LetGreenCustomFactor(float& value) override;
    float BlueCustomFactor() override;
    void LetBlueCustomFactor(float& value) override;
    void UsePresetFactors(int32_t ColourPreset) override;
    enGraCtlPresetCols ColourSet() override;
    void ProcessPicture(const RasterImage* SourceDC, RasterImage* DestDC, int32_t Width,
                        int32_t Height) override;
    bool RaiseEvents() override;
    void LetRaiseEvents(bool value) override;
    ComPtr<_cGraphicsRenderer> DefaultGraphicsRenderer() override;
    bool IsGlobalRenderer() override;
    int32_t TextColour() override;
    void LetTextColour(int32_t value) override;
    int32_t InnerTextColour() override;
    void LetInnerTextColour(int32_t value) override;
    __cGraphicsRenderer& Events() override { return m_events; }

private:
    std::shared_ptr<cGraphicsRenderer> m_renderer;
    __cGraphicsRenderer m_events;
    ControlEventConnection m_factorsChanged;
};

} // namespace krWidgets3
