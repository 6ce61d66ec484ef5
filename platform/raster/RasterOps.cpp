#include "platform/raster/RasterOps.h"

#include "platform/raster/RasterImage.h"
#include "platform/raster/RasterMask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

    // Source index for target offset i.
    int32_t sourceAt(int32_t i) const {
        const int64_t offset =
            (2 * static_cast<int64_t>(i) + 1) * sourceLength / (2 * static_cast<int64_t>(targetLength));
        return atOffset(static_cast<int32_t>(offset));
    }

    // sourceAt for the target offsets from to end, stepping the quotient instead of dividing for each.
    std::vector<int32_t> sourcesFrom(int32_t from, int32_t end) const {
        std::vector<int32_t> sources;
        sources.reserve(static_cast<size_t>(end - from));
        const int64_t divisor = 2 * static_cast<int64_t>(targetLength);
        const int64_t step = 2 * static_cast<int64_t>(sourceLength);
        const int64_t stepQuotient = step / divisor;
        const int64_t stepRemainder = step % divisor;
        const int64_t numerator = (2 * static_cast<int64_t>(from) + 1) * sourceLength;
        int64_t quotient = numerator / divisor;
        int64_t remainder = numerator % divisor;
        for (int32_t i = from; i < end; ++i) {
            sources.push_back(atOffset(static_cast<int32_t>(quotient)));
            quotient += stepQuotient;
            remainder += stepRemainder;
            if (remainder >= divisor) {
                remainder -= divisor;
                ++quotient;
            }
        }
        return sources;
    }

    int32_t atOffset(int32_t o) const { return sourceStart + (reversed ? sourceLength - 1 - o : o); }
};

constexpr uint32_t kColourBits = 0xFFFFFFu;

// Where a stretch lands and what it reads, worked out once: the target columns x0 to x1 (clipped to the
// target image and to the columns whose source lies inside the source image: a stretch reads its source in
// order, forwards or backwards, so those form one run), and either each column's source column or, for a
// stretch that widens, each source column's run of target columns. Offsets are from x0.
struct StretchPlan {
    struct Run {
        int32_t from;
        int32_t to;
        int32_t column;
    };

    Axis ax;
    Axis ay;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::vector<int32_t> columns;
    std::vector<Run> runs;

    StretchPlan(const RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                const RasterImage& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, bool mayRun)
        : ax(dx, dw, sx, sw), ay(dy, dh, sy, sh) {
        x0 = std::max(0, -ax.targetStart);
        x1 = std::min(ax.targetLength, target.Width() - ax.targetStart);
        y0 = std::max(0, -ay.targetStart);
        y1 = std::min(ay.targetLength, target.Height() - ay.targetStart);
        if (x0 < x1 && y0 < y1) {
            // At least four target columns to a source column: a row is better filled run by run.
            if (mayRun && static_cast<int64_t>(ax.sourceLength) * 4 <= ax.targetLength) {
                planRuns(source.Width());
            } else {
                planColumns(source.Width());
            }
        }
        if (x0 >= x1 || y0 >= y1) {
            x0 = x1 = y0 = y1 = 0;
        }
    }

    bool IsEmpty() const { return x0 >= x1; }

private:
    void planColumns(int32_t sourceWidth) {
        columns = ax.sourcesFrom(x0, x1);
        const auto inside = [sourceWidth](int32_t at) { return at >= 0 && at < sourceWidth; };
        const auto first = std::find_if(columns.begin(), columns.end(), inside);
        const auto last = std::find_if(columns.rbegin(), columns.rend(), inside).base();
        if (first >= last) {
            x1 = x0;
            columns.clear();
            return;
        }
        x1 = x0 + static_cast<int32_t>(last - columns.begin());
        x0 += static_cast<int32_t>(first - columns.begin());
        columns.erase(last, columns.end());
        columns.erase(columns.begin(), first);
    }

    // Source offset k is read by the target offsets i from the first with (2i + 1) * m >= 2 * n * k (m
    // source, n target columns), the sampling rule turned round. Only the source offsets that the columns x0
    // to x1 read are walked: a huge stretch may show a few of its columns.
    void planRuns(int32_t sourceWidth) {
        const int64_t m = ax.sourceLength;
        const int64_t n = ax.targetLength;
        auto firstReading = [m, n](int64_t k) { return std::min(n, (2 * n * k + m - 1) / (2 * m)); };
        auto readBy = [m, n](int64_t i) { return (2 * i + 1) * m / (2 * n); };
        int32_t first = x1;
        int32_t last = x0;
        for (int64_t k = readBy(x0), kLast = readBy(x1 - 1); k <= kLast; ++k) {
            const int32_t column = ax.atOffset(static_cast<int32_t>(k));
            const auto from = static_cast<int32_t>(std::max<int64_t>(firstReading(k), x0));
            const auto to = static_cast<int32_t>(std::min<int64_t>(firstReading(k + 1), x1));
            if (from >= to || column < 0 || column >= sourceWidth) {
                continue;
            }
            first = std::min(first, from);
            last = std::max(last, to);
            runs.push_back({from, to, column});
        }
        if (runs.empty()) {
            x1 = x0;
            return;
        }
        for (Run& run : runs) {
            run.from -= first;
            run.to -= first;
        }
        x0 = first;
        x1 = last;
    }
};

