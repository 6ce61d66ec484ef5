/*
 * Reads a GIF in two stages, the block structure first and the pixels after. ParseGIF walks the
 * bytes with one shared read position and records the colour tables and, for each image, a frame
 * and a matching block that says where its data lies. DecodeFrames then sizes one strip for the
 * frames side by side and has DecodeFrame fill it, after which EncodeFramePicture can cut a frame
 * out again as its own GIF. The calls must come in that order, and the bytes must stay until the
 * last frame is decoded.
 */
#include "widgets/gif/GifImage.h"

#include "widgets/gif/GifFrameEncoder.h"
#include "widgets/gif/GifLimits.h"
#include "widgets/gif/GifLzwDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
// What the byte readers throw at the end of the data; ParseGIF keeps the frames read so far.
struct EndOfFile {};

// Only the bytes are upper-cased, so text must be given in capitals. A length mismatch returns
// before the bytes are looked at.
bool equalsUpper(const uint8_t* bytes, int32_t n, const char* text) {
    if (static_cast<size_t>(n) != std::strlen(text)) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (std::toupper(bytes[i]) != static_cast<unsigned char>(text[i])) {
            return false;
        }
    }
    return true;
}
} // namespace

void GifImage::SetBytes(std::vector<uint8_t> bytes) {
    *this = GifImage();
    m_bytes = std::move(bytes);
}

uint8_t GifImage::ReadByte() {
    if (m_pos < 0 || m_pos >= static_cast<int64_t>(m_bytes.size())) {
        throw EndOfFile{};
    }
    return m_bytes[static_cast<size_t>(m_pos++)];
}

uint16_t GifImage::ReadWord() {
    if (m_pos < 0 || m_pos + 2 > static_cast<int64_t>(m_bytes.size())) {
        throw EndOfFile{};
    }
    const uint16_t word = static_cast<uint16_t>(m_bytes[static_cast<size_t>(m_pos)] |
                                                m_bytes[static_cast<size_t>(m_pos) + 1] << 8);
    m_pos += 2;
    return word;
}

