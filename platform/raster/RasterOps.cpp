#include "RasterOps.h"

#include "RasterImage.h"
#include "RasterMask.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Raster {
namespace {

// One direction of a stretched copy: where the target run starts, how long it is, where the source run
// starts, how long it is, and whether it is read backwards.
struct Axis {
    int32_t targetStart;
    int32_t targetLength;
    int32_t sourceStart;
    int32_t sourceLength;
    bool reversed;

    Axis(int32_t d, int32_t dn, int32_t s, int32_t sn)
        : targetStart(dn < 0 ? d + dn + 1 : d), targetLength(std::abs(dn)),
          sourceStart(sn < 0 ? s + sn + 1 : s), sourceLength(std::abs(sn)), reversed((dn < 0) != (sn < 0)) {}

    // Source index for target offset i, or -1 when the source run is empty.
    int32_t sourceAt(int32_t i) const {
        const int64_t offset =
            (2 * static_cast<int64_t>(i) + 1) * sourceLength / (2 * static_cast<int64_t>(targetLength));
        const auto o = static_cast<int32_t>(offset);
        return sourceStart + (reversed ? sourceLength - 1 - o : o);
    }
};

template <typename Blend>
void stretch(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const RasterImage& sourceIn,
             int32_t sx, int32_t sy, int32_t sw, int32_t sh, Blend blend) {
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || target.IsEmpty() || sourceIn.IsEmpty()) {
        return;
    }
    // Reading and writing one image: read from a snapshot so that no pixel is read after it was written.
    RasterImage snapshot;
    const RasterImage* source = &sourceIn;
    if (&sourceIn == &target) {
        snapshot = sourceIn;
        source = &snapshot;
    }
    const Axis ax(dx, dw, sx, sw);
    const Axis ay(dy, dh, sy, sh);
    const int32_t x0 = std::max(0, -ax.targetStart);
    const int32_t x1 = std::min(ax.targetLength, target.Width() - ax.targetStart);
    const int32_t y0 = std::max(0, -ay.targetStart);
    const int32_t y1 = std::min(ay.targetLength, target.Height() - ay.targetStart);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    // Work out each column's source once; -1 where it falls outside the source.
    std::vector<int32_t> columns(static_cast<size_t>(x1 - x0));
    for (int32_t i = x0; i < x1; ++i) {
        const int32_t srcX = ax.sourceAt(i);
        columns[static_cast<size_t>(i - x0)] = (srcX < 0 || srcX >= source->Width()) ? -1 : srcX;
    }
    const uint32_t* sourceBits = source->Bits();
    for (int32_t j = y0; j < y1; ++j) {
        const int32_t srcY = ay.sourceAt(j);
        if (srcY < 0 || srcY >= source->Height()) {
            continue;
        }
        const uint32_t* sourceRow = sourceBits + static_cast<size_t>(srcY) * source->Width();
        const int32_t ty = ay.targetStart + j;
        for (int32_t i = x0; i < x1; ++i) {
            const int32_t srcX = columns[static_cast<size_t>(i - x0)];
            if (srcX >= 0) {
                blend(ax.targetStart + i, ty, static_cast<int32_t>(sourceRow[srcX] & 0xFFFFFFu));
            }
        }
    }
}

int32_t blendChannel(int32_t source, int32_t target, int32_t alpha) {
    return (source * alpha + target * (255 - alpha) + 127) / 255;
}

tyRECT clipToImage(const tyRECT& rect, const RasterImage& image) {
    return {std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, image.Width()),
            std::min(rect.Bottom, image.Height())};
}

} // namespace

void FillRect(RasterImage& target, const tyRECT& rect, int32_t colour) {
    const tyRECT r = clipToImage(rect, target);
    if (r.Right <= r.Left) {
        return;
    }
    const uint32_t value = static_cast<uint32_t>(colour) & 0xFFFFFFu;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint32_t* row = target.Bits() + static_cast<size_t>(y) * target.Width();
        std::fill(row + r.Left, row + r.Right, value);
    }
}

