/*
 * Turns a rectangle of colour indices into the bytes of a GIF with a single image. Encode writes
 * the header, palette and image descriptor straight to the output, then runs LZW over the pixels,
 * using a hash table that maps a known string plus one more index to its code. The codes go
 * through EmitCode, which packs them into bytes, and WriteSubBlock, which moves the filled block
 * to the output. These steps share the block, bit accumulator and code width as members, so Encode
 * resets them before the first code.
 */
#include "widgets/gif/GifFrameEncoder.h"

#include "widgets/gif/GifRecords.h"

#include <array>

namespace {
// Prime, so repeated probe steps reach every slot, and larger than the 3839 entries that can be
// made between clears, so a search ends at a free slot.
constexpr int32_t kHashSize = 5003;
constexpr int32_t kClear = 256;
constexpr int32_t kEnd = 257;
constexpr int32_t kFirstFree = 258;
constexpr int32_t kMaxCodes = 4096;

void putWord(std::vector<uint8_t>& out, int32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
} // namespace

std::vector<uint8_t> GifFrameEncoder::Encode(const Pixels& pixels, const tyColourTable& table, bool transparent,
                                             uint8_t transparentIndex) {
    m_out.clear();
    if (pixels.Width <= 0 || pixels.Height <= 0 || pixels.Width > 0xFFFF || pixels.Height > 0xFFFF) {
        return {};
    }
    m_out.reserve(static_cast<size_t>(pixels.Width) * pixels.Height + 801);
    for (char c : {'G', 'I', 'F', '8', '9', 'a'}) {
        m_out.push_back(static_cast<uint8_t>(c));
    }
    putWord(m_out, pixels.Width);
    putWord(m_out, pixels.Height);
    m_out.insert(m_out.end(), {0x87, 0, 0});
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t entry = i < table.Count ? table.Entries[i] : 0;
        m_out.insert(m_out.end(), {static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 8),
                                   static_cast<uint8_t>(entry)});
    }
    if (transparent) {
        m_out.insert(m_out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, transparentIndex, 0});
    }
    m_out.push_back(0x2C);
    putWord(m_out, 0);
    putWord(m_out, 0);
    putWord(m_out, pixels.Width);
    putWord(m_out, pixels.Height);
    m_out.push_back(0);
    m_out.push_back(8);

    m_blockFill = 0;
    m_accumulator = 0;
    m_bitCount = 0;
    m_width = 9;
    int32_t next = kFirstFree;
    // Keys are pixel * 4096 + prefix, so 0 is a real key (index 0 after the string of index 0); -1 marks a free
    // slot. The code table runs in step with the hash table.
    std::array<int32_t, kHashSize> keys;
    std::array<int32_t, kHashSize> codes;
    keys.fill(-1);

    EmitCode(kClear);
    int32_t prefix = pixels.Origin[0];
    for (int32_t y = 0; y < pixels.Height; ++y) {
        const uint8_t* row = pixels.Origin + static_cast<size_t>(y) * pixels.Stride;
        for (int32_t x = (y == 0 ? 1 : 0); x < pixels.Width; ++x) {
            const int32_t c = row[x];
            const int32_t key = c * kMaxCodes + prefix;
            // The index is below 256 and the prefix below 4096, so the slot is at most 4095 and
            // needs no modulo. Index 2 after prefix 300 gives key 8492 and slot 32 ^ 300 = 268.
            int32_t slot = (c << 4) ^ prefix;
            if (keys[static_cast<size_t>(slot)] == key) {
                prefix = codes[static_cast<size_t>(slot)];
                continue;
            }
            if (keys[static_cast<size_t>(slot)] != -1) {
                const int32_t step = slot == 0 ? 1 : kHashSize - slot;
                bool found = false;
                do {
                    slot -= step;
                    if (slot < 0) {
                        slot += kHashSize;
                    }
                    if (keys[static_cast<size_t>(slot)] == key) {
                        found = true;
                        break;
                    }
                } while (keys[static_cast<size_t>(slot)] != -1);
                if (found) {
                    prefix = codes[static_cast<size_t>(slot)];
                    continue;
                }
            }
            EmitCode(prefix);
            prefix = c;
            keys[static_cast<size_t>(slot)] = key;
            codes[static_cast<size_t>(slot)] = next;
            // At 9 bits this holds once code 512 is assigned. The decoder makes its entries one
            // code later, so it has just filled 511 and widens at the same point.
            if (next > (1 << m_width) - 1) {
                // Code 4096 would not fit in 12 bits, but it is not sent: the clear code goes out
                // and the tables start over, while prefix is a plain index and stays valid.
                if (next == kMaxCodes) {
                    EmitCode(kClear);
                    keys.fill(-1);
                    m_width = 9;
                    next = kFirstFree;
                } else {
                    ++m_width;
                    ++next;
                }
            } else {
                ++next;
            }
        }
    }
    EmitCode(prefix);
    // The decoder makes an entry for the code just sent and may widen before it reads the end code.
    if (next > (1 << m_width) - 1 && m_width < 12) {
        ++m_width;
    }
    EmitCode(kEnd);
    EmitCode(-1);
    m_out.push_back(0);
    m_out.push_back(0x3B);
    return std::move(m_out);
}

// At most 7 bits wait between calls, so a 12-bit code brings the accumulator to 19 bits. Sending
// 256 at 9 bits writes byte 0x00 and keeps one set bit; sending 5 next gives 5 << 1 | 1, byte
// 0x0B.
void GifFrameEncoder::EmitCode(int32_t code) {
    if (code >= 0) {
        m_accumulator |= static_cast<uint32_t>(code) << m_bitCount;
        m_bitCount += m_width;
        while (m_bitCount >= 8) {
            m_block[m_blockFill++] = static_cast<uint8_t>(m_accumulator & 0xFF);
            m_accumulator >>= 8;
            m_bitCount -= 8;
            if (m_blockFill == 254) {
                WriteSubBlock();
            }
        }
        return;
    }
    if (m_bitCount > 0) {
        m_block[m_blockFill++] = static_cast<uint8_t>(m_accumulator & 0xFF);
        m_accumulator = 0;
        m_bitCount = 0;
        if (m_blockFill == 254) {
            WriteSubBlock();
        }
    }
    if (m_blockFill > 0) {
        WriteSubBlock();
    }
}

// Callers make sure the block holds at least one byte, since a count of 0 would end the image
// data.
void GifFrameEncoder::WriteSubBlock() {
    m_out.push_back(static_cast<uint8_t>(m_blockFill));
    m_out.insert(m_out.end(), m_block, m_block + m_blockFill);
    m_blockFill = 0;
}
