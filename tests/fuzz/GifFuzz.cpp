#include "platform/raster/RasterImage.h"
#include "widgets/animatedgif/GifCompositor.h"
#include "widgets/gif/GifImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Composes and draws every frame in turn as the display plays them, in a layout and mirroring the input's
// last byte picks. A frame composed step by step must look the same as that frame composed anew from frame 1.
void composeFrames(GifImage& gif, uint8_t choice) {
    const int32_t frames = gif.FrameCount();
    GifCompositor::MirrorFrames(gif, choice & 3, 1, frames);
    GifCompositor compositor;
    compositor.Setup(gif, false);
    int32_t width = 48;
    int32_t height = 32;
    float scaleX = 1.0F;
    float scaleY = 1.0F;
    GifCompositor::ComputeLayout((choice >> 2) % 5, gif.Info().Width, gif.Info().Height, width, height, scaleX,
                                 scaleY);
    // The layout may size the client to the GIF itself: draw into at most a small window of it.
    RasterImage target(std::min(width, 64), std::min(height, 64), 0x123456);
    const int32_t offset = (choice >> 5) & 3;
    RasterImage last;
    for (int32_t loop = 0; loop < 2; ++loop) {
        for (int32_t k = 1; k <= frames; ++k) {
            target.Fill(0x123456);
            compositor.DrawFrame(gif, k, target, width, height, scaleX, scaleY, offset, offset);
        }
        if (loop == 1 && !(target == last)) {
            std::abort();
        }
        last = target;
    }
    compositor.Invalidate();
    target.Fill(0x123456);
    compositor.DrawFrame(gif, frames, target, width, height, scaleX, scaleY, offset, offset);
    if (!(target == last)) {
        std::abort();
    }
}

} // namespace

// Reads and decodes any bytes, then writes every decoded frame anew: that file must decode to the same indices.
// Last, the frames are composed and drawn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GifImage gif;
    gif.SetBytes(std::vector<uint8_t>(data, data + size));
    const int32_t frames = gif.ParseGIF();
    bool first = true;
    if (frames == 0 || !gif.DecodeFrames(first)) {
        return 0;
    }
    if (first) {
        bool deferred = false;
        if (!gif.DecodeFrames(deferred)) {
            std::abort();
        }
    }
    for (int32_t k = 1; k <= frames; ++k) {
        const tyGIFFrame& f = gif.Frame(k);
        const std::vector<uint8_t> file = gif.EncodeFramePicture(k);
        if (f.Width == 0 || f.Height == 0) {
            if (!file.empty()) {
                std::abort();
            }
            continue;
        }
        GifImage again;
        again.SetBytes(file);
        bool once = true;
        if (again.ParseGIF() != 1 || !again.DecodeFrames(once)) {
            std::abort();
        }
        for (int32_t y = 0; y < f.Height; ++y) {
            for (int32_t x = 0; x < f.Width; ++x) {
                if (again.Strip().Pixel(x, y) != gif.Strip().Pixel(f.DataStart + x, y)) {
                    std::abort();
                }
            }
        }
    }
    composeFrames(gif, data[size - 1]);
    return 0;
}
