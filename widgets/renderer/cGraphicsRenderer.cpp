/*
 * Draws boxes and tabs by cutting pieces from template pictures tinted with three colour factors,
 * and manages those factors. A change of factors or preset has RecolourHolderPictures rebuild the
 * tinted pictures and the main, inner and light colours, and then raises FactorsChanged; a text
 * colour change only raises the event. The drawing methods read the tinted pictures, so
 * recolouring must come before the event for a handler that redraws to get the new look.
 */
#include "widgets/renderer/cGraphicsRenderer.h"

#include "platform/raster/RasterImage.h"
#include "platform/raster/RasterOps.h"
#include "platform/utility/cGeneralUtility.h"
#include "widgets/renderer/frmGraphicsHolder.h"
#include "widgets/renderer/modGraphicsRenderer.h"

#include <cmath>

namespace {

// One colour scheme: the tint and the two text colours that UsePresetFactors installs together.
struct Preset {
    tyColourFactors factors;
    int32_t textColour;
    int32_t innerTextColour;
};

// gcpGrey to gcpTavonav2; gcpCustom keeps the current values.
constexpr Preset kPresets[] = {
    {{1.0f, 1.0f, 1.0f}, 0x000000, 0xFFFFFF},
    {{0.94f, 0.99f, 1.23f}, 0x793D00, 0xFFFFFF},
    {{1.5f, 1.252941f, 1.123529f}, 0x000000, 0xFFFFFF},
    {{1.352941f, 1.352941f, 0.0f}, 0x000000, 0xFFFFFF},
    {{0.0f, 1.123529f, 0.5647059f}, 0x004000, 0x00FF00},
    {{1.488235f, 1.394118f, 1.111765f}, 0x84A6B1, 0xFFFFFF},
    {{0.8235294f, 0.4117647f, 0.0f}, 0xFFFFFF, 0xFFFFFF},
    {{0.6882353f, 1.094118f, 1.5f}, 0x800000, 0xFFFFFF},
    {{0.6529412f, 0.6529412f, 0.6529412f}, 0xFFFFFF, 0xFFFFFF},
    {{1.129412f, 1.129412f, 1.129412f}, 0x000000, 0xFFFFFF},
};

// The factor that leaves a channel as it is.
constexpr float kDefaultFactor = 1.0f;

// Keeps a factor within 0 to 2: 3.0 becomes 2.0, -0.5 becomes 0, and NaN becomes 1.0.
float clampFactor(float value) {
    // NaN passes every comparison of the clamp and would reach an integer conversion.
    if (std::isnan(value)) {
        return kDefaultFactor;
    }
    return static_cast<float>(GeneralUtility.LimitDouble(value, 0.0, 2.0));
}

} // namespace

// The member initialisers have set the factors by now, so installing the holder tints it at once:
// main grey 170 gives red 160, green 168 and blue 209.
cGraphicsRenderer::cGraphicsRenderer(CreationKey) {
    HolderForm(std::make_shared<frmGraphicsHolder>());
}

cGraphicsRenderer::~cGraphicsRenderer() {
    // Cleared first because it points into the holder, which may go away with the next line.
    m_boxSource = nullptr;
    m_holder.reset();
}

// The private key type stops other code from constructing a renderer, while the constructor stays
// public as make_shared needs.
std::shared_ptr<cGraphicsRenderer> cGraphicsRenderer::Create() {
    return std::make_shared<cGraphicsRenderer>(CreationKey{});
}

// Installs a holder and tints it with the current factors; null is ignored and the old holder
// stays. The box pointer is dropped before the old holder is released, so it never outlives the
// picture it points to. Passing the present holder just recolours it.
void cGraphicsRenderer::HolderForm(const std::shared_ptr<frmGraphicsHolder>& holder) {
    if (!holder) {
        return;
    }
    if (holder != m_holder) {
        m_boxSource = nullptr;
        m_holder.reset();
    }
    m_holder = holder;
    RecolourHolderPictures(m_holder.get(), *this);
    m_boxSource = &m_holder->picRenderPanels;
}

