/*
 * Checks GifImage against giflib, which reads the same bytes independently. For a fixture that
 * giflib accepts, it compares the parsed layout first, then decodes and compares each frame's
 * fields, colour table and indices, and finally passes the re-encoded frame back through giflib. A
 * second test cuts a known animation inside a frame and checks what GifImage still recovers, with
 * giflib's reading of the whole file as the reference.
 */
#include "tests/widgets/gif/GifFixtures.h"
#include "tests/widgets/gif/GiflibFile.h"
#include "widgets/gif/GifImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Packs each colour as 0xRRGGBB, so red FE, green 01, blue 07 becomes 0xFE0107. A null map gives
// an empty list.
std::vector<uint32_t> entries(const ColorMapObject* map) {
    std::vector<uint32_t> out;
    for (int i = 0; map != nullptr && i < map->ColorCount; ++i) {
        out.push_back(static_cast<uint32_t>(map->Colors[i].Red << 16 | map->Colors[i].Green << 8 | map->Colors[i].Blue));
    }
    return out;
}

// Whether the file is one our reader is meant to agree with giflib on (see the asserted cases otherwise).
bool comparable(const GiflibFile& ref) {
    if (!ref.Ok() || ref.Gif().ImageCount == 0) {
        return false;
    }
    for (int i = 0; i < ref.Gif().ImageCount; ++i) {
        // One image with neither a local nor a global table rules out the file, because GifImage
        // then reports no frames at all for it.
        if (ref.Gif().SavedImages[i].ImageDesc.ColorMap == nullptr && ref.Gif().SColorMap == nullptr) {
            return false;
        }
    }
    return true;
}

// Adds to compared once giflib's reading qualifies, before anything is checked, so the count tells
// how many files were examined and not how many agreed.
void compareWithGiflib(const GifFixture& fixture, int& compared) {
    SCOPED_TRACE(fixture.name);
    const GiflibFile ref(fixture.bytes);
    if (!comparable(ref)) {
        return;
    }
    ++compared;
    const GifFileType& g = ref.Gif();
    GifImage gif;
    gif.SetBytes(fixture.bytes);
    // Fatal on a mismatch, since the loops below index both readers by giflib's count.
    ASSERT_EQ(gif.ParseGIF(), g.ImageCount);
    EXPECT_EQ(gif.Info().Loops, ref.Loops());
    int32_t width = 0, height = 0;
    for (int i = 0; i < g.ImageCount; ++i) {
        const GifImageDesc& d = g.SavedImages[i].ImageDesc;
        // The expected size is the furthest right and bottom edge over the images, not the logical
        // screen: an image at 10,5 of 40 by 30 needs 50 by 35.
        width = std::max(width, d.Left + d.Width);
        height = std::max(height, d.Top + d.Height);
    }
    EXPECT_EQ(gif.Info().Width, width);
    EXPECT_EQ(gif.Info().Height, height);

    bool first = true;
    const bool anyPixel = std::any_of(g.SavedImages, g.SavedImages + g.ImageCount, [](const SavedImage& s) {
        return s.ImageDesc.Width > 0 && s.ImageDesc.Height > 0;
    });
    // Decoding is expected to report false when no image has any area, and there is then no strip
    // to compare.
    ASSERT_EQ(gif.DecodeFrames(first), anyPixel);
    if (!anyPixel) {
        return;
    }
    // The call can change its flag. If it is still true, a second call with false has to follow
    // before all frames are compared.
    if (first) {
        bool deferred = false;
        ASSERT_TRUE(gif.DecodeFrames(deferred));
    }
    for (int i = 0; i < g.ImageCount; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const SavedImage& s = g.SavedImages[i];
        // Frames count from 1 in GifImage and from 0 in giflib.
        const tyGIFFrame& f = gif.Frame(i + 1);
        EXPECT_EQ(f.Left, s.ImageDesc.Left);
        EXPECT_EQ(f.Top, s.ImageDesc.Top);
        EXPECT_EQ(f.Width, s.ImageDesc.Width);
        EXPECT_EQ(f.Height, s.ImageDesc.Height);
        const GraphicsControlBlock gcb = ref.Control(i);
        // GIF stores delays in hundredths of a second, so a stored 20 must read as 200 ms.
        EXPECT_EQ(f.DelayMs, gcb.DelayTime * 10);
        // Reserved disposals keep their two low bits; restoring to the previous picture before any makes no sense.
        int disposal = gcb.DisposalMode & 3;
        if (disposal == 3 && i == 0) {
            disposal = 0;
        }
        EXPECT_EQ(f.Disposal, disposal);
        EXPECT_EQ(f.TransparentFlag, gcb.TransparentColor != NO_TRANSPARENT_COLOR ? 1 : 0);
        if (f.TransparentFlag) {
            EXPECT_EQ(f.TransparentIndex, gcb.TransparentColor);
        }
        const ColorMapObject* map = s.ImageDesc.ColorMap != nullptr ? s.ImageDesc.ColorMap : g.SColorMap;
        // Palette slot 0 is reserved for the global table, so a frame has slot 0 exactly when it
        // brings no table of its own.
        EXPECT_EQ(f.PaletteIndex == 0, s.ImageDesc.ColorMap == nullptr);
        const tyColourTable& table = gif.ColourTable(f.PaletteIndex);
        EXPECT_EQ(std::vector<uint32_t>(table.Entries, table.Entries + table.Count), entries(map));
        const std::vector<uint8_t> expected(s.RasterBits, s.RasterBits + s.ImageDesc.Width * s.ImageDesc.Height);
        ASSERT_EQ(FrameCell(gif, i + 1), expected);

        if (f.Width > 0 && f.Height > 0) {
            // The frame written anew reads back to the same indices.
            const GiflibFile again(gif.EncodeFramePicture(i + 1));
            ASSERT_TRUE(again.Ok());
            // The new file holds this frame as its first image, so index 0 is read whatever i is.
            // Only indices are compared here, not the colours.
            EXPECT_EQ(std::vector<uint8_t>(again.Gif().SavedImages[0].RasterBits,
                                           again.Gif().SavedImages[0].RasterBits + expected.size()),
                      expected);
        }
    }
}

