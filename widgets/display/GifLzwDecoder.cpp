#include "GifLzwDecoder.h"

#include <cstring>

namespace {
constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxWidth = 12;
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
// Room after the packed codes so that a code is read with one unaligned load.
constexpr size_t kPadding = 8;
// Strings are copied this many bytes at a time where the row has room for the whole last chunk: the bytes
// past the string's end are written again by the strings that follow, or cleared when the frame ends early.
constexpr int32_t kChunk = 16;

void copyChunks(uint8_t* to, const uint8_t* from, int32_t length) {
    do {
        uint8_t chunk[kChunk];
        std::memcpy(chunk, from, kChunk);
        std::memcpy(to, chunk, kChunk);
        to += kChunk;
        from += kChunk;
        length -= kChunk;
    } while (length > 0);
}
} // namespace

void GifLzwDecoder::Decode(const uint8_t* data, size_t length, int32_t minCodeSize, bool interlaced,
                           const Cell& cell) {
    if (minCodeSize < 1 || minCodeSize > 8 || cell.Width <= 0 || cell.Height <= 0) {
        return;
    }

    // The codes run on across sub-blocks: join the sub-blocks first.
    m_codes.clear();
    m_codes.reserve(length + kPadding);
    size_t pos = 0;
    while (pos < length && data[pos] != 0) {
        const size_t count = data[pos];
        const size_t take = count < length - pos - 1 ? count : length - pos - 1;
        m_codes.insert(m_codes.end(), data + pos + 1, data + pos + 1 + take);
        pos += count + 1;
    }
    const uint64_t totalBits = static_cast<uint64_t>(m_codes.size()) * 8;
    m_codes.resize(m_codes.size() + kPadding, 0);
    const uint8_t* const codes = m_codes.data();

    const int32_t clear = 1 << minCodeSize;
    const int32_t end = clear + 1;
    for (int32_t i = 0; i < clear; ++i) {
        m_prefix[i] = 0;
        m_suffix[i] = static_cast<uint8_t>(i);
        m_first[i] = static_cast<uint8_t>(i);
        m_length[i] = 1;
    }

    // The output position, kept in locals: the pixel writes would otherwise make every member be read again.
    const int32_t cellWidth = cell.Width;
    int64_t left = static_cast<int64_t>(cell.Width) * cell.Height;
    int32_t x = 0;
    int32_t y = 0;
    int32_t pass = 0;
    uint8_t* row = cell.Origin;
    const auto advanceRow = [&] {
        x = 0;
        if (!interlaced) {
            ++y;
        } else {
            y += kPassStep[pass];
            while (y >= cell.Height && pass < 3) {
                ++pass;
                y = kPassStart[pass];
            }
        }
        // Past the last row nothing more is written: every pixel of the cell is counted out by then.
        row = y < cell.Height ? cell.Origin + static_cast<size_t>(y) * cell.Stride : nullptr;
    };
    // Where the last string was written, when it lies in one row with the next pixel in the same row: the
    // entry made from it (the string and the next string's first index) stands there too.
    const uint8_t* lastRun = nullptr;
    const auto emit = [&](int32_t code, bool entryBeingMade) {
        const int32_t size = m_length[code];
        const int32_t room = cellWidth - x;
        if (size <= room) {
            uint8_t* const to = row + x;
            if (code < clear) {
                *to = static_cast<uint8_t>(code);
            } else if (const uint8_t* from = m_where[code]) {
                // Whole chunks where the row has room for them, else one at a time (the entry being made
                // overlaps its own source); the last index of the entry being made is its own first, which a
                // chunk read before it was written.
                if (size + kChunk - 1 <= room) {
                    copyChunks(to, from, size);
                } else if (size <= 8 && room >= 8) {
                    std::memcpy(to, from, 8);
                } else {
                    for (int32_t i = 0; i < size; ++i) {
                        to[i] = from[i];
                    }
                }
                if (entryBeingMade) {
                    to[size - 1] = m_first[code];
                }
            } else {
                uint8_t* out = to + size - 1;
                for (int32_t i = 0; i < size; ++i) {
                    *out-- = m_suffix[code];
                    code = m_prefix[code];
                }
            }
            x += size;
            left -= size;
            if (x == cellWidth) {
                lastRun = nullptr;
                advanceRow();
            } else {
                lastRun = to;
            }
            return;
        }
        // Across rows, or past the cell's last pixel: spelled out, and only the start of a string longer than
        // the pixels left.
        lastRun = nullptr;
        int32_t keep = size;
        if (keep > left) {
            keep = static_cast<int32_t>(left);
            for (int32_t skip = size - keep; skip > 0; --skip) {
                code = m_prefix[code];
            }
        }
        left -= keep;
        for (int32_t i = keep - 1; i >= 0; --i) {
            m_string[i] = m_suffix[code];
            code = m_prefix[code];
        }
        const uint8_t* in = m_string;
        while (keep > 0) {
            const int32_t part = keep < cellWidth - x ? keep : cellWidth - x;
            std::memcpy(row + x, in, static_cast<size_t>(part));
            in += part;
            keep -= part;
            x += part;
            if (x == cellWidth) {
                advanceRow();
            }
        }
    };
    const auto addEntry = [&](int32_t next, int32_t previous, uint8_t last) {
        m_prefix[next] = static_cast<uint16_t>(previous);
        m_suffix[next] = last;
        m_first[next] = m_first[previous];
        m_length[next] = static_cast<uint16_t>(m_length[previous] + 1);
        m_where[next] = lastRun;
    };

    int32_t width = minCodeSize + 1;
    // The first code that needs a wider code.
    int32_t widen = 1 << width;
    int32_t next = clear + 2;
    int32_t previous = -1;
    uint64_t bit = 0;
    while (left > 0 && bit + static_cast<uint64_t>(width) <= totalBits) {
        uint64_t word = 0;
        std::memcpy(&word, codes + (bit >> 3), sizeof(uint32_t));
        const int32_t code = static_cast<int32_t>((word >> (bit & 7)) & static_cast<uint32_t>(widen - 1));
        bit += static_cast<uint64_t>(width);

        // Most codes: a known string after another one, neither clear nor end.
        if (code < next && static_cast<uint32_t>(code - clear) > 1u && previous >= 0) {
            if (next < kMaxCodes) {
                addEntry(next, previous, m_first[code]);
                if (++next == widen && width < kMaxWidth) {
                    ++width;
                    widen <<= 1;
                }
            }
            emit(code, false);
            previous = code;
            continue;
        }
        if (code == clear) {
            width = minCodeSize + 1;
            widen = 1 << width;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) {
            break;
        }
        if (previous < 0) {
            if (code > clear) {
                break; // the first code after a clear must be a literal
            }
            emit(code, false);
            previous = code;
            // With a minimum code size of 1 the next free code already needs the wider codes.
            if (next >= widen && width < kMaxWidth) {
                ++width;
                widen <<= 1;
            }
            continue;
        }
        // The code of the entry being made: its last index is its own first, that of the previous string.
        if (code > next || next >= kMaxCodes) {
            break;
        }
        addEntry(next, previous, m_first[previous]);
        if (++next == widen && width < kMaxWidth) {
            ++width;
            widen <<= 1;
        }
        emit(code, true);
        previous = code;
    }
    // A frame that ended early leaves its remaining pixels 0, also those a chunk wrote ahead.
    if (left > 0 && row != nullptr) {
        const int32_t ahead = cellWidth - x < kChunk ? cellWidth - x : kChunk;
        std::memset(row + x, 0, static_cast<size_t>(ahead));
    }
}
