/*
 * Loads test inputs from disk as name and byte pairs and reads decoded pixels back out for
 * comparison. Both loaders go through one folder scan, which sorts by path so that runs see the
 * files in the same order.
 */
#include "tests/widgets/gif/GifFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
void addFolder(const std::filesystem::path& folder, std::vector<GifFixture>& out, bool anyName = false) {
    std::vector<std::filesystem::path> files;
    // With an error code, opening a missing folder gives an end iterator instead of throwing, so
    // such a folder adds nothing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && (anyName || ext == ".gif")) {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified, and the byte flip test numbers its seeds by position in this
    // list.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        out.push_back({path.filename().string(),
                       std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
}
} // namespace

std::vector<GifFixture> GifFixtures(bool corpus) {
    std::vector<GifFixture> out;
    addFolder(std::filesystem::path(TAVONA_SOURCE_DIR) / "tests" / "data" / "gif", out);
    const char* folder = std::getenv("TAVONA_GIF_CORPUS");
    if (corpus && folder != nullptr && *folder != '\0') {
        addFolder(folder, out);
    }
    return out;
}

std::vector<GifFixture> GifFuzzFindings() {
    std::vector<GifFixture> out;
    // Findings may carry no .gif extension, so names are not filtered.
    addFolder(std::filesystem::path(TAVONA_SOURCE_DIR) / "tests" / "data" / "gif-fuzz", out, true);
    return out;
}

std::vector<uint8_t> FrameCell(const GifImage& gif, int32_t k) {
    const tyGIFFrame& f = gif.Frame(k);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < f.Height; ++y) {
        for (int32_t x = 0; x < f.Width; ++x) {
            // DataStart serves here as the frame's first column in the strip, so the frames must
            // be decoded first; after parsing alone it is a byte position in the file.
            out.push_back(gif.Strip().Pixel(f.DataStart + x, y));
        }
    }
    return out;
}
