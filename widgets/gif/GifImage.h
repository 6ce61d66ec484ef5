#pragma once

#include "platform/raster/IndexedImage.h"
#include "widgets/gif/GifRecords.h"

#include <cstdint>
#include <vector>

// Bytes per row of a device-independent bitmap `width` pixels wide; the frame strip's rows are laid out so.
// The codec's interface names it; the code itself calls IndexedImage::ScanlineBytes.
inline int32_t DIBScanlineBytes(int32_t bitsPerPixel, int32_t width) {
    return static_cast<int32_t>(IndexedImage::ScanlineBytes(bitsPerPixel, width));
}

// The GIF state of the animated GIF display: the raw bytes, the frames the reader found in them, the colour
// tables, and the frame strip into which the frames are decoded side by side as colour indices.
class GifImage {
public:
    // Takes the file's bytes; everything read from earlier bytes is dropped.
    void SetBytes(std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // Lets go of the file's bytes once every frame is decoded; the frames stay.
    void DropBytes() { std::vector<uint8_t>().swap(m_bytes); }

    // The frame count, 0 when the bytes are no usable GIF.
    int32_t ParseGIF();
    // Decodes frame 1 (first = true), or the others (first = false) into the strip. Sets first to false once
    // every frame is decoded. False when the strip cannot be made.
    bool DecodeFrames(bool& first);
    // Frame k (from 1) as a one-frame GIF89a file; empty for a frame that was not decoded or has no pixel.
    std::vector<uint8_t> EncodeFramePicture(int32_t k) const;

    int32_t FrameCount() const { return static_cast<int32_t>(m_frames.size()); }
    // k counts from 1.
    const tyGIFFrame& Frame(int32_t k) const { return m_frames[static_cast<size_t>(k - 1)]; }
    const tyFrameBlock& Block(int32_t k) const { return m_blocks[static_cast<size_t>(k - 1)]; }
    bool HasBlocks() const { return !m_blocks.empty(); }
    const tyColourTable& ColourTable(int32_t slot) const { return m_colourTables[static_cast<size_t>(slot)]; }
    int32_t ColourTableCount() const { return static_cast<int32_t>(m_colourTables.size()); }
    const tyGIFInfo& Info() const { return m_info; }
    const IndexedImage& Strip() const { return m_strip; }
    // For the display: mirroring moves frames and flips their cells, the palette operations change tables.
    tyGIFFrame& MutableFrame(int32_t k) { return m_frames[static_cast<size_t>(k - 1)]; }
    IndexedImage& MutableStrip() { return m_strip; }
    tyColourTable& MutableColourTable(int32_t slot) { return m_colourTables[static_cast<size_t>(slot)]; }
    // How many frames, from 1, are in the strip.
    int32_t FramesDecoded() const { return m_framesDecoded; }

private:
    uint8_t ReadByte();
    uint16_t ReadWord();
    const uint8_t* ReadBytes(int32_t n);
    void ReadColourTable(int32_t slot, int32_t sizeBits);
    void SkipSubBlocks();
    int32_t ParseBlocks();

    void DecodeFrame(int32_t k);
    static int32_t CellWidth(const tyGIFFrame& frame);

    std::vector<uint8_t> m_bytes;
    int64_t m_pos = 0;
    std::vector<uint8_t> m_scratch;

    std::vector<tyGIFFrame> m_frames;
    std::vector<tyFrameBlock> m_blocks;
    std::vector<tyColourTable> m_colourTables;
    int32_t m_localTables = 0;
    bool m_hasGlobalTable = false;
    tyGIFInfo m_info;

    IndexedImage m_strip;
    int32_t m_framesDecoded = 0;
};
