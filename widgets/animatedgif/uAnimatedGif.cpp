/*
 * Shows a GIF in a control and plays it with a timer. Files, arrays, stored properties, pictures
 * and remote reads put their bytes in m_bytes, and loadGIFData then parses them, decodes frame 1
 * and sets up the compositor; the other frames follow at once or from a short timer. While
 * playing, a tick picks the next frame, drawCurrent paints it on the surface and asks for a
 * refresh, and Paint skips its own drawing if that surface is still current. m_action ties this
 * together: 0 is stopped, 1 playing or waiting for the deferred decoding, 2 paused. Changes to a
 * loaded GIF settle the waiting decoding first, pause, and then restore the earlier state.
 */
#include "widgets/animatedgif/uAnimatedGif.h"

#include "widgets/animatedgif/cGifPicture.h"
#include "widgets/gif/GifLimits.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace krWidgets3 {

namespace {

// A regular file read whole, no larger than a GIF may be; empty on any failure.
std::vector<uint8_t> readFile(const std::string& name) {
    // The error_code overloads report failures without throwing, so a missing or unreadable file
    // ends in the empty result.
    std::error_code error;
    const std::filesystem::path path(name);
    if (name.empty() || !std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path, error));
    if (error || size <= 0 || size > GifLimits::kMaxBytes) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that could not be opened, or that shrank after its size was taken, gives fewer bytes
    // than expected and counts as a failure, so no partly filled buffer is returned.
    if (in.gcount() != size) {
        return {};
    }
    return bytes;
}

} // namespace

uAnimatedGif::uAnimatedGif() : cControl("uAnimatedGif"), m_remoteMaxBytes(GifLimits::kMaxBytes) {
    Properties().Init(*this, Walk::AllIntoMembers);
}

// Values read are taken as they are, without the setters' checks. A missing "GIF", "Delay" or "Loops" keeps
// what the control has; "Loops" is read only once the stored GIF has loaded with a frame.
const cPropertyTable<uAnimatedGif>& uAnimatedGif::Properties() {
    using C = uAnimatedGif;
    using P = cPropertyTable<C>;
    // Built once and shared by the controls of this class, so it holds member pointers and lambdas
    // that are given the control, not the values of one control.
    static const P table{
        P::Field("GIF", &C::m_bytes, PropertyBytes{}).With(pfAlwaysWritten | pfKeepWhenAbsent).NoNew(),
        P::Field("Delay", &C::m_minFrameDelay, 50)
            .With(pfKeepWhenAbsent)
            .ByName(&C::LetMinFrameDelay)
            .Named("MinFrameDelay"),
        P::Field("Stretch", &C::m_stretch, gfsScaleAlways).ByName(&C::LetStretch),
        P::Field("Loops", &C::m_loops, 0).With(pfKeepWhenAbsent | pfReadApart).ByName(&C::LetLoops),
        // -1 is an old designer's "not set".
        P::Field("DelayLoad", &C::m_delayAnimation, gfdDelayStartup)
            .Store([](C& gif, int32_t mode) { gif.m_delayAnimation = mode == -1 ? gfdDelayStartup : mode; })
            .ByName(&C::LetDelayAnimation)
            .Named("DelayAnimation"),
        P::Field("Mirror", &C::m_mirrored, 0).ByName(&C::LetMirrored).Named("Mirrored"),
        P::Access("MouseIcon", &C::MouseIcon, nullptr).Store(&cDrawnControl::SetMouseIcon).NoNew(),
        // 16 bits, as the panel's: by name a value beyond them is refused with an overflow.
        P::Access("MousePointer", &cDrawnControl::MousePointer, int16_t{0}).Let(&C::LetMousePointer).NoNew(),
        P::Access("Enabled", &C::Enabled, true)
            .Store(&cDrawnControl::SetEnabled)
            .ByName(&C::LetEnabled)
            .NoNew(),
        P::Field("OffsetX", &C::m_offsetX, 0).ByName(&C::LetOffsetX),
        P::Field("OffsetY", &C::m_offsetY, 0).ByName(&C::LetOffsetY),
    };
    return table;
}

