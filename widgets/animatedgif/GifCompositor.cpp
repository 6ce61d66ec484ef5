/*
 * Draws the frames of a decoded GIF into a raster image, either straight from their cells in the
 * strip or by way of a canvas that holds the composed picture. Setup() chooses the way. With a
 * canvas, DrawFrame() first has ComposeCanvas() bring it up to the wanted frame, disposing of
 * earlier frames on the way, and then copies it out. Canvas, mask and saved pixels belong to one
 * GIF, so another image needs Setup() first. ComputeLayout() works out the size and scales for
 * drawing, and MirrorFrames() flips cells and frame positions in place.
 */
#include "widgets/animatedgif/GifCompositor.h"

#include <algorithm>
#include <cmath>

namespace {

// Colour-table entries are red << 16 | green << 8 | blue; pixels are &HBBGGRR.
uint32_t toPixel(uint32_t entry) {
    // Swaps red and blue and keeps green: the entry 0xFF8000 becomes the pixel 0x0080FF.
    return ((entry & 0xFF) << 16) | (entry & 0xFF00) | ((entry >> 16) & 0xFF);
}

// Nearest whole number, halves to the even one.
int32_t roundEven(double value) {
    // This is the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(value));
}

// Source position of each of n target positions over m source positions, as Raster::StretchCopy samples.
std::vector<int32_t> sampleMap(int32_t n, int32_t m) {
    std::vector<int32_t> map(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        // Samples at the middle of each target pixel. Four targets over two sources give 0, 0, 1,
        // 1. The result stays below m, and the 64-bit product cannot overflow for 32-bit sizes.
        map[static_cast<size_t>(i)] =
            static_cast<int32_t>((2 * static_cast<int64_t>(i) + 1) * m / (2 * static_cast<int64_t>(n)));
    }
    return map;
}

// Draws a source of sw x sh into the target rectangle, stretched or copied from the source origin. `pixel`
// gives the colour of a source place, or false where it is transparent.
template <typename PixelOf>
void blit(RasterImage& target, bool stretch, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
          PixelOf pixel) {
    // Nothing to draw; this also keeps a zero height out of the division below.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        return;
    }
    if (!stretch) {
        // Without stretching, source and target positions run in step, so the area may not exceed
        // the source.
        w = std::min(w, sw);
        h = std::min(h, sh);
    }
    // The columns are the same for every row and are worked out once; the source row is computed
    // inside the loop.
    const std::vector<int32_t> columns = stretch ? sampleMap(w, sw) : std::vector<int32_t>();
    // Clips to the target without shifting the picture: with x = -5 and w = 20 the loop runs from
    // 0 to 14, and j starts at 5. The sums are 64-bit so that a far offset cannot overflow.
    const int32_t left = std::max(x, 0);
    const int32_t right = std::min<int64_t>(static_cast<int64_t>(x) + w, target.Width());
    const int32_t top = std::max(y, 0);
    const int32_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + h, target.Height());
    uint32_t* bits = target.Bits();
    const size_t stride = static_cast<size_t>(target.Width());
    for (int32_t ty = top; ty < bottom; ++ty) {
        const int32_t i = ty - y;
        const int32_t sy = stretch ? static_cast<int32_t>((2 * static_cast<int64_t>(i) + 1) * sh / (2 * static_cast<int64_t>(h))) : i;
        uint32_t* row = bits + static_cast<size_t>(ty) * stride;
        for (int32_t tx = left; tx < right; ++tx) {
            const int32_t j = tx - x;
            const int32_t sx = stretch ? columns[static_cast<size_t>(j)] : j;
            uint32_t colour = 0;
            if (pixel(sx, sy, colour)) {
                row[tx] = colour;
            }
        }
    }
}

} // namespace

