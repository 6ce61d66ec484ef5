/*
 * Stores and addresses 8-bit pixels in one zero-filled buffer whose padded row length is fixed at
 * construction.
 */
#include "platform/raster/IndexedImage.h"

IndexedImage::IndexedImage(int32_t width, int32_t height) {
    // Leaves every member at its default, so IsEmpty holds and the bounds checks below reject all
    // coordinates.
    if (width <= 0 || height <= 0) {
        return;
    }
    m_width = width;
    m_height = height;
    m_stride = ScanlineBytes(8, width);
    m_bits.assign(m_stride * static_cast<size_t>(height), 0);
}

uint8_t IndexedImage::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return 0;
    }
    return Row(y)[x];
}

void IndexedImage::SetPixel(int32_t x, int32_t y, uint8_t index) {
    if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
        Row(y)[x] = index;
    }
}

size_t IndexedImage::ScanlineBytes(int32_t bitsPerPixel, int32_t width) {
    const uint64_t bits = static_cast<uint64_t>(width < 0 ? 0 : width) * static_cast<uint64_t>(bitsPerPixel);
    // Five pixels at 8 bits are 40 bits, rounded up to 64, or 8 bytes.
    return static_cast<size_t>(((bits + 31) & ~uint64_t{31}) / 8);
}
