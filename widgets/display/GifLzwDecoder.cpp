#include "GifLzwDecoder.h"

#include <cstring>

namespace {
constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxWidth = 12;
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
// Room after the packed codes so that a code is read with one unaligned load.
constexpr size_t kPadding = 8;
} // namespace

void GifLzwDecoder::Decode(const uint8_t* data, size_t length, int32_t minCodeSize, bool interlaced,
                           const Cell& cell) {
    if (minCodeSize < 1 || minCodeSize > 8 || cell.Width <= 0 || cell.Height <= 0) {
        return;
    }
    m_cell = cell;
    m_interlaced = interlaced;
    m_pass = 0;
    m_y = 0;
    m_x = 0;
    m_row = cell.Origin;
    m_left = static_cast<int64_t>(cell.Width) * cell.Height;

    // The codes run on across sub-blocks: join the sub-blocks first.
    m_codes.clear();
    size_t pos = 0;
    while (pos < length && data[pos] != 0) {
        const size_t count = data[pos];
        const size_t take = count < length - pos - 1 ? count : length - pos - 1;
        m_codes.insert(m_codes.end(), data + pos + 1, data + pos + 1 + take);
        pos += count + 1;
    }
    const uint64_t totalBits = static_cast<uint64_t>(m_codes.size()) * 8;
    m_codes.resize(m_codes.size() + kPadding, 0);
    const uint8_t* codes = m_codes.data();

    const int32_t clear = 1 << minCodeSize;
    const int32_t end = clear + 1;
    for (int32_t i = 0; i < clear; ++i) {
        m_prefix[i] = 0;
        m_suffix[i] = static_cast<uint8_t>(i);
        m_first[i] = static_cast<uint8_t>(i);
        m_length[i] = 1;
    }
    int32_t width = minCodeSize + 1;
    int32_t next = clear + 2;
    int32_t previous = -1;
    uint64_t bit = 0;

    while (m_left > 0 && bit + static_cast<uint64_t>(width) <= totalBits) {
        uint64_t word = 0;
        std::memcpy(&word, codes + (bit >> 3), sizeof(uint32_t));
        const int32_t code = static_cast<int32_t>((word >> (bit & 7)) & ((1u << width) - 1));
        bit += static_cast<uint64_t>(width);

        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) {
            return;
        }
        if (previous < 0) {
            if (code > clear) {
                return; // the first code after a clear must be a literal
            }
            Emit(code, 1);
            previous = code;
            // With a minimum code size of 1 the next free code already needs the wider codes.
            if (next >= (1 << width) && width < kMaxWidth) {
                ++width;
            }
            continue;
        }
        if (code > next || (code == next && next >= kMaxCodes)) {
            return;
        }
        if (next < kMaxCodes) {
            // For the code of the entry being made, its last index is its own first: that of the previous string.
            m_prefix[next] = static_cast<uint16_t>(previous);
            m_suffix[next] = code < next ? m_first[code] : m_first[previous];
            m_first[next] = m_first[previous];
            m_length[next] = static_cast<uint16_t>(m_length[previous] + 1);
            ++next;
            if (next >= (1 << width) && width < kMaxWidth) {
                ++width;
            }
        }
        Emit(code, m_length[code]);
        previous = code;
    }
}

void GifLzwDecoder::Emit(int32_t code, int32_t length) {
    // A string longer than the pixels left gives only its start.
    int32_t keep = length;
    if (keep > m_left) {
        keep = static_cast<int32_t>(m_left);
        for (int32_t skip = length - keep; skip > 0; --skip) {
            code = m_prefix[code];
        }
    }
    m_left -= keep;
    if (m_x + keep <= m_cell.Width) {
        // Most strings fit in the current row: write them backwards straight into it.
        uint8_t* out = m_row + m_x + keep - 1;
        for (int32_t i = 0; i < keep; ++i) {
            *out-- = m_suffix[code];
            code = m_prefix[code];
        }
        m_x += keep;
        if (m_x == m_cell.Width) {
            AdvanceRow();
        }
        return;
    }
    for (int32_t i = keep - 1; i >= 0; --i) {
        m_string[i] = m_suffix[code];
        code = m_prefix[code];
    }
    const uint8_t* in = m_string;
    while (keep > 0) {
        const int32_t part = keep < m_cell.Width - m_x ? keep : m_cell.Width - m_x;
        std::memcpy(m_row + m_x, in, static_cast<size_t>(part));
        in += part;
        keep -= part;
        m_x += part;
        if (m_x == m_cell.Width) {
            AdvanceRow();
        }
    }
}

void GifLzwDecoder::AdvanceRow() {
    m_x = 0;
    if (!m_interlaced) {
        ++m_y;
    } else {
        m_y += kPassStep[m_pass];
        while (m_y >= m_cell.Height && m_pass < 3) {
            ++m_pass;
            m_y = kPassStart[m_pass];
        }
    }
    // Past the last row nothing more is written: every pixel of the cell is counted out by then.
    m_row = m_y < m_cell.Height ? m_cell.Origin + static_cast<size_t>(m_y) * m_cell.Stride : nullptr;
}