// Decides whether frames have to be composed. No canvas is made at design time, for a single
// frame, or when every frame restores to background, since then no frame builds on what an earlier
// one left.
void GifCompositor::Setup(const GifImage& gif, bool designTime) {
    Clear();
    const int32_t n = gif.FrameCount();
    if (designTime || n <= 1) {
        return;
    }
    bool allRestoreBackground = true;
    bool anyTransparent = false;
    bool maskWanted = false;
    for (int32_t k = 1; k <= n; ++k) {
        const tyGIFFrame& frame = gif.Frame(k);
        allRestoreBackground = allRestoreBackground && frame.Disposal == 2;
        anyTransparent = anyTransparent || frame.TransparentFlag != 0;
        maskWanted = maskWanted || frame.Disposal == 2 || frame.Disposal == 3;
    }
    if (allRestoreBackground) {
        return;
    }
    const tyGIFFrame& first = gif.Frame(1);
    const tyGIFInfo& info = gif.Info();
    const bool firstCovers = first.Width == info.Width && first.Height == info.Height;
    // A mask is needed when places of the canvas can be empty. A first frame of 50 x 50 in a
    // picture of 100 x 100 calls for one as soon as some frame has a transparent colour. Without a
    // mask the whole canvas is drawn as opaque.
    m_hasMask = maskWanted || first.TransparentFlag != 0 || (anyTransparent && !firstCovers);
    m_canvas = RasterImage(info.Width, info.Height, 0);
    if (m_hasMask) {
        // One byte per pixel, row by row: 1 is transparent, 0 is drawn.
        m_mask.assign(static_cast<size_t>(info.Width) * static_cast<size_t>(info.Height), 1);
    }
}

void GifCompositor::Clear() {
    m_canvas = RasterImage();
    m_mask.clear();
    m_hasMask = false;
    // Frames count from 1, so 0 means that nothing is composed yet.
    m_composed = 0;
    m_savedColours.clear();
    m_savedMask.clear();
}

// Gives false without a mask and for places outside the picture; Contains() has to come before the
// index is formed.
bool GifCompositor::CanvasTransparent(int32_t x, int32_t y) const {
    return m_hasMask && m_canvas.Contains(x, y) &&
           m_mask[static_cast<size_t>(y) * static_cast<size_t>(m_canvas.Width()) + static_cast<size_t>(x)] != 0;
}

// Brings the canvas to what is seen while frame k is on show. The disposal of frame k itself waits
// until the next frame is composed. Asking for the same frame again costs nothing.
void GifCompositor::ComposeCanvas(const GifImage& gif, int32_t k) {
    if (!HasCanvas() || k < 1 || k > gif.FramesDecoded() || k == m_composed) {
        return;
    }
    // Only the direct successor can build on the canvas as it is. Any other step replays from the
    // start: from frame 5 back to 3 composes 1, 2 and 3.
    const int32_t start = (m_composed >= 1 && k == m_composed + 1) ? k : 1;
    for (int32_t j = start; j <= k; ++j) {
        if (j == 1) {
            // Every loop starts from an empty, fully transparent picture.
            m_canvas.Fill(0);
            std::fill(m_mask.begin(), m_mask.end(), uint8_t{1});
        } else {
            disposeOf(gif, j - 1);
        }
        const tyGIFFrame& frame = gif.Frame(j);
        // Restore-to-previous on frame 1 has nothing earlier to restore to: frame 1 stays.
        if (frame.Disposal == 3 && j > 1) {
            const int32_t width = m_canvas.Width();
            // Keeps what the frame is about to cover, for disposeOf() to put back. Places outside
            // the canvas get an entry too, because disposeOf() walks the same rectangle and counts
            // along.
            m_savedColours.clear();
            m_savedMask.clear();
            for (int32_t y = frame.Top; y < frame.Top + frame.Height; ++y) {
                for (int32_t x = frame.Left; x < frame.Left + frame.Width; ++x) {
                    m_savedColours.push_back(static_cast<uint32_t>(m_canvas.Pixel(x, y)));
                    const bool inside = m_canvas.Contains(x, y);
                    m_savedMask.push_back(
                        inside && m_hasMask ? m_mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] : 0);
                }
            }
        }
        drawCell(gif, j);
    }
    m_composed = k;
}

