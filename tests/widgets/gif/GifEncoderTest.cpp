#include "tests/support/GifBytes.h"
#include "tests/widgets/gif/GifFixtures.h"
#include "tests/widgets/gif/GiflibFile.h"
#include "widgets/gif/GifImage.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

GifImage decodedGif(const std::vector<uint8_t>& bytes) {
    GifImage gif;
    gif.SetBytes(bytes);
    EXPECT_GT(gif.ParseGIF(), 0);
    bool first = true;
    EXPECT_TRUE(gif.DecodeFrames(first));
    if (first) {
        bool deferred = false;
        EXPECT_TRUE(gif.DecodeFrames(deferred));
    }
    return gif;
}

std::vector<uint8_t> noise(int count, int colours, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(static_cast<size_t>(count));
    for (uint8_t& p : v) {
        p = static_cast<uint8_t>(random() % static_cast<uint32_t>(colours));
    }
    return v;
}

// Reads the LZW codes of a file the encoder wrote, by the width rule every decoder follows, and refuses
// anything a lenient decoder would let pass: a code cut off by the end of the data, bytes or set bits after
// the end code, a missing end code.
struct StrictRead {
    std::vector<uint8_t> indices;
    std::vector<std::pair<int, int>> codes; // code and the width it was read at
    bool endCodeWidened = false;           // the end code was read one bit wider than the code before it
    std::string fault;
};

StrictRead strictRead(const std::vector<uint8_t>& file) {
    StrictRead r;
    size_t pos = 13 + 768;
    if (file[pos] == 0x21) {
        pos += 8;
    }
    if (file[pos] != 0x2C || file[pos + 9] != 0 || file[pos + 10] != 8) {
        r.fault = "unexpected image descriptor";
        return r;
    }
    pos += 11;
    std::vector<uint8_t> data;
    while (file.at(pos) != 0) {
        const size_t n = file[pos];
        data.insert(data.end(), file.begin() + static_cast<long>(pos) + 1,
                    file.begin() + static_cast<long>(pos + 1 + n));
        pos += n + 1;
    }
    if (pos + 2 != file.size() || file[pos + 1] != 0x3B) {
        r.fault = "no terminator and trailer at the end";
        return r;
    }
    const size_t totalBits = data.size() * 8;
    size_t bit = 0;
    int width = 9;
    int next = 258;
    int previous = -1;
    std::vector<std::vector<uint8_t>> table(4096);
    for (int i = 0; i < 256; ++i) {
        table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i)};
    }
    int lastWidth = 9;
    for (;;) {
        if (bit + static_cast<size_t>(width) > totalBits) {
            r.fault = "code cut off by the end of the data at code " + std::to_string(r.codes.size());
            return r;
        }
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) {
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        }
        r.codes.emplace_back(code, width);
        if (code == 257) {
            r.endCodeWidened = width > lastWidth;
            if (totalBits - bit >= 8) {
                r.fault = "bytes after the end code";
            }
            for (size_t b = bit; b < totalBits; ++b) {
                if ((data[b / 8] >> (b % 8)) & 1) {
                    r.fault = "set bits after the end code";
                }
            }
            return r;
        }
        lastWidth = width;
        if (code == 256) {
            width = 9;
            next = 258;
            previous = -1;
            continue;
        }
        std::vector<uint8_t> entry;
        if (code < next && (code < 256 || code > 257)) {
            entry = table[static_cast<size_t>(code)];
        } else if (code == next && previous >= 0) {
            entry = table[static_cast<size_t>(previous)];
            entry.push_back(entry[0]);
        } else {
            r.fault = "bad code " + std::to_string(code);
            return r;
        }
        if (previous >= 0 && next < 4096) {
            table[static_cast<size_t>(next)] = table[static_cast<size_t>(previous)];
            table[static_cast<size_t>(next)].push_back(entry[0]);
            ++next;
        }
        if (next >= (1 << width) && width < 12) {
            ++width;
        }
        r.indices.insert(r.indices.end(), entry.begin(), entry.end());
        previous = code;
    }
}