// Runs a stretch row by row: rowOp(targetRow, sourceRow, plan) writes the plan's pixels of one target row
// (targetRow points at column x0) from the source row. A plain copy may be planned in runs, and a row that
// reads the same source row as the row before it is a copy of that row.
template <bool plainCopy, typename RowOp>
void stretchRows(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                 const RasterImage& sourceIn, int32_t sx, int32_t sy, int32_t sw, int32_t sh, RowOp rowOp) {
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
    const StretchPlan plan(target, dx, dy, dw, dh, *source, sx, sy, sw, sh, plainCopy);
    if (plan.IsEmpty()) {
        return;
    }
    const auto n = static_cast<size_t>(plan.x1 - plan.x0);
    const size_t stride = static_cast<size_t>(target.Width());
    uint32_t* const firstColumn = target.Bits() + static_cast<size_t>(plan.ax.targetStart + plan.x0);
    const uint32_t* previousRow = nullptr;
    int32_t previousSourceY = -1;
    for (int32_t j = plan.y0; j < plan.y1; ++j) {
        const int32_t srcY = plan.ay.sourceAt(j);
        if (srcY < 0 || srcY >= source->Height()) {
            continue;
        }
        uint32_t* row = firstColumn + static_cast<size_t>(plan.ay.targetStart + j) * stride;
        if constexpr (plainCopy) {
            if (srcY == previousSourceY) {
                std::memcpy(row, previousRow, n * sizeof(uint32_t));
                previousRow = row;
                continue;
            }
        }
        rowOp(row, source->Bits() + static_cast<size_t>(srcY) * static_cast<size_t>(source->Width()), plan);
        previousRow = row;
        previousSourceY = srcY;
    }
}

// Same-size copy: the rectangle clipped to both images, then one row at a time. Rows are walked away from
// the direction of the move, so within one image every row is read before it is written.
void copyRows(RasterImage& target, int32_t dx, int32_t dy, int32_t w, int32_t h, const RasterImage& source,
              int32_t sx, int32_t sy) {
    const int32_t i0 = std::max({0, -dx, -sx});
    const int32_t i1 = std::min({w, target.Width() - dx, source.Width() - sx});
    const int32_t j0 = std::max({0, -dy, -sy});
    const int32_t j1 = std::min({h, target.Height() - dy, source.Height() - sy});
    if (i0 >= i1 || j0 >= j1) {
        return;
    }
    const auto n = static_cast<size_t>(i1 - i0);
    const bool upwards = &source == &target && dy > sy;
    for (int32_t k = 0; k < j1 - j0; ++k) {
        const int32_t j = upwards ? j1 - 1 - k : j0 + k;
        uint32_t* to = target.Bits() + static_cast<size_t>(dy + j) * static_cast<size_t>(target.Width()) +
                       static_cast<size_t>(dx + i0);
        const uint32_t* from = source.Bits() +
                               static_cast<size_t>(sy + j) * static_cast<size_t>(source.Width()) +
                               static_cast<size_t>(sx + i0);
        if (&source == &target) {
            std::memmove(to, from, n * sizeof(uint32_t));
            std::transform(to, to + n, to, [](uint32_t pixel) { return pixel & kColourBits; });
        } else {
            std::transform(from, from + n, to, [](uint32_t pixel) { return pixel & kColourBits; });
        }
    }
}

// The first column from `from` on, before `end`, whose pixel is not of the colour (or `end`). Eight pixels
// a step while they all match, two to a 64-bit word: the inside of a box is one long run.
int32_t endOfRun(const uint32_t* row, int32_t from, int32_t end, uint32_t colour) {
    const uint64_t twice = colour | static_cast<uint64_t>(colour) << 32;
    const uint64_t bits = kColourBits | static_cast<uint64_t>(kColourBits) << 32;
    while (from + 8 <= end) {
        uint64_t words[4];
        std::memcpy(words, row + from, sizeof words);
        if (((words[0] ^ twice) | (words[1] ^ twice) | (words[2] ^ twice) | (words[3] ^ twice)) & bits) {
            break;
        }
        from += 8;
    }
    while (from < end && (row[from] & kColourBits) == colour) {
        ++from;
    }
    return from;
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
    copyRows(target, dx, dy, w, h, source, sx, sy);
}