uAnimatedGif::~uAnimatedGif() {
    // The remote read goes first because its callback holds this control; destroying it cancels
    // the read and drops the callback. The timer's callback holds the control too, and clearGIF
    // stops it.
    m_remote.reset();
    clearGIF();
    m_retiredTimer.reset();
}

// ---- Loading ----

void uAnimatedGif::clearGIF() {
    // Stopping comes first, as it needs the timer that is released below. m_bytes is left alone,
    // so loadGIFData can clear the old GIF and still parse the new bytes, and settings such as the
    // stretch and mirror style stay.
    startStopTimer(timerNone);
    if (m_inTick) {
        m_retiredTimer = std::move(m_timer);
    }
    m_timer.reset();
    m_timerKind = timerNone;
    m_gif.reset();
    m_compositor.Clear();
    m_action = 0;
    m_frame = 0;
    m_loopsDone = 0;
    m_paletteBackup.clear();
    m_hasBackup = false;
    m_firstMirrored = false;
    m_surfaceCurrent = false;
}

// Returns the number of frames, or 0 when nothing could be loaded. It replaces m_loops with the
// file's own count, so a caller with a stored count must apply it afterwards.
int32_t uAnimatedGif::loadGIFData() {
    clearGIF();
    m_loops = 0;
    m_scaleX = m_scaleY = 0;
    int32_t n = 0;
    if (!m_bytes.empty()) {
        m_gif = std::make_unique<GifImage>();
        m_gif->SetBytes(m_bytes);
        n = m_gif->ParseGIF();
        // Passed as true to ask for the first frame only; if it comes back false, the code below
        // treats decoding as complete.
        bool first = true;
        if (n > 0 && !m_gif->DecodeFrames(first)) {
            n = 0;
        }
        if (n > 0) {
            const bool designTime = !UserMode();
            m_loops = m_gif->Info().Loops;
            m_compositor.Setup(*m_gif, designTime);
            m_frame = 1;
            // w and h are local and dropped here: only the scales are kept. The control gets its
            // new size when the caller goes on to Resize or layOut.
            int32_t w = ScaleWidth();
            int32_t h = ScaleHeight();
            GifCompositor::ComputeLayout(m_stretch, m_gif->Info().Width, m_gif->Info().Height, w, h, m_scaleX,
                                         m_scaleY);
            // Three ways on: nothing left to wait for, so the end step runs now; no delay wanted,
            // so the other frames are decoded here; or frame 1 alone is mirrored to be shown
            // already, and a timer decodes the others. m_firstMirrored records the last case, so
            // that the end step does not flip frame 1 back.
            if (designTime || !first) {
                finishDecoding(!designTime);
            } else if (m_delayAnimation == gfdNone) {
                decodeRest(true);
            } else {
                GifCompositor::MirrorFrames(*m_gif, m_mirrored, 1, 1);
                m_firstMirrored = true;
                startStopTimer(timerDecoding);
            }
            // A single frame gets no animation timer, so no tick would draw it.
            if (!designTime && n == 1) {
                drawCurrent();
            }
        }
    }
    // A failed load leaves the control empty instead of showing the previous GIF.
    if (n == 0) {
        m_bytes.clear();
        clearGIF();
    }
    // What the control shows has changed (frame 1 of several, or nothing after a failed load): the container
    // is asked for the paint that shows it.
    if (!m_surfaceCurrent) {
        cDrawnControl::Refresh();
    }
    return n;
}

// The deferred decoding with its end step, when frames still wait for it.
void uAnimatedGif::decodeRest(bool startAnimation) {
    // Makes a repeated call harmless: with every frame decoded, the end step must not run again,
    // as it would flip the frames a second time.
    if (!m_gif || m_gif->FramesDecoded() >= m_gif->FrameCount()) {
        return;
    }
    bool first = false;
    m_gif->DecodeFrames(first);
    finishDecoding(startAnimation);
}

