#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QImage;

// An opaque pixel image. Colours are 32-bit values laid out &HBBGGRR, as everywhere in the controls; the
// byte above them is not part of a colour and is ignored when pixels are read.
class RasterImage {
public:
    RasterImage() = default;
    RasterImage(int32_t width, int32_t height, int32_t colour = 0);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    // Outside the image a read gives 0 and a write does nothing.
    int32_t Pixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, int32_t colour);
    // Keeps the pixels that still fit; new pixels get the colour.
    void Resize(int32_t width, int32_t height, int32_t colour = 0);
    void Fill(int32_t colour);

    bool operator==(const RasterImage& other) const;

    // Raw rows of 32-bit pixels, 4 * Width() bytes each; in memory the bytes are R, G, B, unused.
    uint32_t* Bits() { return m_pixels.data(); }
    const uint32_t* Bits() const { return m_pixels.data(); }

    // A Qt image that paints straight into this image's pixels; valid until the image is resized.
    QImage AsQImage();
    QImage ToQImage() const;
    static RasterImage FromQImage(const QImage& image);
    bool SavePng(const std::string& path) const;
    static RasterImage LoadPng(const std::string& path);

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint32_t> m_pixels;
};