// Fills the rectangle, then lays the frame over it from the 30 x 30 cell of the box sheet at (sx,
// sy): four c x c corners, then stretched edges between them. For c = 8 and a box from 0 to 100,
// the right corners start at 92 and the top edge stretches 8 source columns over 84 pixels.
void cGraphicsRenderer::drawBox(RasterImage& hdc, const tyRECT& rct, int32_t fill, int32_t sx, int32_t sy,
                                int32_t c, int32_t edgeSliceWidth, int32_t sideSliceHeight) {
    Raster::FillRect(hdc, rct, fill);
    if (!m_boxSource) {
        return;
    }
    const RasterImage& src = *m_boxSource;
    const int32_t l = rct.Left, t = rct.Top, r = rct.Right, b = rct.Bottom;
    Raster::Copy(hdc, l, t, c, c, src, sx, sy);
    Raster::Copy(hdc, r - c, t, c, c, src, sx + 30 - c, sy);
    Raster::Copy(hdc, l, b - c, c, c, src, sx, sy + 30 - c);
    Raster::Copy(hdc, r - c, b - c, c, c, src, sx + 30 - c, sy + 30 - c);
    // A box no wider than two corners has no gap to stretch into; its corners touch or overlap,
    // and the later copies win.
    if (l + c < r - c) {
        const int32_t w = (r - c) - (l + c);
        Raster::StretchCopy(hdc, l + c, t, w, c, src, sx + c, sy, edgeSliceWidth, c);
        Raster::StretchCopy(hdc, l + c, b - c, w, c, src, sx + c, sy + 30 - c, edgeSliceWidth, c);
    }
    if (t + c < b - c) {
        const int32_t h = (b - c) - (t + c);
        Raster::StretchCopy(hdc, l, t + c, c, h, src, sx, sy + c, c, sideSliceHeight);
        Raster::StretchCopy(hdc, r - c, t + c, c, h, src, sx + 30 - c, sy + c, c, sideSliceHeight);
    }
}

void cGraphicsRenderer::DrawLargeOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    drawBox(hdc, rct, FillColour, 0, 0, 3, 3, 3);
}

void cGraphicsRenderer::DrawLargeInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    drawBox(hdc, rct, FillColour, 0, 30, 3, 10, 3);
}

void cGraphicsRenderer::DrawCurvedOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    drawBox(hdc, rct, FillColour, 30, 0, 8, 8, 8);
}

// The box is first filled with the inner colour, not FillColour, so that the interior and the
// matching corner pixels form one area for the flood fill.
void cGraphicsRenderer::DrawSmallInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    drawBox(hdc, rct, m_innerColour, 30, 30, 8, 8, 8);
    // The inside, and the inner-grey pixels of the rounded corners joined to it, take the fill colour. The
    // fill stays inside the box, so a background of the inner colour around a small box is never flooded.
    Raster::FloodFillSurface(hdc, rct.Left + 8, rct.Top + 8, m_innerColour, FillColour, rct);
}

// Any box type other than the two cases draws nothing, not even the fill.
void cGraphicsRenderer::DrawOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    switch (m_boxType) {
    case grbtNormal:
        DrawLargeOuterBox(hdc, rct, FillColour);
        break;
    case grbtCurvedSmall:
        DrawCurvedOuterBox(hdc, rct, FillColour);
        break;
    default:
        break;
    }
}

void cGraphicsRenderer::DrawInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    switch (m_boxType) {
    case grbtNormal:
        DrawLargeInnerBox(hdc, rct, FillColour);
        break;
    case grbtCurvedSmall:
        DrawSmallInnerBox(hdc, rct, FillColour);
        break;
    default:
        break;
    }
}

// Builds the box from nine pieces of the first tab sheet, with 9 x 9 corners. For Left 0 and Right
// 100 the left piece covers 0 to 8, the stretched middle 9 to 89 and the right piece 90 to 98.
void cGraphicsRenderer::DrawTabBox(RasterImage& hdc, const tyRECT& rct) {
    if (!m_holder) {
        return;
    }
    const RasterImage& src = m_holder->picRenderTabs[0];
    const int32_t l = rct.Left, t = rct.Top;
    const auto rightX = static_cast<int32_t>(GeneralUtility.MaxDouble(0, rct.Right - 10));
    const int32_t bottomY = rct.Bottom - 10;
    // False when the left and right pieces leave no gap between them; the three middle pieces are
    // then skipped.
    const bool across = rightX > l + 9;
    Raster::Copy(hdc, l, t, 9, 9, src, 34, 0);
    if (across) {
        Raster::StretchCopy(hdc, l + 9, t, rightX - (l + 9), 9, src, 24, 0, 3, 9);
    }
    Raster::Copy(hdc, rightX, t, 9, 9, src, 25, 0);
    if (bottomY > t + 9) {
        const int32_t h = bottomY - (t + 9);
        Raster::StretchCopy(hdc, l, t + 9, 9, h, src, 34, 9, 9, 9);
        if (across) {
            Raster::StretchCopy(hdc, l + 9, t + 9, rightX - (l + 9), h, src, 24, 9, 3, 9);
        }
        Raster::StretchCopy(hdc, rightX, t + 9, 9, h, src, 25, 9, 9, 9);
    }
    Raster::Copy(hdc, l, bottomY, 9, 9, src, 34, 100);
    if (across) {
        Raster::StretchCopy(hdc, l + 9, bottomY, rightX - (l + 9), 9, src, 24, 100, 3, 9);
    }
    Raster::Copy(hdc, rightX, bottomY, 9, 9, src, 25, 100);
}