void Copy(RasterImage& target, int32_t dx, int32_t dy, int32_t w, int32_t h, const RasterImage& source,
          int32_t sx, int32_t sy) {
    if (w <= 0 || h <= 0) {
        return;
    }
    StretchCopy(target, dx, dy, w, h, source, sx, sy, w, h);
}

void StretchCopy(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                 const RasterImage& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    // The stretch hands over only places inside the target.
    uint32_t* bits = target.Bits();
    const size_t width = static_cast<size_t>(target.Width());
    stretch(target, dx, dy, dw, dh, source, sx, sy, sw, sh,
            [bits, width](int32_t x, int32_t y, int32_t colour) {
                bits[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = static_cast<uint32_t>(colour);
            });
}

void KeyedCopy(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const RasterImage& source,
               int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t keyColour) {
    const int32_t key = keyColour & 0xFFFFFF;
    stretch(target, dx, dy, dw, dh, source, sx, sy, sw, sh,
            [&target, key](int32_t x, int32_t y, int32_t colour) {
                if (colour != key) {
                    target.SetPixel(x, y, colour);
                }
            });
}

int32_t FloodFillSurface(RasterImage& target, int32_t x, int32_t y, int32_t surfaceColour, int32_t fillColour,
                         const tyRECT& bounds) {
    const tyRECT r = clipToImage(bounds, target);
    const int32_t surface = surfaceColour & 0xFFFFFF;
    const int32_t fill = fillColour & 0xFFFFFF;
    auto inside = [&r](int32_t px, int32_t py) {
        return px >= r.Left && px < r.Right && py >= r.Top && py < r.Bottom;
    };
    if (!inside(x, y) || target.Pixel(x, y) != surface || surface == fill) {
        return 0;
    }
    // Scanline fill: fill the run of surface pixels through a seed, then seed the runs above and below it.
    int32_t filled = 0;
    std::vector<std::pair<int32_t, int32_t>> pending{{x, y}};
    while (!pending.empty()) {
        const auto [seedX, row] = pending.back();
        pending.pop_back();
        if (target.Pixel(seedX, row) != surface) {
            continue;
        }
        int32_t left = seedX;
        while (left > r.Left && target.Pixel(left - 1, row) == surface) {
            --left;
        }
        int32_t right = seedX;
        while (right + 1 < r.Right && target.Pixel(right + 1, row) == surface) {
            ++right;
        }
        for (int32_t px = left; px <= right; ++px) {
            target.SetPixel(px, row, fill);
        }
        filled += right - left + 1;
        for (const int32_t next : {row - 1, row + 1}) {
            if (next < r.Top || next >= r.Bottom) {
                continue;
            }
            bool inRun = false;
            for (int32_t px = left; px <= right; ++px) {
                const bool isSurface = target.Pixel(px, next) == surface;
                if (isSurface && !inRun) {
                    pending.emplace_back(px, next);
                }
                inRun = isSurface;
            }
        }
    }
    return filled;
}

void Mirror(RasterImage& target, const tyRECT& rect, bool horizontal, bool vertical) {
    const tyRECT r = clipToImage(rect, target);
    const int32_t w = r.Right - r.Left;
    const int32_t h = r.Bottom - r.Top;
    if (w <= 0 || h <= 0 || (!horizontal && !vertical)) {
        return;
    }
    StretchCopy(target, horizontal ? r.Right - 1 : r.Left, vertical ? r.Bottom - 1 : r.Top,
                horizontal ? -w : w, vertical ? -h : h, target, r.Left, r.Top, w, h);
}

void AlphaBlend(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                const RasterImage& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t alpha) {
    const int32_t a = std::clamp(alpha, 0, 255);
    stretch(target, dx, dy, dw, dh, source, sx, sy, sw, sh,
            [&target, a](int32_t x, int32_t y, int32_t colour) {
                const int32_t under = target.Pixel(x, y);
                int32_t result = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    result |= blendChannel((colour >> shift) & 0xFF, (under >> shift) & 0xFF, a) << shift;
                }
                target.SetPixel(x, y, result);
            });
}