TEST(GifEncoder, GiflibReadsEachFrameBackToItsIndicesAndTable) {
    const auto a = noise(13 * 7, 256, 1), b = noise(4 * 9, 4, 2), c = noise(30 * 3, 8, 3);
    const auto bytes = GifBytes::Header("GIF89a", 1, 1, 8)
                           .Control(1, 10, 200)
                           .Pixels(3, 4, 13, 7, a)
                           .Pixels(0, 0, 4, 9, b, 2)
                           .Control(0, 0, 5)
                           .Pixels(1, 1, 30, 3, c, 3, false, 3)
                           .Trailer()
                           .Data();
    const GifImage gif = decodedGif(bytes);
    ASSERT_EQ(gif.FrameCount(), 3);
    for (int32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const tyGIFFrame& f = gif.Frame(k);
        const GiflibFile read(gif.EncodeFramePicture(k));
        ASSERT_TRUE(read.Ok());
        ASSERT_EQ(read.Gif().ImageCount, 1);
        const SavedImage& image = read.Gif().SavedImages[0];
        EXPECT_EQ(read.Gif().SWidth, f.Width);
        EXPECT_EQ(read.Gif().SHeight, f.Height);
        EXPECT_EQ(image.ImageDesc.Left, 0);
        EXPECT_EQ(image.ImageDesc.Top, 0);
        EXPECT_EQ(image.ImageDesc.Width, f.Width);
        EXPECT_EQ(image.ImageDesc.Height, f.Height);
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);
        ASSERT_NE(read.Gif().SColorMap, nullptr);
        ASSERT_EQ(read.Gif().SColorMap->ColorCount, 256);
        const tyColourTable& table = gif.ColourTable(f.PaletteIndex);
        for (int i = 0; i < 256; ++i) {
            const GifColorType rgb = read.Gif().SColorMap->Colors[i];
            const uint32_t expected = i < table.Count ? table.Entries[i] : 0;
            ASSERT_EQ(static_cast<uint32_t>(rgb.Red << 16 | rgb.Green << 8 | rgb.Blue), expected) << "entry " << i;
        }
        EXPECT_EQ(std::vector<uint8_t>(image.RasterBits, image.RasterBits + f.Width * f.Height), FrameCell(gif, k));
        // The extension comes only with transparency, and carries nothing else.
        const GraphicsControlBlock gcb = read.Control(0);
        EXPECT_EQ(image.ExtensionBlockCount, f.TransparentFlag ? 1 : 0);
        EXPECT_EQ(gcb.TransparentColor, f.TransparentFlag ? f.TransparentIndex : NO_TRANSPARENT_COLOR);
        EXPECT_EQ(gcb.DelayTime, 0);
        EXPECT_EQ(gcb.DisposalMode, 0);
    }
}

TEST(GifEncoder, FullTableClearsAtWidth12AndGoesOnAt9) {
    const auto pixels = noise(256 * 256, 256, 7);
    const GifImage gif = decodedGif(GifBytes::Header("GIF89a", 1, 1, 8).Pixels(0, 0, 256, 256, pixels).Trailer().Data());
    const std::vector<uint8_t> file = gif.EncodeFramePicture(1);
    const StrictRead r = strictRead(file);
    ASSERT_EQ(r.fault, "");
    EXPECT_EQ(r.indices, pixels);
    int clears = 0;
    for (size_t i = 1; i + 1 < r.codes.size(); ++i) {
        if (r.codes[i].first == 256) {
            ++clears;
            EXPECT_EQ(r.codes[i].second, 12);
            EXPECT_EQ(r.codes[i + 1].second, 9);
        }
    }
    EXPECT_GE(clears, 2);
    const GiflibFile read(file);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(std::vector<uint8_t>(read.Gif().SavedImages[0].RasterBits, read.Gif().SavedImages[0].RasterBits + 65536),
              pixels);
}

TEST(GifEncoder, EveryCodeAtTheWidthDecodersReadIncludingTheEndCode) {
    int widenedEnds = 0;
    auto check = [&](int w, int h, const std::vector<uint8_t>& pixels, const std::string& what) {
        const GifImage gif =
            decodedGif(GifBytes::Header("GIF89a", 1, 1, 8).Pixels(0, 0, w, h, pixels).Trailer().Data());
        const StrictRead r = strictRead(gif.EncodeFramePicture(1));
        EXPECT_EQ(r.fault, "") << what;
        EXPECT_EQ(r.indices, pixels) << what;
        widenedEnds += r.endCodeWidened;
        return r.fault.empty();
    };
    std::mt19937 random(21);
    for (int i = 0; i < 500; ++i) {
        const int w = 1 + static_cast<int>(random() % 48);
        const int h = 1 + static_cast<int>(random() % 48);
        const int colours = 2 << (random() % 8);
        ASSERT_TRUE(check(w, h, noise(w * h, colours, random()), "random frame " + std::to_string(i)));
    }
    // Rows growing a pixel at a time end with every count of codes, so some end right where the decoder
    // widens before it reads the end code. Only after a clear code at width 12 does such an end code, written
    // one bit too narrow, leave its last bit outside the data.
    // With this noise, a row of 8675 pixels is one: it ends at 1024 entries after two clear codes.
    const auto row = noise(8700, 256, 5);
    for (int n = 300; n <= 8700; ++n) {
        if (n > 1100 && n < 8650) {
            n = 8650;
        }
        ASSERT_TRUE(check(n, 1, std::vector<uint8_t>(row.begin(), row.begin() + n), "row of " + std::to_string(n)));
    }
    // The run has to include end codes that the decoder reads one bit wider than the code before them.
    EXPECT_GE(widenedEnds, 2);
}

