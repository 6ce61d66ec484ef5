/*
 * Draws a button with caption, pictures and border into a raster image and turns the host's mouse,
 * key and focus calls into events. A change made by a setter or an input handler reaches the
 * screen through repaint(), which composes background, border, parent blend, picture and caption
 * in that order. m_state, m_value and the enabled flag choose the look. Option groups and the
 * default button's focus rectangle depend on sibling controls, which are reached through Site()
 * and addressed by property and method names. Host code can run inside events and repaints, so
 * handlers hold a reference to the control and note a pointer that leaves meanwhile.
 */
#include "uHoverButton.h"

#include "ComError.h"
#include "RasterMask.h"
#include "RasterOps.h"
#include "TextEngine.h"
#include "cAmbientProperties.h"
#include "cButtonSite.h"
#include "cControlSite.h"
#include "cExtender.h"
#include "cGeneralUtility.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace krWidgets3 {

namespace {

// Input arrives in pixels and events report twips: x = 10 is raised as 150.
constexpr float kTwipsPerPixel = 15.0F;
constexpr int32_t kInvalidPropertyValue = 380;
constexpr int32_t kNoSuchMember = 438;

int32_t drawn(int32_t colour) {
    return GeneralUtility.TranslateColour(colour);
}

// A colour used as it is: only its red, green and blue bytes count.
int32_t untranslated(int32_t colour) {
    return colour & 0xFFFFFF;
}

// In the default rounding mode halves go to the even neighbour: 20.5 becomes 20 and 21.5 becomes
// 22.
int32_t rounded(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

// Splits at CR LF only; a lone CR or LF stays in its line. There is at least one line: an empty
// text gives one empty line, and a text ending in CR LF gives an empty last one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        result.push_back(text.substr(from, at - from));
    }
    result.push_back(text.substr(from));
    return result;
}

// Resolved anew at each call, so a changed system colour scheme shows at the next repaint.
Raster::EdgeColours systemEdges() {
    return {drawn(static_cast<int32_t>(0x80000016)), drawn(static_cast<int32_t>(0x80000014)),
            drawn(static_cast<int32_t>(0x80000010)), drawn(static_cast<int32_t>(0x80000015))};
}

const int32_t kButtonShadow = static_cast<int32_t>(0x80000010);
const int32_t kButtonHighlight = static_cast<int32_t>(0x80000014);

// Set for the duration of a host's mouse handler, whatever way it ends.
class InMouseEvent {
public:
    explicit InMouseEvent(bool& flag) : m_flag(flag) { m_flag = true; }
    ~InMouseEvent() { m_flag = false; }
    InMouseEvent(const InMouseEvent&) = delete;
    InMouseEvent& operator=(const InMouseEvent&) = delete;

private:
    bool& m_flag;
};

} // namespace

uHoverButton::uHoverButton() : cDrawnControl("uHoverButton"), m_font(cStdFont::New()) {
    m_captionFont = m_font->Font();
}

uHoverButton::~uHoverButton() = default;

// ---- Properties -------------------------------------------------------------------------------------------

void uHoverButton::changed(const char* name) {
    PropertyChanged(name);
}

void uHoverButton::LetAlignTextH(hcHAlign value) {
    m_alignTextH = value;
    repaint();
}

void uHoverButton::LetAlignTextV(hcVAlign value) {
    m_alignTextV = value;
    repaint();
}

void uHoverButton::LetAlignPictureH(hcHAlign value) {
    m_alignPictureH = value;
    repaint();
}

void uHoverButton::LetOrientation(hcOrientation value) {
    m_orientation = value;
    repaint();
}

void uHoverButton::LetAlignPictureV(hcVAlign value) {
    m_alignPictureV = value;
    repaint();
}

void uHoverButton::LetBorderFillColour(int32_t value) {
    m_borderFillColour = value;
    repaint();
    changed("BorderFillColour");
}

void uHoverButton::LetBorderDownFillColour(int32_t value) {
    m_borderDownFillColour = value;
    repaint();
    changed("BorderDownFillColour");
}

void uHoverButton::LetBorderFillTransparency(uint8_t value) {
    m_borderFillTransparency = value;
    repaint();
    changed("BorderFillTransparency");
}

void uHoverButton::LetBorderColour(int32_t value) {
    m_borderColour = value;
    repaint();
    changed("BorderColour");
}

void uHoverButton::SetFont(const ComPtr<_StdFont>& font) {
    if (!font) {
        // Refused before anything is stored, because m_font is used without a null check
        // elsewhere, as in WriteProperties.
        throw ComError::Standard(ceObjectNotSet, "uHoverButton.Font");
    }
    m_font = font;
    // Measuring and drawing use m_captionFont, so it has to be renewed whenever m_font is
    // replaced.
    m_captionFont = m_font->Font();
    repaint();
}

void uHoverButton::LetMargin(int32_t value) {
    m_margin = value;
    repaint();
}

void uHoverButton::LetUseMaskColour(bool value) {
    m_useMaskColour = value;
    changed("UseMaskColour");
    repaint();
}

void uHoverButton::LetMaskColour(int32_t value) {
    m_maskColour = value;
    changed("MaskColour");
    repaint();
}

void uHoverButton::LetForeColour(int32_t value) {
    m_foreColour = value;
    changed("ForeColour");
    repaint();
}

void uHoverButton::LetTextSpacing(int32_t value) {
    m_textSpacing = value;
    repaint();
}

void uHoverButton::LetBorderStyle(const hcBorderStyle& value) {
    // An unchanged style causes neither a notification nor a repaint. ReadProperties has to allow
    // for this early return.
    if (value == m_borderStyle) {
        return;
    }
    // Refused before it is stored: a refused value would leave the look and the border width apart.
    if (value < 0 || value > hcsFlatBorder) {
        throw ComError(kInvalidPropertyValue, "uHoverButton.BorderStyle", "Invalid property value");
    }
    m_borderStyle = value;
    // The width is the space layout() keeps clear for the border: 1 for thin, 2 for thick and 0
    // for the other styles.
    m_borderWidth = value == hcsThinBorder ? 1 : value == hcsThickBorder ? 2 : 0;
    changed("BorderStyle");
    repaint();
}

