#pragma once

#include "tyRECT.h"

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

} // namespace Raster
