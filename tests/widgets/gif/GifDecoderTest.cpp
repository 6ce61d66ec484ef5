/*
 * Tests GIF decoding by building small files in memory, running them through GifImage and
 * comparing the resulting palette indices with ones worked out by hand or from the source pixels.
 * The order of calls is fixed: SetBytes, then ParseGIF, then DecodeFrames up to twice, first with
 * a true flag for frame 1 and then with a false one for the rest. Decoded frames sit side by side
 * in one strip, and FrameCell reads a single frame's rectangle back out of it. Two kinds of
 * refusal are kept apart: files that ParseGIF rejects with 0 frames, and files that parse but fail
 * in DecodeFrames.
 */
#include "tests/support/GifBytes.h"
#include "tests/widgets/gif/GifFixtures.h"
#include "widgets/gif/GifImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses and decodes every frame; the frame count is 0 when parsing failed, decoded false when decoding did.
struct Decoded {
    GifImage gif;
    int32_t frames = 0;
    bool decoded = false;
};

// Runs both decoding steps, so a test sees the finished strip without handling the flag itself.
// When either step fails, frames still holds the parsed count, which lets a test tell a decoding
// failure from a parsing one.
Decoded decodeAll(const std::vector<uint8_t>& bytes) {
    Decoded d;
    d.gif.SetBytes(bytes);
    d.frames = d.gif.ParseGIF();
    bool first = true;
    d.decoded = d.frames > 0 && d.gif.DecodeFrames(first);
    // A flag still true after a successful first call means that just frame 1 was decoded, so the
    // deferred step has to follow.
    if (d.decoded && first) {
        bool deferred = false;
        d.decoded = d.gif.DecodeFrames(deferred);
    }
    return d;
}

// The rows of an image in the order an interlaced file stores them.
std::vector<uint8_t> interlacedOrder(const std::vector<uint8_t>& rows, int w, int h) {
    std::vector<uint8_t> out;
    // Each pair is a pass's first row and its row distance. With h = 5 the passes give rows 0,
    // then 4, then 2, then 1 and 3; a pass that starts at or beyond h adds nothing. The input must
    // hold at least w * h indices.
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < h; y += step) {
            out.insert(out.end(), rows.begin() + y * w, rows.begin() + (y + 1) * w);
        }
    }
    return out;
}

std::vector<uint8_t> pattern(int w, int h, int seed) {
    std::vector<uint8_t> v;
    for (int i = 0; i < w * h; ++i) {
        // The cast keeps the value modulo 256. As 7 is odd, 256 pixels in a row all differ, so a
        // shifted or swapped row shows up in a comparison.
        v.push_back(static_cast<uint8_t>(i * 7 + seed));
    }
    return v;
}

TEST(GifDecoder, FramesLieSideBySideInTheStrip) {
    const auto a = pattern(10, 5, 1), b = pattern(20, 15, 2), c = pattern(30, 10, 3);
    const auto bytes = GifBytes::Header("GIF89a", 1, 1, 8)
                           .Pixels(0, 0, 10, 5, a)
                           .Pixels(5, 5, 20, 15, b)
                           .Pixels(0, 0, 30, 10, interlacedOrder(c, 30, 10), 0, true)
                           .Trailer()
                           .Data();
    GifImage gif;
    gif.SetBytes(bytes);
    ASSERT_EQ(gif.ParseGIF(), 3);

    bool first = true;
    ASSERT_TRUE(gif.DecodeFrames(first));
    EXPECT_TRUE(first) << "the first step decodes frame 1 only";
    EXPECT_EQ(gif.FramesDecoded(), 1);
    // The strip already has its final size after the first step: width 10 + 20 + 30 = 60, height
    // the largest of 5, 15 and 10.
    EXPECT_EQ(gif.Strip().Width(), 60);
    EXPECT_EQ(gif.Strip().Height(), 15);
    // Column 13 is column 3 of frame 2, whose source value there is 3 * 7 + 2 = 23, so a 0 proves
    // the frame has not been written yet.
    EXPECT_EQ(gif.Strip().Pixel(10 + 3, 0), 0) << "frame 2 waits for the deferred step";

    first = false;
    ASSERT_TRUE(gif.DecodeFrames(first));
    EXPECT_FALSE(gif.HasBlocks());
    // DataStart is the sum of the widths before the frame. The offset (5, 5) of frame 2 plays no
    // part in where its pixels are stored.
    EXPECT_EQ(gif.Frame(1).DataStart, 0);
    EXPECT_EQ(gif.Frame(2).DataStart, 10);
    EXPECT_EQ(gif.Frame(3).DataStart, 30);
    EXPECT_EQ(FrameCell(gif, 1), a);
    EXPECT_EQ(FrameCell(gif, 2), b);
    EXPECT_EQ(FrameCell(gif, 3), c) << "interlaced rows land in their places";
    for (int32_t y = 5; y < 15; ++y) {
        EXPECT_EQ(gif.Strip().Pixel(9, y), 0) << "below a short frame the strip stays 0";
    }
}