// A change made while the deferred decoding waits (which reads as playing) ends the wait first, so that the
// action state it remembers says what the animation really does.
void uAnimatedGif::settleDecoding() {
    if (m_action == 1 && m_timerKind == timerDecoding) {
        delayedDecodeTick();
    }
}

// The end of decoding: the frames decoded are brought to the mirror style and, at run time, the file's bytes
// go; the animation starts unless the mode says not to.
void uAnimatedGif::finishDecoding(bool startAnimation) {
    const bool designTime = !UserMode();
    // Flipping is its own inverse, so a frame 1 that was mirrored early is left out here.
    const int32_t from = m_firstMirrored ? 2 : 1;
    m_firstMirrored = false;
    GifCompositor::MirrorFrames(*m_gif, m_mirrored, from, designTime ? 1 : m_gif->FrameCount());
    // The canvas may hold a picture composed from frames as they were before the flip.
    m_compositor.Invalidate();
    // The designer keeps the bytes because the "GIF" property is stored from m_bytes.
    if (designTime) {
        return;
    }
    m_bytes.clear();
    m_gif->DropBytes();
    // Bit 1 of the mode holds the animation back: modes 0 and 1 start it here, modes 2 and 3 leave
    // it stopped until it is played.
    if (startAnimation && (m_delayAnimation & 2) == 0) {
        startStopTimer(timerAnimation);
    }
}

bool uAnimatedGif::LoadAnimatedGIF(const std::string& FileName) {
    const auto keep = KeepAlive();
    // An unreadable file gives no bytes, which loadGIFData handles as a failed load: the control
    // is emptied and the result is false.
    m_bytes = readFile(FileName);
    if (loadGIFData() == 0) {
        return false;
    }
    // These modes are laid out again so that the control takes the size computed for the new GIF.
    // In the clip and stretch modes the scales from loadGIFData stand and the size is not touched.
    if (m_stretch == gfsScaleAlways || m_stretch == gfsShrinkScaleToFit || m_stretch == gfsActualSize) {
        Resize();
    }
    return true;
}

int32_t uAnimatedGif::LoadGIFFromArray(const std::vector<uint8_t>& bytes) {
    const auto keep = KeepAlive();
    m_bytes = bytes;
    const int32_t n = loadGIFData();
    if (n > 0) {
        Resize();
    }
    return n;
}

void uAnimatedGif::SetRemoteLimits(int64_t maxBytes, int32_t timeoutMs, int32_t deadlineMs) {
    // A host can lower the limit but not raise it above the general one. The three values are
    // handed over when a read starts, so a read already running keeps its own.
    m_remoteMaxBytes = std::min(maxBytes, GifLimits::kMaxBytes);
    m_remoteTimeoutMs = timeoutMs;
    m_remoteDeadlineMs = deadlineMs;
}

void uAnimatedGif::LoadRemoteGIF(const std::string& url) {
    if (url.empty()) {
        return;
    }
    const auto keep = KeepAlive();
    if (!m_remote) {
        m_remote = std::make_unique<cRemoteGifRead>();
    }
    // The callback may hold this control because the control owns the reader and destroys it
    // first. Start does not call back when it refuses a URL, so the failure is raised here. A read
    // that is still running is replaced without an event of its own.
    if (!m_remote->Start(url, m_remoteMaxBytes, m_remoteTimeoutMs, m_remoteDeadlineMs,
                         [this](bool ok, std::vector<uint8_t> bytes) { remoteRead(ok, std::move(bytes)); })) {
        m_events.RemoteLoadFailure.Raise();
    }
}