// The codes of a plain LZW encoder with a complete table: minimum code size 8, a clear code first, a clear
// code where the entry after 4095 would be made, the end code last.
std::vector<int> plainLzwCodes(const std::vector<uint8_t>& pixels) {
    std::map<std::pair<int, int>, int> table;
    std::vector<int> codes{256};
    int next = 258;
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const int c = pixels[i];
        if (const auto found = table.find({prefix, c}); found != table.end()) {
            prefix = found->second;
            continue;
        }
        codes.push_back(prefix);
        if (next == 4096) {
            codes.push_back(256);
            table.clear();
            next = 258;
        } else {
            table[{prefix, c}] = next++;
        }
        prefix = c;
    }
    codes.push_back(prefix);
    codes.push_back(257);
    return codes;
}

// Every string the table holds is found again: no entry is lost to another in the encoder's hash table, so
// the file is as small as LZW makes it.
TEST(GifEncoder, FindsEveryStringOfItsTable) {
    // Strings "16 1", "32 2", ... share the hash slot of the string "0 0" and are made around it, many times.
    std::vector<uint8_t> sharing;
    for (int round = 0; round < 40; ++round) {
        for (int k = 1; k < 16; ++k) {
            sharing.insert(sharing.end(), {static_cast<uint8_t>(16 * k), static_cast<uint8_t>(k), 0, 0,
                                           static_cast<uint8_t>(round), static_cast<uint8_t>(255 - k)});
        }
    }
    const struct {
        std::string name;
        int w;
        int h;
        std::vector<uint8_t> pixels;
        size_t bytes; // the file's size, 0: not checked
    } cases[] = {
        // Losing "0 0" each time a string of its slot is made cost 18 bytes here (2,420).
        {"strings sharing the slot of 0 0", static_cast<int>(sharing.size()) / 10, 10, sharing, 2402},
        {"256 colours of noise, full tables", 256, 256, noise(256 * 256, 256, 7), 0},
        {"16 colours of noise", 120, 90, noise(120 * 90, 16, 8), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GifImage gif =
            decodedGif(GifBytes::Header("GIF89a", 1, 1, 8).Pixels(0, 0, c.w, c.h, c.pixels).Trailer().Data());
        const std::vector<uint8_t> file = gif.EncodeFramePicture(1);
        const StrictRead r = strictRead(file);
        ASSERT_EQ(r.fault, "");
        ASSERT_EQ(r.indices, c.pixels);
        std::vector<int> codes;
        for (const auto& [code, width] : r.codes) {
            codes.push_back(code);
        }
        EXPECT_EQ(codes, plainLzwCodes(c.pixels)) << "file of " << file.size() << " bytes";
        if (c.bytes > 0) {
            EXPECT_EQ(file.size(), c.bytes);
        }
    }
}

TEST(GifEncoder, NothingForFramesWithoutPixelsOrNotDecoded) {
    const auto bytes = GifBytes::Header().Tiny().Tiny(0, 0, 0, 3).Tiny().Trailer().Data();
    GifImage gif;
    gif.SetBytes(bytes);
    ASSERT_EQ(gif.ParseGIF(), 3);
    bool first = true;
    ASSERT_TRUE(gif.DecodeFrames(first));
    EXPECT_FALSE(gif.EncodeFramePicture(1).empty());
    EXPECT_TRUE(gif.EncodeFramePicture(3).empty()) << "not decoded yet";
    bool deferred = false;
    ASSERT_TRUE(gif.DecodeFrames(deferred));
    EXPECT_TRUE(gif.EncodeFramePicture(2).empty());
    EXPECT_FALSE(gif.EncodeFramePicture(3).empty());
    EXPECT_TRUE(gif.EncodeFramePicture(0).empty());
    EXPECT_TRUE(gif.EncodeFramePicture(4).empty());
}

} // namespace
