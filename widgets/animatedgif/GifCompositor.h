#pragma once

#include "platform/raster/RasterImage.h"
#include "widgets/gif/GifImage.h"

#include <cstdint>
#include <vector>

// Layout modes of the animated GIF display.
enum enGifStretch : int32_t { gifClip = 0, gifScaleAlways = 1, gifStretch = 2, gifShrinkScaleToFit = 3, gifActualSize = 4 };

// Composes the frames of a decoded GifImage and draws them. Where frames build on each other a canvas of the
// overall size keeps the picture so far, with a transparency mask; frames are drawn through their colour
// tables, transparent by colour index. Disposal of a frame is applied when the next frame is composed, so
// that drawing the same frame again gives the same picture.
class GifCompositor {
public:
    // Decides on the canvas once frame 1 is decoded; at design time, or for a single frame, there is none.
    void Setup(const GifImage& gif, bool designTime);
    void Clear();
    // The next draw composes the canvas anew from frame 1 (the frames or their colours changed).
    void Invalidate() { m_composed = 0; }

    bool HasCanvas() const { return !m_canvas.IsEmpty(); }
    bool HasMask() const { return m_hasMask; }
    const RasterImage& Canvas() const { return m_canvas; }
    // 1 where the canvas is still transparent (only with a mask).
    bool CanvasTransparent(int32_t x, int32_t y) const;

    // Brings the canvas to frame k: from frame 1 on, or by one step after frame k - 1.
    void ComposeCanvas(const GifImage& gif, int32_t k);

    // Draws frame k over what the target holds. With a canvas the whole canvas goes to (offsetX, offsetY,
    // clientWidth, clientHeight); without one the frame's cell goes to its scaled place (offsets scaled too).
    void DrawFrame(const GifImage& gif, int32_t k, RasterImage& target, int32_t clientWidth, int32_t clientHeight,
                   float scaleX, float scaleY, int32_t offsetX, int32_t offsetY);

    // The new client size for the mode, and the scales.
    static void ComputeLayout(int32_t stretch, int32_t gifWidth, int32_t gifHeight, int32_t& width,
                              int32_t& height, float& scaleX, float& scaleY);
    // Flips frames first..last in the strip and mirrors their positions within the overall size (bit 0
    // horizontal, bit 1 vertical).
    static void MirrorFrames(GifImage& gif, int32_t flips, int32_t first, int32_t last);

private:
    void drawCell(const GifImage& gif, int32_t k);
    void disposeOf(const GifImage& gif, int32_t k);

    RasterImage m_canvas;
    // One byte per canvas pixel, 1 = transparent.
    std::vector<uint8_t> m_mask;
    bool m_hasMask = false;
    int32_t m_composed = 0;
    // The area under a restore-to-previous frame, saved before it was drawn.
    std::vector<uint32_t> m_savedColours;
    std::vector<uint8_t> m_savedMask;
};
