/*
 * Checks the drawing routines on RasterImage pixel by pixel: copies, stretches, flood fill,
 * blending, masks, edges, tiles and text. Most tests draw on a small target of known colour and
 * read the pixels back. Copies use a source whose pixels encode their own position, so a wrong
 * pixel shows where it came from. Where results are too many to list, a slow reference works them
 * out: a sampling loop, a neighbour search, or Qt's own painter. Colours keep red in the lowest
 * byte, and rectangles leave out their right and bottom edges.
 */
#include "platform/raster/RasterOps.h"
#include "platform/raster/FakeTextEngine.h"
#include "platform/raster/QtTextEngine.h"
#include "platform/raster/RasterImage.h"
#include "platform/raster/RasterMask.h"
#include "tests/support/TempFolder.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Pixels that name their place: x in red, y in green.
RasterImage positionImage(int32_t w, int32_t h) {
    RasterImage image(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The pixel at (3, 2) becomes 0x400203. The fixed blue part keeps source pixels apart
            // from 0, which is read outside an image, and from the target colours used below.
            // Width and height must stay within 256 for the encoding to hold.
            image.SetPixel(x, y, x | (y << 8) | 0x400000);
        }
    }
    return image;
}

// The colour positionImage gives to (x, y); the two formulas must stay the same.
int32_t at(int32_t x, int32_t y) {
    return x | (y << 8) | 0x400000;
}

// One row of the target as source x positions (-1 where the target kept its colour).
std::vector<int32_t> sourceColumns(const RasterImage& target, int32_t y, int32_t untouched) {
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < target.Width(); ++x) {
        const int32_t p = target.Pixel(x, y);
        // The red byte is the source column. Passing -1 as the untouched colour turns the marking
        // off, because Pixel gives only 24-bit colours.
        columns.push_back(p == untouched ? -1 : (p & 0xFF));
    }
    return columns;
}

TEST(RasterImage, KeepsColoursResizesAndRoundTripsThroughPng) {
    RasterImage image(3, 2, 0x123456);
    // The top byte is dropped on writing: only the lower three bytes come back.
    image.SetPixel(2, 1, 0xFF000001);
    EXPECT_EQ(image.Pixel(2, 1), 0x000001);
    EXPECT_EQ(image.Pixel(3, 0), 0);
    image.SetPixel(-1, 0, 0xFFFFFF);
    // Grows the width and cuts the height in one call: kept pixels stay in place, and only the new
    // column takes the fill colour.
    image.Resize(4, 1, 0xABCDEF);
    EXPECT_EQ(image.Height(), 1);
    EXPECT_EQ(image.Pixel(0, 0), 0x123456);
    EXPECT_EQ(image.Pixel(3, 0), 0xABCDEF);

    TempFolder folder;
    const RasterImage original = positionImage(17, 9);
    const std::string path = folder.file("image.png");
    ASSERT_TRUE(original.SavePng(path));
    EXPECT_TRUE(RasterImage::LoadPng(path) == original);
    // A file that cannot be loaded gives an empty image, which callers can test for.
    EXPECT_TRUE(RasterImage::LoadPng(folder.file("missing.png")).IsEmpty());
}