void uAnimatedGif::remoteRead(bool ok, std::vector<uint8_t> bytes) {
    const auto keep = KeepAlive();
    try {
        // At most six bytes are copied, so a shorter answer gives a shorter signature, which
        // matches neither form. The comparison ignores case.
        std::string signature(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 6)));
        std::transform(signature.begin(), signature.end(), signature.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The length test also covers the reads of bytes 6 to 9 below.
        if (!ok || bytes.size() <= 14 || (signature != "gif89a" && signature != "gif87a")) {
            m_events.RemoteLoadFailure.Raise();
            return;
        }
        // The size is stored low byte first: bytes 0x40 and 0x01 give 64 + 256 = 320 pixels, which
        // are then converted to the container's units and rounded down.
        const auto width = static_cast<float>(std::floor(ContainerUnits(bytes[6] | (bytes[7] << 8))));
        const auto height = static_cast<float>(std::floor(ContainerUnits(bytes[8] | (bytes[9] << 8))));
        bool cancel = false;
        m_events.RemoteLoadComplete.Raise(width, height, cancel);
        // The host saw the size before anything changed, so on a cancel the new bytes are dropped
        // and the present GIF stays.
        if (cancel) {
            return;
        }
        m_bytes = std::move(bytes);
        if (loadGIFData() > 0 &&
            (m_stretch == gfsScaleAlways || m_stretch == gfsShrinkScaleToFit || m_stretch == gfsActualSize)) {
            Resize();
        }
    } catch (...) {
        // A host handler's error ends here, at the event loop that delivered the read.
    }
}

ComPtr<_StdPicture> uAnimatedGif::AnimatedGIF() {
    if (!loaded()) {
        return {};
    }
    // The file's bytes are gone at run time, so the current frame is encoded afresh and the
    // picture is built from that.
    return cGifPicture::FromBytes(m_gif->EncodeFramePicture(m_frame));
}

void uAnimatedGif::SetAnimatedGIF(const ComPtr<_StdPicture>& picture) {
    if (UserMode()) {
        return;
    }
    const auto keep = KeepAlive();
    if (!picture) {
        m_bytes.clear();
    } else {
        const auto file = picture.query<_GifPictureFile>();
        // A picture that does not offer its file's bytes gives none, and the load then fails and
        // empties the control.
        m_bytes = file ? file->FileBytes() : std::vector<uint8_t>();
        if (loadGIFData() > 0) {
            // The control takes the GIF's actual size whatever the stretch mode is; m_stretch
            // itself is not changed and applies again at the next Resize.
            layOut(gfsActualSize);
            m_scaleX = m_scaleY = 1.0F;
        }
    }
    drawCurrent();
    PropertyChanged("AnimatedGIF");
}

// ---- Properties ----

void uAnimatedGif::LetEnabled(bool value) {
    SetEnabled(value);
    PropertyChanged("Enabled");
}

int32_t uAnimatedGif::FrameCount() {
    return loaded() ? m_gif->FrameCount() : 0;
}

int32_t uAnimatedGif::ActualWidth() {
    return loaded() ? static_cast<int32_t>(std::floor(ContainerUnits(m_gif->Info().Width))) : 0;
}

int32_t uAnimatedGif::ActualHeight() {
    return loaded() ? static_cast<int32_t>(std::floor(ContainerUnits(m_gif->Info().Height))) : 0;
}

// Values out of range and the present value are ignored without a notification. The animation is
// paused around the resize, and since startStopTimer does nothing while m_action is 1, that pause
// is also what lets the play request below start the timer again.
void uAnimatedGif::LetStretch(int32_t value) {
    if (value < gfsClip || value > gfsActualSize || value == m_stretch) {
        return;
    }
    const auto keep = KeepAlive();
    m_stretch = value;
    settleDecoding();
    const int32_t remembered = m_action;
    LetAction(gfaPause);
    Resize();
    LetAction(remembered);
    // When playing, the next tick draws at the new scale; otherwise no tick will come, so it is
    // drawn here.
    if (remembered != gfaPlay) {
        drawCurrent();
    }
    PropertyChanged("Stretch");
}

void uAnimatedGif::LetMinFrameDelay(int32_t value) {
    // For example, 5 becomes 10 and 40000 becomes 32700. The comparison uses the clamped value, so
    // setting 5 when the delay is already 10 changes nothing and notifies nobody.
    const int32_t clamped = std::clamp(value, 10, 32700);
    if (clamped == m_minFrameDelay) {
        return;
    }
    m_minFrameDelay = clamped;
    PropertyChanged("MinFrameDelay");
}

