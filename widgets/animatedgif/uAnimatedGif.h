#pragma once

#include "platform/controlhost/cControlTimer.h"
#include "widgets/animatedgif/GifCompositor.h"
#include "widgets/animatedgif/cRemoteGifRead.h"
#include "widgets/control/cControl.h"
#include "widgets/gif/GifImage.h"
#include "widgets/interfaces/_uAnimatedGif.h"

#include <memory>
#include <string>
#include <vector>

namespace krWidgets3 {

// The animated GIF display ("krWidgets3.uAnimatedGif"). It stands alone in the library: no renderer, no
// localisation. One control timer serves the animation and the deferred decoding after a load.
class uAnimatedGif final : public cControl<uAnimatedGif, _uAnimatedGif> {
public:
    uAnimatedGif();
    ~uAnimatedGif() override;

    static const cPropertyTable<uAnimatedGif>& Properties();

    ComPtr<_StdPicture> AnimatedGIF() override;
    void SetAnimatedGIF(const ComPtr<_StdPicture>& picture) override;
    bool Enabled() override { return cDrawnControl::Enabled(); }
    void LetEnabled(bool value) override;
    int32_t FrameCount() override;
    void LetFrameCount(int32_t) override {}
    int32_t ActualWidth() override;
    int32_t ActualHeight() override;
    ScaleGIFConstants Stretch() override { return static_cast<ScaleGIFConstants>(m_stretch); }
    void LetStretch(int32_t value) override;
    int32_t MinFrameDelay() override { return m_minFrameDelay; }
    void LetMinFrameDelay(int32_t value) override;
    int32_t Loops() override { return m_loops; }
    void LetLoops(int32_t value) override;
    int32_t LoopsRemaining() override;
    MirrorConstants Mirrored() override { return static_cast<MirrorConstants>(m_mirrored); }
    void LetMirrored(int32_t value) override;
    AnimationActions Action() override { return static_cast<AnimationActions>(m_action); }
    void LetAction(int32_t value) override;
    DelayModeConstants DelayAnimation() override { return static_cast<DelayModeConstants>(m_delayAnimation); }
    void LetDelayAnimation(int32_t value) override;
    ComPtr<_StdPicture> MouseIcon() override { return cDrawnControl::MouseIcon(); }
    void SetMouseIcon(const ComPtr<_StdPicture>& icon) override;
    int32_t MousePointer() override { return cDrawnControl::MousePointer(); }
    void LetMousePointer(int32_t pointer) override;
    int32_t OffsetX() override { return m_offsetX; }
    void LetOffsetX(int32_t value) override;
    int32_t OffsetY() override { return m_offsetY; }
    void LetOffsetY(int32_t value) override;
    bool LoadAnimatedGIF(const std::string& FileName) override;
    void Refresh() override;
    __uAnimatedGif& Events() override { return m_events; }

    // Inside the library only.
    int32_t LoadGIFFromArray(const std::vector<uint8_t>& bytes);
    // Reads the URL on the event loop; RemoteLoadComplete or RemoteLoadFailure follow.
    void LoadRemoteGIF(const std::string& url);
    // The most a URL read may deliver, how long it may stall and how long it may take in all.
    static constexpr int32_t kRemoteDeadlineMs = 120000;
    void SetRemoteLimits(int64_t maxBytes, int32_t timeoutMs, int32_t deadlineMs = kRemoteDeadlineMs);
    bool GetPalette(int32_t index, std::vector<int32_t>& values);
    bool SetPalette(int32_t index, std::vector<int32_t>& values);
    bool SavePalettes();
    bool RestorePalettes(bool discard);

    void ReadProperties(const cPropertyBag& bag) override;
    void Resize() override;
    void Paint() override;
    void Show() override;
    void Hide() override;
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override;
    void Click() override;

private:
    enum TimerKind { timerNone = 0, timerAnimation = 1, timerDecoding = 2 };

    bool loaded() const { return m_frame != 0; }
    int32_t paletteSlot(int32_t index) const;
    int32_t loadGIFData();
    void clearGIF();
    void finishDecoding(bool startAnimation);
    void decodeRest(bool startAnimation);
    void settleDecoding();
    bool startStopTimer(int32_t kind);
    void onTimer();
    void animationTick();
    void delayedDecodeTick();
    int32_t frameTime(int32_t k) const;
    // Draws the current frame into the surface, raises FrameChanged and shows the surface.
    void drawCurrent();
    void layOut(int32_t stretch);
    void remoteRead(bool ok, std::vector<uint8_t> bytes);
    void raiseMouse(Event<int16_t&, int16_t&, float&, float&>& event, int16_t button, int16_t shift, int32_t x,
                    int32_t y);

    std::vector<uint8_t> m_bytes;
    std::unique_ptr<GifImage> m_gif;
    GifCompositor m_compositor;
    std::vector<tyColourTable> m_paletteBackup;
    bool m_hasBackup = false;
    int32_t m_frame = 0;
    int32_t m_action = 0;
    int32_t m_loopsDone = 0;
    // From the property table.
    int32_t m_minFrameDelay = 0;
    int32_t m_stretch = 0;
    int32_t m_delayAnimation = 0;
    int32_t m_mirrored = 0;
    int32_t m_loops = 0;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    float m_scaleX = 0;
    float m_scaleY = 0;
    bool m_firstMirrored = false;
    bool m_resizing = false;
    // The surface already holds the frame a Refresh asked the container to show.
    bool m_surfaceCurrent = false;
    std::unique_ptr<cControlTimer> m_timer;
    // A timer dropped while its own tick runs ends after the tick.
    std::unique_ptr<cControlTimer> m_retiredTimer;
    int32_t m_timerKind = timerNone;
    bool m_inTick = false;
    std::unique_ptr<cRemoteGifRead> m_remote;
    int64_t m_remoteMaxBytes;
    int32_t m_remoteTimeoutMs = 30000;
    int32_t m_remoteDeadlineMs = kRemoteDeadlineMs;
    __uAnimatedGif m_events;
};

} // namespace krWidgets3