void StretchCopy(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                 const RasterImage& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (dw > 0 && dh > 0 && dw == sw && dh == sh) {
        copyRows(target, dx, dy, dw, dh, source, sx, sy);
        return;
    }
    stretchRows<true>(target, dx, dy, dw, dh, source, sx, sy, sw, sh,
                      [](uint32_t* row, const uint32_t* sourceRow, const StretchPlan& plan) {
                          for (const StretchPlan::Run& run : plan.runs) {
                              std::fill(row + run.from, row + run.to, sourceRow[run.column] & kColourBits);
                          }
                          for (size_t i = 0; i < plan.columns.size(); ++i) {
                              row[i] = sourceRow[plan.columns[i]] & kColourBits;
                          }
                      });
}

void KeyedCopy(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const RasterImage& source,
               int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t keyColour) {
    const auto key = static_cast<uint32_t>(keyColour) & kColourBits;
    stretchRows<false>(target, dx, dy, dw, dh, source, sx, sy, sw, sh,
                       [key](uint32_t* row, const uint32_t* sourceRow, const StretchPlan& plan) {
                           for (size_t i = 0; i < plan.columns.size(); ++i) {
                               const uint32_t colour = sourceRow[plan.columns[i]] & kColourBits;
                               if (colour != key) {
                                   row[i] = colour;
                               }
                           }
                       });
}

int32_t FloodFillSurface(RasterImage& target, int32_t x, int32_t y, int32_t surfaceColour, int32_t fillColour,
                         const tyRECT& bounds) {
    const tyRECT r = clipToImage(bounds, target);
    const uint32_t surface = static_cast<uint32_t>(surfaceColour) & kColourBits;
    const uint32_t fill = static_cast<uint32_t>(fillColour) & kColourBits;
    if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom || surface == fill) {
        return 0;
    }
    const auto stride = static_cast<size_t>(target.Width());
    uint32_t* const bits = target.Bits();
    auto isSurface = [surface](uint32_t pixel) { return (pixel & kColourBits) == surface; };
    if (!isSurface(bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)])) {
        return 0;
    }
    // Scanline fill on the raw rows. A span is a run just filled on the row y - dy, so that only row y has to
    // be looked at over its columns; where a run found on row y reaches past the span, the row it came from
    // is looked at again over that stretch, in the other direction.
    struct Span {
        int32_t left, right, y, dy;
    };
    int32_t filled = 0;
    std::vector<Span> pending{{x, x, y, 1}};
    bool seed = true;
    while (!pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        if (span.y < r.Top || span.y >= r.Bottom) {
            continue;
        }
        uint32_t* const row = bits + static_cast<size_t>(span.y) * stride;
        int32_t col = span.left;
        while (col <= span.right) {
            if (!isSurface(row[col])) {
                ++col;
                continue;
            }
            // Only a run through the span's first column can start left of it: any other starts just after a
            // pixel that is not of the surface.
            int32_t runLeft = col;
            if (col == span.left) {
                while (runLeft > r.Left && isSurface(row[runLeft - 1])) {
                    --runLeft;
                }
            }
            const int32_t runEnd = endOfRun(row, col + 1, r.Right, surface);
            std::fill(row + runLeft, row + runEnd, fill);
            filled += runEnd - runLeft;
            const int32_t runRight = runEnd - 1;
            pending.push_back({runLeft, runRight, span.y + span.dy, span.dy});
            if (seed) {
                // The seed's own run has nothing filled on either side yet.
                pending.push_back({runLeft, runRight, span.y - span.dy, -span.dy});
                seed = false;
            } else {
                if (runLeft < span.left) {
                    pending.push_back({runLeft, span.left - 1, span.y - span.dy, -span.dy});
                }
                if (runRight > span.right) {
                    pending.push_back({span.right + 1, runRight, span.y - span.dy, -span.dy});
                }
            }
            col = runEnd + 1;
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
    stretchRows<false>(
        target, dx, dy, dw, dh, source, sx, sy, sw, sh,
        [a](uint32_t* row, const uint32_t* sourceRow, const StretchPlan& plan) {
            for (size_t i = 0; i < plan.columns.size(); ++i) {
                const auto colour = static_cast<int32_t>(sourceRow[plan.columns[i]] & kColourBits);
                const auto under = static_cast<int32_t>(row[i] & kColourBits);
                int32_t result = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    result |= blendChannel((colour >> shift) & 0xFF, (under >> shift) & 0xFF, a) << shift;
                }
                row[i] = static_cast<uint32_t>(result);
            }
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