TEST(GifDecoder, InterlacedRowsInPassOrder) {
    // One pixel per row, valued by its place in the data: the passes take rows 0,8 / 4 / 2,6 / 1,3,5,7,9.
    const std::vector<uint8_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Decoded d = decodeAll(GifBytes::Header("GIF89a", 1, 1, 4).Pixels(0, 0, 1, 10, order, 0, true, 4).Trailer().Data());
    ASSERT_TRUE(d.decoded);
    // Index 5 is the sixth row in the data and the first of the last pass, so it lands in row 1;
    // index 1 is the second row of the first pass and lands in row 8.
    EXPECT_EQ(FrameCell(d.gif, 1), (std::vector<uint8_t>{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
}

struct CodeCase {
    std::string name;
    int w;
    int h;
    // Sets the special codes: size 2 gives clear code 4, end code 5, first free code 6 and a
    // starting width of 3 bits.
    int minCodeSize;
    std::vector<uint8_t> data;
    // Indices row by row, w * h of them, with 0 wherever the data supplies no pixel.
    std::vector<uint8_t> expected;
};

// Takes pairs of a code and its bit width. The widths are given by hand and must follow the
// decoder's own widening, or the codes after a wrong one are read from shifted bits.
std::vector<uint8_t> codes(std::initializer_list<std::pair<int, int>> list) {
    CodeWriter writer;
    for (auto [code, width] : list) {
        writer.Put(code, width);
    }
    return writer.SubBlocks();
}

// Literals 0, 1, 2, ... without a clear code until the table is full, then two codes at width 12, then a clear
// code at 12 and a literal at 9 again.
CodeCase fullTableCase() {
    CodeWriter writer;
    std::vector<uint8_t> expected;
    int width = 9;
    int next = 258;
    writer.Put(256, 9);
    // That is 3849 literals: the first makes no entry, the next 3838 fill 258 to 4095, and the
    // last 10 arrive while the table is full.
    const int literals = 4096 - 258 + 1 + 10;
    auto value = [](int i) { return static_cast<uint8_t>((i * 37) & 0xFF); };
    for (int i = 0; i < literals; ++i) {
        writer.Put(value(i), width);
        expected.push_back(value(i));
        // An entry needs a preceding literal, so the first one after the clear code makes none.
        if (i > 0 && next < 4096) {
            ++next;
            // Literal 254 brings next to 512, so literal 255 is the first written with 10 bits. At
            // 4096 the width stays 12, the widest a GIF code can be.
            if (next >= (1 << width) && width < 12) {
                ++width;
            }
        }
    }
    EXPECT_EQ(width, 12);
    // Entry 258 + j is literal j followed by literal j + 1, made before the table was full.
    writer.Put(300, 12);
    // Code 300 is entry 258 + 42, and 4095 below is 258 + 3837. Both decode correctly only if the
    // extra literals neither replaced nor cleared entries.
    expected.insert(expected.end(), {value(42), value(43)});
    writer.Put(4095, 12);
    expected.insert(expected.end(), {value(3837), value(3838)});
    writer.Put(256, 12);
    // The clear code was still written with 12 bits; the width falls back to 9 only for the code
    // after it.
    writer.Put(7, 9);
    expected.push_back(7);
    writer.Put(257, 9);
    return {"full table keeps its entries until a clear code", static_cast<int>(expected.size()), 1, 8,
            writer.SubBlocks(), expected};
}

// A row of 40 that starts with the given indices, the rest 0.
std::vector<uint8_t> wideRow(std::initializer_list<uint8_t> start) {
    std::vector<uint8_t> row(start);
    row.resize(40, 0);
    return row;
}

TEST(GifDecoder, CodeStreams) {
    // With size 2, code 6 right after the literal 1 is not in the table yet: it stands for the
    // previous string plus its own first index, 1 1, which gives 1 1 1 in total. With size 1 the
    // first free code is 4, which needs 3 bits, so the width grows from 2 to 3 straight after the
    // first literal.
    const std::vector<CodeCase> cases = {
        {"code of the entry being made", 3, 1, 2, codes({{4, 3}, {1, 3}, {6, 3}, {5, 3}}), {1, 1, 1}},
        {"no clear code first", 3, 1, 2, codes({{1, 3}, {2, 3}, {3, 3}, {5, 3}}), {1, 2, 3}},
        {"code above the next free one ends the frame", 4, 1, 2, codes({{4, 3}, {1, 3}, {7, 3}, {1, 3}}),
         {1, 0, 0, 0}},
        {"first code after a clear must be a literal", 4, 1, 2, codes({{4, 3}, {2, 3}, {4, 3}, {6, 3}, {1, 3}}),
         {2, 0, 0, 0}},
        {"data ends without an end code", 4, 1, 2, codes({{4, 3}, {3, 3}, {1, 3}}), {3, 1, 0, 0}},
        {"data ends right after a clear code", 4, 1, 2, codes({{4, 3}, {3, 3}, {4, 3}}), {3, 0, 0, 0}},
        {"clear codes one after another", 4, 1, 2, codes({{4, 3}, {4, 3}, {2, 3}, {4, 3}, {4, 3}, {1, 3}, {5, 3}}),
         {2, 1, 0, 0}},
        {"codes past the frame's pixels are dropped", 2, 1, 2, codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}),
         {1, 2}},
        {"the last string crosses into the last row", 1, 3, 2, codes({{4, 3}, {3, 3}, {6, 3}, {5, 3}}), {3, 3, 3}},
        {"a string crosses rows", 2, 2, 2, codes({{4, 3}, {3, 3}, {3, 3}, {6, 3}, {5, 3}}), {3, 3, 3, 3}},
        {"minimum code size 0 leaves the frame blank", 2, 1, 0, codes({{2, 2}, {1, 2}, {1, 2}}), {0, 0}},
        {"minimum code size 9 leaves the frame blank", 2, 1, 9, codes({{512, 10}, {1, 10}, {1, 10}}), {0, 0}},
        {"minimum code size 1 widens after its first entry", 4, 1, 1, codes({{2, 2}, {1, 2}, {0, 3}, {4, 3}, {3, 3}}),
         {1, 0, 1, 0}},
        fullTableCase(),
        // Wide enough that strings are copied from where they already stand, a chunk at a time.
        {"the entry being made, copied in a wide row", 40, 1, 2, codes({{4, 3}, {1, 3}, {2, 3}, {7, 3}, {5, 4}}),
         wideRow({1, 2, 2, 2})},
        {"data ending after a copied string leaves the rest blank", 40, 1, 2,
         codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {6, 4}}), wideRow({1, 2, 3, 1, 2})},
        {"a string copied from the row above", 6, 2, 2,
         codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {1, 4}, {2, 4}, {6, 4}, {7, 4}, {9, 4}, {5, 4}}),
         {1, 2, 3, 0, 1, 2, 1, 2, 2, 3, 0, 1}},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d =
            decodeAll(GifBytes::Header("GIF89a", 1, 1, 8).Image(0, 0, c.w, c.h, c.minCodeSize, c.data).Trailer().Data());
        // Damaged or cut-off data and unusable minimum code sizes do not make decoding fail; their
        // effect shows only in the pixels left at 0.
        ASSERT_TRUE(d.decoded);
        EXPECT_EQ(FrameCell(d.gif, 1), c.expected);
    }
}