TEST(RasterStretch, FollowsTheOneSamplingRuleInBothDirectionsAndMirrors) {
    struct Case {
        const char* name;
        int32_t dx, dw, sx, sw;
        std::vector<int32_t> columns;
    };
    // Each target column i takes source column (2i + 1) * sw / (2 * dw), rounded down, which
    // samples at the column's middle. Widening 2 to 7 gives 5 * 2 / 14 = 0 for i = 2 and 7 * 2 /
    // 14 = 1 for i = 3. Narrowing 7 to 3 gives 7 / 6, 21 / 6 and 35 / 6, so columns 1, 3 and 5. A
    // negative width starts at the given column and runs to the left.
    const Case cases[] = {
        {"same size", 0, 4, 2, 4, {2, 3, 4, 5, -1, -1, -1, -1}},
        {"widen 2 to 7", 0, 7, 0, 2, {0, 0, 0, 1, 1, 1, 1, -1}},
        {"narrow 7 to 3", 1, 3, 0, 7, {-1, 1, 3, 5, -1, -1, -1, -1}},
        {"mirrored source", 0, 4, 3, -4, {3, 2, 1, 0, -1, -1, -1, -1}},
        {"mirrored target", 3, -4, 0, 4, {3, 2, 1, 0, -1, -1, -1, -1}},
        {"both mirrored", 3, -4, 3, -4, {0, 1, 2, 3, -1, -1, -1, -1}},
        {"clipped left", -2, 5, 0, 5, {2, 3, 4, -1, -1, -1, -1, -1}},
        {"source beyond its image", 0, 4, 8, 4, {8, 9, -1, -1, -1, -1, -1, -1}},
        {"empty", 0, 0, 0, 4, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    const RasterImage source = positionImage(10, 1);
    for (const Case& c : cases) {
        RasterImage target(8, 1, 0x0F0F0F);
        Raster::StretchCopy(target, c.dx, 0, c.dw, 1, source, c.sx, 0, c.sw, 1);
        EXPECT_EQ(sourceColumns(target, 0, 0x0F0F0F), c.columns) << c.name;
    }
    // The same rule for rows, with the source upside down: of five target rows, row 0 takes source
    // row 1, and row 2, where 5 * 2 / 10 reaches 1, takes source row 0.
    RasterImage tall(1, 5);
    Raster::StretchCopy(tall, 0, 0, 1, 5, positionImage(1, 2), 0, 1, 1, -2);
    EXPECT_EQ(tall.Pixel(0, 0), at(0, 1));
    EXPECT_EQ(tall.Pixel(0, 2), at(0, 0));
}

// Stretches of two thousand million columns of which only a hundred show: the visible columns take their
// source by the sampling rule (worked out here in 64 bits), including runs cut by the target's edge, and
// columns whose source lies outside the source image stay as they were.
TEST(RasterStretch, HugeStretchesDrawTheirVisibleColumnsByTheRule) {
    struct Case {
        const char* name;
        int32_t dx, dw, sx, sw;
    };
    // In the first case column 0 of the target is i = 1000000003. The rule gives offset 2000000007
    // / 10 = 200000000, and adding the source start gives column 3. Only two visible columns show
    // it, although a full run is five wide: the rest of the run lies left of the target.
    const Case cases[] = {
        {"widened five times", -1'000'000'003, 2'000'000'000, -199'999'997, 400'000'000},
        {"mirrored source", -1'000'000'003, 2'000'000'000, 200'000'015, -400'000'000},
        {"mirrored target", 1'000'000'096, -2'000'000'000, -199'999'990, 400'000'000},
        {"widened past the target's left edge", -1'999'999'950, 2'000'000'000, -399'999'995, 400'000'000},
    };
    const RasterImage source = positionImage(12, 1);
    for (const Case& c : cases) {
        RasterImage target(100, 1, 0x0F0F0F);
        Raster::StretchCopy(target, c.dx, 0, c.dw, 1, source, c.sx, 0, c.sw, 1);
        // The product (2i + 1) * m reaches about 1.6e18, far beyond 32 bits but still within 64.
        const int64_t n = std::abs(static_cast<int64_t>(c.dw));
        const int64_t m = std::abs(static_cast<int64_t>(c.sw));
        // A negative width counts leftwards from dx, so the leftmost column is dx + dw + 1: a
        // start of 3 with width -4 covers columns 0 to 3.
        const int64_t targetStart = c.dw < 0 ? int64_t{c.dx} + c.dw + 1 : c.dx;
        const int64_t sourceStart = c.sw < 0 ? int64_t{c.sx} + c.sw + 1 : c.sx;
        std::vector<int32_t> expected;
        for (int64_t x = 0; x < target.Width(); ++x) {
            const int64_t i = x - targetStart;
            const int64_t offset = (2 * i + 1) * m / (2 * n);
            // The offset runs backwards only if exactly one side is mirrored; two mirrorings
            // cancel out.
            const int64_t column = sourceStart + (((c.dw < 0) != (c.sw < 0)) ? m - 1 - offset : offset);
            // The start lies left of the target in each of these cases, so i cannot be negative
            // and only its upper end needs a check. In the last case the stretch ends after 50
            // visible columns.
            expected.push_back(i < n && column >= 0 && column < source.Width() ? static_cast<int32_t>(column)
                                                                               : -1);
        }
        EXPECT_EQ(sourceColumns(target, 0, 0x0F0F0F), expected) << c.name;
        // Guards the test itself: if no source column were visible, an untouched target would pass
        // without proving anything.
        EXPECT_NE(expected, std::vector<int32_t>(100, -1)) << c.name << ": the case shows nothing";
    }
}

TEST(RasterCopy, CopiesWithinOneImageEvenWhenOverlapping) {
    RasterImage image = positionImage(6, 1);
    // Source and target overlap by four columns. Copying left to right without care would read
    // pixels already overwritten and spread column 0 over the row.
    Raster::Copy(image, 1, 0, 5, 1, image, 0, 0);
    EXPECT_EQ(sourceColumns(image, 0, -1), (std::vector<int32_t>{0, 0, 1, 2, 3, 4}));
    // The rectangle covers columns 1 to 4, so 0 1 2 3 turns into 3 2 1 0 and the last column keeps
    // its 4.
    Raster::Mirror(image, {1, 0, 5, 1}, true, false);
    EXPECT_EQ(sourceColumns(image, 0, -1), (std::vector<int32_t>{0, 3, 2, 1, 0, 4}));
}

// The sampling rule pixel by pixel, as a reference: target pixel (dx + i, dy + j) of a same-direction stretch
// takes source pixel (sx + floor((2i + 1) * sw / (2 * dw)), likewise for y), where both lie inside their
// images.
RasterImage stretchedByRule(RasterImage target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            const RasterImage& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    for (int32_t j = 0; j < dh; ++j) {
        for (int32_t i = 0; i < dw; ++i) {
            // Widening 8 to 184 repeats each source column 23 times: i = 22 gives 45 * 8 / 368 = 0
            // and i = 23 gives 47 * 8 / 368 = 1. The sizes must be positive, as mirroring is not
            // handled here.
            const int32_t x = sx + (2 * i + 1) * sw / (2 * dw);
            const int32_t y = sy + (2 * j + 1) * sh / (2 * dh);
            // The target was passed by value, so writing to it leaves the caller's image alone and
            // the expected result can be worked out before the real drawing.
            if (target.Contains(dx + i, dy + j) && source.Contains(x, y)) {
                target.SetPixel(dx + i, dy + j, source.Pixel(x, y));
            }
        }
    }
    return target;
}

TEST(RasterCopy, RowCopiesAndStretchesMatchTheSamplingRulePixelForPixel) {
    struct Case {
        const char* name;
        int32_t dx, dy, dw, dh, sx, sy, sw, sh;
        bool sameImage;
    };
    const Case cases[] = {
        {"same size, clipped on every side", -3, -2, 30, 20, 1, -1, 30, 20, false},
        {"same image, moved down and right", 2, 3, 12, 9, 0, 0, 12, 9, true},
        {"same image, moved up and left", 0, 0, 12, 9, 3, 4, 12, 9, true},
        {"widened eight to 184, as a box edge", 1, 0, 184, 8, 2, 2, 8, 8, false},
        {"heightened, rows repeat", 0, 1, 8, 44, 4, 4, 8, 3, false},
        {"narrowed 23 to 5", 2, 2, 5, 7, 0, 0, 23, 14, false},
        {"widened, source partly outside", -4, 0, 40, 6, -2, 10, 9, 3, false},
        {"same image, widened over itself", 0, 0, 20, 12, 2, 2, 5, 4, true},
    };
    for (const Case& c : cases) {
        RasterImage source = positionImage(16, 14);
        // The byte above a colour is never copied.
        source.Bits()[16 * 3 + 5] |= 0xFF000000u;
        // Kept because a copy within one image overwrites its own source; the reference has to
        // read the pixels as they were before.
        const RasterImage original = source;
        RasterImage other(24, 18, 0x0F0F0F);
        RasterImage& target = c.sameImage ? source : other;
        // Must be computed before the drawing below, as it starts from the target's present
        // pixels.
        const RasterImage expected =
            stretchedByRule(target, c.dx, c.dy, c.dw, c.dh, original, c.sx, c.sy, c.sw, c.sh);
        // Equal sizes go through Copy and the rest through StretchCopy, so one table holds both to
        // the same rule.
        if (c.dw == c.sw && c.dh == c.sh) {
            // With sameImage, source and target are the very same object, which is what puts the
            // overlap handling to the test.
            Raster::Copy(target, c.dx, c.dy, c.dw, c.dh, c.sameImage ? target : original, c.sx, c.sy);
        } else {
            Raster::StretchCopy(target, c.dx, c.dy, c.dw, c.dh, c.sameImage ? target : original, c.sx, c.sy,
                                c.sw, c.sh);
        }
        EXPECT_TRUE(target == expected) << c.name;
        for (int32_t i = 0; i < target.Width() * target.Height(); ++i) {
            // Index 16 * 3 + 5 is pixel (5, 3) of the source. Its top byte may remain there when
            // the source is also the target, but must not turn up anywhere else.
            if (target.Bits()[i] >> 24) {
                EXPECT_TRUE(c.sameImage && i == 16 * 3 + 5) << c.name << ": a copy carried the byte at " << i;
            }
        }
    }
}

TEST(RasterCopy, KeyedCopyLeavesKeyColouredPixelsOut) {
    RasterImage picture(3, 1, 0xD0A89F);
    picture.SetPixel(1, 0, 0x0000FF);
    RasterImage target(5, 1, 0x111111);
    // The outer two picture pixels have the key colour, so the target shows through at columns 1
    // and 3.
    Raster::KeyedCopy(target, 1, 0, 3, 1, picture, 0, 0, 3, 1, 0xD0A89F);
    EXPECT_EQ(target.Pixel(1, 0), 0x111111);
    EXPECT_EQ(target.Pixel(2, 0), 0x0000FF);
    EXPECT_EQ(target.Pixel(3, 0), 0x111111);
}

TEST(RasterFloodFill, FillsTheConnectedSurfaceWithinItsBoundsOnly) {
    // A ring of 1s with an inside of 0s, on a background of 0s that runs past the bounds.
    const char* rows[] = {
        "0000000000", "0111110000", "0100010000", "0101010000", "0100010000", "0111110000", "0000000000",
    };
    auto build = [&] {
        RasterImage image(10, 7);
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                image.SetPixel(x, y, rows[y][x] == '1' ? 0xFFFFFF : 0x777777);
            }
        }
        return image;
    };
    struct Case {
        const char* name;
        int32_t x, y;
        tyRECT bounds;
        int32_t filled;
    };
    // The image has 70 pixels. The ring takes 16 and encloses 9, one of which is a single 1 in the
    // middle, so 8 can be filled inside and 45 outside. In the 3 by 3 bounds five pixels connect;
    // the one at (2, 2) has the right colour but lies within the ring.
    const Case cases[] = {
        {"inside the ring", 2, 2, {0, 0, 10, 7}, 8},
        {"outside, whole image", 0, 0, {0, 0, 10, 7}, 70 - 16 - 9},
        {"outside, bounded", 0, 0, {0, 0, 3, 3}, 5},
        {"seed outside its bounds", 8, 5, {0, 0, 3, 3}, 0},
        {"seed not of the surface", 1, 1, {0, 0, 10, 7}, 0},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because a fill changes the surface colour that the next one
        // would look for.
        RasterImage image = build();
        const int32_t filled = Raster::FloodFillSurface(image, c.x, c.y, 0x777777, 0x00FF00, c.bounds);
        EXPECT_EQ(filled, c.filled) << c.name;
        int32_t green = 0;
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                green += image.Pixel(x, y) == 0x00FF00 ? 1 : 0;
                if (image.Pixel(x, y) == 0x00FF00) {
                    EXPECT_TRUE(x >= c.bounds.Left && x < c.bounds.Right && y >= c.bounds.Top &&
                                y < c.bounds.Bottom)
                        << c.name << " leaked to " << x << "," << y;
                }
            }
        }
        // The returned number must agree with the pixels really painted, not only with the
        // expected count.
        EXPECT_EQ(green, c.filled) << c.name;
    }
    // Diagonal neighbours do not connect.
    RasterImage diagonal(2, 2, 0xFFFFFF);
    diagonal.SetPixel(0, 0, 0);
    diagonal.SetPixel(1, 1, 0);
    // The two black pixels touch only at a corner, so just the seed is filled.
    EXPECT_EQ(Raster::FloodFillSurface(diagonal, 0, 0, 0, 0x0000FF, {0, 0, 2, 2}), 1);
}

