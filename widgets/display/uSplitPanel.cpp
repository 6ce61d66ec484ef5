/*
 * Draws an outer box with two inner panels side by side and lets the user drag the gap between
 * them. Positions and widths are held in pixels, while the public properties take and give twips,
 * 15 to the pixel. UpdateDisplay is the centre: setters that change the layout, the mouse, Resize,
 * Paint and renderer changes lead to it, and it works out both panel rectangles from the
 * separator's position and width before raising VerticalSeparatorMoved. LeftPanel and RightPanel
 * report the rectangles of the latest UpdateDisplay.
 */
#include "uSplitPanel.h"

#include "LocalisationFN.h"
#include "cGraphicsRenderer.h"
#include "cGraphicsRendererObject.h"
#include "modGraphicsRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace krWidgets3 {

namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr int32_t kMinSeparatorWidth = 4;
constexpr int32_t kPanelInset = 4;
constexpr int32_t kPanelFarInset = 6;

// Rounded to the nearest, halves to even, and kept inside 32 bits.
int32_t rounded(double value) {
    // The clamp comes before the cast, since converting a double that does not fit int32_t is
    // undefined.
    return static_cast<int32_t>(std::clamp(std::nearbyint(value),
                                           static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int32_t toPixels(int32_t twips) {
    // Twips do not survive the round trip exactly: 1000 twips become 67 pixels, which toTwips
    // gives back as 1005.
    return rounded(twips / kTwipsPerPixel);
}

int32_t toTwips(int64_t pixels) {
    return rounded(static_cast<double>(pixels) * kTwipsPerPixel);
}

// When the bounds cross (a control narrower than both minimum widths) the lower bound wins.
double limited(double value, double lower, double upper) {
    // std::clamp is undefined for crossed bounds, so min and max are nested: 50 between 60 and 40
    // becomes 40, then 60.
    return std::max(lower, std::min(value, upper));
}

template <typename Write> void ignoringErrors(Write write) {
    try {
        write();
    } catch (...) {
    }
}

} // namespace

uSplitPanel::uSplitPanel() : cDrawnControl("uSplitPanel") {
    InitLocalisation(true);
    setRenderer(AcquireGlobalRenderer());
}

uSplitPanel::~uSplitPanel() {
    // The connected callback holds a bare this, so it goes before the panel does.
    m_factorsChanged.Disconnect();
    m_renderer.reset();
    ReleaseGlobalRenderer();
}

void uSplitPanel::setRenderer(const std::shared_ptr<cGraphicsRenderer>& renderer) {
    m_renderer = renderer;
    m_factorsChanged = m_renderer->FactorsChanged.Connect([this] { UpdateDisplay(); });
}

void uSplitPanel::UpdateDisplay() {
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage& target = Surface();
    // Kept as a double so odd widths are halved without loss. Position 120 and width 8 leave the
    // gap from 116 to 124.
    const double half = m_separatorWidth / 2.0;
    m_renderer->DrawOuterBox(target, {0, 0, W, H}, m_renderer->MainColour());
    m_leftPanel = {kPanelInset, kPanelInset, rounded(m_separatorPosition - half), H - kPanelFarInset};
    m_renderer->DrawInnerBox(target, m_leftPanel, m_renderer->InnerColour());
    m_rightPanel = {rounded(half + m_separatorPosition), kPanelInset, W - kPanelFarInset, H - kPanelFarInset};
    m_renderer->DrawInnerBox(target, m_rightPanel, m_renderer->InnerColour());
    // A handler may drop the last outside reference, so this one keeps the panel alive until the
    // event returns.
    const ComPtr<_uSplitPanel> keep(this);
    Refresh();
    m_events.VerticalSeparatorMoved.RaiseGuarded();
}

int32_t uSplitPanel::MinLeftWidth() {
    return toTwips(m_minLeftWidth);
}

void uSplitPanel::LetMinLeftWidth(int32_t twips) {
    m_minLeftWidth = toPixels(twips);
    UpdateDisplay();
    PropertyChanged("MinLeftWidth");
}

int32_t uSplitPanel::MinRightWidth() {
    return toTwips(m_minRightWidth);
}

void uSplitPanel::LetMinRightWidth(int32_t twips) {
    m_minRightWidth = toPixels(twips);
    UpdateDisplay();
    PropertyChanged("MinRightWidth");
}

namespace {

tyPOSITION inTwips(const tyRECT& r) {
    // The differences are taken in 64 bits because two int32_t edges can lie further apart than
    // int32_t holds. Edges 4 and 116 give a width of 112 pixels, or 1680 twips.
    return {toTwips(r.Left), toTwips(r.Top), toTwips(int64_t{r.Right} - r.Left),
            toTwips(int64_t{r.Bottom} - r.Top)};
}

} // namespace

tyPOSITION uSplitPanel::LeftPanel() {
    return inTwips(m_leftPanel);
}

tyPOSITION uSplitPanel::RightPanel() {
    return inTwips(m_rightPanel);
}

int32_t uSplitPanel::SeparatorPosition() {
    return toTwips(m_separatorPosition);
}

int32_t uSplitPanel::clampedPosition(double pixels) const {
    // A 400-pixel control with a right minimum of 60 allows positions up to 340. At 100 pixels
    // this is 40, and a left minimum of 60 then wins.
    const double upper = std::nearbyint(static_cast<double>(ScaleWidth()) - m_minRightWidth);
    return rounded(limited(pixels, m_minLeftWidth, upper));
}

void uSplitPanel::LetSeparatorPosition(int32_t twips) {
    m_separatorPosition = clampedPosition(twips / kTwipsPerPixel);
    UpdateDisplay();
    PropertyChanged("SeparatorPosition");
}

int32_t uSplitPanel::SeparatorWidth() {
    return toTwips(m_separatorWidth);
}

void uSplitPanel::LetSeparatorWidth(int32_t twips) {
    const double pixels = limited(twips / kTwipsPerPixel, kMinSeparatorWidth, ScaleWidth());
    // Kept inside its 16-bit store rather than wrapped.
    m_separatorWidth =
        static_cast<int16_t>(std::min(rounded(pixels), int32_t{std::numeric_limits<int16_t>::max()}));
    UpdateDisplay();
    PropertyChanged("SeparatorWidth");
}

void uSplitPanel::LetVerticalSepMoveable(bool value) {
    m_moveable = value;
    // MouseMove returns at once when the separator is fixed, so a resize pointer left showing must
    // be reset here.
    if (!m_moveable) {
        SetMousePointer(vbDefault);
    }
    PropertyChanged("VerticalSepMoveable");
}

ComPtr<_cGraphicsRenderer> uSplitPanel::GraphicsRenderer() {
    return cGraphicsRendererObject::For(m_renderer);
}

void uSplitPanel::SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) {
    const auto chosen = cGraphicsRendererObject::RendererOf(renderer, "uSplitPanel.GraphicsRenderer");
    if (!chosen) {
        return;
    }
    setRenderer(chosen);
    UpdateDisplay();
}

bool uSplitPanel::inSeparator(float x) const {
    const double half = m_separatorWidth / 2.0;
    const auto from = static_cast<float>(m_separatorPosition - half);
    const auto to = static_cast<float>(half + m_separatorPosition);
    // Both ends are excluded: position 120 and width 8 catch 117 to 123.
    return x > from && x < to;
}

void uSplitPanel::InitProperties() {
    // The defaults are pixels and go straight into the fields; the setters would divide them by
    // 15.
    m_minLeftWidth = 60;
    m_minRightWidth = 60;
    m_separatorWidth = 8;
    LetVerticalSepMoveable(true);
    m_separatorPosition = 120;
}

void uSplitPanel::ReadProperties(const cPropertyBag& bag) {
    m_minLeftWidth = bag.Read<int32_t>("MinLeftWidth", 60);
    m_minRightWidth = bag.Read<int32_t>("MinRightWidth", 60);
    m_separatorWidth = static_cast<int16_t>(std::clamp<int32_t>(bag.Read<int32_t>("SeparatorWidth", 8),
                                                                std::numeric_limits<int16_t>::min(),
                                                                std::numeric_limits<int16_t>::max()));
    LetVerticalSepMoveable(bag.Read<bool>("VerticalSepMoveable", true));
    m_separatorPosition = std::max(bag.Read<int32_t>("SeparatorPosition", 120), 4);
}

void uSplitPanel::WriteProperties(cPropertyBag& bag) {
    // The bag holds pixels, not twips. The defaults match those of ReadProperties, so a value the
    // bag leaves out reads back the same.
    ignoringErrors([&] { bag.WriteProperty("MinLeftWidth", m_minLeftWidth, int32_t{60}); });
    ignoringErrors([&] { bag.WriteProperty("MinRightWidth", m_minRightWidth, int32_t{60}); });
    ignoringErrors([&] { bag.WriteProperty("SeparatorWidth", int32_t{m_separatorWidth}, int32_t{8}); });
    ignoringErrors([&] { bag.WriteProperty("VerticalSepMoveable", m_moveable, true); });
    ignoringErrors([&] { bag.WriteProperty("SeparatorPosition", m_separatorPosition, int32_t{120}); });
}

void uSplitPanel::Resize() {
    UpdateDisplay();
}

void uSplitPanel::Paint() {
    UpdateDisplay();
}

void uSplitPanel::MouseDown(int16_t button, int16_t, int32_t x, int32_t) {
    const auto fx = static_cast<float>(x);
    if (button != vbLeftButton || !m_moveable || !inSeparator(fx)) {
        return;
    }
    // Remembering where the separator was gripped stops it jumping: a press at 123 with the
    // separator at 120 gives 3, and moving to 200 places it at 197.
    m_dragOffset = rounded(static_cast<double>(fx) - m_separatorPosition);
    m_dragging = true;
    UpdateDisplay();
}

void uSplitPanel::MouseMove(int16_t button, int16_t, int32_t x, int32_t) {
    if (!m_moveable) {
        return;
    }
    const auto fx = static_cast<float>(x);
    if (button == vbLeftButton && m_dragging) {
        const int32_t position = clampedPosition(std::nearbyint(static_cast<double>(fx) - m_dragOffset));
        // Pushing against a limit leaves the position unchanged, so nothing is redrawn and no
        // event is raised.
        if (position != m_separatorPosition) {
            m_separatorPosition = position;
            UpdateDisplay();
        }
    }
    const int16_t pointer = inSeparator(fx) ? vbSizeWE : vbDefault;
    if (MousePointer() != pointer) {
        SetMousePointer(pointer);
    }
}

void uSplitPanel::MouseUp(int16_t, int16_t, int32_t, int32_t) {
    m_dragging = false;
}

} // namespace krWidgets3