void uAnimatedGif::LetLoops(int32_t value) {
    if (value == m_loops) {
        return;
    }
    // A negative count is taken by its size, so -3 becomes 3. The absolute value is formed in 64
    // bits because that of INT32_MIN does not fit in 32; it is capped at INT32_MAX.
    m_loops = static_cast<int32_t>(std::min<int64_t>(std::abs(static_cast<int64_t>(value)), INT32_MAX));
    PropertyChanged("Loops");
}

// Gives -1 without a GIF and 0 for endless play; with 3 loops and 1 done it gives 2. The lower
// bound matters when m_loops is reduced below the number already done.
int32_t uAnimatedGif::LoopsRemaining() {
    if (!loaded()) {
        return -1;
    }
    return m_loops == 0 ? 0 : std::max(m_loops - m_loopsDone, 0);
}

void uAnimatedGif::LetMirrored(int32_t value) {
    if (value < gfmNone || value > gfmHorAndVer) {
        return;
    }
    // Without a GIF there is nothing to flip: the style is kept and applied to the frames of the
    // next load.
    if (!loaded()) {
        m_mirrored = value;
        PropertyChanged("Mirrored");
        return;
    }
    if (value == m_mirrored) {
        return;
    }
    const auto keep = KeepAlive();
    settleDecoding();
    const int32_t remembered = m_action;
    LetAction(gfaPause);
    // Frames still waiting to be decoded take the new style when they are.
    const int32_t last = UserMode() ? m_gif->FramesDecoded() : 1;
    // The decoded frames already carry the old style, so only the difference is flipped. Going
    // from horizontal (1) to both (3) gives 1 ^ 3 = 2, a vertical flip alone. m_mirrored must
    // therefore always match the decoded frames and is updated only after this call.
    GifCompositor::MirrorFrames(*m_gif, m_mirrored ^ value, 1, last);
    m_compositor.Invalidate();
    m_mirrored = value;
    if (remembered == 1) {
        startStopTimer(timerAnimation);
    } else {
        drawCurrent();
    }
    PropertyChanged("Mirrored");
}

void uAnimatedGif::LetDelayAnimation(int32_t value) {
    if (value < 0 || value > 3 || value == m_delayAnimation) {
        return;
    }
    m_delayAnimation = value;
    PropertyChanged("DelayAnimation");
}

void uAnimatedGif::SetMouseIcon(const ComPtr<_StdPicture>& icon) {
    cDrawnControl::SetMouseIcon(icon);
    if (!icon) {
        cDrawnControl::SetMousePointer(vbDefault);
    }
    PropertyChanged("MouseIcon");
}

// The let ignores its errors: a pointer beyond 16 bits leaves the pointer as it was, never wrapped.
void uAnimatedGif::LetMousePointer(int32_t pointer) {
    if (pointer < std::numeric_limits<int16_t>::min() || pointer > std::numeric_limits<int16_t>::max()) {
        return;
    }
    cDrawnControl::SetMousePointer(static_cast<int16_t>(pointer));
}

void uAnimatedGif::LetOffsetX(int32_t value) {
    m_offsetX = value;
    // A running animation picks the new offset up at its next tick; in any other state it is drawn
    // now. The same holds for the vertical offset.
    if (m_action != 1 || !UserMode()) {
        drawCurrent();
    }
}

void uAnimatedGif::LetOffsetY(int32_t value) {
    m_offsetY = value;
    if (m_action != 1 || !UserMode()) {
        drawCurrent();
    }
}

void uAnimatedGif::Refresh() {
    const auto keep = KeepAlive();
    drawCurrent();
}

// ---- Palettes ----

// The colour table of palette index (0 the global one, k frame k's own); -1 when there is none.
int32_t uAnimatedGif::paletteSlot(int32_t index) const {
    if (!loaded() || index < 0) {
        return -1;
    }
    if (index == 0) {
        return 0;
    }
    // The range test stands before the access to the frame. A PaletteIndex of 0 means the frame
    // has no table of its own and uses the global one; a frame 3 whose PaletteIndex is 2 gives
    // slot 2.
    if (index > m_gif->FrameCount() || m_gif->Frame(index).PaletteIndex == 0) {
        return -1;
    }
    return m_gif->Frame(index).PaletteIndex;
}