// Every pixel 4-connected to the seed through the surface colour, found the slow way, as a reference.
std::vector<bool> reachable(const RasterImage& image, int32_t x, int32_t y, int32_t surface,
                            const tyRECT& r) {
    std::vector<bool> seen(static_cast<size_t>(image.Width() * image.Height()));
    std::vector<std::pair<int32_t, int32_t>> todo{{x, y}};
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        // The image test has to come before the lookup in seen, since a position outside the image
        // would index past the vector or into another row.
        if (px < r.Left || py < r.Top || px >= r.Right || py >= r.Bottom || !image.Contains(px, py) ||
            seen[static_cast<size_t>(py * image.Width() + px)] || image.Pixel(px, py) != surface) {
            continue;
        }
        seen[static_cast<size_t>(py * image.Width() + px)] = true;
        // Neighbours are added unchecked and may be added more than once; the test at the top of
        // the loop drops them when they are taken off. Diagonals are left out on purpose.
        todo.insert(todo.end(), {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}});
    }
    return seen;
}

TEST(RasterFloodFill, FillsExactlyTheReachableSurfaceOfWindingShapes) {
    // Spirals, combs and pockets that a scanline fill reaches only by turning back along rows it came from.
    const std::vector<std::vector<const char*>> shapes = {
        {"0000000000000", "0111111111110", "0100000000010", "0101111111010", "0101000001010", "0101011101010",
         "0101010001010", "0101011111010", "0101000000010", "0101111111110", "0100000000000"},
        {"1010101010101", "1010101010101", "1010101010101", "0000000000000", "1101101101101",
         "0000000000001"},
        {"0001000", "0101010", "0101010", "0100010", "0111110", "0000000"},
    };
    for (size_t s = 0; s < shapes.size(); ++s) {
        const auto& rows = shapes[s];
        // The width is read from the first row alone, so the rows of a shape must all be equally
        // long.
        const auto w = static_cast<int32_t>(std::string(rows[0]).size());
        const auto h = static_cast<int32_t>(rows.size());
        // Every pixel serves as a seed once, walls included; from a wall nothing is reachable and
        // nothing may be filled.
        for (int32_t seedY = 0; seedY < h; ++seedY) {
            for (int32_t seedX = 0; seedX < w; ++seedX) {
                RasterImage image(w, h);
                for (int32_t y = 0; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        image.SetPixel(x, y, rows[y][x] == '1' ? 0x111111 : 0x777777);
                    }
                }
                // For every third seed column the bounds leave out the last row, so the same
                // shapes are also filled with a way round cut off.
                const tyRECT bounds{0, 0, w, h - (seedX % 3 == 0 ? 1 : 0)};
                const std::vector<bool> expected = reachable(image, seedX, seedY, 0x777777, bounds);
                const int32_t filled =
                    Raster::FloodFillSurface(image, seedX, seedY, 0x777777, 0x00FF00, bounds);
                int32_t count = 0;
                for (int32_t i = 0; i < w * h; ++i) {
                    const bool green = image.Pixel(i % w, i / w) == 0x00FF00;
                    count += green ? 1 : 0;
                    // Fatal, so that the first wrong pixel ends the test instead of flooding the
                    // output.
                    ASSERT_EQ(green, expected[static_cast<size_t>(i)])
                        << "shape " << s << " seed " << seedX << "," << seedY << " pixel " << i % w << ","
                        << i / w;
                }
                EXPECT_EQ(filled, count) << "shape " << s << " seed " << seedX << "," << seedY;
            }
        }
    }
}

