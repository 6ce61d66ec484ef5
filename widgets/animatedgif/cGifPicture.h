#pragma once

#include "platform/com/ComObject.h"
#include "widgets/interfaces/_uAnimatedGif.h"

#include <vector>

namespace krWidgets3 {

// A GIF file as a picture: a bitmap of its first frame that keeps the file's bytes.
class cGifPicture final : public ComObject<_StdPicture, _GifPictureFile> {
public:
    // Nothing when the bytes are no GIF with a frame to show.
    static ComPtr<_StdPicture> FromBytes(const std::vector<uint8_t>& bytes);

    enPictureType Type() const override { return vbPicTypeBitmap; }
    int32_t Width() const override { return cStdPicture::ToHimetric(m_pixels.Width()); }
    int32_t Height() const override { return cStdPicture::ToHimetric(m_pixels.Height()); }
    const RasterImage& Pixels() const override { return m_pixels; }
    std::vector<uint8_t> FileBytes() const override { return m_bytes; }

private:
    cGifPicture(RasterImage pixels, std::vector<uint8_t> bytes)
        : m_pixels(std::move(pixels)), m_bytes(std::move(bytes)) {}

    RasterImage m_pixels;
    std::vector<uint8_t> m_bytes;
};

} // namespace krWidgets3
