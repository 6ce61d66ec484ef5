/*
 * Checks how GIF frames are composed, scaled, laid out and mirrored. Bytes go through load, which
 * parses and decodes them and sets up the compositor, and then through shown, which draws one
 * frame over two back colours and turns the two pictures into a list of colours with -1 for
 * see-through pixels. One test holds these lists against ImageMagick's output for the fixture
 * files; the others build tiny GIFs whose pixels can be worked out by hand. The compositor lives
 * as long as its Loaded and is drawn from repeatedly, so the order of the shown calls is part of
 * what is tested.
 */
#include "platform/raster/RasterOps.h"
#include "tests/support/GifBytes.h"
#include "tests/widgets/gif/GifFixtures.h"
#include "widgets/animatedgif/GifCompositor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The two back colours differ in all three colour bytes, so a see-through pixel differs between
// the two draws. A drawn pixel is the same in both, even one that happens to equal a back colour,
// as pure green equals kBackB.
constexpr int32_t kBackA = 0x00FF00FF;
constexpr int32_t kBackB = 0x0000FF00;

struct Loaded {
    GifImage gif;
    GifCompositor compositor;
};

// Read, decoded whole and set up as the display does at run time.
std::unique_ptr<Loaded> load(const std::vector<uint8_t>& bytes) {
    auto loaded = std::make_unique<Loaded>();
    loaded->gif.SetBytes(bytes);
    if (loaded->gif.ParseGIF() == 0) {
        return nullptr;
    }
    bool first = true;
    if (!loaded->gif.DecodeFrames(first)) {
        return nullptr;
    }
    bool rest = false;
    // The flag is looked at again after the first call, and the rest is decoded only if it is
    // still true. Setup comes after this, when the frames are complete.
    if (first && !loaded->gif.DecodeFrames(rest)) {
        return nullptr;
    }
    loaded->compositor.Setup(loaded->gif, false);
    return loaded;
}

// Frame k at scale 1 over a back colour.
RasterImage draw(Loaded& loaded, int32_t k, int32_t back) {
    const tyGIFInfo& info = loaded.gif.Info();
    RasterImage target(info.Width, info.Height, back);
    loaded.compositor.DrawFrame(loaded.gif, k, target, info.Width, info.Height, 1, 1, 0, 0);
    return target;
}

// A pixel as the display shows it: -1 where the back colour shows through, else &HBBGGRR.
std::vector<int64_t> shown(Loaded& loaded, int32_t k) {
    const RasterImage a = draw(loaded, k, kBackA);
    const RasterImage b = draw(loaded, k, kBackB);
    // Row by row from the top, so pixel (x, y) is at index y * width + x. In the images one row
    // high below, the index is simply x.
    std::vector<int64_t> pixels;
    for (int32_t y = 0; y < a.Height(); ++y) {
        for (int32_t x = 0; x < a.Width(); ++x) {
            pixels.push_back(a.Pixel(x, y) != b.Pixel(x, y) ? -1 : a.Pixel(x, y));
        }
    }
    return pixels;
}

// ImageMagick's coalesced frames of the file, as raw RGBA.
std::vector<uint8_t> coalesced(const std::vector<uint8_t>& bytes) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("gifcompose-" + std::to_string(::getpid()) + "-" + std::to_string(bytes.size()) + ".gif");
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before convert opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    // With -coalesce every frame comes out at full size, and -alpha set with rgba: gives four
    // bytes per pixel with no headers between frames. If convert is missing, the output is empty
    // and the caller's size check fails.
    const std::string command = "convert '" + path.string() + "' -coalesce -alpha set rgba:- 2>/dev/null";
    std::vector<uint8_t> out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        uint8_t buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.insert(out.end(), buffer, buffer + n);
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return out;
}

// Where the screen is the frames' extent and frame 1 fills it, nothing is left to a choice of ours.
bool comparable(const Loaded& loaded, const std::vector<uint8_t>& bytes) {
    const tyGIFInfo& info = loaded.gif.Info();
    const tyGIFFrame& first = loaded.gif.Frame(1);
    // The GIF header keeps the logical screen size in bytes 6 to 9, low byte first: 0x2C 0x01 is
    // 44 + 256 = 300.
    const int screenW = bytes[6] | (bytes[7] << 8);
    const int screenH = bytes[8] | (bytes[9] << 8);
    // A first frame with disposal 3 is left out because there is no earlier picture to restore, so
    // the result would depend on the program.
    return screenW == info.Width && screenH == info.Height && first.Left == 0 && first.Top == 0 &&
           first.Width == info.Width && first.Height == info.Height && first.Disposal != 3;
}