TEST(RasterBlend, ConstantAlphaBlendsEachChannel) {
    struct Case {
        int32_t alpha;
        int32_t expected;
    };
    // Source 200/0/255 over target 100/50/0 per channel.
    const Case cases[] = {{0, 0x003264}, {255, 0xFF00C8}, {128, 0x801996}, {-5, 0x003264}, {300, 0xFF00C8}};
    // Each channel is (source * alpha + target * (255 - alpha)) / 255, rounded to nearest. At 128,
    // green is 50 * 127 / 255 = 24.9 and becomes 25, red becomes 150 and blue 128. Values outside
    // 0 to 255 act like the nearer end.
    for (const Case& c : cases) {
        RasterImage target(1, 1, 0x003264);
        const RasterImage source(1, 1, 0xFF00C8);
        Raster::AlphaBlend(target, 0, 0, 1, 1, source, 0, 0, 1, 1, c.alpha);
        EXPECT_EQ(target.Pixel(0, 0), c.expected) << "alpha " << c.alpha;
    }
}

TEST(RasterMask, MasksPaintAndEmbossTheDisabledLook) {
    RasterImage picture(2, 2, 0xFF00FF);
    picture.SetPixel(0, 0, 0x000000);
    // The mask marks pixels that differ from the key colour, here only the black one.
    const RasterMask ink = RasterMask::FromKeyColour(picture, 0xFF00FF);
    EXPECT_EQ(ink.Count(), 1);
    RasterImage target(3, 3, 0x808080);
    // The ink is drawn in the light colour one pixel down and to the right, and in the dark colour
    // at its own place. That gives white at (1, 1) and dark grey at (0, 0).
    Raster::DrawDisabled(target, ink, 0, 0, 0xFFFFFF, 0x404040);
    EXPECT_EQ(target.Pixel(0, 0), 0x404040);
    EXPECT_EQ(target.Pixel(1, 1), 0xFFFFFF);
    EXPECT_EQ(target.Pixel(2, 2), 0x808080);
}