// Unlike ReadByte and ReadWord, a short read does not throw: it gives n zeros and leaves the
// position alone. The pointer is into m_scratch and holds until the next call.
const uint8_t* GifImage::ReadBytes(int32_t n) {
    m_scratch.assign(static_cast<size_t>(n), 0);
    if (m_pos >= 0 && m_pos + n <= static_cast<int64_t>(m_bytes.size())) {
        std::memcpy(m_scratch.data(), m_bytes.data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
    }
    return m_scratch.data();
}

void GifImage::ReadColourTable(int32_t slot, int32_t sizeBits) {
    const int32_t count = 1 << sizeBits;
    // One byte beyond the table must exist as well: 256 entries need 769 bytes from here.
    if (m_pos < 0 || m_pos + 3 * count + 1 > static_cast<int64_t>(m_bytes.size())) {
        throw EndOfFile{};
    }
    if (static_cast<int32_t>(m_colourTables.size()) <= slot) {
        m_colourTables.resize(static_cast<size_t>(slot) + 1);
    }
    tyColourTable& table = m_colourTables[static_cast<size_t>(slot)];
    table = tyColourTable();
    const uint8_t* rgb = m_bytes.data() + m_pos;
    for (int32_t i = 0; i < count; ++i, rgb += 3) {
        table.Entries[i] = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    }
    table.Count = count;
    m_pos += 3 * count;
}

// Hops from count byte to count byte, then over the terminator: for 3, a, b, c, 0 the position
// moves by 4 and then by 1. In data cut short it does not throw but ends past the data, where the
// next ReadByte throws.
void GifImage::SkipSubBlocks() {
    const int64_t size = static_cast<int64_t>(m_bytes.size());
    while (m_pos >= 0 && m_pos < size && m_bytes[static_cast<size_t>(m_pos)] != 0) {
        m_pos += m_bytes[static_cast<size_t>(m_pos)] + 1;
    }
    m_pos += 1;
}

int32_t GifImage::ParseGIF() {
    // Moved out and back so that the reset in SetBytes drops earlier results but not the data;
    // parsing again does not add the frames twice.
    std::vector<uint8_t> bytes = std::move(m_bytes);
    SetBytes(std::move(bytes));
    if (!GifLimits::Allows(GifSizes{.Bytes = static_cast<int64_t>(m_bytes.size())})) {
        return 0;
    }
    // Slot 0 is kept for the global table even when there is none, so local tables start at slot
    // 1.
    m_colourTables.resize(1);
    m_blocks.reserve(10);
    int32_t count = 0;
    try {
        count = ParseBlocks();
    } catch (const EndOfFile&) {
        count = FrameCount();
    }
    if (count <= 0) {
        m_frames.clear();
        m_blocks.clear();
        m_info = tyGIFInfo();
        return 0;
    }
    return count;
}

// Returning 0 makes ParseGIF drop the frames already found, while returning FrameCount() keeps
// them. An introducer that is not recognised ends the walk the second way, as the trailer does.
int32_t GifImage::ParseBlocks() {
    m_pos = 0;
    const uint8_t* signature = ReadBytes(6);
    if (!equalsUpper(signature, 6, "GIF89A") && !equalsUpper(signature, 6, "GIF87A")) {
        return 0;
    }
    // The screen size is not read: the overall size comes from the frames.
    m_pos = 10;
    const uint8_t packed = ReadByte();
    m_pos = 13;
    if (packed & 0x80) {
        ReadColourTable(0, (packed & 7) + 1);
        m_hasGlobalTable = true;
    }

    // Holds the values of a graphic control extension until the image they apply to arrives; it is
    // reset after each frame so that they do not carry over.
    tyGIFFrame pending;
    for (;;) {
        const int64_t introducerPos = m_pos;
        const uint8_t introducer = ReadByte();
        if (introducer == 0x00) {
            continue;
        }
        if (introducer == 0x21) {
            const uint8_t label = ReadByte();
            if (label == 0xFF) {
                const uint8_t n = ReadByte();
                if (equalsUpper(ReadBytes(n), n, "NETSCAPE2.0")) {
                    if (ReadByte() == 3) {
                        ReadByte();
                        m_info.Loops = ReadWord();
                    } else {
                        // This is not the loop sub-block, so its count byte is put back for
                        // SkipSubBlocks to start on.
                        m_pos -= 1;
                    }
                }
                SkipSubBlocks();
            } else if (label == 0xF9) {
                pending = tyGIFFrame();
                pending.DataStart = static_cast<int32_t>(introducerPos);
                ReadByte();
                const uint8_t flags = ReadByte();
                pending.Disposal = static_cast<uint8_t>((flags >> 2) & 3);
                if (pending.Disposal == 3 && m_frames.empty()) {
                    pending.Disposal = 0;
                }
                pending.DelayMs = ReadWord() * 10;
                pending.TransparentFlag = flags & 1;
                if (pending.TransparentFlag) {
                    pending.TransparentIndex = ReadByte();
                } else {
                    // Steps over the unused index to the terminator at offset 7, where the other
                    // branch also ends up.
                    m_pos = introducerPos + 7;
                }
                SkipSubBlocks();
            } else {
                SkipSubBlocks();
            }
            continue;
        }
        if (introducer != 0x2C) {
            return FrameCount();
        }

        tyFrameBlock block;
        block.DescriptorPos = static_cast<int32_t>(introducerPos);
        // Offset 0 is the signature, so 0 can stand for no control extension. DataStart is a file
        // offset only until DecodeFrame replaces it with the frame's column in the strip.
        if (pending.DataStart == 0) {
            pending.DataStart = block.DescriptorPos;
        }
        pending.Left = ReadWord();
        pending.Top = ReadWord();
        pending.Width = ReadWord();
        pending.Height = ReadWord();
        const uint8_t flags = ReadByte();
        if (flags & 0x80) {
            ++m_localTables;
            pending.PaletteIndex = m_localTables;
            ReadColourTable(m_localTables, (flags & 7) + 1);
        } else if (!m_hasGlobalTable) {
            return 0;
        }
        ReadByte();
        SkipSubBlocks();
        if (!GifLimits::Allows(GifSizes{.Frames = FrameCount() + int64_t{1}})) {
            return 0;
        }
        // The overall size is bounded as each frame is read, before anything is sized to it. A frame that
        // passes it is a damaged descriptor: the frames before it are kept as those of a file cut short.
        const int64_t overallWidth = std::max<int64_t>(m_info.Width, int64_t{pending.Left} + pending.Width);
        const int64_t overallHeight = std::max<int64_t>(m_info.Height, int64_t{pending.Top} + pending.Height);
        if (!GifLimits::Allows(GifSizes{.OverallWidth = overallWidth, .OverallHeight = overallHeight})) {
            return FrameCount();
        }
        // Image data cut short runs to the end of the data.
        block.Length = static_cast<int32_t>(std::min<int64_t>(m_pos, static_cast<int64_t>(m_bytes.size())) -
                                            block.DescriptorPos);
        m_blocks.push_back(block);
        m_frames.push_back(pending);
        // Within the limits, so within 32 bits.
        m_info.Width = static_cast<int32_t>(overallWidth);
        m_info.Height = static_cast<int32_t>(overallHeight);
        pending = tyGIFFrame();
    }
}

int32_t GifImage::CellWidth(const tyGIFFrame& frame) {
    return frame.Width > 0 && frame.Height > 0 ? frame.Width : 0;
}

// Works in two calls: with several frames the first call returns true and leaves first as true, so
// the caller passes false to get the rest. The blocks are released at the end, so starting over
// fails until ParseGIF has run again.
bool GifImage::DecodeFrames(bool& first) {
    if (first) {
        m_strip = IndexedImage();
        m_framesDecoded = 0;
        if (m_frames.empty() || m_blocks.size() != m_frames.size()) {
            return false;
        }
        // A frame without pixels takes no column.
        const size_t stripFrames = m_frames.size();
        GifSizes sizes{.Bytes = static_cast<int64_t>(m_bytes.size()), .Frames = FrameCount()};
        bool allRestoreBackground = true;
        // Widths add up and the tallest height wins: frames of 10x4, 0x7 and 6x9 need a strip of
        // 16x9.
        for (size_t i = 0; i < stripFrames; ++i) {
            const int32_t width = CellWidth(m_frames[i]);
            sizes.StripWidth += width;
            if (width > 0) {
                sizes.StripHeight = std::max<int64_t>(sizes.StripHeight, m_frames[i].Height);
            }
            allRestoreBackground = allRestoreBackground && m_frames[i].Disposal == 2;
        }
        if (m_frames.size() > 1 && !allRestoreBackground) {
            sizes.CanvasWidth = m_info.Width;
            sizes.CanvasHeight = m_info.Height;
        }
        if (sizes.StripWidth == 0 || sizes.StripHeight == 0 || !GifLimits::Allows(sizes)) {
            return false;
        }
        m_strip = IndexedImage(static_cast<int32_t>(sizes.StripWidth), static_cast<int32_t>(sizes.StripHeight));
        DecodeFrame(1);
        if (FrameCount() > 1) {
            return true;
        }
    } else {
        if (m_strip.IsEmpty() || m_framesDecoded < 1) {
            return false;
        }
        for (int32_t k = m_framesDecoded + 1; k <= FrameCount(); ++k) {
            DecodeFrame(k);
        }
    }
    first = false;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    return true;
}

// The column follows from the frame before, so frames must be decoded in order: widths 10, 0 and 6
// start at columns 0, 10 and 10.
void GifImage::DecodeFrame(int32_t k) {
    tyGIFFrame& frame = m_frames[static_cast<size_t>(k - 1)];
    const tyFrameBlock& block = m_blocks[static_cast<size_t>(k - 1)];
    const int32_t stripX = k == 1 ? 0 : Frame(k - 1).DataStart + CellWidth(Frame(k - 1));
    frame.DataStart = stripX;
    // Counted before the early returns, so a frame with damaged data still holds its place and the
    // frames after it keep their columns.
    m_framesDecoded = k;
    if (CellWidth(frame) == 0) {
        return;
    }
    const size_t size = m_bytes.size();
    const size_t start = static_cast<size_t>(block.DescriptorPos);
    const size_t end = std::min(size, start + static_cast<size_t>(block.Length));
    // Separator, four words and the packed field come before the local table and the code size.
    if (start + 10 > end) {
        return;
    }
    const uint8_t flags = m_bytes[start + 9];
    // A size field of n means 2 << n entries of three bytes: 0 gives 6 bytes, 7 gives 768.
    const size_t tableBytes = (flags & 0x80) ? 3 * (size_t{2} << (flags & 7)) : 0;
    const size_t codeSizePos = start + 10 + tableBytes;
    if (codeSizePos >= end) {
        return;
    }
    GifLzwDecoder::Cell cell;
    cell.Origin = m_strip.Row(0) + stripX;
    cell.Stride = m_strip.Stride();
    cell.Width = frame.Width;
    cell.Height = frame.Height;
    GifLzwDecoder decoder;
    decoder.Decode(m_bytes.data() + codeSizePos + 1, end - codeSizePos - 1, m_bytes[codeSizePos],
                   (flags & 0x40) != 0, cell);
}

// DataStart is a strip column only once a frame is decoded, so frames beyond m_framesDecoded are
// refused. The strip and table are read as they stand now, with changes made through the Mutable
// accessors.
std::vector<uint8_t> GifImage::EncodeFramePicture(int32_t k) const {
    if (k < 1 || k > m_framesDecoded || m_strip.IsEmpty()) {
        return {};
    }
    const tyGIFFrame& frame = Frame(k);
    if (CellWidth(frame) == 0 || frame.PaletteIndex < 0 || frame.PaletteIndex >= ColourTableCount()) {
        return {};
    }
    GifFrameEncoder::Pixels pixels;
    pixels.Origin = m_strip.Row(0) + frame.DataStart;
    pixels.Stride = m_strip.Stride();
    pixels.Width = frame.Width;
    pixels.Height = frame.Height;
    GifFrameEncoder encoder;
    return encoder.Encode(pixels, ColourTable(frame.PaletteIndex), frame.TransparentFlag != 0,
                          frame.TransparentIndex);
}
