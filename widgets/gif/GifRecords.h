#pragma once

#include <cstdint>

// One accepted image of a GIF file, numbered from 1 in file order.
struct tyGIFFrame {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t DelayMs = 0;
    // 0 is the global colour table, k >= 1 the k-th local table of the file.
    int32_t PaletteIndex = 0;
    // Offset of the frame's graphic control extension (or of its image separator without one) while parsing;
    // once the frame is decoded, its column in the frame strip.
    int32_t DataStart = 0;
    uint8_t TransparentIndex = 0;
    uint8_t TransparentFlag = 0;
    uint8_t Disposal = 0;
    uint8_t Spare = 0;
};
static_assert(sizeof(tyGIFFrame) == 32);

// Where a frame's image lies in the file: from its image separator through the terminator of its data.
struct tyFrameBlock {
    int32_t Length = 0;
    int32_t DescriptorPos = 0;
};

struct tyGIFInfo {
    // The overall size: the largest right and bottom edge over the frames.
    int32_t Width = 0;
    int32_t Height = 0;
    // Loop count of the NETSCAPE2.0 extension, 0 without one.
    int32_t Loops = 0;
    float ScaleX = 0;
    float ScaleY = 0;
};

// Entries are red << 16 | green << 8 | blue; those past Count are 0.
struct tyColourTable {
    uint32_t Entries[256] = {};
    int32_t Count = 0;
};
