/*
 * Creates picture objects and converts them to bytes and back. New derives the HIMETRIC size from
 * the pixel count, while Load takes the stored size, so a size that does not match the pixels
 * survives saving. Save and Load rely on the same header layout and must change together.
 */
#include "platform/controlhost/cStdPicture.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

cStdPicture::cStdPicture(enPictureType type, RasterImage pixels, int32_t widthHimetric,
                         int32_t heightHimetric)
    : m_type(type), m_pixels(std::move(pixels)), m_width(widthHimetric), m_height(heightHimetric) {}

ComPtr<_StdPicture> cStdPicture::New(enPictureType type, const RasterImage& pixels) {
    return ComPtr<_StdPicture>(
        MakeObject<cStdPicture>(type, pixels, ToHimetric(pixels.Width()), ToHimetric(pixels.Height())));
}

int32_t cStdPicture::ToPixels(int32_t himetric) {
    return static_cast<int32_t>(std::nearbyint(himetric / kHimetricPerPixel));
}

// One pixel is 26.458 units and gives 26; ToPixels then turns 26 / 26.458 = 0.98 back into 1. The
// rounding error is far below half a pixel, so a pixel count survives the round trip.
int32_t cStdPicture::ToHimetric(int32_t pixels) {
    return static_cast<int32_t>(std::nearbyint(pixels * kHimetricPerPixel));
}

namespace {

void putInt(PropertyBytes& bytes, int32_t value) {
    // Going through unsigned lets negative values shift bit by bit. 2540 is 0x09EC and is written
    // as EC 09 00 00.
    const auto u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(u >> shift));
    }
}

// Reads four bytes from the offset without checking the length; Load's kHeader test covers its
// offsets 1 and 5.
int32_t getInt(const PropertyBytes& bytes, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    }
    return static_cast<int32_t>(u);
}

// One type byte and two 4-byte sizes: 1 + 4 + 4.
constexpr size_t kHeader = 9;

} // namespace

PropertyBytes cStdPicture::Save(const ComPtr<_StdPicture>& picture) {
    PropertyBytes bytes;
    if (!picture || picture->Type() == vbPicTypeNone) {
        return bytes;
    }
    bytes.push_back(static_cast<uint8_t>(picture->Type()));
    putInt(bytes, picture->Width());
    putInt(bytes, picture->Height());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture->Pixels().ToQImage().save(&buffer, "PNG");
    bytes.insert(bytes.end(), png.begin(), png.end());
    return bytes;
}

ComPtr<_StdPicture> cStdPicture::Load(const PropertyBytes& bytes) {
    // The length test comes first, so the type byte is not read from an empty vector. Exactly nine
    // bytes pass here, but without PNG data the image below is null.
    if (bytes.size() < kHeader || bytes[0] < vbPicTypeBitmap || bytes[0] > vbPicTypeIcon) {
        return {};
    }
    const QImage image =
        QImage::fromData(bytes.data() + kHeader, static_cast<int>(bytes.size() - kHeader), "PNG");
    if (image.isNull()) {
        return {};
    }
    return ComPtr<_StdPicture>(MakeObject<cStdPicture>(static_cast<enPictureType>(bytes[0]),
                                                       RasterImage::FromQImage(image), getInt(bytes, 1),
                                                       getInt(bytes, 5)));
}