void uHoverButton::LetBorderPopup(bool value) {
    m_borderPopup = value;
    repaint();
}

void uHoverButton::LetShowBorders(bool value) {
    m_showBorders = value;
    repaint();
}

void uHoverButton::LetShowFocusRect(bool value) {
    m_showFocusRect = value;
    repaint();
}

void uHoverButton::LetHighlightTextColour(int32_t value) {
    m_highlightTextColour = value;
    changed("HighlightTextColour");
    repaint();
}

void uHoverButton::SetPicture(const ComPtr<_StdPicture>& picture) {
    m_picture = picture;
    changed("Picture");
    repaint();
}

void uHoverButton::SetHovPicture(const ComPtr<_StdPicture>& picture) {
    m_hovPicture = picture;
    changed("HovPicture");
    repaint();
}

void uHoverButton::SetDownPicture(const ComPtr<_StdPicture>& picture) {
    m_downPicture = picture;
    changed("DownPicture");
    repaint();
}

void uHoverButton::SetBGPicture(const ComPtr<_StdPicture>& picture) {
    m_bgPicture = picture;
    changed("BGPicture");
    repaint();
}

void uHoverButton::LetCaption(const std::string& value) {
    if (value == m_caption) {
        return;
    }
    m_caption = value;
    // The character after the first '&' becomes the access key, in lower case: "E&xit" gives "x".
    // An '&' at the very end names no key.
    const size_t amp = value.find('&');
    if (amp != std::string::npos && amp + 1 < value.size()) {
        SetAccessKeys(
            std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(value[amp + 1])))));
    }
    changed("Caption");
    // Only a repaint: running the host's queued input here could click a half-updated form.
    repaint();
}

void uHoverButton::LetXPThemed(bool value) {
    m_xpThemed = value;
    // m_themeOpen is never reset once set; switching the theme off works through m_xpThemed, which
    // themed() tests as well.
    if (value && !m_themeOpen && visualStyle()) {
        m_themeOpen = true;
    }
    changed("XPThemed");
    repaint();
}

void uHoverButton::LetAlphaTransparency(uint8_t value) {
    m_alphaTransparency = value;
    changed("AlphaTransparency");
    repaint();
}

void uHoverButton::LetDownTextColour(int32_t value) {
    m_downTextColour = value;
    changed("DownTextColour");
}

void uHoverButton::LetEnabled(bool value) {
    SetEnabled(value);
    repaint();
}

void uHoverButton::LetBackColour(int32_t value) {
    SetBackColour(value);
    repaint();
}

// Raises no Click and leaves the other options of the group alone. clearOptionGroup relies on
// this: it sets siblings through this method without starting another round.
void uHoverButton::LetValue(bool value) {
    m_value = value;
    repaint();
}

OLEDropModeConstants uHoverButton::OLEDropMode() {
    return static_cast<OLEDropModeConstants>(cDrawnControl::OLEDropMode());
}

void uHoverButton::LetOLEDropMode(OLEDropModeConstants value) {
    // Anything but manual is stored as none.
    SetOLEDropMode(static_cast<int16_t>(value == odmManual ? odmManual : odmNone));
}

void uHoverButton::Refresh() {
    // Siblings call this by name when the focus moves, so the focus state is read again before
    // drawing. It must not start a walk over the siblings itself, or buttons would refresh each
    // other without end.
    m_buttonFocusOnParent = buttonHasFocus();
    repaint();
}

// ---- Persistence ------------------------------------------------------------------------------------------

void uHoverButton::InitProperties() {
    // Fields are assigned directly rather than through the setters, so no change is reported and
    // nothing is drawn.
    m_alignTextH = hcaLeft;
    m_alignTextV = hcaMiddle;
    m_alignPictureH = hcaLeft;
    m_orientation = hcoHorizontal;
    m_alignPictureV = hcaMiddle;
    m_borderFillColour = 0x0000FF;
    m_borderDownFillColour = 0x0586FF;
    m_borderFillTransparency = 128;
    m_borderColour = 0x0000FF;
    m_margin = 5;
    m_moveContentsOnDown = true;
    m_useMaskColour = false;
    m_maskColour = 0;
    m_foreColour = static_cast<int32_t>(0x80000012);
    m_textSpacing = 3;
    m_borderStyle = hcsThinBorder;
    m_borderPopup = true;
    m_showBorders = true;
    m_showFocusRect = false;
    m_highlightText = false;
    m_highlightTextColour = 0;
    m_picture = m_hovPicture = m_downPicture = m_bgPicture = {};
    m_caption = "uHoverButton";
    m_xpThemed = false;
    m_alphaTransparency = 255;
    m_downTextColour = static_cast<int32_t>(0x80000012);
    m_style = hcButton;
    m_value = false;
    // Has to agree with the thin border set above, since LetBorderStyle is bypassed.
    m_borderWidth = 1;
    // A new control starts with its container's font.
    m_font = cStdFont::New(Site() ? Site()->Ambient().Font : TextFont{});
    m_captionFont = m_font->Font();
}

