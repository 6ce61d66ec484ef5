#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Crafted GIF files for the tests, written byte by byte and independent of the code under test.
class GifBytes {
public:
    // Signature and logical screen; a global table of 2^(sizeBits) entries when sizeBits > 0.
    static GifBytes Header(const std::string& signature = "GIF89a", int screenW = 1, int screenH = 1,
                           int sizeBits = 1);
    // A w x h screen whose global table holds 0 black, 1 red, 2 green and 3 blue.
    static GifBytes FourColours(int w, int h);

    GifBytes& Raw(std::initializer_list<int> bytes);
    GifBytes& Word(int value);
    GifBytes& Control(int disposal, int delay = 0, int transparent = -1);
    GifBytes& Loop(int count, const std::string& id = "NETSCAPE2.0", int subBlockSize = 3);
    // An image whose data is the given codes at their widths.
    GifBytes& Image(int left, int top, int w, int h, int minCodeSize, const std::vector<uint8_t>& data,
                    int localSizeBits = 0, bool interlaced = false);
    // An image of the given indices, row by row, coded without compression (a clear code before the table
    // would widen), so that the codes are known.
    GifBytes& Pixels(int left, int top, int w, int h, const std::vector<uint8_t>& indices, int localSizeBits = 0,
                     bool interlaced = false, int minCodeSize = 8);
    // A 1 x 1 image of index 0 at the given place and size fields.
    GifBytes& Tiny(int left = 0, int top = 0, int w = 1, int h = 1);
    GifBytes& Trailer();

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    std::vector<uint8_t> Cut(size_t length) const { return {m_bytes.begin(), m_bytes.begin() + length}; }

private:
    std::vector<uint8_t> m_bytes;
};

// Packs codes least significant bit first and wraps them in sub-blocks of up to 255 bytes.
class CodeWriter {
public:
    CodeWriter& Put(int code, int width);
    std::vector<uint8_t> SubBlocks() const;

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_acc = 0;
    int m_bits = 0;
};

// The literal codes of the indices, with clear codes so that the width stays minCodeSize + 1.
std::vector<uint8_t> UncompressedCodes(const std::vector<uint8_t>& indices, int minCodeSize);
