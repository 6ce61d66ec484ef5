#pragma once

#include "platform/com/ComObject.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/raster/RasterImage.h"

enum enPictureType : int16_t {
    vbPicTypeNone = 0,
    vbPicTypeBitmap = 1,
    vbPicTypeMetafile = 2,
    vbPicTypeIcon = 3
};

// The standard picture object that controls and hosts share: a bitmap, metafile or icon with its pixels and
// its size in HIMETRIC (hundredths of a millimetre). A metafile keeps its size but is never drawn.
class _StdPicture : public IUnknown {
public:
    static constexpr const char* IID = "controlhost._StdPicture";

    virtual enPictureType Type() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual const RasterImage& Pixels() const = 0;

protected:
    ~_StdPicture() = default;
};

class cStdPicture : public ComObject<_StdPicture> {
public:
    // Screen pixels are 15 twips, 96 to the inch.
    static constexpr double kHimetricPerPixel = 2540.0 / 96.0;

    cStdPicture(enPictureType type, RasterImage pixels, int32_t widthHimetric, int32_t heightHimetric);

    // A picture of the image at the screen's size.
    static ComPtr<_StdPicture> New(enPictureType type, const RasterImage& pixels);
    // Pixels from HIMETRIC, rounded to the nearest, halves to even.
    static int32_t ToPixels(int32_t himetric);
    static int32_t ToHimetric(int32_t pixels);

    // How a picture is kept in a property bag: the type byte, the HIMETRIC width and height (32-bit, little
    // endian), then the pixels as PNG. Empty bytes are no picture; bytes that do not read give none either.
    static PropertyBytes Save(const ComPtr<_StdPicture>& picture);
    static ComPtr<_StdPicture> Load(const PropertyBytes& bytes);

    enPictureType Type() const override { return m_type; }
    int32_t Width() const override { return m_width; }
    int32_t Height() const override { return m_height; }
    const RasterImage& Pixels() const override { return m_pixels; }

private:
    enPictureType m_type;
    RasterImage m_pixels;
    int32_t m_width;
    int32_t m_height;
};
