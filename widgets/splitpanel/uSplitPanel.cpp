/*
 * Draws two inner boxes inside an outer box and lets the user drag the bar between them. Lengths
 * are kept in pixels and turned into or out of twips at the public getters and setters. A left
 * press on the bar starts a drag, moves shift the position within the limits of clampedPosition,
 * and a release or CancelMode ends it. UpdateDisplay works out both panel rectangles afresh, and
 * LeftPanel and RightPanel report what it last stored.
 */
#include "widgets/splitpanel/uSplitPanel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace krWidgets3 {

namespace {

// Pixels; the lower bound in LetSeparatorWidth, which also wins when the control is narrower than
// this.
constexpr int32_t kMinSeparatorWidth = 4;
constexpr int32_t kPanelInset = 4;
// Taken off the control's width and height to give the panels' right and bottom edges.
constexpr int32_t kPanelFarInset = 6;

// Rounded to the nearest, halves to even, and kept inside 32 bits.
int32_t rounded(double value) {
    // The clamp comes before the cast, because converting a double outside the int32_t range is
    // undefined behaviour.
    return static_cast<int32_t>(std::clamp(std::nearbyint(value),
                                           static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int32_t toPixels(int32_t twips) {
    return rounded(twips / kTwipsPerPixel);
}

// Takes 64 bits because inTwips passes differences of two 32-bit edges, which can need more than
// 32.
int32_t toTwips(int64_t pixels) {
    return rounded(static_cast<double>(pixels) * kTwipsPerPixel);
}

// When the bounds cross (a control narrower than both minimum widths) the lower bound wins.
double limited(double value, double lower, double upper) {
    // With value 50, lower 60 and upper 40, the inner min gives 40 and the outer max gives 60.
    // std::clamp would be undefined for such crossed bounds.
    return std::max(lower, std::min(value, upper));
}

} // namespace

// Made with a new control's values, and without a repaint.
uSplitPanel::uSplitPanel() : cRenderedControl("uSplitPanel") {
    Properties().Init(*this, Walk::AllIntoMembers);
}

// Kept in pixels, although the properties show twips; stored values are taken as they are, except that the
// separator stays 4 pixels from the left edge.
const cPropertyTable<uSplitPanel>& uSplitPanel::Properties() {
    using P = cPropertyTable<uSplitPanel>;
    static const P table{
        // Kept in pixels; by name in twips, as the interface has them.
        P::Field("MinLeftWidth", &uSplitPanel::m_minLeftWidth, 60)
            .ByName(&uSplitPanel::MinLeftWidth, &uSplitPanel::LetMinLeftWidth),
        P::Field("MinRightWidth", &uSplitPanel::m_minRightWidth, 60)
            .ByName(&uSplitPanel::MinRightWidth, &uSplitPanel::LetMinRightWidth),
        P::Field("SeparatorWidth", &uSplitPanel::m_separatorWidth, 8)
            .ByName(&uSplitPanel::SeparatorWidth, &uSplitPanel::LetSeparatorWidth),
        P::Field("VerticalSepMoveable", &uSplitPanel::m_moveable, true)
            .Let(&uSplitPanel::LetVerticalSepMoveable),
        P::Field("SeparatorPosition", &uSplitPanel::m_separatorPosition, 120)
            .Store(
                [](uSplitPanel& split, int32_t pixels) { split.m_separatorPosition = std::max(pixels, 4); })
            .ByName(&uSplitPanel::SeparatorPosition, &uSplitPanel::LetSeparatorPosition),
    };
    return table;
}

// The outer box goes first because it spans the whole surface and the panels lie on top of it. In
// a control of 300 by 200 with position 120 and separator width 8, the left panel runs from 4 to
// 116 and the right one from 124 to 294, both from 4 down to 194.
void uSplitPanel::UpdateDisplay() {
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage& target = Surface();
    const double half = m_separatorWidth / 2.0;
    Renderer()->DrawOuterBox(target, {0, 0, W, H}, Renderer()->MainColour());
    m_leftPanel = {kPanelInset, kPanelInset, rounded(m_separatorPosition - half), H - kPanelFarInset};
    Renderer()->DrawInnerBox(target, m_leftPanel, Renderer()->InnerColour());
    m_rightPanel = {rounded(half + m_separatorPosition), kPanelInset, W - kPanelFarInset, H - kPanelFarInset};
    Renderer()->DrawInnerBox(target, m_rightPanel, Renderer()->InnerColour());
    // A handler of the event below may let go of the control, whose members are still in use until
    // the raise returns.
    const auto keep = KeepAlive();
    Refresh();
    // Raised by every repaint, also those from Paint, Resize or a mere press on the bar, so a
    // handler cannot take it as proof of a new position.
    m_events.VerticalSeparatorMoved.RaiseGuarded();
}

int32_t uSplitPanel::MinLeftWidth() {
    return toTwips(m_minLeftWidth);
}

void uSplitPanel::LetMinLeftWidth(int32_t twips) {
    let(m_minLeftWidth, toPixels(twips), OnSet::RepaintNotify, "MinLeftWidth");
}

int32_t uSplitPanel::MinRightWidth() {
    return toTwips(m_minRightWidth);
}

void uSplitPanel::LetMinRightWidth(int32_t twips) {
    let(m_minRightWidth, toPixels(twips), OnSet::RepaintNotify, "MinRightWidth");
}

namespace {

// Gives left, top, width and height, not four edges. The subtraction is done in 64 bits so that
// edges far apart cannot overflow.
tyPOSITION inTwips(const tyRECT& r) {
    return {toTwips(r.Left), toTwips(r.Top), toTwips(int64_t{r.Right} - r.Left),
            toTwips(int64_t{r.Bottom} - r.Top)};
}

} // namespace

// Reports the rectangle of the last UpdateDisplay; before the first repaint it is all zeros.
tyPOSITION uSplitPanel::LeftPanel() {
    return inTwips(m_leftPanel);
}

tyPOSITION uSplitPanel::RightPanel() {
    return inTwips(m_rightPanel);
}

int32_t uSplitPanel::SeparatorPosition() {
    return toTwips(m_separatorPosition);
}

// In a control 300 wide with both minimums at 60 the range is 60 to 240. At a width of 100 the
// upper bound is 40, so the left minimum wins and the result is 60.
int32_t uSplitPanel::clampedPosition(double pixels) const {
    const double upper = std::nearbyint(static_cast<double>(ScaleWidth()) - m_minRightWidth);
    return rounded(limited(pixels, m_minLeftWidth, upper));
}

// The position is the middle of the bar; UpdateDisplay puts half the separator width on either
// side of it.
void uSplitPanel::LetSeparatorPosition(int32_t twips) {
    let(m_separatorPosition, clampedPosition(twips / kTwipsPerPixel), OnSet::RepaintNotify,
        "SeparatorPosition");
}

int32_t uSplitPanel::SeparatorWidth() {
    return toTwips(m_separatorWidth);
}

void uSplitPanel::LetSeparatorWidth(int32_t twips) {
    const double pixels = limited(twips / kTwipsPerPixel, kMinSeparatorWidth, ScaleWidth());
    // Kept inside its 16-bit store rather than wrapped.
    let(m_separatorWidth,
        static_cast<int16_t>(std::min(rounded(pixels), int32_t{std::numeric_limits<int16_t>::max()})),
        OnSet::RepaintNotify, "SeparatorWidth");
}

void uSplitPanel::LetVerticalSepMoveable(bool value) {
    m_moveable = value;
    // MouseMove returns at once when the bar is fixed, so a resize pointer left standing here
    // would not be taken away by it.
    if (!m_moveable) {
        SetMousePointer(vbDefault);
    }
    PropertyChanged("VerticalSepMoveable");
}

// Both ends are excluded: with position 120 and width 8, x from 117 to 123 hits and 116 and 124
// miss.
bool uSplitPanel::inSeparator(float x) const {
    const double half = m_separatorWidth / 2.0;
    const auto from = static_cast<float>(m_separatorPosition - half);
    const auto to = static_cast<float>(half + m_separatorPosition);
    return x > from && x < to;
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
    // Remembers where on the bar the press fell. A press at 123 on a bar at 120 stores 3, so
    // moving to 150 puts the bar at 147; without the offset it would jump to the pointer.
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
        if (position != m_separatorPosition) {
            // Written directly rather than through let, so a drag sends no property change; the
            // host hears of it through VerticalSeparatorMoved.
            m_separatorPosition = position;
            UpdateDisplay();
        }
    }
    // Tested against the position after the drag step. When the bar is held at a limit and the
    // pointer runs on past it, the default pointer returns although the drag goes on.
    const int16_t pointer = inSeparator(fx) ? vbSizeWE : vbDefault;
    if (MousePointer() != pointer) {
        SetMousePointer(pointer);
    }
}

// The release of whichever button ends the drag.
void uSplitPanel::MouseUp(int16_t, int16_t, int32_t, int32_t) {
    m_dragging = false;
}

// The bar stays where the drag left it; the resize pointer goes with the pointer's hover.
void uSplitPanel::CancelMode() {
    m_dragging = false;
    if (MousePointer() != vbDefault) {
        SetMousePointer(vbDefault);
    }
}

} // namespace krWidgets3