void PaintMask(RasterImage& target, const RasterMask& mask, int32_t x, int32_t y, int32_t colour) {
    for (int32_t my = 0; my < mask.Height(); ++my) {
        for (int32_t mx = 0; mx < mask.Width(); ++mx) {
            if (mask.IsSet(mx, my)) {
                target.SetPixel(x + mx, y + my, colour);
            }
        }
    }
}

void DrawDisabled(RasterImage& target, const RasterMask& ink, int32_t x, int32_t y, int32_t highlight,
                  int32_t shadow) {
    PaintMask(target, ink, x + 1, y + 1, highlight);
    PaintMask(target, ink, x, y, shadow);
}

void DrawFocusRect(RasterImage& target, const tyRECT& rect) {
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
        return;
    }
    auto invert = [&target](int32_t x, int32_t y) {
        if (target.Contains(x, y)) {
            target.SetPixel(x, y, ~target.Pixel(x, y) & 0xFFFFFF);
        }
    };
    // Walk the frame once, clockwise from the top-left corner, inverting every other pixel.
    int32_t step = 0;
    auto visit = [&](int32_t x, int32_t y) {
        if (step++ % 2 == 0) {
            invert(x, y);
        }
    };
    const int32_t l = rect.Left, t = rect.Top, r = rect.Right - 1, b = rect.Bottom - 1;
    for (int32_t x = l; x <= r; ++x) {
        visit(x, t);
    }
    for (int32_t y = t + 1; y <= b; ++y) {
        visit(r, y);
    }
    if (b > t) {
        for (int32_t x = r - 1; x >= l; --x) {
            visit(x, b);
        }
    }
    if (r > l) {
        for (int32_t y = b - 1; y > t; --y) {
            visit(l, y);
        }
    }
}

namespace {

void edgeLines(RasterImage& target, const tyRECT& r, int32_t sides, int32_t topLeft, int32_t bottomRight) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        return;
    }
    if (sides & BF_LEFT) {
        FillRect(target, {r.Left, r.Top, r.Left + 1, r.Bottom}, topLeft);
    }
    if (sides & BF_TOP) {
        FillRect(target, {r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
    }
    if (sides & BF_RIGHT) {
        FillRect(target, {r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
    }
    if (sides & BF_BOTTOM) {
        FillRect(target, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
    }
}

tyRECT inside(const tyRECT& r, int32_t sides) {
    return {r.Left + ((sides & BF_LEFT) ? 1 : 0), r.Top + ((sides & BF_TOP) ? 1 : 0),
            r.Right - ((sides & BF_RIGHT) ? 1 : 0), r.Bottom - ((sides & BF_BOTTOM) ? 1 : 0)};
}

} // namespace

void DrawEdge(RasterImage& target, const tyRECT& rect, int32_t edge, int32_t sides, const EdgeColours& c) {
    const int32_t outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    const int32_t inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    tyRECT r = rect;
    if (outer) {
        if (outer & BDR_RAISEDOUTER) {
            edgeLines(target, r, sides, c.Light, c.DarkShadow);
        } else {
            edgeLines(target, r, sides, c.Shadow, c.Highlight);
        }
        r = inside(r, sides);
    }
    if (inner) {
        if (inner & BDR_RAISEDINNER) {
            edgeLines(target, r, sides, c.Highlight, c.Shadow);
        } else {
            edgeLines(target, r, sides, c.DarkShadow, c.Light);
        }
    }
}

void TileFill(RasterImage& target, const tyRECT& rect, const RasterImage& pattern, int32_t originX,
              int32_t originY) {
    if (pattern.IsEmpty()) {
        return;
    }
    const int32_t pw = pattern.Width(), ph = pattern.Height();
    const int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
    const int32_t right = std::min(rect.Right, target.Width()),
                  bottom = std::min(rect.Bottom, target.Height());
    for (int32_t y = top; y < bottom; ++y) {
        const int32_t py = ((y - originY) % ph + ph) % ph;
        for (int32_t x = left; x < right; ++x) {
            target.SetPixel(x, y, pattern.Pixel(((x - originX) % pw + pw) % pw, py));
        }
    }
}

} // namespace Raster