TEST(RasterFocus, FocusFrameInvertsEveryOtherPixelOfTheFrame) {
    RasterImage target(4, 3, 0x000000);
    Raster::DrawFocusRect(target, {0, 0, 4, 3});
    // Pixels of the frame are inverted where x + y is even. In the middle row that is only x = 3;
    // (1, 1) would also be even but is not part of the frame.
    const char* expected[] = {"X.X.", "...X", "X.X."};
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(target.Pixel(x, y) == 0xFFFFFF, expected[y][x] == 'X') << x << "," << y;
        }
    }
}

TEST(FakeText, PlacesFixedCellsAndUnderlinesThePrefixedCharacter) {
    FakeTextEngine text;
    TextFont font;
    font.Size = 12; // 16 pixels: cells 8 x 16
    EXPECT_EQ(text.Measure(font, "Ab c"), (TextSize{32, 16}));
    // Measure counts the ampersand as an ordinary character, so this is three cells, not two.
    EXPECT_EQ(text.Measure(font, "&Ok"), (TextSize{24, 16}));
    EXPECT_EQ(text.Metrics(font).Height, 16);

    RasterImage target(40, 20, 0xFFFFFF);
    // With the last argument set, the ampersand takes no cell: "O" covers columns 2 to 9, the
    // blank 10 to 17 and "k" 18 to 25. The underline is the cell's last row, 1 + 15 = 16.
    text.Draw(target, 2, 1, font, 0x0000FF, "&O k", true);
    EXPECT_EQ(target.Pixel(2, 1), 0xFFFFFF);   // first row of a cell stays clear
    EXPECT_EQ(target.Pixel(2, 2), 0x0000FF);   // "O"
    EXPECT_EQ(target.Pixel(9, 5), 0xFFFFFF);   // last column of a cell stays clear
    EXPECT_EQ(target.Pixel(9, 16), 0x0000FF);  // underline of "O" spans the cell
    EXPECT_EQ(target.Pixel(12, 5), 0xFFFFFF);  // blank
    EXPECT_EQ(target.Pixel(18, 5), 0x0000FF);  // "k"
    EXPECT_EQ(target.Pixel(25, 16), 0xFFFFFF); // "k" has no underline
    EXPECT_EQ(target.Pixel(26, 5), 0xFFFFFF);  // nothing after the text

    int32_t marked = 0;
    // A doubled ampersand leaves one, a single one marks the next character, and one at the end
    // disappears. The mark is an index into the stripped text, where "c" is at 3.
    EXPECT_EQ(TextEngine::StripPrefix(U"a&&b&c&", marked), U"a&bc");
    EXPECT_EQ(marked, 3);
}

