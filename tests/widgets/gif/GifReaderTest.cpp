/*
 * Builds small GIF files in memory and checks how GifImage parses their container, without
 * decoding pixels. A table of cases holds the bytes with the expected frame count, size, loop
 * count and an optional closer check, and one test runs them all through the same parse helper. A
 * separate test pins down where a frame's block begins and ends, which the truncation cases also
 * rely on.
 */
#include "tests/support/GifBytes.h"
#include "widgets/gif/GifImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Hands back the image after parsing only, so DataStart still holds a file position. The count is
// passed out separately to let the caller compare it with FrameCount().
GifImage parsed(const std::vector<uint8_t>& bytes, int32_t* count = nullptr) {
    GifImage gif;
    gif.SetBytes(bytes);
    const int32_t n = gif.ParseGIF();
    if (count != nullptr) {
        *count = n;
    }
    return gif;
}

// A width of -1 means the size is not checked, while loops is compared in every case and so
// defaults to 0.
struct ReaderCase {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t frames;
    int32_t width = -1;
    int32_t height = -1;
    int32_t loops = 0;
    std::function<void(const GifImage&)> check = {};
};

std::vector<ReaderCase> readerCases() {
    // These two sizes place the cuts. Tiny() begins directly with its descriptor, so header plus
    // two tiny images plus 5 ends inside the third descriptor, which takes 10 bytes, and header
    // plus three tiny images minus 2 loses only the end of the third image.
    const size_t headerSize = GifBytes::Header().Size();
    const size_t tinySize = GifBytes().Tiny().Size();
    // Values follow the field order: name, bytes, frames, width, height, loops, check. In the last
    // case a size of 3 promises 8 colours, or 24 bytes, after the 13 bytes of signature and screen
    // descriptor; the cut leaves 20 of them, and no frame may result.
    std::vector<ReaderCase> cases = {
        {"GIF89a", GifBytes::Header("GIF89a").Tiny().Trailer().Data(), 1, 1, 1},
        {"mixed case GIF87a", GifBytes::Header("gIf87A").Tiny().Trailer().Data(), 1, 1, 1},
        {"GIF90a", GifBytes::Header("GIF90a").Tiny().Trailer().Data(), 0},
        {"five bytes", GifBytes::Header().Cut(5), 0},
        {"no image", GifBytes::Header().Trailer().Data(), 0},
        {"no colour table at all", GifBytes::Header("GIF89a", 1, 1, 0).Tiny().Trailer().Data(), 0},
        {"second image without a table fails the whole file",
         GifBytes::Header("GIF89a", 1, 1, 0).Pixels(0, 0, 1, 1, {0}, 1).Tiny().Trailer().Data(), 0},
        {"overall size from the frames, not the screen",
         GifBytes::Header("GIF89a", 500, 500).Tiny(10, 5, 40, 30).Trailer().Data(), 1, 50, 35},
        {"largest right and bottom edge over frames",
         GifBytes::Header().Tiny(0, 20, 5, 5).Tiny(30, 0, 4, 4).Trailer().Data(), 2, 34, 25},
        {"cut in the third image descriptor", GifBytes::Header().Tiny().Tiny().Tiny().Cut(headerSize + 2 * tinySize + 5),
         2},
        {"cut in the third frame's image data", GifBytes::Header().Tiny().Tiny().Tiny().Cut(headerSize + 3 * tinySize - 2),
         3, 1, 1, 0,
         [](const GifImage& gif) {
             // A block whose data breaks off must end at the last byte present, so that its
             // position plus length never points past the data.
             EXPECT_EQ(gif.Block(3).DescriptorPos + gif.Block(3).Length, static_cast<int32_t>(gif.Bytes().size()));
         }},
        {"loop count", GifBytes::Header().Loop(5).Tiny().Trailer().Data(), 1, 1, 1, 5},
        {"loop sub-block of size 4 is skipped whole", GifBytes::Header().Loop(5, "NETSCAPE2.0", 4).Tiny().Trailer().Data(),
         1, 1, 1, 0},
        {"loop identifier in lower case", GifBytes::Header().Loop(7, "netscape2.0").Tiny().Trailer().Data(), 1, 1, 1, 7},
        {"other application extension", GifBytes::Header().Loop(5, "ANIMEXTS1.0").Tiny().Trailer().Data(), 1, 1, 1, 0},
        {"reserved disposals keep their two low bits",
         GifBytes::Header().Control(6).Tiny().Control(4).Tiny().Control(7).Tiny().Control(5).Tiny().Trailer().Data(), 4, 1,
         1, 0,
         [](const GifImage& gif) {
             // With the mask 3, the stored 6, 4, 7 and 5 become 2, 0, 3 and 1.
             EXPECT_EQ(gif.Frame(1).Disposal, 2);
             EXPECT_EQ(gif.Frame(2).Disposal, 0);
             EXPECT_EQ(gif.Frame(3).Disposal, 3);
             EXPECT_EQ(gif.Frame(4).Disposal, 1);
         }},
        {"restore to previous before the first image only becomes 0",
         GifBytes::Header().Control(3).Tiny().Control(3).Tiny().Trailer().Data(), 2, 1, 1, 0,
         [](const GifImage& gif) {
             // The first frame has no earlier picture to return to, so 3 turns into 0 there and
             // stays 3 on the second.
             EXPECT_EQ(gif.Frame(1).Disposal, 0);
             EXPECT_EQ(gif.Frame(2).Disposal, 3);
         }},
        {"longest delay and transparency", GifBytes::Header().Control(1, 0xFFFF, 9).Tiny().Tiny().Trailer().Data(), 2, 1,
         1, 0,
         [](const GifImage& gif) {
             // The largest 16-bit delay is 65535 hundredths, hence 655350 ms, so the field must be
             // wider than 16 bits.
             EXPECT_EQ(gif.Frame(1).DelayMs, 655350);
             EXPECT_EQ(gif.Frame(1).TransparentFlag, 1);
             EXPECT_EQ(gif.Frame(1).TransparentIndex, 9);
             // After parsing, a frame's data starts at its control extension, here right behind
             // the header; a frame without one starts at its descriptor, as the second shows.
             EXPECT_EQ(gif.Frame(1).DataStart, static_cast<int32_t>(GifBytes::Header().Size()));
             // The next frame has no extension: nothing carries over.
             EXPECT_EQ(gif.Frame(2).DelayMs, 0);
             EXPECT_EQ(gif.Frame(2).TransparentFlag, 0);
             EXPECT_EQ(gif.Frame(2).DataStart, gif.Block(2).DescriptorPos);
         }},
        {"a second control extension replaces the first",
         GifBytes::Header().Control(2, 10, 3).Raw({0x21, 0xFE, 2, 'h', 'i', 0}).Control(1, 20).Tiny().Trailer().Data(), 1,
         1, 1, 0,
         [](const GifImage& gif) {
             // All values come from the later extension: disposal 1 and 20 hundredths, or 200 ms.
             // The transparent index 3 of the earlier one must not survive, and the comment block
             // between them makes no difference.
             EXPECT_EQ(gif.Frame(1).Disposal, 1);
             EXPECT_EQ(gif.Frame(1).DelayMs, 200);
             EXPECT_EQ(gif.Frame(1).TransparentFlag, 0);
         }},
        {"zero bytes between blocks", GifBytes::Header().Raw({0, 0}).Tiny().Raw({0}).Tiny().Trailer().Data(), 2, 1, 1},
        {"unknown introducer ends the parse", GifBytes::Header().Tiny().Raw({0x3A}).Tiny().Trailer().Data(), 1, 1, 1},
        {"local tables count up, the global one is slot 0",
         GifBytes::Header("GIF89a", 1, 1, 2).Pixels(0, 0, 1, 1, {0}, 2).Tiny().Pixels(0, 0, 1, 1, {0}, 1).Trailer().Data(),
         3, 1, 1, 0,
         [](const GifImage& gif) {
             // Slots are handed out in file order to frames with their own table, so the frame in
             // between, which uses the global table, takes no number.
             EXPECT_EQ(gif.Frame(1).PaletteIndex, 1);
             EXPECT_EQ(gif.Frame(2).PaletteIndex, 0);
             EXPECT_EQ(gif.Frame(3).PaletteIndex, 2);
             // The size given to the builder is a bit count: 2 makes 4 colours and 1 makes 2.
             EXPECT_EQ(gif.ColourTable(0).Count, 4);
             EXPECT_EQ(gif.ColourTable(0).Entries[3], 0x030303u);
             EXPECT_EQ(gif.ColourTable(1).Count, 4);
             EXPECT_EQ(gif.ColourTable(1).Entries[1], 0xFE0107u);
             EXPECT_EQ(gif.ColourTable(2).Count, 2);
             // Slots beyond Count must read as zero, not as leftovers from a larger table.
             EXPECT_EQ(gif.ColourTable(2).Entries[2], 0u);
         }},
        {"a global table cut short keeps nothing", GifBytes::Header("GIF89a", 1, 1, 3).Cut(13 + 20), 0},
    };
    return cases;
}