void uHoverButton::ReadProperties(const cPropertyBag& bag) {
    // While this is set repaint() returns at once, so the setters below do not draw a half-loaded
    // control. It is cleared just before the single repaint at the end.
    m_readingProperties = true;
    // A stored value that its setter refuses leaves that property at its default; the rest still loads.
    auto read = [](auto&& let) {
        try {
            let();
        } catch (const ComError&) {
        }
    };
    auto byte = [&bag](const char* key, int32_t fallback) {
        // Only the low byte counts: 256 becomes 0 and -1 becomes 255.
        return static_cast<uint8_t>(bag.Read<int32_t>(key, fallback) & 0xFF);
    };
    read([&] { LetCaption(bag.Read<std::string>("Caption", "uHoverButton")); });
    // Sets the default that a refused style falls back to.
    m_borderStyle = hcsThinBorder;
    read(
        [&] { LetBorderStyle(static_cast<hcBorderStyle>(bag.Read<int32_t>("BorderStyle", hcsThinBorder))); });
    m_showBorders = bag.Read<bool>("ShowBorders", true);
    read([&] { LetBorderPopup(bag.Read<bool>("Popup", true)); });
    m_showFocusRect = bag.Read<bool>("ShowFocusRect", true);
    read([&] { LetHighlightText(bag.Read<bool>("HighlightText", false)); });
    // Computed again because LetBorderStyle returns early for a stored thin border and would leave
    // the width of an earlier style in place.
    m_borderWidth = m_borderStyle == hcsThinBorder ? 1 : m_borderStyle == hcsThickBorder ? 2 : 0;
    read([&] { LetAlignPictureH(static_cast<hcHAlign>(bag.Read<int32_t>("AlignPicH", hcaLeft))); });
    read([&] { LetAlignTextH(static_cast<hcHAlign>(bag.Read<int32_t>("AlignTextH", hcaLeft))); });
    read([&] { LetAlignPictureV(static_cast<hcVAlign>(bag.Read<int32_t>("AlignPicV", hcaMiddle))); });
    read([&] { LetAlignTextV(static_cast<hcVAlign>(bag.Read<int32_t>("AlignTextV", hcaMiddle))); });
    read(
        [&] { LetOrientation(static_cast<hcOrientation>(bag.Read<int32_t>("Orientation", hcoHorizontal))); });
    read([&] { LetMargin(bag.Read<int32_t>("Margin", 5)); });
    read([&] { LetTextSpacing(bag.Read<int32_t>("TextSpacing", 3)); });
    m_useMaskColour = bag.Read<bool>("UseMaskColour", false);
    m_maskColour = bag.Read<int32_t>("MaskColour", 0);
    m_hovPicture = cStdPicture::Load(bag.Read<PropertyBytes>("HovPicture", {}));
    m_picture = cStdPicture::Load(bag.Read<PropertyBytes>("Picture", {}));
    m_downPicture = cStdPicture::Load(bag.Read<PropertyBytes>("DownPicture", {}));
    m_bgPicture = cStdPicture::Load(bag.Read<PropertyBytes>("BGPicture", {}));
    read([&] { LetBackColour(bag.Read<int32_t>("BackColour", static_cast<int32_t>(0x8000000F))); });
    read([&] { LetForeColour(bag.Read<int32_t>("ForeColour", static_cast<int32_t>(0x80000012))); });
    read([&] {
        LetHighlightTextColour(bag.Read<int32_t>("HighlightTextColour", static_cast<int32_t>(0x8000000D)));
    });
    read([&] { LetEnabled(bag.Read<bool>("Enabled", true)); });
    read([&] {
        LetOLEDropMode(static_cast<OLEDropModeConstants>(bag.Read<int32_t>("OleDropMode", odmNone)));
    });
    // Without a stored font the current one is kept.
    read([&] { SetFont(cStdFont::New(bag.Read<TextFont>("Font", m_font->Font()))); });
    read([&] { LetStyle(static_cast<hcStyle>(bag.Read<int32_t>("Style", hcButton))); });
    read([&] { LetMoveContentsOnDown(bag.Read<bool>("MoveContentsOnDown", true)); });
    read([&] { LetXPThemed(bag.Read<bool>("XPThemed", false)); });
    read([&] { LetAlphaTransparency(byte("TransparentCtl", 255)); });
    read([&] { LetBorderFillColour(bag.Read<int32_t>("BorderFillColour", 0x0000FF)); });
    read([&] { LetBorderDownFillColour(bag.Read<int32_t>("BorderDownFillColour", 0x0586FF)); });
    read([&] { LetBorderFillTransparency(byte("BorderFillTransparency", 128)); });
    read([&] { LetBorderColour(bag.Read<int32_t>("BorderColour", 0x0000FF)); });
    read([&] { LetDownTextColour(bag.Read<int32_t>("DownTextColour", static_cast<int32_t>(0x80000012))); });
    if (UserMode()) {
        // From now on the container's leave notifications count.
        m_hooked = true;
    }
    // Done whatever the stored XPThemed says; LetXPThemed tries this only when the theme is
    // switched on.
    if (!m_themeOpen && visualStyle()) {
        m_themeOpen = true;
    }
    m_readingProperties = false;
    repaint();
}

