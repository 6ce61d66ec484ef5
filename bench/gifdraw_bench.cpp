// Drawing frames of the animated GIF display: each step composes the next frame of the largest transparent
// animated fixture and draws it at scale 1 and 2, against a plain Raster::StretchCopy of a picture of the
// same canvas size to the same place, in the same run, interleaved (the order swapped every round), each
// side timed the same way. Printed: the median time of a draw on each side and min, median and max of the
// ratio (our time / StretchCopy's) over the rounds. Checked once a run for each scale, failing the program
// on a mismatch: a frame drawn on a fresh target is the composed canvas at that scale, over the background
// where the canvas is transparent; the copy fills the same place with the picture.
// Usage: gifdraw_bench [rounds]
#include "bench/BenchRatio.h"
#include "platform/raster/RasterOps.h"
#include "widgets/animatedgif/GifCompositor.h"
#include "widgets/gif/GifImage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Loaded {
    std::string name;
    std::unique_ptr<GifImage> gif;
};

std::unique_ptr<GifImage> load(const std::vector<uint8_t>& bytes) {
    auto gif = std::make_unique<GifImage>();
    gif->SetBytes(bytes);
    bool first = true;
    if (gif->ParseGIF() < 2 || !gif->DecodeFrames(first)) {
        return nullptr;
    }
    bool rest = false;
    if (first && !gif->DecodeFrames(rest)) {
        return nullptr;
    }
    return gif;
}

// Every target pixel is `expected` of its place.
template <typename F>
bool everyPixel(const RasterImage& target, F expected) {
    for (int32_t y = 0; y < target.Height(); ++y) {
        for (int32_t x = 0; x < target.Width(); ++x) {
            if (target.Pixel(x, y) != expected(x, y)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 15, 2);
    Loaded largest;
    int64_t largestArea = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TAVONA_SOURCE_DIR) / "tests/data/gif")) {
        if (entry.path().extension() != ".gif") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto gif = load(bytes);
        if (!gif) {
            continue;
        }
        bool transparent = false;
        for (int32_t k = 1; k <= gif->FrameCount(); ++k) {
            transparent = transparent || gif->Frame(k).TransparentFlag != 0;
        }
        const int64_t area = int64_t{gif->Info().Width} * gif->Info().Height;
        if (transparent && area > largestArea) {
            largestArea = area;
            largest = {entry.path().filename().string(), std::move(gif)};
        }
    }
    if (!largest.gif) {
        std::fprintf(stderr, "no transparent animated fixture\n");
        return 1;
    }
    GifImage& gif = *largest.gif;
    const int32_t w = gif.Info().Width;
    const int32_t h = gif.Info().Height;
    std::printf("%s: %d x %d, %d frames\n", largest.name.c_str(), w, h, gif.FrameCount());
    for (int scale : {1, 2}) {
        GifCompositor compositor;
        compositor.Setup(gif, false);
        RasterImage target(w * scale, h * scale, 0x808080);
        RasterImage picture(w, h, 0x123456);
        {
            // Both sides draw the whole place: ours the frame (the last, composed through all before it) as
            // the canvas shows it, the copy the picture.
            constexpr int32_t kBackground = 0x808080;
            RasterImage fresh(w * scale, h * scale, kBackground);
            const auto s = static_cast<float>(scale);
            compositor.DrawFrame(gif, gif.FrameCount(), fresh, w * scale, h * scale, s, s, 0, 0);
            const RasterImage& canvas = compositor.Canvas();
            const bool drawn = compositor.HasCanvas() && everyPixel(fresh, [&](int32_t x, int32_t y) {
                                   const int32_t cx = x / scale;
                                   const int32_t cy = y / scale;
                                   return compositor.HasMask() && compositor.CanvasTransparent(cx, cy)
                                              ? kBackground
                                              : canvas.Pixel(cx, cy);
                               });
            RasterImage copied(w * scale, h * scale, kBackground);
            Raster::StretchCopy(copied, 0, 0, w * scale, h * scale, picture, 0, 0, w, h);
            const bool filled = everyPixel(copied, [&](int32_t, int32_t) { return picture.Pixel(0, 0); });
            bench::check(drawn && filled, "scale " + std::to_string(scale) +
                                              ": the frame drawn is the canvas, the copy fills the place");
            compositor.Setup(gif, false);
        }
        constexpr int kDraws = 2000;
        int32_t frame = 0;
        const bench::Paired paired = bench::pair(
            rounds,
            [&] {
                for (int i = 0; i < kDraws; ++i) {
                    frame = frame % gif.FrameCount() + 1;
                    compositor.DrawFrame(gif, frame, target, w * scale, h * scale, static_cast<float>(scale),
                                         static_cast<float>(scale), 0, 0);
                }
            },
            [&] {
                for (int i = 0; i < kDraws; ++i) {
                    Raster::StretchCopy(target, 0, 0, w * scale, h * scale, picture, 0, 0, w, h);
                }
            });
        bench::report("scale " + std::to_string(scale) + ": a frame composed and drawn",
                      "Raster::StretchCopy of the canvas", paired, {}, 1e6 / kDraws, "us");
    }
    return bench::exitCode();
}