TEST(GifReader, EdgeCasesOfTheContainer) {
    for (const ReaderCase& c : readerCases()) {
        SCOPED_TRACE(c.name);
        int32_t count = -1;
        const GifImage gif = parsed(c.bytes, &count);
        EXPECT_EQ(count, c.frames);
        EXPECT_EQ(gif.FrameCount(), c.frames);
        if (c.width >= 0) {
            EXPECT_EQ(gif.Info().Width, c.width);
            EXPECT_EQ(gif.Info().Height, c.height);
        }
        EXPECT_EQ(gif.Info().Loops, c.loops);
        // The closer checks address frames and blocks by number, so they run only when the
        // expected frames exist.
        if (c.check && count == c.frames && count > 0) {
            c.check(gif);
        }
    }
}

TEST(GifReader, FrameBlocksSpanDescriptorThroughTerminator) {
    // Kept without a trailer, so that its size is also the end of the second block; the trailer
    // goes onto a copy.
    const GifBytes bytes = GifBytes::Header().Control(0, 5).Tiny(0, 0, 1, 1).Pixels(0, 0, 2, 1, {1, 0}, 1);
    // Rebuilding the same chain without the second image gives the offset at which that image
    // starts.
    const size_t secondAt = GifBytes::Header().Control(0, 5).Tiny().Size();
    const GifImage gif = parsed(GifBytes(bytes).Trailer().Data());
    ASSERT_EQ(gif.FrameCount(), 2);
    // The control extension in front is not part of the block. Its size does not depend on the
    // delay, so leaving out the 5 here changes nothing.
    EXPECT_EQ(gif.Block(1).DescriptorPos, static_cast<int32_t>(GifBytes::Header().Control(0).Size()));
    EXPECT_EQ(gif.Block(1).Length, static_cast<int32_t>(GifBytes().Tiny().Size()));
    EXPECT_EQ(gif.Block(2).DescriptorPos, static_cast<int32_t>(secondAt));
    EXPECT_EQ(gif.Block(2).Length, static_cast<int32_t>(bytes.Size() - secondAt));
}

} // namespace