void uHoverButton::WriteProperties(cPropertyBag& bag) {
    const auto colour = [](uint32_t value) { return static_cast<int32_t>(value); };
    // The last argument is the default. It has to match the fallback in ReadProperties for the
    // same key, or a value left out here would come back as a different one.
    bag.WriteProperty("Caption", m_caption, std::string("uHoverButton"));
    bag.WriteProperty("BorderStyle", int32_t{m_borderStyle}, int32_t{1});
    bag.WriteProperty("Popup", m_borderPopup, true);
    bag.WriteProperty("ShowBorders", m_showBorders, true);
    bag.WriteProperty("ShowFocusRect", m_showFocusRect, true);
    bag.WriteProperty("HighlightText", m_highlightText, false);
    bag.WriteProperty("AlignPicH", int32_t{m_alignPictureH}, int32_t{1});
    bag.WriteProperty("AlignTextH", int32_t{m_alignTextH}, int32_t{1});
    bag.WriteProperty("AlignPicV", int32_t{m_alignPictureV}, int32_t{3});
    bag.WriteProperty("AlignTextV", int32_t{m_alignTextV}, int32_t{3});
    bag.WriteProperty("Orientation", int32_t{m_orientation}, int32_t{0});
    bag.WriteProperty("Margin", m_margin, int32_t{5});
    bag.WriteProperty("TextSpacing", m_textSpacing, int32_t{3});
    bag.WriteProperty("UseMaskColour", m_useMaskColour, false);
    bag.WriteProperty("MaskColour", m_maskColour, int32_t{0});
    bag.WriteProperty("Picture", cStdPicture::Save(m_picture), PropertyBytes{});
    bag.WriteProperty("HovPicture", cStdPicture::Save(m_hovPicture), PropertyBytes{});
    bag.WriteProperty("DownPicture", cStdPicture::Save(m_downPicture), PropertyBytes{});
    bag.WriteProperty("BGPicture", cStdPicture::Save(m_bgPicture), PropertyBytes{});
    bag.WriteProperty("BackColour", cDrawnControl::BackColour(), colour(0x8000000F));
    bag.WriteProperty("ForeColour", m_foreColour, colour(0x80000012));
    bag.WriteProperty("HighlightTextColour", m_highlightTextColour, colour(0x8000000D));
    bag.WriteProperty("Enabled", cDrawnControl::Enabled(), true);
    bag.WriteProperty("OleDropMode", int32_t{cDrawnControl::OLEDropMode()}, int32_t{0});
    // No default: the font is always written.
    bag.WriteProperty("Font", m_font->Font());
    bag.WriteProperty("Style", int32_t{m_style}, int32_t{0});
    bag.WriteProperty("MoveContentsOnDown", m_moveContentsOnDown, true);
    bag.WriteProperty("XPThemed", m_xpThemed, false);
    bag.WriteProperty("TransparentCtl", int32_t{m_alphaTransparency}, int32_t{255});
    bag.WriteProperty("BorderFillColour", m_borderFillColour, int32_t{0x0000FF});
    bag.WriteProperty("BorderDownFillColour", m_borderDownFillColour, int32_t{0x0586FF});
    bag.WriteProperty("BorderFillTransparency", int32_t{m_borderFillTransparency}, int32_t{128});
    bag.WriteProperty("BorderColour", m_borderColour, int32_t{0x0000FF});
    bag.WriteProperty("DownTextColour", m_downTextColour, colour(0x80000012));
}

// ---- Interaction ------------------------------------------------------------------------------------------

void uHoverButton::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    // A handler may drop the last outside reference to this control; this one keeps it alive until
    // the method has finished with its fields. The other input methods do the same.
    const ComPtr<_uHoverButton> keep(this);
    if (cButtonSite* buttons = buttonSite()) {
        buttons->ReleaseCapture();
    }
    // The pressed look is drawn before the event, so it is on screen while a slow handler runs.
    m_state = hcdown;
    repaint();
    auto fx = static_cast<float>(x) * kTwipsPerPixel, fy = static_cast<float>(y) * kTwipsPerPixel;
    {
        const InMouseEvent inEvent(m_inMouseEvent);
        m_events.MouseDown.Raise(button, shift, fx, fy);
    }
    // If the pointer left while the handler ran, for instance because it opened a dialog,
    // MouseLeave has just set the flag. The state then becomes normal here instead of staying
    // pressed.
    m_state = m_leftDuringEvent ? hcNormal : hcdown;
    m_leftDuringEvent = false;
    repaint();
}

void uHoverButton::MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const ComPtr<_uHoverButton> keep(this);
    // Drawn ahead of the event only when the state changes: hover without a button, pressed with
    // one.
    if (button == 0 && m_state != hcHover) {
        m_state = hcHover;
        repaint();
    } else if (button != 0 && m_state != hcdown) {
        m_state = hcdown;
        repaint();
    }
    auto fx = static_cast<float>(x) * kTwipsPerPixel, fy = static_cast<float>(y) * kTwipsPerPixel;
    {
        const InMouseEvent inEvent(m_inMouseEvent);
        m_events.MouseMove.Raise(button, shift, fx, fy);
    }
    // The handler may have changed m_state through nested input, so it is set afresh from the
    // button of this call unless the pointer has left.
    m_state = m_leftDuringEvent ? hcNormal : button != 0 ? hcdown : hcHover;
    m_leftDuringEvent = false;
    repaint();
}

void uHoverButton::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const ComPtr<_uHoverButton> keep(this);
    // The value changes before MouseUp and Click are raised, so handlers already read the new one.
    // A check box flips; an option only switches on, and its siblings are switched off.
    if (m_style == hcCheckbox) {
        m_value = !m_value;
    } else if (m_style == hcOption) {
        m_value = true;
        clearOptionGroup();
    }
    auto fx = static_cast<float>(x) * kTwipsPerPixel, fy = static_cast<float>(y) * kTwipsPerPixel;
    {
        const InMouseEvent inEvent(m_inMouseEvent);
        m_events.MouseUp.Raise(button, shift, fx, fy);
    }
    m_state = m_leftDuringEvent ? hcNormal : hcHover;
    m_leftDuringEvent = false;
    repaint();
    // Click comes last, after the state is settled and drawn, so a handler that blocks leaves the
    // button looking released.
    if (button == vbLeftButton) {
        m_events.Click.Raise();
    }
}

void uHoverButton::MouseLeave() {
    // Only a control loaded at run time listens for the pointer leaving it.
    if (!m_hooked) {
        return;
    }
    const ComPtr<_uHoverButton> keep(this);
    // In the middle of a mouse event the leave is only noted. That event's method sets the final
    // state after its handler returns and would otherwise overwrite the normal state with hover or
    // pressed.
    if (m_inMouseEvent) {
        m_leftDuringEvent = true;
        return;
    }
    m_state = hcNormal;
    repaint();
    m_events.MouseLeave.Raise();
}

void uHoverButton::AccessKeyPress() {
    const ComPtr<_uHoverButton> keep(this);
    m_events.Click.Raise();
}

void uHoverButton::KeyDown(int16_t& key, int16_t shift) {
    m_events.KeyDown.Raise(key, shift);
}