// One expected pixel of a drawn line: whether (x, y) carries ink.
struct PixelInk {
    int32_t x, y;
    bool ink;
};

// Fixed cells make the widths exact: a cut keeps whole characters (UTF-8 ones too) and drops blanks before
// the dots; after right-to-left text a right-to-left mark (a cell here) keeps the dots at its reading end.
TEST(FakeText, ElidedKeepsWholeCharactersThenDots) {
    FakeTextEngine text;
    const TextFont font;
    const int32_t cell = FakeTextEngine::CellWidth(font);
    struct Case {
        std::string line;
        int32_t cells;
        std::string shown;
    };
    // The three dots take three cells, so five cells leave room for two characters. In two cells
    // the dots are still given whole, although they do not fit. With right-to-left text the mark
    // costs one more cell: six cells hold two letters, three dots and the mark. When the kept part
    // ends in Latin letters, no mark is added.
    for (const Case& c :
         {Case{"abcdef", 6, "abcdef"}, Case{"abcdef", 5, "ab..."}, Case{"ab def", 5, "ab..."},
          Case{"\xC3\xA9t\xC3\xA9 long", 5, "\xC3\xA9t..."}, Case{"abcdef", 2, "..."}, Case{"", 0, ""},
          Case{"\xD7\x90\xD7\x91 \xD7\x92\xD7\x93\xD7\x94\xD7\x95", 6, "\xD7\x90\xD7\x91...\xE2\x80\x8F"},
          Case{"\xD7\x90\xD7\x91 cd ef", 7, "\xD7\x90\xD7\x91 c..."}}) {
        SCOPED_TRACE(c.line + " in " + std::to_string(c.cells));
        EXPECT_EQ(text.Elided(font, c.line, c.cells * cell), c.shown);
    }
}

TEST(FakeText, EscapementTurnsTheLineAboutItsCorner) {
    FakeTextEngine text;
    TextFont font;
    font.Size = 6; // 8 pixels: cells 4 x 8
    font.Escapement = 900;
    RasterImage target(20, 20, 0xFFFFFF);
    // Escapement counts tenths of a degree, so 900 is a quarter turn to the left. Text column c
    // lands on row 14 - c and text row r on column 5 + r. The clear last column of "a" is
    // therefore row 11, and "b" begins at row 10.
    text.Draw(target, 5, 15, font, 0, "ab");
    // Running upwards from (5, 15): the line's first row becomes column 5, its first column row 14.
    const PixelInk cases[] = {{5, 14, false}, {6, 14, true}, {6, 12, true},  {6, 11, false},  {6, 10, true},
                              {6, 8, true},   {6, 7, false}, {12, 14, true}, {13, 14, false}, {6, 15, false}};
    for (const PixelInk& c : cases) {
        EXPECT_EQ(target.Pixel(c.x, c.y) == 0, c.ink) << c.x << "," << c.y;
    }
}

