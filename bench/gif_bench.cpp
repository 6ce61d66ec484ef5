// Reading and decoding every frame of GIF files from memory: our reader and decoder against giflib's DGifSlurp
// of the same bytes, in the same run, interleaved, each side timed the same way. Two sets: the GIF fixtures
// (icon-sized), or the folder TAVONA_GIF_CORPUS names (tools/gif-corpus.sh), with the goal of a ratio
// (giflib time / ours) of 3 or more; and, as information, a few large frames made here (1920 x 1080,
// photo-like: smooth colour fields with grain, dithered to 252 colours), where the share of the work that is
// LZW decoding, which neither side can skip, is largest. Once a run every frame both sides decoded is
// compared (its place, size and colour indices); a mismatch fails the program.
// Usage: gif_bench [rounds]
#include "bench/BenchRatio.h"
#include "widgets/gif/GifImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
    int64_t pixels = 0; // sum of frame pixels, as giflib counts them
};

struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), r->bytes->size() - r->pos);
    std::memcpy(out, r->bytes->data() + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
}

// Pixels decoded, or -1 when giflib refuses the file.
int64_t giflibSlurp(const std::vector<uint8_t>& bytes) {
    Reader reader{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (gif == nullptr) {
        return -1;
    }
    int64_t pixels = -1;
    if (DGifSlurp(gif) == GIF_OK) {
        pixels = 0;
        for (int i = 0; i < gif->ImageCount; ++i) {
            pixels += static_cast<int64_t>(gif->SavedImages[i].ImageDesc.Width) * gif->SavedImages[i].ImageDesc.Height;
        }
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

int64_t oursDecode(const std::vector<uint8_t>& bytes) {
    GifImage gif;
    gif.SetBytes(bytes);
    const int32_t frames = gif.ParseGIF();
    bool first = true;
    if (frames == 0 || !gif.DecodeFrames(first)) {
        return -1;
    }
    if (first) {
        bool deferred = false;
        gif.DecodeFrames(deferred);
    }
    return gif.Strip().Pixel(0, 0);
}

// Every frame decoded by both sides is the same: place, size and the colour indices of its cell. Files with a
// frame that has no colour table at all are not compared (the readers are not meant to agree on them); false
// and why otherwise.
bool sameFrames(const std::vector<uint8_t>& bytes, bool& compared, std::string& why) {
    compared = false;
    Reader reader{&bytes, 0};
    int error = 0;
    GifFileType* g = DGifOpen(&reader, readFromMemory, &error);
    if (g == nullptr) {
        why = "giflib cannot open it";
        return false;
    }
    const auto close = [&] { DGifCloseFile(g, &error); };
    if (DGifSlurp(g) != GIF_OK) {
        close();
        why = "giflib cannot read it";
        return false;
    }
    for (int i = 0; i < g->ImageCount; ++i) {
        if (g->SavedImages[i].ImageDesc.ColorMap == nullptr && g->SColorMap == nullptr) {
            close();
            return true;
        }
    }
    compared = true;
    GifImage gif;
    gif.SetBytes(bytes);
    bool first = true;
    bool same = gif.ParseGIF() == g->ImageCount && gif.DecodeFrames(first);
    if (same && first) {
        bool deferred = false;
        same = gif.DecodeFrames(deferred);
    }
    if (!same) {
        why = "our frame count or decoding differs";
    }
    for (int i = 0; same && i < g->ImageCount; ++i) {
        const GifImageDesc& d = g->SavedImages[i].ImageDesc;
        const tyGIFFrame& f = gif.Frame(i + 1);
        same = f.Left == d.Left && f.Top == d.Top && f.Width == d.Width && f.Height == d.Height;
        const GifByteType* bits = g->SavedImages[i].RasterBits;
        for (int32_t y = 0; same && y < f.Height; ++y) {
            for (int32_t x = 0; same && x < f.Width; ++x) {
                same = gif.Strip().Pixel(f.DataStart + x, y) == bits[static_cast<size_t>(y) * f.Width + x];
            }
        }
        if (!same) {
            why = "frame " + std::to_string(i + 1) + " differs";
        }
    }
    close();
    return same;
}

// Only files both sides read whole are timed, and every frame of those is compared.
void addInput(std::vector<Input>& inputs, std::string name, std::vector<uint8_t> bytes, int& compared,
              std::vector<std::string>& mismatched) {
    Input input{std::move(name), std::move(bytes), 0};
    input.pixels = giflibSlurp(input.bytes);
    if (input.pixels <= 0 || oursDecode(input.bytes) < 0) {
        return;
    }
    bool wasCompared = false;
    std::string why;
    if (!sameFrames(input.bytes, wasCompared, why)) {
        mismatched.push_back(input.name + ": " + why);
    }
    compared += wasCompared ? 1 : 0;
    inputs.push_back(std::move(input));
}

std::vector<Input> loadInputs(int& compared, std::vector<std::string>& mismatched) {
    const char* corpus = std::getenv("TAVONA_GIF_CORPUS");
    const fs::path folder = corpus != nullptr && *corpus != '\0' ? fs::path(corpus)
                                                                  : fs::path(TAVONA_SOURCE_DIR) / "tests/data/gif";
    std::vector<Input> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".gif") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        addInput(inputs, entry.path().filename().string(),
                 std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                 compared, mismatched);
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    std::printf("inputs: %zu files from %s\n", inputs.size(), folder.c_str());
    return inputs;
}

int writeToMemory(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

// A GIF of `frames` 1920 x 1080 frames like photographs: each a different field of smooth colour waves with
// grain, ordered-dithered to a 6 x 7 x 6 colour cube, written by giflib.
std::vector<uint8_t> photoLikeGif(int frames) {
    constexpr int kW = 1920;
    constexpr int kH = 1080;
    std::vector<uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, writeToMemory, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        const int r = i / 42 % 6, g = i / 6 % 7, b = i % 6;
        map->Colors[i] = {static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 42),
                          static_cast<GifByteType>(b * 51)};
    }
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0, 6);
    std::vector<GifPixelType> line(kW);
    for (int k = 0; k < frames; ++k) {
        EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
        const double phase = k * 1.7;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const double u = x / 300.0;
                const double v = y / 220.0;
                const double channel[3] = {
                    128 + 90 * std::sin(u + phase) * std::cos(v * 0.7) + grain(random),
                    128 + 80 * std::sin(u * 0.6 + v + phase) + grain(random),
                    128 + 70 * std::cos(v * 1.3 - u * 0.4 + phase) + grain(random)};
                const double d = (bayer[y & 3][x & 3] + 0.5) / 16.0;
                const auto level = [&](double c, int steps) {
                    return std::clamp(static_cast<int>(c / 255.0 * (steps - 1) + d), 0, steps - 1);
                };
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(
                    level(channel[0], 6) * 42 + level(channel[1], 7) * 6 + level(channel[2], 6));
            }
            EGifPutLine(gif, line.data(), kW);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return file;
}