TEST(GifCompositorTest, FramesMatchImageMagickCoalesced) {
    int compared = 0;
    for (const auto& fixture : GifFixtures(true)) {
        auto loaded = load(fixture.bytes);
        if (!loaded || !comparable(*loaded, fixture.bytes)) {
            continue;
        }
        const std::vector<uint8_t> expected = coalesced(fixture.bytes);
        const tyGIFInfo& info = loaded->gif.Info();
        const size_t frameBytes = static_cast<size_t>(info.Width) * static_cast<size_t>(info.Height) * 4;
        // The raw stream has no frame marks, so its length is the one check on the number of
        // frames. It also keeps the pointer arithmetic below inside the buffer, hence ASSERT and
        // not EXPECT.
        ASSERT_EQ(expected.size(), frameBytes * static_cast<size_t>(loaded->gif.FrameCount())) << fixture.name;
        for (int32_t k = 1; k <= loaded->gif.FrameCount(); ++k) {
            const std::vector<int64_t> ours = shown(*loaded, k);
            int wrong = 0;
            for (size_t i = 0; i < ours.size(); ++i) {
                // For a 2 x 2 image a frame takes 16 bytes, so pixel 1 of frame 3 starts at 16 * 2
                // + 1 * 4 = 36.
                const uint8_t* p = expected.data() + frameBytes * static_cast<size_t>(k - 1) + i * 4;
                // The bytes come as R, G, B, A and are packed with red lowest, as in shown. Alpha
                // 0 counts as see-through and any other alpha as opaque.
                const int64_t theirs = p[3] == 0 ? -1 : (p[2] << 16 | p[1] << 8 | p[0]);
                wrong += ours[i] != theirs ? 1 : 0;
            }
            EXPECT_EQ(wrong, 0) << fixture.name << " frame " << k;
        }
        ++compared;
    }
    std::printf("compared %d files with ImageMagick\n", compared);
    // Fixtures that do not load or are not comparable are skipped, so without this check a run
    // that compared nothing would pass.
    EXPECT_GT(compared, 0);
}

// Red is in the low byte. The expectations below rely on indices 1, 2 and 3 of the FourColours
// table being these three colours in this order.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;

TEST(GifCompositorTest, DisposalAndTransparencyOnTheCanvas) {
    struct Case {
        const char* name;
        int disposal;
        // Frame 3's pixel at (0, 0) after a 2 x 2 red frame, a 1 x 1 green patch at (0, 0) with the disposal,
        // and a transparent 2 x 2 frame 3.
        int64_t patchAfter;
        // The pixel at (1, 0), outside the patch: it must stay red whatever the disposal, which
        // shows that only the patch's own rectangle is undone.
        int64_t otherAfter;
    };
    const Case cases[] = {
        {"keep", 1, kGreen, kRed},
        {"restore to background", 2, -1, kRed},
        {"restore to previous", 3, kRed, kRed},
    };
    for (const auto& c : cases) {
        // The third argument of Control is the transparent index. Frame 3 consists of index 0 with
        // 0 transparent, so it paints nothing and shows the canvas just as frame 2's disposal left
        // it.
        const auto bytes = GifBytes::FourColours(2, 2)
                               .Control(1)
                               .Pixels(0, 0, 2, 2, {1, 1, 1, 1})
                               .Control(c.disposal, 0, 0)
                               .Pixels(0, 0, 1, 1, {2})
                               .Control(1, 0, 0)
                               .Pixels(0, 0, 2, 2, {0, 0, 0, 0})
                               .Trailer()
                               .Data();
        auto loaded = load(bytes);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(shown(*loaded, 2)[0], kGreen) << c.name;
        // Shown twice: the disposal waits for the next frame, so the picture stays.
        EXPECT_EQ(shown(*loaded, 2)[0], kGreen) << c.name;
        const auto third = shown(*loaded, 3);
        EXPECT_EQ(third[0], c.patchAfter) << c.name;
        EXPECT_EQ(third[1], c.otherAfter) << c.name;
        // Back to frame 1 and through again: the same pictures.
        EXPECT_EQ(shown(*loaded, 1)[0], kRed) << c.name;
        EXPECT_EQ(shown(*loaded, 2)[0], kGreen) << c.name;
        EXPECT_EQ(shown(*loaded, 3)[0], c.patchAfter) << c.name;
    }
}

