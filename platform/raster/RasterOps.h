#pragma once

#include "platform/raster/tyRECT.h"

#include <cstdint>

class RasterImage;
class RasterMask;

// The drawing operations of the drawn controls. Every operation is clipped to both images: pixels that
// would come from outside the source or land outside the target are left out. Colours are &HBBGGRR.
namespace Raster {

// Fills the rectangle (clipped to the image).
void FillRect(RasterImage& target, const tyRECT& rect, int32_t colour);

// Plain copy of w x h pixels; target and source may be the same image, even overlapping.
void Copy(RasterImage& target, int32_t dx, int32_t dy, int32_t w, int32_t h, const RasterImage& source,
          int32_t sx, int32_t sy);

// Stretched copy. Sampling is the one fixed rule of the library: target pixel i of n takes source pixel
// floor((2i + 1) * m / (2n)) of m, along each direction, so results never depend on a stretch mode. A
// negative width or height mirrors: a source rectangle (sx, sw < 0) covers the columns sx + sw + 1 to sx read
// right to left, and a target rectangle likewise. A zero size draws nothing.
void StretchCopy(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                 const RasterImage& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh);

// As StretchCopy, but source pixels of exactly the key colour are not drawn.
void KeyedCopy(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const RasterImage& source,
               int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t keyColour);

// Surface fill: every pixel 4-connected to (x, y) that has exactly the surface colour becomes the fill
// colour. The fill never leaves bounds (nor the image). Nothing happens when (x, y) is not of the surface
// colour. Returns the number of pixels filled.
int32_t FloodFillSurface(RasterImage& target, int32_t x, int32_t y, int32_t surfaceColour, int32_t fillColour,
                         const tyRECT& bounds);

// Mirrors the pixels of the rectangle in place.
void Mirror(RasterImage& target, const tyRECT& rect, bool horizontal, bool vertical);

// Source-over blend with one constant source alpha (0 keeps the target, 255 copies the source), stretched as
// StretchCopy. Each channel: (source * alpha + target * (255 - alpha) + 127) / 255.
void AlphaBlend(RasterImage& target, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                const RasterImage& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t alpha);

// Draws the colour wherever the mask is set, the mask's (0, 0) at (x, y).
void PaintMask(RasterImage& target, const RasterMask& mask, int32_t x, int32_t y, int32_t colour);

// The embossed look of a disabled picture: the mask in the highlight colour one pixel down and right, then
// in the shadow colour at (x, y).
void DrawDisabled(RasterImage& target, const RasterMask& ink, int32_t x, int32_t y, int32_t highlight,
                  int32_t shadow);

// A dotted focus frame just inside the rectangle: every other pixel, starting at the top-left corner, is
// inverted.
void DrawFocusRect(RasterImage& target, const tyRECT& rect);

// The colours of a 3D edge: the system colours 3D light, button highlight, button shadow and 3D dark shadow.
struct EdgeColours {
    int32_t Light = 0;
    int32_t Highlight = 0;
    int32_t Shadow = 0;
    int32_t DarkShadow = 0;
};

// Edge parts and sides of DrawEdge.
enum : int32_t {
    BDR_RAISEDOUTER = 1,
    BDR_SUNKENOUTER = 2,
    BDR_RAISEDINNER = 4,
    BDR_SUNKENINNER = 8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
};
enum : int32_t { BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_RECT = 15 };

// A 3D edge on the chosen sides of the rectangle: the outer line on the rectangle's edge, the inner line one
// pixel inside. The left and top lines are drawn first, so the right and bottom lines own the corners they
// share with them.
void DrawEdge(RasterImage& target, const tyRECT& rect, int32_t edge, int32_t sides,
              const EdgeColours& colours);

// Fills the rectangle with the pattern repeated, the pattern's (0, 0) at (originX, originY).
void TileFill(RasterImage& target, const tyRECT& rect, const RasterImage& pattern, int32_t originX,
              int32_t originY);

} // namespace Raster
