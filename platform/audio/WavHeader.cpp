/*
 * Finds a WAV file's format without reading its samples: the 12-byte head is checked first, then
 * the chunks after it are walked to the format chunk, whose little-endian fields are put together
 * byte by byte. A file that cannot be opened or ends too early gives false or no format.
 */
#include "platform/audio/WavHeader.h"

#include <cstring>
#include <fstream>

namespace {

uint32_t le32(const unsigned char* p) {
    // The top byte is made unsigned first: 128 or more shifted by 24 does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

bool isRiffWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12] = {};
    return in.read(reinterpret_cast<char*>(head), 12) && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

std::optional<WavFormat> readWavFormat(const std::string& path) {
    if (!isRiffWave(path)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    in.seekg(12);
    unsigned char chunk[8];
    // Chunks are walked until "fmt "; a bounded walk, so a damaged size cannot loop.
    for (int i = 0; i < 64 && in.read(reinterpret_cast<char*>(chunk), 8); ++i) {
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // 14 bytes reach through BlockAlign; BitsPerSample needs 16 and otherwise stays 0.
            if (size < 14) {
                return std::nullopt;
            }
            unsigned char fmt[16] = {};
            if (!in.read(reinterpret_cast<char*>(fmt), size < 16 ? size : 16)) {
                return std::nullopt;
            }
            WavFormat f;
            f.FormatTag = le16(fmt);
            f.Channels = le16(fmt + 2);
            f.SampleRate = static_cast<int32_t>(le32(fmt + 4));
            f.AvgBytesPerSec = static_cast<int32_t>(le32(fmt + 8));
            f.BlockAlign = le16(fmt + 12);
            f.BitsPerSample = size >= 16 ? le16(fmt + 14) : 0;
            return f;
        }
        // Chunks are padded to an even length: a size of 5 skips 6 bytes.
        in.seekg(size + (size & 1), std::ios::cur);
    }
    return std::nullopt;
}