// Repaints the pictures inside the existing holder, so m_boxSource stays valid.
void cGraphicsRenderer::changed() {
    RecolourHolderPictures(m_holder.get(), *this);
}

// With events switched off the notification is dropped, not kept for later.
void cGraphicsRenderer::raiseFactorsChanged() {
    if (m_raiseEvents) {
        FactorsChanged.RaiseGuarded();
    }
}

// Unlike the single-channel setters, this recolours and raises the event even when the factors are
// unchanged.
void cGraphicsRenderer::SetCustomFactors(float RedFactor, float GreenFactor, float BlueFactor) {
    m_factors = {clampFactor(RedFactor), clampFactor(GreenFactor), clampFactor(BlueFactor)};
    changed();
    // Set before the event, so a handler already reads gcpCustom.
    m_colourSet = gcpCustom;
    raiseFactorsChanged();
}

// Dividing by the main template grey, 170, makes that grey come out as the requested colour: a
// channel of 255 gives factor 1.5, and 170 x 1.5 is 255 again.
void cGraphicsRenderer::SetToColour(int32_t Colour) {
    SetCustomFactors(static_cast<float>(GeneralUtility.RedOf(Colour)) / 170.0f,
                     static_cast<float>(GeneralUtility.GreenOf(Colour)) / 170.0f,
                     static_cast<float>(GeneralUtility.BlueOf(Colour)) / 170.0f);
}

// Shared by the three channel setters, which pass the member to change. The clamped value goes
// back to the caller even when it equals the current factor and nothing else happens.
void cGraphicsRenderer::setFactor(float tyColourFactors::*channel, float& value) {
    value = clampFactor(value);
    if (value == m_factors.*channel) {
        return;
    }
    m_factors.*channel = value;
    changed();
    m_colourSet = gcpCustom;
    raiseFactorsChanged();
}

void cGraphicsRenderer::RedCustomFactor(float& value) {
    setFactor(&tyColourFactors::Red, value);
}

void cGraphicsRenderer::GreenCustomFactor(float& value) {
    setFactor(&tyColourFactors::Green, value);
}

void cGraphicsRenderer::BlueCustomFactor(float& value) {
    setFactor(&tyColourFactors::Blue, value);
}

// Numbers outside the enumeration are ignored. The text colours are assigned directly, not through
// their setters, so a preset raises one event instead of up to three.
void cGraphicsRenderer::UsePresetFactors(int32_t ColourPreset) {
    if (ColourPreset < gcpCustom || ColourPreset > gcpTavonav2) {
        return;
    }
    // gcpCustom has no table row, so the table starts at preset 1; choosing it puts the current
    // values back but still recolours and raises the event.
    const Preset preset = ColourPreset == gcpCustom ? Preset{m_factors, m_textColour, m_innerTextColour}
                                                    : kPresets[ColourPreset - 1];
    m_colourSet = static_cast<enGraCtlPresetCols>(ColourPreset);
    m_textColour = preset.textColour;
    m_innerTextColour = preset.innerTextColour;
    m_factors = preset.factors;
    changed();
    raiseFactorsChanged();
}

void cGraphicsRenderer::ProcessPicture(const RasterImage* SourceDC, RasterImage* DestDC, int32_t Width,
                                       int32_t Height) {
    RecolourPicture(SourceDC, DestDC, Width, Height, m_factors);
}

std::shared_ptr<cGraphicsRenderer> cGraphicsRenderer::DefaultGraphicsRenderer() const {
    return CurrentGlobalRenderer();
}

// Text colours are no part of the templates, so nothing is recoloured and the colour set keeps its
// value.
void cGraphicsRenderer::TextColour(int32_t value) {
    if (value != m_textColour) {
        m_textColour = value;
        raiseFactorsChanged();
    }
}

void cGraphicsRenderer::InnerTextColour(int32_t value) {
    if (value != m_innerTextColour) {
        m_innerTextColour = value;
        raiseFactorsChanged();
    }
}