void uHoverButton::KeyPress(int16_t& ascii) {
    m_events.KeyPress.Raise(ascii);
}

void uHoverButton::KeyUp(int16_t& key, int16_t shift) {
    m_events.KeyUp.Raise(key, shift);
}

void uHoverButton::GotFocus() {
    focusChanged(true);
}

void uHoverButton::LostFocus() {
    focusChanged(false);
}

// Focus on one button changes the look of others: a default button shows its focus rectangle only
// while no other button has the focus. So this control is redrawn first, then the button-like
// siblings are told to refresh.
void uHoverButton::focusChanged(bool hasFocus) {
    const ComPtr<_uHoverButton> keep(this);
    m_hasFocus = hasFocus;
    m_buttonFocusOnParent = buttonHasFocus();
    repaint();
    if (!Site()) {
        return;
    }
    // The hover buttons among them are held for the walk: a repaint may run host code.
    std::vector<ComPtr<_uHoverButton>> held;
    const std::vector<cDrawnControl*> controls = formControls();
    for (cDrawnControl* control : controls) {
        if (auto* button = dynamic_cast<uHoverButton*>(control)) {
            held.emplace_back(button);
        }
    }
    try {
        for (cDrawnControl* control : controls) {
            // Controls that are not button-like are skipped. One that is but does not know Refresh
            // returns false and ends the walk.
            if (control && control->ButtonLike() && !control->CallByName("Refresh")) {
                break;
            }
        }
    } catch (...) {
        // A sibling's failure ends the walk; it is not this control's to report.
    }
}

// Without a button site the answer is false, so a default button then keeps its focus rectangle.
bool uHoverButton::buttonHasFocus() {
    cButtonSite* buttons = buttonSite();
    return buttons && buttons->ActiveControlIsButton();
}

cButtonSite* uHoverButton::buttonSite() const {
    return Site() ? Site()->ButtonSite() : nullptr;
}

// Null when there is no button site or it offers no style; themed() then falls back to the classic
// look.
cVisualStyle* uHoverButton::visualStyle() const {
    cButtonSite* buttons = buttonSite();
    return buttons ? buttons->VisualStyle() : nullptr;
}

// Without the container's form, the parent's controls.
std::vector<cDrawnControl*> uHoverButton::formControls() {
    // Site() must not be null, as the fallback uses it unchecked; both callers test it first.
    cButtonSite* buttons = buttonSite();
    return buttons ? buttons->FormControls() : Site()->ParentControls();
}

// The group is made up of the option-style controls of the same type among formControls(), this
// one left out. With options A, B and C and a check box D, a click on B sets A and C to false and
// leaves D as it was.
void uHoverButton::clearOptionGroup() {
    if (!Site()) {
        return;
    }
    // The group is gathered and held before anything changes: setting Value repaints a sibling,
    // which raises an event, and host code could then alter the list being walked.
    std::vector<ComPtr<_uHoverButton>> held;
    std::vector<cDrawnControl*> group;
    for (cDrawnControl* control : formControls()) {
        if (!control || control == this || control->TypeName() != TypeName()) {
            continue;
        }
        if (auto* button = dynamic_cast<uHoverButton*>(control)) {
            held.emplace_back(button);
        }
        group.push_back(control);
    }
    for (cDrawnControl* control : group) {
        PropertyValue style;
        if (!control->GetPropertyByName("Style", style)) {
            throw ComError(kNoSuchMember, "uHoverButton", "Object doesn't support this property or method");
        }
        // Style is tested first, so buttons and check boxes keep their values. A control that
        // refuses Value raises an error, and the rest of the group is not reached.
        if (style == PropertyValue(int32_t{hcOption}) && !control->SetPropertyByName("Value", false)) {
            throw ComError(kNoSuchMember, "uHoverButton", "Object doesn't support this property or method");
        }
    }
}

void uHoverButton::OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button,
                               int16_t shift, float x, float y, int16_t state) {
    // A local copy is passed on, so a handler that puts another object in its place does not touch
    // the caller's pointer.
    ComPtr<_DataObject> passed = data;
    float tx = x * kTwipsPerPixel, ty = y * kTwipsPerPixel;
    m_events.OLEDragOver.Raise(passed, effect, button, shift, tx, ty, state);
}

void uHoverButton::OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button,
                               int16_t shift, float x, float y) {
    ComPtr<_DataObject> passed = data;
    float tx = x * kTwipsPerPixel, ty = y * kTwipsPerPixel;
    m_events.OLEDragDrop.Raise(passed, effect, button, shift, tx, ty);
}

// Knows just the two names that option groups need. For another name it returns false and leaves
// value untouched.
bool uHoverButton::GetPropertyByName(const std::string& name, PropertyValue& value) {
    if (name == "Style") {
        value = int32_t{m_style};
        return true;
    }
    if (name == "Value") {
        value = m_value;
        return true;
    }
    return false;
}

bool uHoverButton::SetPropertyByName(const std::string& name, const PropertyValue& value) {
    if (name == "Value") {
        // Takes a flag or a number; any number but 0 means true, so -1 does too. Another type is
        // refused with false, which clearOptionGroup turns into an error.
        if (const bool* flag = std::get_if<bool>(&value)) {
            LetValue(*flag);
            return true;
        }
        if (const int32_t* number = std::get_if<int32_t>(&value)) {
            LetValue(*number != 0);
            return true;
        }
        return false;
    }
    if (name == "Style") {
        // A Style that is not a number falls through to the false at the end.
        if (const int32_t* number = std::get_if<int32_t>(&value)) {
            LetStyle(static_cast<hcStyle>(*number));
            return true;
        }
    }
    return false;
}

bool uHoverButton::CallByName(const std::string& name) {
    if (name == "Refresh") {
        Refresh();
        return true;
    }
    return false;
}

// ---- Painting ---------------------------------------------------------------------------------------------

void uHoverButton::Paint() {
    repaint();
}

