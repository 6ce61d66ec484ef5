#include "widgets/gif/GifLzwDecoder.h"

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
// Strings are copied this many bytes at a time; the bytes written past a string's end are written again by
// the strings that follow, and never leave the frame's pixels (which have a chunk of room after them).
constexpr size_t kChunk = 16;

// A chunk of each index: where a root's string stands, so that a root is copied as any other string is.
constexpr std::array<std::array<uint8_t, kChunk>, 256> kRootChunks = [] {
    std::array<std::array<uint8_t, kChunk>, 256> chunks{};
    for (size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].fill(static_cast<uint8_t>(i));
    }
    return chunks;
}();

void copyChunks(uint8_t* to, const uint8_t* from, size_t length) {
    for (;;) {
        uint8_t chunk[kChunk];
        std::memcpy(chunk, from, kChunk);
        std::memcpy(to, chunk, kChunk);
        if (length <= kChunk) {
            return;
        }
        to += kChunk;
        from += kChunk;
        length -= kChunk;
    }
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

    // The pixels are decoded one after another, so that every string but a root stands in one piece in what
    // was decoded before, and is copied from there; the rows go to the cell at the end.
    const auto width = static_cast<size_t>(cell.Width);
    const size_t pixels = width * static_cast<size_t>(cell.Height);
    m_pixels = std::make_unique_for_overwrite<uint8_t[]>(pixels + kChunk);
    uint8_t* const begin = m_pixels.get();
    uint8_t* const last = begin + pixels;
    uint8_t* out = begin;

    const int32_t clear = 1 << minCodeSize;
    const int32_t end = clear + 1;
    for (int32_t i = 0; i < clear; ++i) {
        m_length[i] = 1;
        m_first[i] = static_cast<uint8_t>(i);
        m_where[i] = kRootChunks[static_cast<size_t>(i)].data();
    }

    // Where the last string was written: the entry made from it (that string and the first index of the
    // next) stands there.
    const uint8_t* lastString = nullptr;
    // Only the start of a string longer than the pixels left is kept.
    const auto emit = [&](int32_t code, bool entryBeingMade) __attribute__((always_inline)) {
        const size_t size = m_length[code];
        const size_t kept = std::min(size, static_cast<size_t>(last - out));
        copyChunks(out, m_where[code], kept);
        // The entry being made ends with its own first index, which the copy read before it was written.
        if (entryBeingMade && kept == size) {
            out[size - 1] = m_first[code];
        }
        lastString = out;
        out += kept;
    };

    int32_t codeWidth = 0;
    // The first code that needs a wider code.
    int32_t widen = 0;
    int32_t next = 0;
    int32_t code = 0;
    uint64_t bit = 0;
    // The next code, while the cell has pixels left and the data has bits.
    const auto readCode = [&]() __attribute__((always_inline)) {
        if (out == last || bit + static_cast<uint64_t>(codeWidth) > totalBits) {
            return false;
        }
        uint64_t word = 0;
        std::memcpy(&word, codes + (bit >> 3), sizeof(uint32_t));
        code = static_cast<int32_t>((word >> (bit & 7)) & static_cast<uint32_t>(widen - 1));
        bit += static_cast<uint64_t>(codeWidth);
        return true;
    };
    const auto addEntry = [&](int32_t previous) __attribute__((always_inline)) {
        m_length[next] = static_cast<uint16_t>(m_length[previous] + 1);
        m_first[next] = m_first[previous];
        m_where[next] = lastString;
        if (++next == widen && codeWidth < kMaxWidth) {
            ++codeWidth;
            widen <<= 1;
        }
    };
    // Decodes from a fresh table (at the start of the data, and after a clear code) up to the next clear code;
    // false when the frame ends.
    const auto decodeTable = [&] {
        codeWidth = minCodeSize + 1;
        widen = 1 << codeWidth;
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
        if (next >= widen && codeWidth < kMaxWidth) {
            ++codeWidth;
            widen <<= 1;
        }
        while (readCode()) {
            // Most codes: a known string, neither clear nor end.
            if (code < next && static_cast<uint32_t>(code - clear) > 1u) {
                if (next < kMaxCodes) {
                    addEntry(previous);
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
            // The code of the entry being made: the previous string and its own first index.
            addEntry(previous);
            emit(code, true);
            previous = code;
        }
        return false;
    };
    while (decodeTable()) {
    }

    // The decoded rows into the cell, in interlaced order when asked; pixels not decoded stay as they are (0).
    size_t decoded = static_cast<size_t>(out - begin);
    const uint8_t* from = begin;
    for (int32_t pass = interlaced ? 0 : 3; pass < 4 && decoded > 0; ++pass) {
        const int32_t start = interlaced ? kPassStart[pass] : 0;
        const int32_t step = interlaced ? kPassStep[pass] : 1;
        for (int32_t y = start; y < cell.Height && decoded > 0; y += step) {
            const size_t n = std::min(width, decoded);
            std::memcpy(cell.Origin + static_cast<size_t>(y) * cell.Stride, from, n);
            from += n;
            decoded -= n;
        }
    }
}
