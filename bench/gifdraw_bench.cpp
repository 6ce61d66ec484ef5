// Drawing frames of the animated GIF display: each step composes the next frame of the largest transparent
// animated fixture and draws it at scale 1 and 2, against a plain Raster::StretchCopy of a picture of the
// same canvas size to the same place, in the same run, interleaved, each side timed the same way. Printed:
// min, median and max of the ratio (our time / StretchCopy's) over the repetitions.
#include "platform/raster/RasterOps.h"
#include "widgets/display/GifCompositor.h"
#include "widgets/display/GifImage.h"

#include <algorithm>
#include <chrono>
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

double seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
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
        constexpr int kRounds = 2000;
        std::vector<double> ratios;
        int32_t frame = 0;
        for (int repetition = 0; repetition < 15; ++repetition) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds; ++i) {
                frame = frame % gif.FrameCount() + 1;
                compositor.DrawFrame(gif, frame, target, w * scale, h * scale, static_cast<float>(scale),
                                     static_cast<float>(scale), 0, 0);
            }
            const double ours = seconds(start);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds; ++i) {
                Raster::StretchCopy(target, 0, 0, w * scale, h * scale, picture, 0, 0, w, h);
            }
            const double plain = seconds(start);
            ratios.push_back(ours / plain);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("scale %d: one frame composed and drawn / StretchCopy of the canvas: min %.2f median %.2f max %.2f\n",
                    scale, ratios.front(), ratios[ratios.size() / 2], ratios.back());
    }
    return 0;
}