bool uHoverButton::themed() {
    // Needs all three: the theme was found, the property asks for it, and the site still offers a
    // style. Callers may therefore use visualStyle() unchecked after a true result.
    return m_themeOpen && m_xpThemed && visualStyle();
}

bool uHoverButton::focusCondition() {
    if (!m_showFocusRect) {
        return false;
    }
    if (m_hasFocus) {
        return true;
    }
    const cExtender* extender = Site() ? Site()->Extender() : nullptr;
    return extender && extender->Default && !m_buttonFocusOnParent;
}

// Encodes the border as a number: 1 raised, 2 pressed, 4 none, plus 8 when disabled. A popup
// button at rest gives 4, and 4 + 8 = 12 when disabled.
int32_t uHoverButton::borderKind(hcState s) {
    int32_t kind = 2;
    // m_leftDuringEvent counts as at rest, because m_state may still say hover or pressed until
    // the running handler returns.
    if (m_borderPopup && (s == hcNormal || m_leftDuringEvent)) {
        kind = 4;
    } else if (s == hcNormal || s == hcHover) {
        kind = 1;
    }
    return cDrawnControl::Enabled() ? kind : kind + 8;
}

enPushButtonState uHoverButton::themeState(int32_t kind) {
    // The disabled bit is tested first, since the comparisons below expect the bare number: a
    // pressed disabled button gives 10, not 2.
    if (kind & 8) {
        return pbsDisabled;
    }
    if (kind == 2) {
        return pbsPressed;
    }
    // Only a popup button looks hot when raised. Without popup, 1 is also the kind at rest, so it
    // goes on to the normal or default look.
    if (kind == 1 && m_borderPopup) {
        return pbsHot;
    }
    return focusCondition() ? pbsDefaulted : pbsNormal;
}

ComPtr<_StdPicture> uHoverButton::chosenPicture() const {
    // The down picture also serves a button whose value is set, and wins over the hover picture. A
    // missing special picture falls back to the ordinary one, which may be null.
    if (m_downPicture && (m_state == hcdown || m_value)) {
        return m_downPicture;
    }
    if (m_hovPicture && m_state == hcHover) {
        return m_hovPicture;
    }
    return m_picture;
}

void uHoverButton::repaint() {
    if (m_readingProperties) {
        return;
    }
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage image(W, H);
    const tyRECT all{0, 0, W, H};
    int32_t ox = 0, oy = 0;
    // Raised at every repaint, so host code can run in the middle of any setter that draws. The
    // host may move the origin of the tiled background here.
    m_events.GetPictureOrg.Raise(ox, oy);
    // A pressed button shifts its background by one pixel; layout() does the same for the
    // contents.
    if (m_state == hcdown && m_borderStyle != hcsFlatBorder) {
        ++ox;
        ++oy;
    }
    if (!m_bgPicture) {
        Raster::FillRect(image, all, drawn(cDrawnControl::BackColour()));
    } else if (m_bgPicture->Type() == vbPicTypeBitmap) {
        Raster::TileFill(image, all, m_bgPicture->Pixels(), ox, oy);
    }
    if (m_showBorders) {
        drawBorders(image, W, H);
    }
    // Comes after background and borders but before the contents, so picture and caption stay
    // fully opaque on a translucent button.
    if (m_alphaTransparency < 255) {
        showParent(image, W, H);
    }
    Point picture, text;
    // Must run before drawCaption: besides the two positions it sets m_wrappedCaption, which is
    // what gets drawn.
    layout(W, H, picture, text);
    drawPicture(image, picture);
    drawCaption(image, text);
    // The finished image replaces the surface in one step, so no partly drawn state is shown.
    Surface() = image;
    cDrawnControl::Refresh();
}

void uHoverButton::drawBorders(RasterImage& image, int32_t W, int32_t H) {
    if (!Site() || !Site()->Extender()) {
        return;
    }
    // A check box or option that is on keeps the pressed border, even while the pointer hovers
    // over it.
    const hcState s = (m_style != hcButton && m_value) ? hcdown : m_state;
    const int32_t kind = borderKind(s);
    const tyRECT all{0, 0, W, H};
    if (themed()) {
        // The theme draws the complete border, and themeState() already accounts for the focus, so
        // the classic edges and the focus rectangle are left out.
        visualStyle()->DrawPushButton(image, all, themeState(kind));
        return;
    }
    const Raster::EdgeColours edges = systemEdges();
    // Strips the disabled bit: classic borders look the same whether the button is enabled or not.
    switch (kind & 7) {
    case 1:
        if (m_borderStyle == hcsThinBorder) {
            Raster::DrawEdge(image, all, Raster::BDR_RAISEDINNER, Raster::BF_RECT, edges);
        } else if (m_borderStyle == hcsThickBorder) {
            // The thick border takes two passes: the outer one gives right and bottom, the inner
            // one gives left and top in a rectangle one pixel smaller, so that they do not
            // overlap.
            Raster::DrawEdge(image, all, Raster::EDGE_RAISED, Raster::BF_RIGHT | Raster::BF_BOTTOM, edges);
            Raster::DrawEdge(image, {0, 0, W - 1, H - 1}, Raster::BDR_RAISEDINNER,
                             Raster::BF_LEFT | Raster::BF_TOP, edges);
        } else if (m_borderStyle == hcsFlatBorder) {
            drawFlatBorder(image, W, H, m_borderFillColour);
        }
        break;
    case 2:
        if (m_borderStyle == hcsThinBorder || m_borderStyle == hcsThickBorder) {
            Raster::DrawEdge(image, all, Raster::BDR_SUNKENOUTER, Raster::BF_RECT, edges);
        } else if (m_borderStyle == hcsFlatBorder) {
            drawFlatBorder(image, W, H, m_borderDownFillColour);
        }
        break;
    default:
        break;
    }
    if (focusCondition()) {
        Raster::DrawFocusRect(image, {2, 2, W - 2, H - 2});
    }
}

