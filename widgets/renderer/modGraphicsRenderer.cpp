/*
 * Does the tinting of colours and pictures, and keeps each thread's shared renderer with its use
 * count. RecolourHolderPictures is the step a renderer runs after its factors change: it derives
 * the three plain colours and repaints the holder's pictures from the untinted ones. The shared
 * renderer is made by the first AcquireGlobalRenderer and let go by the matching last
 * ReleaseGlobalRenderer on the same thread.
 */
#include "widgets/renderer/modGraphicsRenderer.h"

#include "platform/raster/RasterImage.h"
#include "platform/raster/RasterOps.h"
#include "platform/utility/cGeneralUtility.h"
#include "widgets/renderer/frmGraphicsHolder.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The shared renderer exists once per thread: controls on two threads have independent colour schemes.
struct GlobalRendererState {
    std::shared_ptr<cGraphicsRenderer> renderer;
    // Counts acquisitions, not references: pointers from CurrentGlobalRenderer do not add to it.
    int32_t useCount = 0;
};
thread_local GlobalRendererState tGlobal;

// Multiplies, rounds and limits to 0 to 255: 170 x 1.23 is 209.1 and gives 209, while 198 x 1.5 is
// 297 and gives 255.
int32_t tint(int16_t component, float factor) {
    // A NaN factor (only reachable by a direct caller: the renderer clamps its own) leaves the channel.
    if (std::isnan(factor)) {
        factor = 1.0f;
    }
    // An integer below 2^16 times a single-precision value is exact in double precision; nearbyint rounds
    // halves to even in the default rounding mode.
    const double product = static_cast<double>(component) * static_cast<double>(factor);
    const double rounded = std::nearbyint(product);
    if (rounded <= 0) {
        return 0;
    }
    return rounded >= 255 ? 255 : static_cast<int32_t>(rounded);
}

} // namespace

// With factors 0.94, 0.99 and 1.23, 0xAAAAAA becomes 0xD1A8A0, red being the lowest byte.
int32_t AdjustColour(int32_t colour, const tyColourFactors& factors) {
    int16_t red = 0, green = 0, blue = 0;
    GeneralUtility.SplitColour(colour, red, green, blue);
    return tint(red, factors.Red) | (tint(green, factors.Green) << 8) | (tint(blue, factors.Blue) << 16);
}

void RecolourPicture(const RasterImage* SourceDC, RasterImage* DestDC, int32_t Width, int32_t Height,
                     const tyColourFactors& factors) {
    if (!SourceDC || !DestDC || Width <= 0 || Height <= 0) {
        return;
    }
    // Working on a separate copy leaves the source untouched unless it is also the destination.
    RasterImage memory(Width, Height);
    Raster::Copy(memory, 0, 0, Width, Height, *SourceDC, 0, 0);
    // Each channel has 256 values, so a table per channel gives every pixel exactly what AdjustColour gives.
    std::array<uint32_t, 256> red{}, green{}, blue{};
    for (int16_t c = 0; c < 256; ++c) {
        red[c] = static_cast<uint32_t>(tint(c, factors.Red));
        green[c] = static_cast<uint32_t>(tint(c, factors.Green)) << 8;
        blue[c] = static_cast<uint32_t>(tint(c, factors.Blue)) << 16;
    }
    uint32_t* bits = memory.Bits();
    const size_t count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = bits[i];
        // The top byte of the pixel is not carried over; it becomes 0.
        bits[i] = red[p & 0xFF] | green[(p >> 8) & 0xFF] | blue[(p >> 16) & 0xFF];
    }
    Raster::Copy(*DestDC, 0, 0, Width, Height, memory, 0, 0);
}

// Tinting always starts from the untinted pictures, so repeated changes neither add up nor lose
// detail, and a factor of 0 can be undone.
void RecolourHolderPictures(frmGraphicsHolder* holder, cGraphicsRenderer& renderer) {
    if (!holder) {
        return;
    }
    const tyColourFactors factors = renderer.m_factors;
    renderer.m_mainColour = AdjustColour(0xAAAAAA, factors);
    renderer.m_innerColour = AdjustColour(0x777777, factors);
    renderer.m_lightColour = AdjustColour(0xC6C6C6, factors);
    auto recolour = [&factors](const RasterImage& original, RasterImage& render) {
        RecolourPicture(&original, &render, original.Width(), original.Height(), factors);
    };
    recolour(holder->picOriginalPanels, holder->picRenderPanels);
    recolour(holder->picOriginalWave, holder->picRenderWave);
    recolour(holder->picOriginalTabs[0], holder->picRenderTabs[0]);
    recolour(holder->picOriginalTabs[1], holder->picRenderTabs[1]);
}

// Each call needs one ReleaseGlobalRenderer. The count goes up only after the renderer exists, so
// a failed creation leaves the state as it was.
std::shared_ptr<cGraphicsRenderer> AcquireGlobalRenderer() {
    if (tGlobal.useCount == std::numeric_limits<int32_t>::max()) {
        throw std::overflow_error("Overflow");
    }
    if (!tGlobal.renderer) {
        auto renderer = cGraphicsRenderer::Create();
        renderer->m_isGlobalRenderer = true;
        tGlobal.renderer = std::move(renderer);
    }
    ++tGlobal.useCount;
    return tGlobal.renderer;
}

// At zero only this reference is dropped; others who still hold the renderer keep it alive, and
// the next acquisition makes a new one.
void ReleaseGlobalRenderer() {
    if (!tGlobal.renderer) {
        return;
    }
    if (--tGlobal.useCount == 0) {
        tGlobal.renderer.reset();
    }
}

int32_t GlobalRendererUseCount() {
    return tGlobal.useCount;
}

std::shared_ptr<cGraphicsRenderer> CurrentGlobalRenderer() {
    return tGlobal.renderer;
}