class QtText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, and fonts need it to exist, so another
        // suite's object is used if there is one.
        if (!QGuiApplication::instance()) {
            // Qt keeps referring to argc and argv after the constructor returns, so they must live
            // as long as the application object and cannot be ordinary locals.
            static int argc = 1;
            static char name[] = "raster_tests";
            static char* argv[] = {name, nullptr};
            // Never deleted: Qt's own statics must not outlive it at exit.
            static QGuiApplication* app = new QGuiApplication(argc, argv);
            (void)app;
        }
    }
};

TEST_F(QtText, DrawsRealTextOnlyInsideItsMeasuredCell) {
    QtTextEngine text;
    TextFont font;
    font.Size = 12;
    const TextSize size = text.Measure(font, "Hello");
    ASSERT_GT(size.Width, 10);
    ASSERT_GT(size.Height, 10);
    EXPECT_GT(text.Measure(font, "Hello world").Width, size.Width);
    RasterImage target(100, 40, 0xFFFFFF);
    text.Draw(target, 10, 5, font, 0x0000FF, "Hello");
    int32_t ink = 0;
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            const int32_t p = target.Pixel(x, y);
            if (p != 0xFFFFFF) {
                ++ink;
                // Drawn without smoothing: every pixel is the text colour.
                EXPECT_EQ(p, 0x0000FF);
                // One extra column is allowed on the right, because a glyph may reach slightly
                // past the width the text advances by. The height allows no such margin.
                EXPECT_TRUE(x >= 10 && x < 10 + size.Width + 1 && y >= 5 && y < 5 + size.Height)
                    << x << "," << y;
            }
        }
    }
    // Without this, an engine that draws nothing would pass the checks in the loop.
    EXPECT_GT(ink, 20);
    RasterImage clipped(100, 40, 0xFFFFFF);
    const tyRECT clip{0, 0, 20, 40};
    // The clip ends before column 20, in the middle of the word, so columns 20 and up must keep
    // the background.
    text.Draw(clipped, 10, 5, font, 0, "Hello", false, &clip);
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 20; x < 100; ++x) {
            ASSERT_EQ(clipped.Pixel(x, y), 0xFFFFFF);
        }
    }
}

// A line measured and then drawn is shaped once; its width and pixels must stay what QFontMetrics and
// QPainter::drawText give for it, whichever way the engine gets there.
TEST_F(QtText, LinesMeasureAndDrawAsQtsOwnTextDrawing) {
    struct Case {
        const char* name;
        const char* face;
        double size;
        // The values are bits and can be combined: 5 is bold and underlined.
        int style; // 1 bold, 2 italic, 4 underline, 8 turned upwards
        const char* text;
    };
    const Case cases[] = {
        {"progress text, bold", "Arial", 12, 1, "Compressing take 3: 45% done"},
        {"blanks kept at both ends", "Tahoma", 8.25, 0, "  lead and trail  "},
        {"italic accents and descenders", "Liberation Serif", 14, 2, "jgpqy \u00c5\u00c9\u00ce fi ffl"},
        {"right-to-left inside left-to-right", "DejaVu Sans", 10, 0,
         "mixed ABC \u05e9\u05dc\u05d5\u05dd 123"},
        {"combining marks", "Arial", 11, 0, "e\u0301a\u0308 o\u0302"},
        {"a character from a fallback font, bold and underlined", "Arial", 8.25, 5, "smile \U0001F600 ok"},
        {"turned upwards", "Arial", 12, 8, "Upwards"},
        {"line separator", "Arial", 10, 0, "a\u2028b"},
        {"string terminator ends the measure", "Arial", 10, 0, "ab\u009ccd"},
        {"one character", "Tahoma", 9, 1, "W"},
    };
    QtTextEngine engine;
    for (const Case& c : cases) {
        TextFont font;
        font.Name = c.face;
        font.Size = c.size;
        font.SetBold(c.style & 1);
        font.Italic = (c.style & 2) != 0;
        font.Underline = (c.style & 4) != 0;
        font.Escapement = (c.style & 8) ? 900 : 0;
        const std::string text = c.text;
        const QString line = QString::fromStdString(text);
        // The reference uses the font the engine itself derives, so a difference can only come
        // from measuring or drawing.
        const QFont qfont = QtTextEngine::ToQFont(font);
        const QFontMetrics fm(qfont);
        EXPECT_EQ(engine.Measure(font, text), (TextSize{fm.horizontalAdvance(line), fm.height()})) << c.name;

        // Twice over one target, in two colours, the second clipped: a kept shaping must not keep either.
        const int32_t y = font.Escapement ? 70 : 6;
        const tyRECT clip{0, 0, 60, 80};
        RasterImage drawn(160, 80, 0x808080);
        engine.Draw(drawn, 5, y, font, 0x0000FF, text);
        engine.Draw(drawn, 9, y + 3, font, 0x00FF00, text, false, &clip);
        // Its byte order is red, green, blue, so QColor(0xFF, 0, 0) here matches 0x0000FF given to
        // the engine.
        QImage reference(160, 80, QImage::Format_RGBX8888);
        reference.fill(QColor(0x80, 0x80, 0x80));
        for (const int pass : {0, 1}) {
            // The painter lives for one pass only: an image can have just one active painter, and
            // it must have finished before the image is compared.
            QPainter painter(&reference);
            if (pass == 1) {
                // Set before the painter is moved and turned, so the clip stays in image
                // coordinates, like the one given to the engine.
                painter.setClipRect(0, 0, 60, 80);
            }
            painter.setFont(qfont);
            painter.setPen(pass == 0 ? QColor(0xFF, 0, 0) : QColor(0, 0xFF, 0));
            painter.translate(5 + 4 * pass, y + 3 * pass);
            // QPainter turns clockwise for positive angles and Escapement the other way, hence the
            // minus: 900 becomes -90 degrees.
            painter.rotate(-font.Escapement / 10.0);
            // drawText expects the baseline, while the engine is given the top of the line; adding
            // the ascent makes the two agree.
            painter.drawText(0, fm.ascent(), line);
        }
        EXPECT_TRUE(drawn == RasterImage::FromQImage(reference)) << c.name;
    }
}

} // namespace