void uHoverButton::drawFlatBorder(RasterImage& image, int32_t W, int32_t H, int32_t fill) {
    const tyRECT all{0, 0, W, H};
    if (m_borderFillTransparency == 255) {
        Raster::FillRect(image, all, untranslated(fill));
    } else {
        // Half translucent whatever the value: the one blend the flat border knows.
        const RasterImage solid(W, H, untranslated(fill));
        Raster::AlphaBlend(image, 0, 0, W, H, solid, 0, 0, W, H, 128);
    }
    const int32_t line = untranslated(m_borderColour);
    // The lines are drawn after the fill, so the blend does not tint them. Right and bottom of a
    // rectangle are exclusive, so {W - 1, 0, W, H} is the last column.
    Raster::FillRect(image, {0, 0, W, 1}, line);
    Raster::FillRect(image, {W - 1, 0, W, H}, line);
    Raster::FillRect(image, {0, H - 1, W, H}, line);
    Raster::FillRect(image, {0, 0, 1, H}, line);
}

void uHoverButton::showParent(RasterImage& image, int32_t W, int32_t H) {
    RasterImage parent;
    cButtonSite* buttons = buttonSite();
    // Without a parent image the button simply stays opaque.
    if (!buttons || !buttons->ParentBackground(*this, parent) || parent.IsEmpty()) {
        return;
    }
    // The parent is laid over the button with the weight the button lacks: a transparency value of
    // 200 gives the parent 55 of 255.
    Raster::AlphaBlend(image, 0, 0, W, H, parent, 0, 0, parent.Width(), parent.Height(),
                       255 - m_alphaTransparency);
}

void uHoverButton::layout(int32_t W, int32_t H, Point& P, Point& T) {
    const ComPtr<_StdPicture> picture = chosenPicture();
    tyMargins margins;
    const bool isThemed = themed();
    // A theme's margins come off the area first; the positions below are worked out in the smaller
    // area and moved back towards its centre at the end.
    if (isThemed) {
        margins = visualStyle()->PushButtonMargins(themeState(borderKind(m_state)));
        W -= margins.Left + margins.Right;
        H -= margins.Top + margins.Bottom;
    }
    // For a width of 100, a thin border of 1 and a margin of 5, inner is 6 and the caption has 88.
    // A 16-pixel picture beside it with a spacing of 3 leaves 69.
    const int32_t inner = m_borderWidth + m_margin;
    int32_t TW = W - 2 * inner;
    int32_t PW = 0, PH = 0;
    if (picture) {
        if (m_orientation == hcoHorizontal) {
            TW = rounded(TW - (picture->Width() / cStdPicture::kHimetricPerPixel + m_textSpacing));
        }
        PW = cStdPicture::ToPixels(picture->Width());
        PH = cStdPicture::ToPixels(picture->Height());
        P.Y = m_alignPictureV == hcaTop      ? inner
              : m_alignPictureV == hcaBottom ? H - PH - inner
                                             : (H - PH) / 2;
        P.X = m_alignPictureH == hcaLeft    ? inner
              : m_alignPictureH == hcaRight ? W - PW - inner
                                            : (W - PW) / 2;
    }
    // Wrapping comes before measuring, since the vertical position depends on the number of lines.
    m_wrappedCaption = wrap(m_caption, TW);
    int32_t TWm = 0, THm = 0;
    measure(m_wrappedCaption, TWm, THm);
    T.Y = m_alignTextV == hcaTop      ? inner
          : m_alignTextV == hcaBottom ? H - THm - inner
                                      : rounded((H - THm) / 2.0);
    T.X = m_alignTextH == hcaLeft    ? inner
          : m_alignTextH == hcaRight ? W - TWm - inner
                                     : rounded((W - TWm) / 2.0);
    if (picture) {
        // Picture and caption have been placed separately so far. With the same alignment along
        // the button's orientation they would overlap, so one is moved aside, or both are centred
        // as a pair.
        if (m_orientation == hcoHorizontal && static_cast<int32_t>(m_alignTextH) == m_alignPictureH) {
            if (m_alignTextH == hcaLeft) {
                // With the picture at 6, a width of 16 and a spacing of 3, the text starts at 6 +
                // 16 + 3 = 25.
                T.X += PW + m_textSpacing;
            } else if (m_alignTextH == hcaRight) {
                // On the right the text keeps the edge and the picture moves left of it.
                P.X -= TWm + m_textSpacing;
            } else {
                // With a width of 100, a picture of 16, a spacing of 3 and a text of 40, half of
                // the remaining 41 is 20.5, rounded to 20. The text then starts at 20 + 16 + 3 =
                // 39.
                P.X = rounded((W - (PW + m_textSpacing + TWm)) / 2.0);
                T.X = P.X + PW + m_textSpacing;
            }
        } else if (m_orientation == hcoVertical && static_cast<int32_t>(m_alignTextV) == m_alignPictureV) {
            if (m_alignTextV == hcaTop) {
                T.Y += PH + m_textSpacing;
            } else if (m_alignTextV == hcaBottom) {
                P.Y -= THm + m_textSpacing;
            } else {
                P.Y = rounded((H - (PH + m_textSpacing + THm)) / 2.0);
                T.Y = P.Y + PH + m_textSpacing;
            }
        }
    }
    if (isThemed) {
        // Half the left and top margins are added back: a left margin of 4 moves the contents by
        // 2.
        P.X = rounded(P.X + margins.Left / 2.0);
        T.X = rounded(T.X + margins.Left / 2.0);
        P.Y = rounded(P.Y + margins.Top / 2.0);
        T.Y = rounded(T.Y + margins.Top / 2.0);
    }
    // Contents move by one pixel when pressed or switched on. The flat border has no raised edge
    // to follow, so there they stay still.
    if (m_moveContentsOnDown && m_borderStyle != hcsFlatBorder &&
        (m_state == hcdown || (m_style != hcButton && m_value))) {
        ++P.X;
        ++P.Y;
        ++T.X;
        ++T.Y;
    }
}