bool uAnimatedGif::GetPalette(int32_t index, std::vector<int32_t>& values) {
    const int32_t slot = paletteSlot(index);
    if (slot < 0) {
        return false;
    }
    const tyColourTable& table = m_gif->ColourTable(slot);
    values.assign(table.Entries, table.Entries + table.Count);
    return true;
}

bool uAnimatedGif::SetPalette(int32_t index, std::vector<int32_t>& values) {
    const int32_t slot = paletteSlot(index);
    if (slot < 0 || values.empty()) {
        return false;
    }
    tyColourTable& table = m_gif->MutableColourTable(slot);
    // A list shorter than the table is refused, while surplus values are ignored. The tests come
    // before the pause, so a refused call does not disturb the animation.
    if (static_cast<int32_t>(values.size()) < table.Count) {
        return false;
    }
    settleDecoding();
    const bool playing = m_action == 1;
    LetAction(gfaPause);
    for (int32_t i = 0; i < table.Count; ++i) {
        // Only the low 24 bits are kept: 0xFF112233 is stored as 0x112233.
        table.Entries[i] = static_cast<uint32_t>(values[static_cast<size_t>(i)]) & 0xFFFFFF;
    }
    // The canvas holds colours, not indices, so it must be composed again from frame 1 to show the
    // new table.
    m_compositor.Invalidate();
    if (playing) {
        startStopTimer(timerAnimation);
    } else {
        drawCurrent();
    }
    return true;
}

bool uAnimatedGif::SavePalettes() {
    // There is one backup at a time: a second save is refused until a restore discards the first
    // or another load clears it.
    if (m_hasBackup || !m_gif) {
        return false;
    }
    m_paletteBackup.clear();
    for (int32_t slot = 0; slot < m_gif->ColourTableCount(); ++slot) {
        m_paletteBackup.push_back(m_gif->ColourTable(slot));
    }
    m_hasBackup = true;
    return true;
}

// Puts the saved tables back and may be repeated until discard is set. It does not draw: the old
// colours are seen again at the next draw.
bool uAnimatedGif::RestorePalettes(bool discard) {
    if (!m_hasBackup || !m_gif) {
        return false;
    }
    for (int32_t slot = 0; slot < m_gif->ColourTableCount() && slot < static_cast<int32_t>(m_paletteBackup.size());
         ++slot) {
        m_gif->MutableColourTable(slot) = m_paletteBackup[static_cast<size_t>(slot)];
    }
    m_compositor.Invalidate();
    if (discard) {
        m_paletteBackup.clear();
        m_hasBackup = false;
    }
    return true;
}

// ---- Animation ----

void uAnimatedGif::LetAction(int32_t value) {
    if (!loaded() || !UserMode()) {
        return;
    }
    const auto keep = KeepAlive();
    switch (value) {
    // Both go back to frame 1 and start the loop count anew. The timer is stopped first, so that
    // for a reset the later start is not turned away as already playing.
    case gfaStop:
    case gfaReset:
        startStopTimer(timerNone);
        m_loopsDone = 0;
        m_frame = 1;
        drawCurrent();
        if (value == gfaReset) {
            startStopTimer(timerAnimation);
        }
        break;
    case gfaPlay:
        startStopTimer(timerAnimation);
        break;
    case gfaPause:
        settleDecoding();
        // A stopped animation stays stopped instead of becoming paused, so Show will not start it.
        // The frame and the loop count are kept, and playing continues from them.
        if (m_action != 0) {
            if (m_timer) {
                m_timer->SetEnabled(false);
            }
            m_action = 2;
        }
        break;
    case gfaForward:
        // Any frame may be the next one, so the waiting frames are decoded first, without starting
        // the animation. After the last frame comes frame 1, and the state is paused afterwards
        // even if it was stopped before.
        startStopTimer(timerNone);
        decodeRest(false);
        m_frame = m_frame >= m_gif->FrameCount() ? 1 : m_frame + 1;
        m_action = 2;
        drawCurrent();
        break;
    default:
        break;
    }
}

