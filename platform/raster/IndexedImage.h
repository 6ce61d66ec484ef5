#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An 8-bit image of colour indices, rows top-down, each row padded to a multiple of 4 bytes as a device-
// independent bitmap row is. Which colour an index stands for is the owner's business.
class IndexedImage {
public:
    IndexedImage() = default;
    // New pixels are index 0. Sizes below 1 give an empty image; the caller checks its limits before.
    IndexedImage(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    size_t Stride() const { return m_stride; }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }

    // Outside the image a read gives 0 and a write does nothing.
    uint8_t Pixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint8_t index);

    uint8_t* Row(int32_t y) { return m_bits.data() + static_cast<size_t>(y) * m_stride; }
    const uint8_t* Row(int32_t y) const { return m_bits.data() + static_cast<size_t>(y) * m_stride; }

    // Bytes per row of an image `width` pixels wide at `bitsPerPixel`, rounded up to whole 32-bit words.
    static size_t ScanlineBytes(int32_t bitsPerPixel, int32_t width);

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    size_t m_stride = 0;
    std::vector<uint8_t> m_bits;
};
