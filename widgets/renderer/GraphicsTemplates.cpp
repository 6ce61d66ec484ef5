/*
 * Computes the template pictures pixel by pixel instead of loading them: a sheet of four 30 x 30
 * box tiles, two tab sheets, a wave and a logo. Small functions map a position to a grey level,
 * and the sheet builders and the constructor place the results. Instance builds the set on first
 * use and hands out the same constant set afterwards.
 */
#include "widgets/renderer/GraphicsTemplates.h"

#include <algorithm>
#include <cmath>

namespace {

// Repeats the level in all three colour bytes, so 198 (0xC6) becomes 0xC6C6C6. The level must lie
// within 0 to 255, or it would spill into the neighbouring byte.
int32_t grey(int32_t level) {
    return level | (level << 8) | (level << 16);
}

// --- Box sheet. Tile coordinates x, y run 0 to 29.

int32_t largeOuter(int32_t x, int32_t y) {
    static constexpr int32_t dark[] = {154, 132, 110};
    static constexpr int32_t light[] = {190, 180, 174};
    if (x >= 27 || y >= 27) {
        return std::min(x >= 27 ? dark[x - 27] : 255, y >= 27 ? dark[y - 27] : 255);
    }
    if (x < 3 && y < 3) {
        return 211 - 10 * (x + y);
    }
    if (y < 3) {
        return light[y];
    }
    if (x < 3) {
        return light[x];
    }
    return GraphicsTemplates::kMainGrey;
}

// The sunken counterpart: dark at the top and left, lighter at the bottom and right, with the
// lighter level winning in the corner.
int32_t largeInner(int32_t x, int32_t y) {
    static constexpr int32_t dark[] = {100, 105, 111};
    static constexpr int32_t light[] = {121, 125, 129};
    if (x >= 27 || y >= 27) {
        return std::max(x >= 27 ? light[x - 27] : 0, y >= 27 ? light[y - 27] : 0);
    }
    if (x < 3 || y < 3) {
        // The smaller coordinate tells how far in the pixel lies from the nearer of the two edges,
        // and here it is below 3, so the index stays in range: (1, 2) gives 105.
        return dark[std::min(x, y)];
    }
    return GraphicsTemplates::kInnerGrey;
}

// Depth of a pixel's centre inside a 30 x 30 rounded square of corner radius 8 (negative outside), and
// whether the nearest rim faces up or left (the lit side).
struct RimPlace {
    double depth;
    bool lit;
};

// In a corner square the depth is 8 minus the distance to the arc's centre. Pixel (0, 0) lies
// about 10.6 from (8, 8), so its depth is about -2.6 and it is outside. Elsewhere it is the
// distance to the nearest straight side.
RimPlace roundedPlace(int32_t x, int32_t y) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    const bool left = x < 8, right = x >= 22, top = y < 8, bottom = y >= 22;
    if ((left || right) && (top || bottom)) {
        const double cx = left ? 8 : 22;
        const double cy = top ? 8 : 22;
        const double dx = px - cx, dy = py - cy;
        return {8.0 - std::hypot(dx, dy), -dx - dy > 0};
    }
    // The order matters: top and left come first, so an index below 2 means lit, and on a tie the
    // first one found wins.
    const double sides[] = {py, px, 30 - py, 30 - px};
    const auto nearest = std::min_element(std::begin(sides), std::end(sides)) - std::begin(sides);
    return {sides[nearest], nearest < 2};
}

int32_t curvedOuter(int32_t x, int32_t y) {
    const RimPlace p = roundedPlace(x, y);
    if (p.depth < 0) {
        return GraphicsTemplates::kLightGrey;
    }
    if (p.depth < 1) {
        return p.lit ? 212 : 123;
    }
    if (p.depth < 2) {
        return p.lit ? 192 : 146;
    }
    return GraphicsTemplates::kMainGrey;
}

int32_t smallInner(int32_t x, int32_t y) {
    const RimPlace p = roundedPlace(x, y);
    if (p.depth < 0) {
        return GraphicsTemplates::kMainGrey;
    }
    if (p.lit) {
        static constexpr int32_t shade[] = {71, 82, 93, 104, 115};
        // The cast drops the fraction, so depth 3.5 picks shade[3], which is 104. Negative depths
        // have already returned above.
        return p.depth < 5 ? shade[static_cast<int>(p.depth)] : GraphicsTemplates::kInnerGrey;
    }
    // Never exactly the inner grey, so the inside's surface fill stops at the rim.
    if (p.depth < 1) {
        return 126;
    }
    return p.depth < 2 ? 123 : GraphicsTemplates::kInnerGrey;
}

// --- Tab sheet (0). Across: u from the strip's outer side (0) to the page side (33); along: bands of 9 rows.

enum class Band { None, Head, Body, Tail };

struct TabRow {
    Band band;
    bool selected;
    int32_t v;
};

TabRow tabRow(int32_t row) {
    struct Span {
        int32_t start;
        Band band;
        bool selected;
    };
    // Row 72 is both the last body row and the first tail row of an unselected tab; body and tail agree
    // there.
    static constexpr Span spans[] = {
        {0, Band::Head, true},   {9, Band::Body, true},    {18, Band::Tail, true},  {27, Band::Head, true},
        {36, Band::Body, true},  {54, Band::Head, false},  {64, Band::Body, false}, {72, Band::Tail, false},
        {100, Band::Tail, true}, {109, Band::Head, false}, {118, Band::Tail, false}};
    // The first matching span wins, so row 72 counts as body with v = 8. Rows in the gaps, such as
    // 46, belong to no tab.
    for (const Span& span : spans) {
        if (row >= span.start && row < span.start + 9) {
            return {span.band, span.selected, row - span.start};
        }
    }
    return {Band::None, false, 0};
}

