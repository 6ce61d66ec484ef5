#pragma once

#include "widgets/gif/GifImage.h"

#include <cstdint>
#include <string>
#include <vector>

struct GifFixture {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The committed fixtures, and with `corpus` also the files of the folder TAVONA_GIF_CORPUS names.
std::vector<GifFixture> GifFixtures(bool corpus);
// Inputs the fuzz target once failed on (tests/data/gif-fuzz/); not necessarily GIF files.
std::vector<GifFixture> GifFuzzFindings();
// The colour indices of frame k's cell in the decoded strip, row by row.
std::vector<uint8_t> FrameCell(const GifImage& gif, int32_t k);
