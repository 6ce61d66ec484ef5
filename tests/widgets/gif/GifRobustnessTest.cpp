/*
 * Feeds truncated, randomly altered and previously failing inputs to GifImage through one shared
 * routine. That routine parses, decodes and optionally re-encodes each frame, expecting the same
 * indices back. Damaged input may yield any number of frames, so the checks are about consistency;
 * only prefixes are also held to the frame count of the whole file.
 */
#include "tests/widgets/gif/GifFixtures.h"
#include "widgets/gif/GifImage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Damaged input: meaningful in every build, and the reason for the asan preset (no read past the data, no
// write outside a cell).
namespace {

// Reads, decodes and, when asked, writes each frame anew and reads that back. Returns the frame count.
int32_t exercise(const std::vector<uint8_t>& bytes, bool roundTrip, const std::string& what) {
    GifImage gif;
    gif.SetBytes(bytes);
    const int32_t frames = gif.ParseGIF();
    bool first = true;
    // Finding no frames, or none that can be decoded, is an acceptable outcome for damaged input
    // and not a test failure.
    if (frames == 0 || !gif.DecodeFrames(first)) {
        return frames;
    }
    bool deferred = false;
    if (first) {
        EXPECT_TRUE(gif.DecodeFrames(deferred)) << what;
    }
    for (int32_t k = 1; roundTrip && k <= frames; ++k) {
        const std::vector<uint8_t> file = gif.EncodeFramePicture(k);
        const tyGIFFrame& f = gif.Frame(k);
        if (f.Width == 0 || f.Height == 0) {
            // A frame without area has no picture to write, so the encoder must return no bytes.
            EXPECT_TRUE(file.empty()) << what;
            continue;
        }
        GifImage again;
        again.SetBytes(file);
        bool once = true;
        EXPECT_EQ(again.ParseGIF(), 1) << what << " frame " << k;
        EXPECT_TRUE(again.DecodeFrames(once)) << what << " frame " << k;
        // Both cells come from the strip by frame number, so a frame's different column in the two
        // strips does not matter.
        EXPECT_EQ(FrameCell(again, 1), FrameCell(gif, k)) << what << " frame " << k;
    }
    return frames;
}

TEST(GifRobustness, EveryPrefixOfEveryFixture) {
    for (const GifFixture& fixture : GifFixtures(false)) {
        const int32_t whole = exercise(fixture.bytes, true, fixture.name);
        ASSERT_GT(whole, 0) << fixture.name;
        // Starts with empty input and stops one byte short of the file, whose full length was
        // covered above.
        for (size_t n = 0; n < fixture.bytes.size(); ++n) {
            const std::vector<uint8_t> prefix(fixture.bytes.begin(), fixture.bytes.begin() + static_cast<long>(n));
            // Re-encoding is limited to lengths 0, 61, 122 and so on; the other prefixes are only
            // parsed and decoded.
            const int32_t frames = exercise(prefix, n % 61 == 0, fixture.name + " cut at " + std::to_string(n));
            ASSERT_LE(frames, whole) << fixture.name << " cut at " << n;
        }
    }
}

TEST(GifRobustness, SeededByteFlips) {
    uint32_t seed = 0;
    for (const GifFixture& fixture : GifFixtures(false)) {
        // Each fixture gets its own generator, starting from seed 1, so the length of one file
        // does not alter the flips in the next.
        std::mt19937 random(++seed);
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> bytes = fixture.bytes;
            // Gives 1 to 4 replacements. Positions may repeat, and a new value may equal the old
            // one.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f) {
                // The remainder needs a fixture that is not empty.
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            }
            exercise(bytes, true, fixture.name + " flip seed " + std::to_string(seed) + " case " + std::to_string(i));
        }
    }
}

TEST(GifRobustness, FuzzFindingsReplay) {
    for (const GifFixture& finding : GifFuzzFindings()) {
        exercise(finding.bytes, true, finding.name);
    }
}

} // namespace
