// Reading and decoding every frame of GIF files from memory: our reader and decoder against giflib's DGifSlurp
// of the same bytes, in the same run, interleaved, each side timed the same way. Inputs: the GIF fixtures, or
// the folder TAVONA_GIF_CORPUS names (tools/gif-corpus.sh). Goal: a ratio (giflib time / ours) of 3 or more.
// Usage: gif_bench [rounds]
#include "bench/BenchRatio.h"
#include "widgets/display/GifImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::vector<Input> loadInputs() {
    const char* corpus = std::getenv("TAVONA_GIF_CORPUS");
    const fs::path folder = corpus != nullptr && *corpus != '\0' ? fs::path(corpus)
                                                                  : fs::path(TAVONA_SOURCE_DIR) / "tests/data/gif";
    std::vector<Input> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".gif") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        Input input{entry.path().filename().string(),
                    std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), 0};
        // Only files both sides read whole are timed.
        input.pixels = giflibSlurp(input.bytes);
        if (input.pixels > 0 && oursDecode(input.bytes) >= 0) {
            inputs.push_back(std::move(input));
        }
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    std::printf("inputs: %zu files from %s\n", inputs.size(), folder.c_str());
    return inputs;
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

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 15);
    const std::vector<Input> inputs = loadInputs();
    if (inputs.empty()) {
        std::puts("no GIF files");
        return 1;
    }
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
    std::printf("%d rounds of %d passes over %lld bytes, %lld pixels\n", rounds, passes,
                static_cast<long long>(bytes), static_cast<long long>(pixels));
    std::printf("ours:   median %.1f MB/s, %.1f Mpx/s\n", mb / ours, mpx / ours);
    std::printf("giflib: median %.1f MB/s, %.1f Mpx/s\n", mb / giflib, mpx / giflib);
    std::printf("ratio giflib time / ours (goal >= 3.0): min %.2f median %.2f max %.2f\n", speedUp.min,
                speedUp.median, speedUp.max);
    return 0;
}
