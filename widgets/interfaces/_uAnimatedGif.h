#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cStdPicture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace krWidgets3 {

inline constexpr const char* AnimatedGifProgId = "krWidgets3.uAnimatedGif";

enum ScaleGIFConstants : int32_t {
    gfsClip = 0,
    gfsScaleAlways = 1,
    gfsStretch = 2,
    gfsShrinkScaleToFit = 3,
    gfsActualSize = 4,
};

enum AnimationActions : int32_t { gfaStop = 0, gfaPlay = 1, gfaPause = 2, gfaForward = 3, gfaReset = 4 };

enum MirrorConstants : int32_t { gfmNone = 0, gfmHorizontal = 1, gfmVertical = 2, gfmHorAndVer = 3 };

enum DelayModeConstants : int32_t { gfdNone = 0, gfdDelayStartup = 1, gfdDoNotAnimate = 2 };

// A picture the animated GIF display hands out: besides its pixels (the frame as a bitmap) it keeps the GIF
// file it was made from, which the display takes back when the picture is assigned to it.
class _GifPictureFile : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._GifPictureFile";

    virtual std::vector<uint8_t> FileBytes() const = 0;

protected:
    ~_GifPictureFile() = default;
};

// The display's events, raised without a guard: a handler's error reaches the caller, and stops at the
// container where the event comes from a paint or a timer.
struct __uAnimatedGif {
    Event<> Click;
    Event<int16_t&, int16_t&, float&, float&> MouseDown;
    Event<int16_t&, int16_t&, float&, float&> MouseUp;
    Event<int16_t&, int16_t&, float&, float&> MouseMove;
    Event<int32_t> FrameChanged;
    Event<> LoopsEnded;
    Event<float, float, bool&> RemoteLoadComplete;
    Event<> RemoteLoadFailure;
};

// Shows an animated GIF. Sizes and positions are in the container's units, offsets in pixels.
class _uAnimatedGif : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uAnimatedGif";

    // The current frame as a one-frame GIF picture; nothing without a GIF. Assigning works at design time.
    virtual ComPtr<_StdPicture> AnimatedGIF() = 0;
    virtual void SetAnimatedGIF(const ComPtr<_StdPicture>& picture) = 0;
    virtual bool Enabled() = 0;
    virtual void LetEnabled(bool value) = 0;
    virtual int32_t FrameCount() = 0;
    virtual void LetFrameCount(int32_t value) = 0;
    virtual int32_t ActualWidth() = 0;
    virtual int32_t ActualHeight() = 0;
    virtual ScaleGIFConstants Stretch() = 0;
    virtual void LetStretch(int32_t value) = 0;
    virtual int32_t MinFrameDelay() = 0;
    virtual void LetMinFrameDelay(int32_t value) = 0;
    virtual int32_t Loops() = 0;
    virtual void LetLoops(int32_t value) = 0;
    virtual int32_t LoopsRemaining() = 0;
    virtual MirrorConstants Mirrored() = 0;
    virtual void LetMirrored(int32_t value) = 0;
    virtual AnimationActions Action() = 0;
    virtual void LetAction(int32_t value) = 0;
    virtual DelayModeConstants DelayAnimation() = 0;
    virtual void LetDelayAnimation(int32_t value) = 0;
    virtual ComPtr<_StdPicture> MouseIcon() = 0;
    virtual void SetMouseIcon(const ComPtr<_StdPicture>& icon) = 0;
    virtual int32_t MousePointer() = 0;
    virtual void LetMousePointer(int32_t pointer) = 0;
    virtual int32_t OffsetX() = 0;
    virtual void LetOffsetX(int32_t value) = 0;
    virtual int32_t OffsetY() = 0;
    virtual void LetOffsetY(int32_t value) = 0;
    virtual bool LoadAnimatedGIF(const std::string& FileName) = 0;
    virtual void Refresh() = 0;
    virtual __uAnimatedGif& Events() = 0;

protected:
    ~_uAnimatedGif() = default;
};

} // namespace krWidgets3