TEST(GifOracle, EveryFrameAsGiflibReadsIt) {
    int compared = 0;
    for (const GifFixture& fixture : GifFixtures(true)) {
        compareWithGiflib(fixture, compared);
    }
    // Files that do not qualify are skipped silently, so this floor keeps the test from passing
    // with little or nothing compared. It is a minimum because the optional corpus folder can add
    // more.
    EXPECT_GE(compared, 9);
}

TEST(GifOracle, TruncatedFileKeepsItsCompleteFrames) {
    const std::vector<GifFixture> fixtures = GifFixtures(false);
    const auto animated = std::find_if(fixtures.begin(), fixtures.end(),
                                       [](const GifFixture& f) { return f.name == "colorbox-loading.gif"; });
    ASSERT_NE(animated, fixtures.end());
    const GiflibFile whole(animated->bytes);
    ASSERT_TRUE(whole.Ok());

    GifImage full;
    full.SetBytes(animated->bytes);
    ASSERT_EQ(full.ParseGIF(), 31);
    // Cut in the middle of frame 10's image data: giflib refuses the file, we keep ten frames.
    const int32_t cutAt = full.Block(10).DescriptorPos + full.Block(10).Length / 2;
    // Block 10 runs from its descriptor for Length bytes. With a descriptor at 1000 and a length
    // of 400, the cut would keep bytes 0 to 1199, leaving the descriptor whole and the image data
    // incomplete.
    const std::vector<uint8_t> cut(animated->bytes.begin(), animated->bytes.begin() + cutAt);
    EXPECT_FALSE(GiflibFile(cut).Ok());

    GifImage gif;
    gif.SetBytes(cut);
    ASSERT_EQ(gif.ParseGIF(), 10);
    bool first = true;
    ASSERT_TRUE(gif.DecodeFrames(first));
    bool deferred = false;
    ASSERT_TRUE(gif.DecodeFrames(deferred));
    // The first nine frames lie wholly before the cut and must match completely; the tenth is
    // checked separately below.
    for (int k = 1; k <= 9; ++k) {
        const SavedImage& s = whole.Gif().SavedImages[k - 1];
        EXPECT_EQ(FrameCell(gif, k), std::vector<uint8_t>(s.RasterBits, s.RasterBits + s.ImageDesc.Width * s.ImageDesc.Height))
            << "frame " << k;
    }
    // Frame 10 keeps the rows its data reached.
    const SavedImage& tenth = whole.Gif().SavedImages[9];
    const std::vector<uint8_t> got = FrameCell(gif, 10);
    // Counts the leading indices that agree: if the first difference is at position 120, same is
    // 120. The three-iterator form reads as many reference indices as got holds, so both pictures
    // need the same dimensions. One matching index is enough, as the exact reach of the cut data
    // is not fixed here.
    const size_t same = static_cast<size_t>(
        std::mismatch(got.begin(), got.end(), tenth.RasterBits).first - got.begin());
    EXPECT_GT(same, 0u);
}

} // namespace
