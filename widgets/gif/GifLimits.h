#pragma once

#include <cstdint>

// The sizes a GIF may ask for, in 64 bits so that no product can wrap. Everything the reader and the decoder
// allocate is checked here first; a GIF beyond them fails to load as a bitmap the system refused would.
struct GifSizes {
    int64_t Bytes = 0;
    int64_t Frames = 0;
    int64_t StripWidth = 0;
    int64_t StripHeight = 0;
    int64_t CanvasWidth = 0;
    int64_t CanvasHeight = 0;
    // The GIF's own size (largest Left + Width by largest Top + Height), which the display may size itself
    // to whether or not a canvas is made.
    int64_t OverallWidth = 0;
    int64_t OverallHeight = 0;
};

// The fuzz build lowers the pixel limits so that each input runs in milliseconds.
#ifndef TAVONA_GIF_MAX_PIXELS
#define TAVONA_GIF_MAX_PIXELS (int64_t{64} << 20)
#endif

namespace GifLimits {
constexpr int64_t kMaxBytes = int64_t{64} << 20;
constexpr int64_t kMaxFrames = 65535;
// A side of the strip or the canvas (one frame side is 16-bit anyway; the strip adds up widths).
constexpr int64_t kMaxSide = int64_t{1} << 30;
constexpr int64_t kMaxStripPixels = TAVONA_GIF_MAX_PIXELS;
constexpr int64_t kMaxCanvasPixels = TAVONA_GIF_MAX_PIXELS;
constexpr int64_t kMaxOverallPixels = TAVONA_GIF_MAX_PIXELS;

inline bool Allows(const GifSizes& s) {
    auto within = [](int64_t v, int64_t max) { return v >= 0 && v <= max; };
    return within(s.Bytes, kMaxBytes) && within(s.Frames, kMaxFrames) && within(s.StripWidth, kMaxSide) &&
           within(s.StripHeight, kMaxSide) && within(s.CanvasWidth, kMaxSide) &&
           within(s.CanvasHeight, kMaxSide) && within(s.StripWidth * s.StripHeight, kMaxStripPixels) &&
           within(s.CanvasWidth * s.CanvasHeight, kMaxCanvasPixels) && within(s.OverallWidth, kMaxSide) &&
           within(s.OverallHeight, kMaxSide) && within(s.OverallWidth * s.OverallHeight, kMaxOverallPixels);
}
} // namespace GifLimits