TEST(GifCompositorTest, UncoveredAreaFirstFrameRestoreAndOverallSize) {
    // Frame 1 covers only the left column: without transparency the rest is black, with it transparent.
    auto opaque = load(GifBytes::FourColours(2, 1).Control(1).Pixels(0, 0, 1, 1, {1})
                           .Control(1).Pixels(0, 0, 1, 1, {3}).Trailer().Data());
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->compositor.HasMask());
    // Overall size from the frames, not the logical screen.
    EXPECT_EQ(opaque->gif.Info().Width, 1);
    // The screen is declared 1 x 1, but the second frame sits at x 1 and is 1 wide, so the frames
    // reach 1 + 1 = 2.
    auto wide = load(GifBytes::FourColours(1, 1).Control(1).Pixels(0, 0, 1, 1, {1})
                         .Control(1).Pixels(1, 0, 1, 1, {3}).Trailer().Data());
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->gif.Info().Width, 2);
    // The 0 is black that was really drawn, not -1: no frame has a transparent index, so the
    // uncovered pixel does not let the back colour through.
    EXPECT_EQ(shown(*wide, 1), (std::vector<int64_t>{kRed, 0}));
    EXPECT_EQ(shown(*wide, 2), (std::vector<int64_t>{kRed, kBlue}));

    auto masked = load(GifBytes::FourColours(1, 1).Control(1, 0, 0).Pixels(0, 0, 1, 1, {1}).Control(1, 0, 0)
                           .Pixels(1, 0, 1, 1, {3}).Trailer().Data());
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->compositor.HasMask());
    EXPECT_EQ(shown(*masked, 1), (std::vector<int64_t>{kRed, -1}));

    // Restore-to-previous on frame 1 has nothing earlier: frame 1 stays under frame 2.
    auto first3 = load(GifBytes::FourColours(2, 1).Control(3).Pixels(0, 0, 2, 1, {1, 1})
                           .Control(1).Pixels(1, 0, 1, 1, {3}).Trailer().Data());
    ASSERT_TRUE(first3);
    EXPECT_EQ(shown(*first3, 2), (std::vector<int64_t>{kRed, kBlue}));
}

TEST(GifCompositorTest, EveryFrameRestoringToBackgroundIsDrawnAlone) {
    auto loaded = load(GifBytes::FourColours(2, 1).Control(2, 0, 0).Pixels(0, 0, 2, 1, {1, 0})
                           .Control(2, 0, 0).Pixels(0, 0, 2, 1, {0, 2}).Trailer().Data());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->compositor.HasCanvas());
    EXPECT_EQ(shown(*loaded, 1), (std::vector<int64_t>{kRed, -1}));
    // The 0 at x 0 is transparent and shows the back colour, not frame 1's red, since frame 1 was
    // cleared before frame 2.
    EXPECT_EQ(shown(*loaded, 2), (std::vector<int64_t>{-1, kGreen}));
}

// A transparent index past the colour table still hides its pixels (real files use one); another index
// past the table shows black, the table's missing entries.
TEST(GifCompositorTest, TransparentIndexPastTheColourTableIsHidden) {
    struct Case {
        const char* name;
        bool canvas;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"one frame, drawn alone", false,
         GifBytes::FourColours(3, 1).Control(1, 0, 200).Pixels(0, 0, 3, 1, {1, 200, 201}).Trailer().Data()},
        {"on the canvas", true,
         GifBytes::FourColours(3, 1).Control(1, 0, 200).Pixels(0, 0, 3, 1, {1, 200, 201})
             .Control(1, 0, 200).Pixels(0, 0, 1, 1, {200}).Trailer().Data()},
    };
    for (const Case& c : cases) {
        auto loaded = load(c.bytes);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->compositor.HasCanvas(), c.canvas) << c.name;
        // Index 1 is red, 200 is the transparent index and 201 lies past the four table entries,
        // hence red, see-through and black.
        EXPECT_EQ(shown(*loaded, 1), (std::vector<int64_t>{kRed, -1, 0})) << c.name;
        // With one frame this repeats the check above. With two, frame 2 holds a single
        // transparent pixel over the red one, so the picture must not change.
        EXPECT_EQ(shown(*loaded, loaded->gif.FrameCount()), (std::vector<int64_t>{kRed, -1, 0})) << c.name;
    }
}

