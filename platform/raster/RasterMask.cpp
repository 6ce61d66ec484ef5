/*
 * Keeps a yes or no for each pixel in a row-major byte vector, filled by asking a predicate about
 * each pixel of a picture. Reads outside the mask give false and writes there do nothing.
 */
#include "platform/raster/RasterMask.h"

#include "platform/raster/RasterImage.h"

#include <algorithm>

RasterMask::RasterMask(int32_t width, int32_t height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_bits(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0) {}

RasterMask RasterMask::FromKeyColour(const RasterImage& picture, int32_t keyColour) {
    // Pixel() returns colours without their top byte, so the key drops its own: &H010000FF must
    // become &H0000FF to match.
    const int32_t key = keyColour & 0xFFFFFF;
    return FromPredicate(picture, [key](int32_t colour) { return colour != key; });
}

RasterMask RasterMask::FromPredicate(const RasterImage& picture, const std::function<bool(int32_t)>& isSet) {
    RasterMask mask(picture.Width(), picture.Height());
    for (int32_t y = 0; y < mask.m_height; ++y) {
        for (int32_t x = 0; x < mask.m_width; ++x) {
            mask.Set(x, y, isSet(picture.Pixel(x, y)));
        }
    }
    return mask;
}

bool RasterMask::IsSet(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return false;
    }
    return m_bits[static_cast<size_t>(y) * m_width + x] != 0;
}

void RasterMask::Set(int32_t x, int32_t y, bool value) {
    if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
        m_bits[static_cast<size_t>(y) * m_width + x] = value ? 1 : 0;
    }
}

int32_t RasterMask::Count() const {
    // Set stores just 0 or 1, so counting ones counts the set pixels.
    return static_cast<int32_t>(std::count(m_bits.begin(), m_bits.end(), uint8_t{1}));
}
