/*
 * Checks the row layout of an indexed image and what happens to pixels outside it.
 */
#include "platform/raster/IndexedImage.h"

#include <gtest/gtest.h>

namespace {

TEST(IndexedImage, RowsPaddedToWholeWords) {
    struct Case {
        int32_t bits;
        int32_t width;
        size_t bytes;
    };
    // Bits are rounded up to four-byte words: five 24-bit pixels take 15 bytes, padded to 16, and
    // 33 one-bit pixels need a second word.
    for (const Case& c : {Case{8, 1, 4}, Case{8, 4, 4}, Case{8, 5, 8}, Case{24, 3, 12}, Case{24, 5, 16},
                          Case{1, 32, 4}, Case{1, 33, 8}, Case{8, 0, 0}}) {
        EXPECT_EQ(IndexedImage::ScanlineBytes(c.bits, c.width), c.bytes) << c.bits << " bits, " << c.width;
    }
    IndexedImage image(5, 2);
    EXPECT_EQ(image.Stride(), 8u);
    image.SetPixel(4, 1, 200);
    image.SetPixel(5, 1, 9); // outside: ignored
    EXPECT_EQ(image.Row(1)[4], 200);
    EXPECT_EQ(image.Pixel(5, 1), 0);
    EXPECT_EQ(image.Row(1)[5], 0) << "padding stays 0";
    EXPECT_TRUE(IndexedImage(0, 7).IsEmpty());
}

} // namespace
