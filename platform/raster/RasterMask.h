#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class RasterImage;

// One bit per pixel: which pixels of a picture are drawn.
class RasterMask {
public:
    RasterMask() = default;
    RasterMask(int32_t width, int32_t height);

    // Set where the picture's pixel is not the key colour.
    static RasterMask FromKeyColour(const RasterImage& picture, int32_t keyColour);
    static RasterMask FromPredicate(const RasterImage& picture, const std::function<bool(int32_t)>& isSet);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool IsSet(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, bool value);
    int32_t Count() const;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_bits;
};