TEST(RasterEdge, OuterAndInnerLinesOnTheChosenSides) {
    const Raster::EdgeColours colours{1, 2, 3, 4};
    // Filled with 9, which is none of the four edge colours, so an untouched pixel can be told
    // from a drawn one.
    RasterImage image(6, 5, 9);
    Raster::DrawEdge(image, {0, 0, 6, 5}, Raster::EDGE_RAISED, Raster::BF_RECT, colours);
    // Outer: light top-left, dark shadow bottom-right (which owns the shared corners); inner one pixel in.
    EXPECT_EQ(image.Pixel(0, 0), 1);
    EXPECT_EQ(image.Pixel(5, 0), 4);
    EXPECT_EQ(image.Pixel(0, 4), 4);
    EXPECT_EQ(image.Pixel(1, 1), 2);
    EXPECT_EQ(image.Pixel(4, 3), 3);
    EXPECT_EQ(image.Pixel(2, 2), 9);

    RasterImage sunken(6, 5, 9);
    // Only the left and bottom sides are asked for, so the top row and the right column must keep
    // their 9. Being sunken, the edge has its darker colour on the left and a light one below.
    Raster::DrawEdge(sunken, {0, 0, 6, 5}, Raster::BDR_SUNKENOUTER, Raster::BF_LEFT | Raster::BF_BOTTOM,
                     colours);
    EXPECT_EQ(sunken.Pixel(0, 1), 3);
    EXPECT_EQ(sunken.Pixel(3, 4), 2);
    EXPECT_EQ(sunken.Pixel(3, 0), 9);
    EXPECT_EQ(sunken.Pixel(5, 2), 9);
}

TEST(RasterTile, RepeatsThePatternFromTheBrushOrigin) {
    RasterImage pattern(2, 2);
    pattern.SetPixel(0, 0, 1);
    pattern.SetPixel(1, 0, 2);
    pattern.SetPixel(0, 1, 3);
    pattern.SetPixel(1, 1, 4);
    RasterImage image(5, 4, 9);
    // The pattern pixel is ((x - 1) mod 2, y mod 2) for origin (1, 0). So (1, 1) takes pattern (0,
    // 1), which is 3, and (4, 2) takes (1, 0), which is 2. The rectangle only limits what is
    // painted and does not shift the pattern.
    Raster::TileFill(image, {1, 1, 5, 4}, pattern, 1, 0);
    EXPECT_EQ(image.Pixel(0, 0), 9);
    EXPECT_EQ(image.Pixel(1, 1), 3);
    EXPECT_EQ(image.Pixel(2, 1), 4);
    EXPECT_EQ(image.Pixel(4, 2), 2);
    // Origins left of or above the rectangle wrap the same way.
    Raster::TileFill(image, {0, 0, 5, 4}, pattern, -3, -1);
    // With origin (-3, -1) the distance from the origin is (3, 1), which wraps to pattern (1, 1)
    // and gives 4. At (1, 1) it is (4, 2), which wraps to (0, 0) and gives 1.
    EXPECT_EQ(image.Pixel(0, 0), 4);
    EXPECT_EQ(image.Pixel(1, 1), 1);
}