TEST(GifDecoder, BadFrameKeepsItsPixelsAndTheNextFrameDecodes) {
    // Only code 6 is free after the single literal 1, so code 7 ends frame 1 after one pixel.
    // Frame 2 has its own data and starts afresh.
    const auto bytes = GifBytes::Header("GIF89a", 1, 1, 2)
                           .Image(0, 0, 3, 1, 2, codes({{4, 3}, {1, 3}, {7, 3}}))
                           .Pixels(0, 0, 2, 1, {2, 3}, 0, false, 2)
                           .Trailer()
                           .Data();
    const Decoded d = decodeAll(bytes);
    ASSERT_TRUE(d.decoded);
    EXPECT_EQ(FrameCell(d.gif, 1), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(FrameCell(d.gif, 2), (std::vector<uint8_t>{2, 3}));
}

TEST(GifDecoder, FramesWithoutPixelsTakeNoColumn) {
    const auto bytes = GifBytes::Header("GIF89a", 1, 1, 2)
                           .Pixels(0, 0, 2, 2, {1, 2, 3, 0}, 0, false, 2)
                           .Tiny(0, 0, 0, 5)
                           .Tiny(0, 0, 4, 0)
                           .Pixels(0, 0, 3, 1, {3, 2, 1}, 0, false, 2)
                           .Trailer()
                           .Data();
    const Decoded d = decodeAll(bytes);
    ASSERT_EQ(d.frames, 4);
    ASSERT_TRUE(d.decoded);
    // Only the frames with pixels count, 2 + 3 columns; the 4 x 0 frame adds none. The height of 2
    // likewise ignores the 0 x 5 frame.
    EXPECT_EQ(d.gif.Strip().Width(), 5);
    EXPECT_EQ(d.gif.Strip().Height(), 2);
    // Empty frames get the current column as their start without moving it on, so frames 2, 3 and
    // 4 share column 2.
    EXPECT_EQ(d.gif.Frame(2).DataStart, 2);
    EXPECT_EQ(d.gif.Frame(3).DataStart, 2);
    EXPECT_EQ(d.gif.Frame(4).DataStart, 2);
    EXPECT_EQ(FrameCell(d.gif, 4), (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(d.gif.Info().Height, 5) << "an empty frame still counts for the overall size";
}

TEST(GifDecoder, RefusesGifsWithoutPixelsOrBeyondTheLimits) {
    // The limit is 67,108,864 pixels. One 8000 x 8000 frame has 64,000,000, but two side by side
    // make a 16000 x 8000 strip of 128,000,000.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"no pixel at all", GifBytes::Header().Tiny(0, 0, 0, 0).Tiny(3, 3, 7, 0).Trailer().Data()},
        // 8000 x 8000 is within the overall limit (64 Mi pixels); side by side the strip is not.
        {"strip of many frames beyond its limit",
         GifBytes::Header().Tiny(0, 0, 8000, 8000).Tiny(0, 0, 8000, 8000).Trailer().Data()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Decoded d = decodeAll(bytes);
        // Parsing has to succeed here, so that the refusal is shown to come from DecodeFrames.
        EXPECT_GT(d.frames, 0);
        EXPECT_FALSE(d.decoded);
    }
}

// The overall size (largest Left + Width by largest Top + Height) is what the display may size itself to:
// the reader refuses it beyond 64 Mi pixels, canvas or not, before anything is made.
TEST(GifDecoder, RefusesAFirstFrameBeyondTheOverallSizeLimit) {
    // 65535 x 65535 is 4,294,836,225, more than a signed 32-bit product can hold. The last case
    // reaches 8193 x 8192, a single column too many.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"one frame beyond it", GifBytes::Header().Tiny(0, 0, 65535, 65535).Trailer().Data()},
        {"a 1 x 1 frame far out", GifBytes::Header().Tiny(12000, 12000, 1, 1).Trailer().Data()},
        {"one past the limit", GifBytes::Header().Tiny(8192, 8191, 1, 1).Trailer().Data()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        GifImage gif;
        gif.SetBytes(bytes);
        EXPECT_EQ(gif.ParseGIF(), 0);
        EXPECT_EQ(gif.Info().Width, 0);
        EXPECT_EQ(gif.Info().Height, 0);
    }
    // 8192 x 8192 is exactly 64 Mi pixels.
    const Decoded atLimit =
        decodeAll(GifBytes::Header().Control(2).Tiny().Control(2).Tiny(8191, 8191, 1, 1).Trailer().Data());
    // The second frame's far corner brings the overall size to the limit, yet the strip depends on
    // frame widths and heights, not offsets, and stays small.
    EXPECT_EQ(atLimit.frames, 2);
    EXPECT_TRUE(atLimit.decoded);
    EXPECT_EQ(atLimit.gif.Info().Width, 8192);
}

// A damaged descriptor late in the file ends the frames there, as the end of the data would: the good frames
// before it load with the overall size they give, and nothing after it is read.
TEST(GifDecoder, AFarFrameAfterGoodOnesEndsTheFramesThere) {
    const auto a = pattern(4, 3, 1), b = pattern(6, 2, 2), c = pattern(5, 5, 3);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"far frame last", GifBytes::Header("GIF89a", 1, 1, 8)
                               .Pixels(0, 0, 4, 3, a)
                               .Control(1, 5)
                               .Pixels(2, 1, 6, 2, b)
                               .Control(1, 5)
                               .Pixels(1, 1, 5, 5, c)
                               .Control(1, 5)
                               .Tiny(65000, 65000, 1, 1)
                               .Trailer()
                               .Data()},
        {"good frames after the far one", GifBytes::Header("GIF89a", 1, 1, 8)
                                              .Pixels(0, 0, 4, 3, a)
                                              .Control(1, 5)
                                              .Pixels(2, 1, 6, 2, b)
                                              .Control(1, 5)
                                              .Pixels(1, 1, 5, 5, c)
                                              .Tiny(0, 0, 65535, 65535)
                                              .Pixels(0, 0, 4, 3, a)
                                              .Trailer()
                                              .Data()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Decoded d = decodeAll(bytes);
        // The count stays 3 in the second case too, although a well-formed frame follows the far
        // one.
        ASSERT_EQ(d.frames, 3);
        EXPECT_TRUE(d.decoded);
        // The width comes from frame 2 (2 + 6) and the height from frame 3 (1 + 5); the refused
        // frame adds to neither.
        EXPECT_EQ(d.gif.Info().Width, 8);
        EXPECT_EQ(d.gif.Info().Height, 6);
        EXPECT_EQ(FrameCell(d.gif, 1), a);
        EXPECT_EQ(FrameCell(d.gif, 2), b);
        EXPECT_EQ(FrameCell(d.gif, 3), c);
        EXPECT_EQ(d.gif.Frame(3).Disposal, 1);
    }
}

} // namespace
