#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The GIF variant of LZW: variable code width up to 12 bits, clear and end codes, the code of the entry
// being made, deferred clearing (a full table keeps its entries until the next clear code).
class GifLzwDecoder {
public:
    struct Cell {
        uint8_t* Origin = nullptr; // top-left pixel
        size_t Stride = 0;
        int32_t Width = 0;
        int32_t Height = 0;
    };

    // Decodes the data sub-blocks in [data, data + length) into the cell, rows in interlaced order when asked.
    // A minimum code size outside 1 to 8 decodes nothing; a bad code or the end of the data ends the frame
    // with the pixels so far. Never reads or writes outside the given ranges.
    void Decode(const uint8_t* data, size_t length, int32_t minCodeSize, bool interlaced, const Cell& cell);

private:
    // Only the entries of the current table are ever read, so the tables are left uninitialised: a decoder is
    // made per frame, and clearing them each time costs more than decoding a small frame.
    uint16_t m_length[4096];
    uint8_t m_first[4096];
    // Where the entry's string stands: in the frame's pixels decoded so far, a root in a chunk of its index.
    const uint8_t* m_where[4096];
    std::vector<uint8_t> m_codes;
    // The frame's pixels in the order the codes give them, one row after another.
    std::unique_ptr<uint8_t[]> m_pixels;
};