int32_t uAnimatedGif::frameTime(int32_t k) const {
    // The file's delay counts unless it is below the minimum: with a minimum of 50, a delay of 20
    // becomes 50 and one of 100 stays.
    return std::max(m_gif->Frame(k).DelayMs, m_minFrameDelay);
}

// Returns true only when it has started the timer. A request while m_action is 1 changes nothing,
// so callers that want to switch from decoding to animation must stop first.
bool uAnimatedGif::startStopTimer(int32_t kind) {
    if (kind == timerNone) {
        if (m_timer) {
            m_timer->SetEnabled(false);
        }
        m_action = 0;
        return false;
    }
    if (m_action == 1) {
        return false;
    }
    m_action = 0;
    // One frame needs no animation, though its deferred decoding is allowed, and without a site
    // there is nobody to create a timer. A start refused here leaves the state stopped, even if it
    // was paused.
    if (!loaded() || !UserMode() || (m_gif->FrameCount() <= 1 && kind != timerDecoding) || !Site()) {
        return false;
    }
    // The argument is false because the timer is started further down in this same call.
    if (kind == timerAnimation) {
        // Frames still waiting for the deferred decoding are decoded before any of them is shown.
        decodeRest(false);
    }
    if (!m_timer) {
        m_timer = Site()->Timers().CreateTimer();
        if (!m_timer) {
            return false;
        }
        m_timer->SetEnabled(false);
        m_timer->OnTimer = [this] { onTimer(); };
    }
    m_timerKind = kind;
    // The interval belongs to the frame now shown, so a resumed frame gets its full time again.
    m_timer->SetInterval(kind == timerDecoding ? 20 : frameTime(m_frame));
    m_timer->SetEnabled(true);
    m_action = 1;
    return true;
}

void uAnimatedGif::onTimer() {
    const auto keep = KeepAlive();
    m_inTick = true;
    // Every timer is one-shot and re-armed by hand.
    m_timer->SetEnabled(false);
    try {
        if (m_timerKind == timerDecoding) {
            delayedDecodeTick();
        } else {
            animationTick();
        }
    } catch (...) {
        // A host handler's error ends here, at the container's event loop.
    }
    m_inTick = false;
}

void uAnimatedGif::delayedDecodeTick() {
    // Sets m_action to 0; with it still at 1, the start of the animation at the end of decoding
    // would be turned away.
    startStopTimer(timerNone);
    decodeRest(true);
}

// A loop counts as done when the last frame gives way to frame 1. With 3 frames and 2 loops, the
// first wrap makes m_loopsDone 1 and play goes on; the second makes it 2, and the animation stops
// with frame 1 shown.
void uAnimatedGif::animationTick() {
    const int32_t n = m_gif->FrameCount();
    const bool wrapped = m_frame >= n;
    m_frame = wrapped ? 1 : m_frame + 1;
    bool ended = false;
    if (wrapped && m_loops != 0) {
        ++m_loopsDone;
        if (m_loopsDone >= m_loops) {
            // Set before drawing, so a handler of the frame event already sees the animation as
            // stopped.
            m_action = 0;
            m_loopsDone = 0;
            ended = true;
        }
    }
    drawCurrent();
    if (ended) {
        m_events.LoopsEnded.Raise();
    } else if (m_action == 1 && m_timer && loaded()) {
        m_timer->SetInterval(frameTime(m_frame));
        m_timer->SetEnabled(true);
    }
}

void uAnimatedGif::Show() {
    // Resumes only what is paused, the state Hide leaves behind; a stopped animation stays
    // stopped.
    if (m_action == 2) {
        startStopTimer(timerAnimation);
    }
}

void uAnimatedGif::Hide() {
    LetAction(gfaPause);
}

// ---- Drawing and the container ----