void GifCompositor::drawCell(const GifImage& gif, int32_t k) {
    const tyGIFFrame& frame = gif.Frame(k);
    const tyColourTable& table = gif.ColourTable(frame.PaletteIndex);
    const IndexedImage& strip = gif.Strip();
    const bool transparent = frame.TransparentFlag != 0;
    const int32_t width = m_canvas.Width();
    for (int32_t y = 0; y < frame.Height; ++y) {
        const int32_t cy = frame.Top + y;
        // A frame may reach beyond the picture; the part outside is skipped.
        if (cy < 0 || cy >= m_canvas.Height()) {
            continue;
        }
        for (int32_t x = 0; x < frame.Width; ++x) {
            const int32_t cx = frame.Left + x;
            if (cx < 0 || cx >= width) {
                continue;
            }
            // The cells lie side by side in one strip, and this frame's cell begins at column
            // DataStart.
            const uint8_t index = strip.Pixel(frame.DataStart + x, y);
            if (transparent && index == frame.TransparentIndex) {
                // Leaves canvas and mask alone, so the earlier picture shows through.
                continue;
            }
            m_canvas.SetPixel(cx, cy, static_cast<int32_t>(toPixel(table.Entries[index])));
            if (m_hasMask) {
                m_mask[static_cast<size_t>(cy) * static_cast<size_t>(width) + static_cast<size_t>(cx)] = 0;
            }
        }
    }
}

// Clears away frame k before its successor is drawn. Disposal 2 empties the frame's rectangle, 3
// puts the saved pixels back, and other values leave the picture standing. The test k > 1 matches
// ComposeCanvas(), which saves nothing for frame 1.
void GifCompositor::disposeOf(const GifImage& gif, int32_t k) {
    const tyGIFFrame& frame = gif.Frame(k);
    const int32_t width = m_canvas.Width();
    if (frame.Disposal == 2) {
        for (int32_t y = std::max(frame.Top, 0); y < std::min(frame.Top + frame.Height, m_canvas.Height()); ++y) {
            for (int32_t x = std::max(frame.Left, 0); x < std::min(frame.Left + frame.Width, width); ++x) {
                m_canvas.SetPixel(x, y, 0);
                if (m_hasMask) {
                    m_mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 1;
                }
            }
        }
    } else if (frame.Disposal == 3 && k > 1 && !m_savedColours.empty()) {
        size_t i = 0;
        for (int32_t y = frame.Top; y < frame.Top + frame.Height; ++y) {
            // The index moves on for places outside the canvas too, or the saved pixels would slip
            // out of place.
            for (int32_t x = frame.Left; x < frame.Left + frame.Width; ++x, ++i) {
                if (m_canvas.Contains(x, y)) {
                    m_canvas.SetPixel(x, y, static_cast<int32_t>(m_savedColours[i]));
                    if (m_hasMask) {
                        m_mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = m_savedMask[i];
                    }
                }
            }
        }
    }
}

void GifCompositor::DrawFrame(const GifImage& gif, int32_t k, RasterImage& target, int32_t clientWidth,
                              int32_t clientHeight, float scaleX, float scaleY, int32_t offsetX, int32_t offsetY) {
    // Frames still waiting for their decoding have no cell yet.
    if (k < 1 || k > gif.FramesDecoded()) {
        return;
    }
    const bool stretch = scaleX != 1.0F || scaleY != 1.0F;
    if (HasCanvas()) {
        ComposeCanvas(gif, k);
        const uint32_t* bits = m_canvas.Bits();
        const size_t width = static_cast<size_t>(m_canvas.Width());
        const bool masked = m_hasMask;
        const uint8_t* mask = m_mask.data();
        blit(target, stretch, offsetX, offsetY, clientWidth, clientHeight, m_canvas.Width(), m_canvas.Height(),
             [&](int32_t sx, int32_t sy, uint32_t& colour) {
                 const size_t at = static_cast<size_t>(sy) * width + static_cast<size_t>(sx);
                 if (masked && mask[at] != 0) {
                     return false;
                 }
                 colour = bits[at];
                 return true;
             });
        return;
    }
    const tyGIFFrame& frame = gif.Frame(k);
    const tyColourTable& table = gif.ColourTable(frame.PaletteIndex);
    const IndexedImage& strip = gif.Strip();
    const bool transparent = frame.TransparentFlag != 0;
    // Converted once per draw, so the pixel function below only has to look colours up.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = toPixel(table.Entries[i]);
    }
    // Position and offset are scaled together: at scale 2, a frame at Left 10 with offset 5 lands
    // at 30, and a width of 20 becomes 40.
    const int32_t x = roundEven(static_cast<double>(scaleX) * (frame.Left + offsetX));
    const int32_t y = roundEven(static_cast<double>(scaleY) * (frame.Top + offsetY));
    const int32_t w = roundEven(static_cast<double>(scaleX) * frame.Width);
    const int32_t h = roundEven(static_cast<double>(scaleY) * frame.Height);
    const int32_t stripX = frame.DataStart;
    blit(target, stretch, x, y, w, h, frame.Width, frame.Height, [&](int32_t sx, int32_t sy, uint32_t& colour) {
        const uint8_t index = strip.Row(sy)[stripX + sx];
        if (transparent && index == frame.TransparentIndex) {
            return false;
        }
        colour = colours[index];
        return true;
    });
}