template <typename F>
double timeAll(const std::vector<Input>& inputs, int passes, F decode) {
    int64_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p) {
        for (const Input& input : inputs) {
            sink += decode(input.bytes);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sink == -12345) {
        std::puts("");
    }
    return seconds;
}

} // namespace

// Times the set side by side and prints its figures.
void run(const char* title, const std::vector<Input>& inputs, int rounds, const char* goal) {
    int64_t bytes = 0, pixels = 0;
    for (const Input& input : inputs) {
        bytes += static_cast<int64_t>(input.bytes.size());
        pixels += input.pixels;
    }
    // Enough passes over the set for about 50 ms per side and repetition.
    int passes = 1;
    while (timeAll(inputs, passes, giflibSlurp) < 0.05) {
        passes *= 2;
    }
    const bench::Paired paired = bench::pairTimed(
        rounds, [&] { return timeAll(inputs, passes, oursDecode); },
        [&] { return timeAll(inputs, passes, giflibSlurp); });
    std::vector<double> speedUps;
    for (size_t i = 0; i < paired.ours.size(); ++i) {
        speedUps.push_back(paired.peer[i] / paired.ours[i]);
    }
    const double ours = bench::summarise(paired.ours).median;
    const double giflib = bench::summarise(paired.peer).median;
    const bench::Summary speedUp = bench::summarise(speedUps);
    const double mb = static_cast<double>(bytes) * passes / 1e6;
    const double mpx = static_cast<double>(pixels) * passes / 1e6;
    std::printf("%s: %d rounds of %d passes over %lld bytes, %lld pixels\n", title, rounds, passes,
                static_cast<long long>(bytes), static_cast<long long>(pixels));
    std::printf("  ours:   median %.1f MB/s, %.1f Mpx/s\n", mb / ours, mpx / ours);
    std::printf("  giflib: median %.1f MB/s, %.1f Mpx/s\n", mb / giflib, mpx / giflib);
    std::printf("  ratio giflib time / ours (%s): min %.2f median %.2f max %.2f\n", goal, speedUp.min,
                speedUp.median, speedUp.max);
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 15);
    int compared = 0;
    std::vector<std::string> mismatched;
    const std::vector<Input> inputs = loadInputs(compared, mismatched);
    std::vector<Input> large;
    addInput(large, "photo-like 1920 x 1080 x 3", photoLikeGif(3), compared, mismatched);
    for (const std::string& m : mismatched) {
        std::fprintf(stderr, "%s\n", m.c_str());
    }
    bench::check(mismatched.empty() && !inputs.empty() && !large.empty(),
                 "every frame of " + std::to_string(compared) + " files decoded as giflib decodes it");
    if (bench::exitCode() != 0) {
        return 1;
    }
    run(std::getenv("TAVONA_GIF_CORPUS") ? "the corpus" : "the fixtures (icon-sized)", inputs, rounds,
        "goal >= 3.0");
    run("three 1920 x 1080 photo-like frames", large, rounds, "no goal");
    return 0;
}
