#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct tyColourTable;

// Writes one frame of colour indices as a complete one-frame GIF89a file: a 256-entry global table, a graphic
// control extension only for a transparent frame, LZW data at minimum code size 8 in sub-blocks of 254 bytes.
class GifFrameEncoder {
public:
    struct Pixels {
        const uint8_t* Origin = nullptr; // top-left pixel
        size_t Stride = 0;
        int32_t Width = 0;
        int32_t Height = 0;
    };

    // Empty for a frame without pixels.
    std::vector<uint8_t> Encode(const Pixels& pixels, const tyColourTable& table, bool transparent,
                                uint8_t transparentIndex);

    // Packs a code least significant bit first at the current width; -1 flushes the last byte and sub-block.
    void EmitCode(int32_t code);

private:
    void WriteSubBlock();

    std::vector<uint8_t> m_out;
    uint8_t m_block[254] = {};
    int32_t m_blockFill = 0;
    uint32_t m_accumulator = 0;
    int32_t m_bitCount = 0;
    int32_t m_width = 9;
};