// Width and height come in as the space available and go out as the size to draw. For an empty GIF
// all four results stay as the caller set them.
void GifCompositor::ComputeLayout(int32_t stretch, int32_t gifWidth, int32_t gifHeight, int32_t& width,
                                  int32_t& height, float& scaleX, float& scaleY) {
    if (gifWidth <= 0 || gifHeight <= 0) {
        return;
    }
    if (stretch == gifClip) {
        scaleX = scaleY = 1.0F;
        // Clipping never enlarges: the smaller of space and picture counts, at scale 1.
        width = std::min(width, gifWidth);
        height = std::min(height, gifHeight);
        return;
    }
    if (stretch == gifActualSize) {
        scaleX = scaleY = 1.0F;
        width = gifWidth;
        height = gifHeight;
        return;
    }
    const auto sx = static_cast<float>(static_cast<double>(width) / gifWidth);
    const auto sy = static_cast<float>(static_cast<double>(height) / gifHeight);
    if (stretch == gifStretch) {
        scaleX = sx;
        scaleY = sy;
        return;
    }
    // A picture of 200 x 100 in a space of 400 x 300 has the factors 2 and 3. This mode leaves it
    // at 200 x 100; otherwise the smaller factor counts and gives 400 x 200, which keeps the
    // proportions.
    if (stretch == gifShrinkScaleToFit && sx > 1.0F && sy > 1.0F) {
        scaleX = scaleY = 1.0F;
    } else {
        scaleX = scaleY = std::min(sx, sy);
    }
    width = roundEven(static_cast<double>(scaleX) * gifWidth);
    height = roundEven(static_cast<double>(scaleY) * gifHeight);
}

void GifCompositor::MirrorFrames(GifImage& gif, int32_t flips, int32_t first, int32_t last) {
    // Bit 1 flips left to right and bit 2 top to bottom, so 3 does both. Flipping the same way
    // again restores the frames.
    const bool horizontal = (flips & 1) != 0;
    const bool vertical = (flips & 2) != 0;
    if (!horizontal && !vertical) {
        return;
    }
    IndexedImage& strip = gif.MutableStrip();
    const tyGIFInfo& info = gif.Info();
    for (int32_t k = std::max(first, 1); k <= std::min(last, gif.FrameCount()); ++k) {
        tyGIFFrame& frame = gif.MutableFrame(k);
        const int32_t x0 = frame.DataStart;
        if (horizontal) {
            for (int32_t y = 0; y < frame.Height && y < strip.Height(); ++y) {
                uint8_t* row = strip.Row(y) + x0;
                // Reverses only this frame's stretch of the row; the cells beside it belong to
                // other frames.
                std::reverse(row, row + frame.Width);
            }
            // The place within the picture is mirrored as well: in a width of 100, a frame at 10
            // that is 30 wide moves to 60.
            frame.Left = info.Width - (frame.Left + frame.Width);
        }
        if (vertical) {
            // Half the rows are enough, as each swap settles two. With a height of 5, rows 0 and 4
            // and rows 1 and 3 change places, and row 2 stays.
            for (int32_t y = 0; y < frame.Height / 2; ++y) {
                std::swap_ranges(strip.Row(y) + x0, strip.Row(y) + x0 + frame.Width,
                                 strip.Row(frame.Height - 1 - y) + x0);
            }
            frame.Top = info.Height - (frame.Top + frame.Height);
        }
    }
}