// The page-side lines: a shadow for the design of a left strip, a highlight for that of a right strip.
int32_t pageSide(int32_t u, bool leftDesign, int32_t fill) {
    static constexpr int32_t shadow[] = {150, 128, 110};
    static constexpr int32_t highlight[] = {0, 220, 236};
    if (leftDesign) {
        return shadow[u - 31];
    }
    return u == 31 ? fill : highlight[u - 31];
}

// The order of the tests settles overlaps: rounded corners first, then the page side, then the
// head and tail edges, and last the outer rim.
int32_t tabPixel(int32_t u, int32_t row, bool leftDesign) {
    const TabRow r = tabRow(row);
    if (r.band == Band::None) {
        return GraphicsTemplates::kMainGrey;
    }
    const int32_t fill = r.selected ? 198 : 184;
    const int32_t rim = r.selected ? 232 : 212;
    // Rounded outer corners at the head and the tail.
    if (u < 6 && ((r.band == Band::Head && r.v < 6) || (r.band == Band::Tail && r.v > 2))) {
        const double cy = r.band == Band::Head ? 6.0 : 2.0;
        // Measured from the pixel's centre: at a head's (0, 0) the distance is about 7.8, so the
        // background shows, while (1, 2) gives about 5.7 and falls on the rim.
        const double dist = std::hypot(u + 0.5 - 6.0, r.v + 0.5 - cy);
        if (dist > 6.0) {
            return GraphicsTemplates::kMainGrey;
        }
        if (dist > 5.0) {
            return r.band == Band::Head ? rim : 140;
        }
    }
    if (u >= 31) {
        return pageSide(u, leftDesign, fill);
    }
    if (r.band == Band::Head && r.v < 2) {
        return r.v == 0 ? rim : (rim + fill) / 2;
    }
    if (r.band == Band::Tail && r.v >= 7) {
        return r.v == 8 ? 110 : 140;
    }
    if (u == 0) {
        return rim;
    }
    return u == 1 ? (rim + fill) / 2 : fill;
}

RasterImage tabSheet() {
    RasterImage sheet(68, 127);
    for (int32_t y = 0; y < 127; ++y) {
        for (int32_t u = 0; u < 34; ++u) {
            sheet.SetPixel(u, y, grey(tabPixel(u, y, true)));
            // The right half is mirrored, so u = 0 lands in column 67 and u = 33 in column 34. The
            // two page sides thus meet in the middle of the sheet.
            sheet.SetPixel(67 - u, y, grey(tabPixel(u, y, false)));
        }
    }
    return sheet;
}

RasterImage waveSheet() {
    RasterImage wave(47, 28);
    const double length = std::hypot(47.0, 28.0);
    for (int32_t y = 0; y < 28; ++y) {
        for (int32_t x = 0; x < 47; ++x) {
            // Positive above and to the right of the diagonal.
            const double s = ((x + 0.5) * 28.0 - (y + 0.5) * 47.0) / length;
            int32_t level = GraphicsTemplates::kMainGrey;
            if (s < -7.5) {
                level = GraphicsTemplates::kLightGrey;
            } else if (s < 7.5) {
                // Across the 15 pixel band around the diagonal the level runs evenly from 198 down
                // to 170, with 184 on the diagonal itself.
                level = static_cast<int32_t>(std::lround(170.0 + 28.0 * (7.5 - s) / 15.0));
            }
            wave.SetPixel(x, y, grey(level));
        }
    }
    return wave;
}

// Rings around the centre (19.5, 19), tested from the inside out so that each test needs only its
// outer radius. Beyond 17 the key colour remains.
RasterImage logo() {
    RasterImage image(39, 38, GraphicsTemplates::kLogoKeyColour);
    for (int32_t y = 0; y < 38; ++y) {
        for (int32_t x = 0; x < 39; ++x) {
            const double r = std::hypot(x + 0.5 - 19.5, y + 0.5 - 19.0);
            if (r <= 6.0) {
                image.SetPixel(x, y, 0x7A2810);
            } else if (r <= 9.0) {
                image.SetPixel(x, y, 0xF0F0F0);
            } else if (r <= 11.0) {
                image.SetPixel(x, y, 0x1F2FC8);
            } else if (r <= 13.0) {
                image.SetPixel(x, y, 0xF0F0F0);
            } else if (r <= 17.0) {
                image.SetPixel(x, y, 0x1F2FC8);
            }
        }
    }
    return image;
}

// Swaps rows and columns, so the 68 x 127 tab sheet becomes 127 x 68.
RasterImage transposed(const RasterImage& image) {
    RasterImage result(image.Height(), image.Width());
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            result.SetPixel(y, x, image.Pixel(x, y));
        }
    }
    return result;
}

} // namespace

// The raised boxes fill the upper half of the sheet and the sunken ones the lower half, with the
// square designs on the left and the rounded ones on the right.
GraphicsTemplates::GraphicsTemplates() : Panels(60, 60) {
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            Panels.SetPixel(x, y, grey(largeOuter(x, y)));
            Panels.SetPixel(30 + x, y, grey(curvedOuter(x, y)));
            Panels.SetPixel(x, 30 + y, grey(largeInner(x, y)));
            Panels.SetPixel(30 + x, 30 + y, grey(smallInner(x, y)));
        }
    }
    Tabs[0] = tabSheet();
    // Derived from the first sheet, which must therefore be filled already.
    Tabs[1] = transposed(Tabs[0]);
    Wave = waveSheet();
    Logo = logo();
}

const GraphicsTemplates& GraphicsTemplates::Instance() {
    // C++ initialises this local once, even if several threads arrive together.
    static const GraphicsTemplates templates;
    return templates;
}
