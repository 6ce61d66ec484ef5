#include "GifLzwDecoder.h"

#include <algorithm>
#include <array>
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

constexpr std::array<uint8_t, 256> kIndices = [] {
    std::array<uint8_t, 256> indices{};
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint8_t>(i);
    }
    return indices;
}();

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
    // The roots: one index each. Their prefixes are never read (a string is spelled out for its length only).
    std::memcpy(m_suffix, kIndices.data(), static_cast<size_t>(clear));
    std::memcpy(m_first, kIndices.data(), static_cast<size_t>(clear));
    std::fill_n(m_length, clear, uint16_t{1});

    // The output position, kept in locals: the pixel writes would otherwise make every member be read again.
    const int32_t cellWidth = cell.Width;
    int64_t left = static_cast<int64_t>(cell.Width) * cell.Height;
    int32_t x = 0;
    int32_t y = 0;
    int32_t pass = 0;
    uint8_t* row = cell.Origin;
    const auto advanceRow = [&]() __attribute__((always_inline)) {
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
    const auto emit = [&](int32_t code, bool entryBeingMade) __attribute__((always_inline)) {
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
                for (int32_t i = size - 1; i > 0; --i) {
                    to[i] = m_suffix[code];
                    code = m_prefix[code];
                }
                *to = m_suffix[code];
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
        for (int32_t i = keep - 1; i > 0; --i) {
            m_string[i] = m_suffix[code];
            code = m_prefix[code];
        }
        m_string[0] = m_suffix[code];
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
    const auto addEntry = [&](int32_t next, int32_t previous, uint8_t last) __attribute__((always_inline)) {
        m_prefix[next] = static_cast<uint16_t>(previous);
        m_suffix[next] = last;
        m_first[next] = m_first[previous];
        m_length[next] = static_cast<uint16_t>(m_length[previous] + 1);
        m_where[next] = lastRun;
    };

    int32_t width = 0;
    // The first code that needs a wider code.
    int32_t widen = 0;
    int32_t next = 0;
    int32_t code = 0;
    uint64_t bit = 0;
    // The next code, while the cell has pixels left and the data has bits.
    const auto readCode = [&]() __attribute__((always_inline)) {
        if (left <= 0 || bit + static_cast<uint64_t>(width) > totalBits) {
            return false;
        }
        uint64_t word = 0;
        std::memcpy(&word, codes + (bit >> 3), sizeof(uint32_t));
        code = static_cast<int32_t>((word >> (bit & 7)) & static_cast<uint32_t>(widen - 1));
        bit += static_cast<uint64_t>(width);
        return true;
    };
    const auto addEntryAfter = [&](int32_t previous, uint8_t last) __attribute__((always_inline)) {
        addEntry(next, previous, last);
        if (++next == widen && width < kMaxWidth) {
            ++width;
            widen <<= 1;
        }
    };
    // Decodes from a fresh table (at the start of the data, and after a clear code) up to the next clear code;
    // false when the frame ends.
    const auto decodeTable = [&] {
        width = minCodeSize + 1;
        widen = 1 << width;
        next = clear + 2;
        if (!readCode()) {
            return false;
        }
        if (code == clear) {
            return true;
        }
        if (code > clear) {
            return false; // the end code, or not a literal: the first code after a clear must be a literal
        }
        emit(code, false);
        int32_t previous = code;
        // With a minimum code size of 1 the next free code already needs the wider codes.
        if (next >= widen && width < kMaxWidth) {
            ++width;
            widen <<= 1;
        }
        while (readCode()) {
            // Most codes: a known string, neither clear nor end.
            if (code < next && static_cast<uint32_t>(code - clear) > 1u) {
                if (next < kMaxCodes) {
                    addEntryAfter(previous, m_first[code]);
                }
                emit(code, false);
                previous = code;
                continue;
            }
            if (code == clear) {
                return true;
            }
            if (code == end || code > next || next >= kMaxCodes) {
                return false;
            }
            // The code of the entry being made: its last index is its own first, that of the previous string.
            addEntryAfter(previous, m_first[previous]);
            emit(code, true);
            previous = code;
        }
        return false;
    };
    while (decodeTable()) {
    }
    // A frame that ended early leaves its remaining pixels 0, also those a chunk wrote ahead.
    if (left > 0 && row != nullptr) {
        const int32_t ahead = cellWidth - x < kChunk ? cellWidth - x : kChunk;
        std::memset(row + x, 0, static_cast<size_t>(ahead));
    }
}
