/*
 * Builds a picture object from GIF bytes by decoding the first frame and painting it into pixels
 * that start at 0.
 */
#include "widgets/animatedgif/cGifPicture.h"

#include "widgets/animatedgif/GifCompositor.h"
#include "widgets/gif/GifImage.h"

namespace krWidgets3 {

ComPtr<_StdPicture> cGifPicture::FromBytes(const std::vector<uint8_t>& bytes) {
    GifImage gif;
    gif.SetBytes(bytes);
    bool first = true;
    if (gif.ParseGIF() == 0 || !gif.DecodeFrames(first)) {
        return {};
    }
    GifCompositor compositor;
    // Design time means no canvas, so frame 1 is drawn straight from its own cell.
    compositor.Setup(gif, true);
    const tyGIFInfo& info = gif.Info();
    RasterImage pixels(info.Width, info.Height, 0);
    compositor.DrawFrame(gif, 1, pixels, info.Width, info.Height, 1, 1, 0, 0);
    return ComPtr<_StdPicture>(static_cast<_StdPicture*>(new cGifPicture(std::move(pixels), bytes)));
}

} // namespace krWidgets3