TEST(GifCompositorTest, ScaledDrawingSamplesAsStretchCopy) {
    auto loaded = load(GifBytes::FourColours(2, 1).Control(1).Pixels(0, 0, 2, 1, {1, 3})
                           .Control(1).Pixels(0, 0, 2, 1, {2, 3}).Trailer().Data());
    ASSERT_TRUE(loaded);
    RasterImage target(6, 3, kBackA);
    loaded->compositor.DrawFrame(loaded->gif, 1, target, 6, 3, 3, 3, 0, 0);
    // Frame 1 set by hand at its own size and enlarged by StretchCopy. Comparing whole images
    // makes the compositor pick the same source pixel everywhere.
    RasterImage canvas(2, 1);
    canvas.SetPixel(0, 0, kRed);
    canvas.SetPixel(1, 0, kBlue);
    RasterImage expected(6, 3, kBackA);
    Raster::StretchCopy(expected, 0, 0, 6, 3, canvas, 0, 0, 2, 1);
    EXPECT_EQ(target, expected);
}

TEST(GifCompositorTest, LayoutByStretchMode) {
    struct Case {
        int32_t mode, clientW, clientH, gifW, gifH;
        int32_t w, h;
        float scale;
    };
    // Scaling takes the smaller ratio: 300 / 100 = 3 against 300 / 50 = 6 gives 3, so 300 x 150.
    // gifShrinkScaleToFit limits that to 1, gifClip cuts the size to the client (80 of 100)
    // without scaling, and gifActualSize ignores the client. The unknown mode 7 behaves as
    // gifScaleAlways.
    const Case cases[] = {
        {gifScaleAlways, 300, 300, 100, 50, 300, 150, 3.0F},
        {gifShrinkScaleToFit, 300, 300, 100, 50, 100, 50, 1.0F},
        {gifScaleAlways, 50, 300, 100, 50, 50, 25, 0.5F},
        {gifShrinkScaleToFit, 50, 300, 100, 50, 50, 25, 0.5F},
        {gifClip, 300, 300, 100, 50, 100, 50, 1.0F},
        {gifClip, 80, 300, 100, 50, 80, 50, 1.0F},
        {gifActualSize, 10, 10, 100, 50, 100, 50, 1.0F},
        {7, 300, 300, 100, 50, 300, 150, 3.0F},
    };
    for (const auto& c : cases) {
        int32_t w = c.clientW, h = c.clientH;
        float sx = 0, sy = 0;
        GifCompositor::ComputeLayout(c.mode, c.gifW, c.gifH, w, h, sx, sy);
        EXPECT_EQ(w, c.w) << c.mode << " " << c.clientW;
        EXPECT_EQ(h, c.h) << c.mode << " " << c.clientW;
        EXPECT_EQ(sx, c.scale);
        EXPECT_EQ(sy, c.scale);
    }
    // Stretching keeps the client size and scales each axis by itself, 300 / 100 and 200 / 50, so
    // it does not fit the table's single scale.
    int32_t w = 300, h = 200;
    float sx = 0, sy = 0;
    GifCompositor::ComputeLayout(gifStretch, 100, 50, w, h, sx, sy);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(sx, 3.0F);
    EXPECT_EQ(sy, 4.0F);
}

TEST(GifCompositorTest, MirroringMovesAndFlipsFrames) {
    std::vector<uint8_t> indices(20, 1);
    // One blue pixel at the frame's left end makes the flip visible as well as the move.
    indices[0] = 3;
    auto loaded = load(GifBytes::FourColours(100, 1)
                           .Control(1).Pixels(0, 0, 100, 1, std::vector<uint8_t>(100, 0))
                           .Control(1).Pixels(10, 0, 20, 1, indices).Trailer().Data());
    ASSERT_TRUE(loaded);
    GifCompositor::MirrorFrames(loaded->gif, 1, 2, 2);
    // The frame's distance from the right edge becomes its left: 100 - 10 - 20 = 70. Its first
    // pixel becomes its last, so blue moves to 70 + 19 = 89.
    EXPECT_EQ(loaded->gif.Frame(2).Left, 70);
    loaded->compositor.Invalidate();
    EXPECT_EQ(shown(*loaded, 2)[89], kBlue);
    EXPECT_EQ(shown(*loaded, 2)[70], kRed);
    GifCompositor::MirrorFrames(loaded->gif, 1, 2, 2);
    EXPECT_EQ(loaded->gif.Frame(2).Left, 10);
    // The frames were changed outside the compositor after frame 2 had been drawn, so it has to be
    // told before the next draw.
    loaded->compositor.Invalidate();
    EXPECT_EQ(shown(*loaded, 2)[10], kBlue);
}

} // namespace