void uAnimatedGif::drawCurrent() {
    RasterImage& surface = Surface();
    const int32_t back = Site() ? Site()->Ambient().BackColor : BackColour();
    // The background is filled first because transparent pixels of the frame leave the surface as
    // it is.
    surface.Fill(DrawnColour(back));
    if (loaded()) {
        m_compositor.DrawFrame(*m_gif, m_frame, surface, ScaleWidth(), ScaleHeight(), m_scaleX, m_scaleY,
                               m_offsetX, m_offsetY);
    }
    if (!UserMode()) {
        // The designer's outline: dotted, in the window-frame colour.
        const int32_t frame = DrawnColour(static_cast<int32_t>(0x80000006));
        for (int32_t x = 0; x < ScaleWidth(); x += 2) {
            surface.SetPixel(x, 0, frame);
            surface.SetPixel(x, ScaleHeight() - 1, frame);
        }
        for (int32_t y = 0; y < ScaleHeight(); y += 2) {
            surface.SetPixel(0, y, frame);
            surface.SetPixel(ScaleWidth() - 1, y, frame);
        }
    }
    // Set before the refresh, so that the paint it asks for finds the surface current. The frame
    // event is raised last, when the surface and the flag are settled, as its handler may call
    // back into the control.
    m_surfaceCurrent = true;
    cDrawnControl::Refresh();
    if (loaded()) {
        m_events.FrameChanged.Raise(m_frame);
    }
}

void uAnimatedGif::Paint() {
    // A paint that only shows what a tick or a repaint just drew does not draw (nor announce) it again.
    if (m_surfaceCurrent) {
        m_surfaceCurrent = false;
        return;
    }
    const auto keep = KeepAlive();
    try {
        drawCurrent();
    } catch (...) {
    }
    // drawCurrent has set the flag, but this paint has already used the drawing, so it is cleared
    // for the next one.
    m_surfaceCurrent = false;
}

void uAnimatedGif::layOut(int32_t stretch) {
    if (!loaded()) {
        return;
    }
    int32_t w = ScaleWidth();
    int32_t h = ScaleHeight();
    // w and h go in as the present size and come back as the size for the mode; the scales are
    // updated with them.
    GifCompositor::ComputeLayout(stretch, m_gif->Info().Width, m_gif->Info().Height, w, h, m_scaleX, m_scaleY);
    // Setting the size can lead back into Resize, which returns at once while this flag is set.
    m_resizing = true;
    SetSizeTwips(w * kTwipsPerPixel, h * kTwipsPerPixel);
    m_resizing = false;
}

void uAnimatedGif::Resize() {
    if (m_resizing) {
        return;
    }
    layOut(m_stretch);
    // The surface was drawn for the old size and scales, so the next Paint must draw it anew.
    m_surfaceCurrent = false;
}

void uAnimatedGif::ReadProperties(const cPropertyBag& bag) {
    const auto keep = KeepAlive();
    Properties().Read(*this, bag);
    if (loadGIFData() > 0) {
        // The load has just overwritten m_loops with the file's count, so the stored value is read
        // only now; if none was stored, the file's count stays.
        Properties().Read(*this, bag, {"Loops"});
        Resize();
    }
}

// Converts pixel positions to the container's units, rounded down. The event takes references to
// local copies, so what a handler writes to them goes no further than the handlers of this event.
void uAnimatedGif::raiseMouse(Event<int16_t&, int16_t&, float&, float&>& event, int16_t button, int16_t shift,
                              int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    auto fx = static_cast<float>(std::floor(ContainerUnits(x)));
    auto fy = static_cast<float>(std::floor(ContainerUnits(y)));
    event.Raise(button, shift, fx, fy);
}

void uAnimatedGif::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    raiseMouse(m_events.MouseDown, button, shift, x, y);
}

void uAnimatedGif::MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
    raiseMouse(m_events.MouseMove, button, shift, x, y);
}

void uAnimatedGif::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    raiseMouse(m_events.MouseUp, button, shift, x, y);
}

void uAnimatedGif::Click() {
    const auto keep = KeepAlive();
    m_events.Click.Raise();
}

} // namespace krWidgets3
