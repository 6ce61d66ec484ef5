#include "widgets/display/GifImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Reads and decodes any bytes, then writes every decoded frame anew: that file must decode to the same indices.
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
    return 0;
}
