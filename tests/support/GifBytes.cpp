/*
 * Writes GIF data piece by piece for tests. A file starts with Header or FourColours, and the
 * block methods append to the same byte vector and return the object, so calls chain in file order
 * and nothing checks that order. Pixels turns indices into codes through UncompressedCodes, which
 * packs them with CodeWriter, and passes the result to Image.
 */
#include "tests/support/GifBytes.h"

#include <algorithm>

GifBytes GifBytes::Header(const std::string& signature, int screenW, int screenH, int sizeBits) {
    GifBytes gif;
    gif.m_bytes.assign(signature.begin(), signature.end());
    gif.Word(screenW).Word(screenH);
    // The high bit announces a colour table and the low bits hold its size less one: sizeBits 2
    // gives 0x81 and four entries, while 0 gives a zero byte and no table.
    gif.Raw({sizeBits > 0 ? 0x80 | (sizeBits - 1) : 0, 0, 0});
    for (int i = 0; sizeBits > 0 && i < (1 << sizeBits); ++i) {
        gif.Raw({i, i, i});
    }
    return gif;
}

GifBytes GifBytes::FourColours(int w, int h) {
    GifBytes gif;
    gif.Raw({'G', 'I', 'F', '8', '9', 'a'}).Word(w).Word(h).Raw({0x81, 0, 0});
    return gif.Raw({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
}

GifBytes& GifBytes::Raw(std::initializer_list<int> bytes) {
    for (int b : bytes) {
        m_bytes.push_back(static_cast<uint8_t>(b));
    }
    return *this;
}

GifBytes& GifBytes::Word(int value) {
    // Low byte first, as GIF requires: 300 is written as 0x2C, 0x01. Bits above the lowest 16 are
    // dropped.
    return Raw({value & 0xFF, (value >> 8) & 0xFF});
}

GifBytes& GifBytes::Control(int disposal, int delay, int transparent) {
    // Disposal starts at bit 2 and bit 0 says that a transparent index follows: disposal 2 with an
    // index gives 9. A negative index means none.
    Raw({0x21, 0xF9, 4, (disposal << 2) | (transparent >= 0 ? 1 : 0)});
    Word(delay);
    return Raw({transparent >= 0 ? transparent : 0, 0});
}

GifBytes& GifBytes::Loop(int count, const std::string& id, int subBlockSize) {
    Raw({0x21, 0xFF, static_cast<int>(id.size())});
    m_bytes.insert(m_bytes.end(), id.begin(), id.end());
    Raw({subBlockSize, 1});
    Word(count);
    // The size byte has already promised subBlockSize bytes, of which the 1 and the count take
    // three; zeros fill the rest.
    for (int i = 3; i < subBlockSize; ++i) {
        Raw({0});
    }
    return Raw({0});
}

GifBytes& GifBytes::Image(int left, int top, int w, int h, int minCodeSize, const std::vector<uint8_t>& data,
                          int localSizeBits, bool interlaced) {
    Raw({0x2C});
    Word(left).Word(top).Word(w).Word(h);
    Raw({(localSizeBits > 0 ? 0x80 | (localSizeBits - 1) : 0) | (interlaced ? 0x40 : 0)});
    for (int i = 0; localSizeBits > 0 && i < (1 << localSizeBits); ++i) {
        // These entries are never grey, unlike those of Header, so a decoder that uses the wrong
        // table gives visibly different colours.
        Raw({255 - i, i, 7});
    }
    Raw({minCodeSize});
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    return *this;
}

GifBytes& GifBytes::Pixels(int left, int top, int w, int h, const std::vector<uint8_t>& indices,
                           int localSizeBits, bool interlaced, int minCodeSize) {
    return Image(left, top, w, h, minCodeSize, UncompressedCodes(indices, minCodeSize), localSizeBits,
                 interlaced);
}

GifBytes& GifBytes::Tiny(int left, int top, int w, int h) {
    // Clear, 0, end at width 3.
    return Image(left, top, w, h, 2, {0x02, 0x44, 0x01, 0x00});
}

GifBytes& GifBytes::Trailer() {
    return Raw({0x3B});
}

CodeWriter& CodeWriter::Put(int code, int width) {
    // New codes go above the bits still waiting. Fewer than 8 wait between calls, so a width of up
    // to 25 fits the 32-bit store.
    m_acc |= static_cast<uint32_t>(code) << m_bits;
    m_bits += width;
    while (m_bits >= 8) {
        m_bytes.push_back(static_cast<uint8_t>(m_acc & 0xFF));
        m_acc >>= 8;
        m_bits -= 8;
    }
    return *this;
}

std::vector<uint8_t> CodeWriter::SubBlocks() const {
    std::vector<uint8_t> bytes = m_bytes;
    // The last bits go out as a byte padded with zeros. This works on a copy, so the writer itself
    // is unchanged.
    if (m_bits > 0) {
        bytes.push_back(static_cast<uint8_t>(m_acc & 0xFF));
    }
    std::vector<uint8_t> out;
    // 300 bytes become one block of 255 and one of 45; the zero after the loop ends the chain.
    for (size_t i = 0; i < bytes.size(); i += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> UncompressedCodes(const std::vector<uint8_t>& indices, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    CodeWriter writer;
    int run = 0;
    for (uint8_t index : indices) {
        if (run == 0) {
            writer.Put(clear, width);
        }
        writer.Put(index, width);
        // After clear - 1 literals the decoder's next free code would reach 2^width.
        run = (run + 1) % (clear - 2 > 0 ? clear - 2 : 1);
    }
    // The code after the clear code marks the end of the data.
    writer.Put(clear + 1, width);
    return writer.SubBlocks();
}