// Breaks after a blank or hyphen (never after the last character) so that lines fit the width; a word wider
// than the width keeps a line of its own. Positions count from 1.
std::string uHoverButton::wrap(const std::string& caption, int32_t TW) {
    // With no room or no text engine the caption stays as it is.
    if (TW <= 0 || !Site()) {
        return caption;
    }
    std::string text = GeneralUtility.TranslateText(caption);
    TextEngine& engine = Site()->Text();
    // Gives the position of the next blank or hyphen from k on, or 0 when there is none or it is
    // the last character; 0 thus means that the rest of the text is the last piece.
    auto findFirstOf = [&text](size_t k) -> size_t {
        for (size_t i = k; i <= text.size(); ++i) {
            if (text[i - 1] == ' ' || text[i - 1] == '-') {
                return i == text.size() ? 0 : i;
            }
        }
        return 0;
    };
    // In "Save all files" the breaks are at 5 and 9. If "Save all" fits but the whole does not,
    // pos is 0 and lastBreak is 9, so CR LF goes in after position 9: "Save all " and "files".
    size_t lineStart = 1, lastBreak = 1, pos = findFirstOf(1);
    for (;;) {
        const std::string piece =
            pos == 0 ? text.substr(lineStart - 1) : text.substr(lineStart - 1, pos - lineStart);
        if (engine.Measure(m_captionFont, piece).Width > TW) {
            // Normally the line breaks at the last place that still fitted. If the line holds just
            // one word so far there is no such place, and it breaks behind that word, however
            // wide.
            const size_t breakAt = (findFirstOf(lastBreak) == pos || lastBreak == 1) ? pos : lastBreak;
            if (breakAt != 0) {
                text.insert(breakAt, "\r\n");
                if (pos != 0) {
                    // The inserted CR LF takes the two positions after breakAt: with a break at 9
                    // it stands at 10 and 11, so the next line starts at 12. The search then
                    // resumes there and tests the moved words again.
                    pos = breakAt + 2;
                    lineStart = pos + 1;
                }
            }
        }
        if (pos == 0) {
            break;
        }
        lastBreak = pos;
        pos = findFirstOf(pos + 1);
    }
    return text;
}

// The block is as wide as its widest line and as high as all lines together; without a site both
// stay 0.
void uHoverButton::measure(const std::string& text, int32_t& width, int32_t& height) {
    width = height = 0;
    if (!Site()) {
        return;
    }
    for (const std::string& line : lines(text)) {
        const TextSize size = Site()->Text().Measure(m_captionFont, line);
        width = GeneralUtility.MaxLong(width, size.Width);
        height += size.Height;
    }
}

void uHoverButton::drawPicture(RasterImage& image, const Point& at) {
    const ComPtr<_StdPicture> picture = chosenPicture();
    if (!picture) {
        return;
    }
    const int32_t pw = cStdPicture::ToPixels(picture->Width());
    const int32_t ph = cStdPicture::ToPixels(picture->Height());
    const RasterImage& pixels = picture->Pixels();
    // The enabled flag changes the method of drawing, not the picture: disabled pictures are
    // reduced to an embossed outline, and the mask colour plays no part.
    const bool enabled = cDrawnControl::Enabled();
    // The embossed look marks every pixel that is not white.
    auto drawDisabled = [&](const RasterImage& source) {
        const RasterMask ink =
            RasterMask::FromPredicate(source, [](int32_t colour) { return (colour & 0xFFFFFF) != 0xFFFFFF; });
        Raster::DrawDisabled(image, ink, at.X, at.Y, drawn(kButtonHighlight), drawn(kButtonShadow));
    };
    switch (picture->Type()) {
    case vbPicTypeBitmap:
        if (!enabled) {
            drawDisabled(pixels);
        } else if (m_useMaskColour) {
            // Pixels of the mask colour are left out, so the background shows through them. The
            // colour is compared by its plain red, green and blue bytes, not resolved as a system
            // colour.
            Raster::KeyedCopy(image, at.X, at.Y, pw, ph, pixels, 0, 0, pixels.Width(), pixels.Height(),
                              untranslated(m_maskColour));
        } else {
            Raster::Copy(image, at.X, at.Y, pw, ph, pixels, 0, 0);
        }
        break;
    case vbPicTypeIcon: {
        // An icon is first scaled to its size on the button, so the disabled look is worked out
        // from the pixels that would be shown.
        RasterImage sized(pw, ph);
        Raster::StretchCopy(sized, 0, 0, pw, ph, pixels, 0, 0, pixels.Width(), pixels.Height());
        if (enabled) {
            Raster::Copy(image, at.X, at.Y, pw, ph, sized, 0, 0);
        } else {
            drawDisabled(sized);
        }
        break;
    }
    default:
        break;
    }
}

void uHoverButton::drawCaption(RasterImage& image, const Point& at) {
    if (!Site()) {
        return;
    }
    TextEngine& engine = Site()->Text();
    int32_t colour = 0;
    // The order decides: disabled beats everything, and highlighting covers hover and pressed
    // alike, so the down colour shows only when highlighting is off.
    if (!cDrawnControl::Enabled()) {
        colour = drawn(kButtonShadow);
    } else if (m_highlightText && m_state != hcNormal) {
        colour = drawn(m_highlightTextColour);
    } else if (m_state == hcdown) {
        colour = drawn(m_downTextColour);
    } else {
        colour = drawn(m_foreColour);
    }
    int32_t top = at.Y;
    for (const std::string& line : lines(m_wrappedCaption)) {
        engine.Draw(image, at.X, top, m_captionFont, colour, line, true);
        // Advances by each line's own height, just as measure() adds them up, so the lines fill
        // the block that layout() placed.
        top += engine.Measure(m_captionFont, line).Height;
    }
}

} // namespace krWidgets3
