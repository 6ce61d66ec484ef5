/*
 * Stores a picture as one row-major vector of 32-bit pixels and converts it to and from QImage.
 * The constructor, SetPixel and Fill clear the top byte, but painting through Bits() or AsQImage()
 * may leave something there, so reading a pixel and comparing images mask it again. PNG files pass
 * through the same conversions, and one that Qt cannot load ends up as an empty image.
 */
#include "platform/raster/RasterImage.h"

#include <QImage>

#include <algorithm>
#include <bit>

// The Qt views of an image rely on the byte order of its pixels.
static_assert(std::endian::native == std::endian::little);

namespace {
constexpr uint32_t kColourBits = 0x00FFFFFFu;
}

RasterImage::RasterImage(int32_t width, int32_t height, int32_t colour)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height),
               static_cast<uint32_t>(colour) & kColourBits) {
    // One zero side makes both zero, so a 0 by 5 image equals a default-made one.
    if (m_width == 0 || m_height == 0) {
        m_width = m_height = 0;
        m_pixels.clear();
    }
}

int32_t RasterImage::Pixel(int32_t x, int32_t y) const {
    if (!Contains(x, y)) {
        return 0;
    }
    return static_cast<int32_t>(m_pixels[static_cast<size_t>(y) * m_width + x] & kColourBits);
}

void RasterImage::SetPixel(int32_t x, int32_t y, int32_t colour) {
    if (Contains(x, y)) {
        m_pixels[static_cast<size_t>(y) * m_width + x] = static_cast<uint32_t>(colour) & kColourBits;
    }
}

// The overlap is copied row by row into a new image: from 4x3 to 6x2, two rows of four pixels are
// kept and columns 4 and 5 show the colour. The new buffer then replaces the old one, which leaves
// earlier Bits() pointers dangling.
void RasterImage::Resize(int32_t width, int32_t height, int32_t colour) {
    RasterImage resized(width, height, colour);
    const int32_t w = std::min(m_width, resized.m_width);
    const int32_t h = std::min(m_height, resized.m_height);
    for (int32_t y = 0; y < h; ++y) {
        std::copy_n(&m_pixels[static_cast<size_t>(y) * m_width], w,
                    &resized.m_pixels[static_cast<size_t>(y) * resized.m_width]);
    }
    *this = std::move(resized);
}

void RasterImage::Fill(int32_t colour) {
    std::fill(m_pixels.begin(), m_pixels.end(), static_cast<uint32_t>(colour) & kColourBits);
}

bool RasterImage::operator==(const RasterImage& other) const {
    if (m_width != other.m_width || m_height != other.m_height) {
        return false;
    }
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        if ((m_pixels[i] & kColourBits) != (other.m_pixels[i] & kColourBits)) {
            return false;
        }
    }
    return true;
}

QImage RasterImage::AsQImage() {
    if (IsEmpty()) {
        return {};
    }
    // RGBX8888 keeps the bytes R, G, B, X in memory: on a little-endian machine that is &HXXBBGGRR.
    return QImage(reinterpret_cast<uchar*>(m_pixels.data()), m_width, m_height, m_width * 4,
                  QImage::Format_RGBX8888);
}

// copy() gives the result its own pixels, so it may outlive this image. The const_cast only serves
// to build the view, which is read and dropped here.
QImage RasterImage::ToQImage() const {
    return const_cast<RasterImage*>(this)->AsQImage().copy();
}

RasterImage RasterImage::FromQImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGBX8888);
    RasterImage result(rgb.width(), rgb.height());
    for (int32_t y = 0; y < result.m_height; ++y) {
        // The row stride belongs to the QImage, so each row is looked up instead of stepping one
        // pointer through the picture.
        const auto* line = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
        for (int32_t x = 0; x < result.m_width; ++x) {
            result.m_pixels[static_cast<size_t>(y) * result.m_width + x] = line[x] & kColourBits;
        }
    }
    return result;
}

bool RasterImage::SavePng(const std::string& path) const {
    return !IsEmpty() &&
           ToQImage().convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "PNG");
}

RasterImage RasterImage::LoadPng(const std::string& path) {
    return FromQImage(QImage(QString::fromStdString(path)));
}
