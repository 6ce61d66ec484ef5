/*
 * Runs a push button, checkbox or option button that changes its look with the pointer and draws
 * itself. Setters and the property table fill the members, and Repaint turns them into one image;
 * it does nothing while stored properties are being read. The mouse handlers set m_state, raise
 * the host's event and then settle the state, allowing for a leave that came in meanwhile. Within
 * Repaint, layout has to run before drawCaption, because it stores the wrapped caption that is
 * drawn. Focus changes and option clicks also reach the form's other controls, by name.
 */
#include "widgets/hoverbutton/uHoverButton.h"

#include "platform/com/ComError.h"
#include "platform/controlhost/cButtonSite.h"
#include "platform/controlhost/cExtender.h"
#include "platform/raster/RasterMask.h"
#include "platform/raster/TextEngine.h"

#include <cctype>
#include <cmath>

namespace krWidgets3 {

namespace {

constexpr int32_t kInvalidPropertyValue = 380;
constexpr int32_t kNoSuchMember = 438;
// The high bit marks an index into the system colours, so these values have to pass through
// DrawnColour before they are painted. untranslated would cut the mark off: 0x8000000F would
// become the plain colour 0x00000F.
constexpr auto kButtonFace = static_cast<int32_t>(0x8000000F);
constexpr auto kButtonText = static_cast<int32_t>(0x80000012);
constexpr auto kHighlight = static_cast<int32_t>(0x8000000D);

// A colour used as it is: only its red, green and blue bytes count.
int32_t untranslated(int32_t colour) {
    return colour & 0xFFFFFF;
}

// In the default rounding mode halves go to the even neighbour: 20.5 gives 20 and 21.5 gives 22.
// layout uses it for centred positions, so an odd pixel left over does not always fall on the same
// side.
int32_t rounded(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

// Splits only at a CR LF pair; a lone line feed stays in its line. The result has at least one
// entry: empty text gives one empty line, and "a\r\n" gives "a" and an empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        result.push_back(text.substr(from, at - from));
    }
    result.push_back(text.substr(from));
    return result;
}

// Mouse and drag positions reach the host in twips.
float twips(float pixels) {
    return pixels * static_cast<float>(kTwipsPerPixel);
}

const int32_t kButtonShadow = static_cast<int32_t>(0x80000010);
const int32_t kButtonHighlight = static_cast<int32_t>(0x80000014);

// Set for the duration of a host's mouse handler, whatever way it ends.
class InMouseEvent {
public:
    // While the flag is set, MouseLeave only notes the leave instead of changing the state. The
    // destructor clears it, so a handler that throws does not leave the button deaf to later
    // leaves.
    explicit InMouseEvent(bool& flag) : m_flag(flag) { m_flag = true; }
    ~InMouseEvent() { m_flag = false; }
    InMouseEvent(const InMouseEvent&) = delete;
    InMouseEvent& operator=(const InMouseEvent&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Made with a new control's values (the container's font comes with InitProperties).
uHoverButton::uHoverButton() : cControl("uHoverButton"), m_font(cStdFont::New()) {
    Properties().Init(*this, Walk::AllIntoMembers);
    // The caption is measured and drawn with m_captionFont, not with m_font, so it has to be
    // fetched again wherever m_font is replaced; otherwise the text would keep the former font.
    m_captionFont = m_font->Font();
}

uHoverButton::~uHoverButton() = default;

// In the order written. Loading reads the rows stored as they are first, then the rest through their
// setters (notifications and the caption's access key, no repaint); a stored value a setter refuses leaves
// that property at its default and the rest still loads. A new button takes its values straight into its
// state.
const cPropertyTable<uHoverButton>& uHoverButton::Properties() {
    using C = uHoverButton;
    using P = cPropertyTable<C>;
    // Built once, at the first call, and shared by the buttons. The rows hold member pointers and
    // defaults rather than values, so the table carries no state of a single button.
    static const P table(
        {
            P::Field("Caption", &C::m_caption, "uHoverButton").Let(&C::LetCaption),
            P::Field("BorderStyle", &C::m_borderStyle, hcsThinBorder).Let(&C::LetBorderStyle),
            P::Field("Popup", &C::m_borderPopup, true).Let(&C::LetBorderPopup).Named("BorderPopup"),
            P::Field("ShowBorders", &C::m_showBorders, true).ByName(&C::LetShowBorders),
            // A new button shows no focus rectangle; False differs from the bag's default and is written.
            P::Field("ShowFocusRect", &C::m_showFocusRect, true).New(false).ByName(&C::LetShowFocusRect),
            P::Field("HighlightText", &C::m_highlightText, false).Let(&C::LetHighlightText),
            P::Field("AlignPicH", &C::m_alignPictureH, hcaLeft)
                .Let(&C::LetAlignPictureH)
                .Named("AlignPictureH"),
            P::Field("AlignTextH", &C::m_alignTextH, hcaLeft).Let(&C::LetAlignTextH),
            P::Field("AlignPicV", &C::m_alignPictureV, hcaMiddle)
                .Let(&C::LetAlignPictureV)
                .Named("AlignPictureV"),
            P::Field("AlignTextV", &C::m_alignTextV, hcaMiddle).Let(&C::LetAlignTextV),
            P::Field("Orientation", &C::m_orientation, hcoHorizontal).Let(&C::LetOrientation),
            P::Field("Margin", &C::m_margin, 5).Let(&C::LetMargin),
            P::Field("TextSpacing", &C::m_textSpacing, 3).Let(&C::LetTextSpacing),
            P::Field("UseMaskColour", &C::m_useMaskColour, false).ByName(&C::LetUseMaskColour),
            P::Field("MaskColour", &C::m_maskColour, 0).ByName(&C::LetMaskColour),
            P::Field("Picture", &C::m_picture, nullptr),
            P::Field("HovPicture", &C::m_hovPicture, nullptr),
            P::Field("DownPicture", &C::m_downPicture, nullptr),
            P::Field("BGPicture", &C::m_bgPicture, nullptr),
            P::Access("BackColour", &C::BackColour, kButtonFace).Let(&C::LetBackColour).NoNew(),
            P::Field("ForeColour", &C::m_foreColour, kButtonText).Let(&C::LetForeColour),
            P::Field("HighlightTextColour", &C::m_highlightTextColour, kHighlight)
                .New(0)
                .Let(&C::LetHighlightTextColour),
            P::Access("Enabled", &C::Enabled, true).Let(&C::LetEnabled).NoNew(),
            P::Access("OleDropMode", &C::OLEDropMode, odmNone).Let(&C::LetOLEDropMode).NoNew(),
            // No default: always written. A new button takes its container's font (InitProperties).
            P::Font("Font", &C::m_font).Let(&C::SetFont).With(pfAlwaysWritten | pfFreshFont),
            P::Field("Style", &C::m_style, hcButton).Let(&C::LetStyle),
            P::Field("MoveContentsOnDown", &C::m_moveContentsOnDown, true).Let(&C::LetMoveContentsOnDown),
            P::Field("XPThemed", &C::m_xpThemed, false).Let(&C::LetXPThemed),
            P::Field("TransparentCtl", &C::m_alphaTransparency, uint8_t{255})
                .Let(&C::LetAlphaTransparency)
                .Named("AlphaTransparency"),
            P::Field("BorderFillColour", &C::m_borderFillColour, 0x0000FF).Let(&C::LetBorderFillColour),
            P::Field("BorderDownFillColour", &C::m_borderDownFillColour, 0x0586FF)
                .Let(&C::LetBorderDownFillColour),
            P::Field("BorderFillTransparency", &C::m_borderFillTransparency, uint8_t{128})
                .Let(&C::LetBorderFillTransparency),
            P::Field("BorderColour", &C::m_borderColour, 0x0000FF).Let(&C::LetBorderColour),
            P::Field("DownTextColour", &C::m_downTextColour, kButtonText).Let(&C::LetDownTextColour),
            P::Field("Value", &C::m_value, false).Let(&C::LetValue).With(pfNotStored),
        },
        Refused::Skip);
    return table;
}

void uHoverButton::LetAlignTextH(hcHAlign value) {
    // The setters that only repaint pass no name to let; those that also notify pass the
    // property's name for the notification.
    let(m_alignTextH, value, OnSet::Repaint);
}

void uHoverButton::LetAlignTextV(hcVAlign value) {
    let(m_alignTextV, value, OnSet::Repaint);
}

void uHoverButton::LetAlignPictureH(hcHAlign value) {
    let(m_alignPictureH, value, OnSet::Repaint);
}

void uHoverButton::LetOrientation(hcOrientation value) {
    let(m_orientation, value, OnSet::Repaint);
}

void uHoverButton::LetAlignPictureV(hcVAlign value) {
    let(m_alignPictureV, value, OnSet::Repaint);
}

void uHoverButton::LetBorderFillColour(int32_t value) {
    let(m_borderFillColour, value, OnSet::RepaintNotify, "BorderFillColour");
}

void uHoverButton::LetBorderDownFillColour(int32_t value) {
    let(m_borderDownFillColour, value, OnSet::RepaintNotify, "BorderDownFillColour");
}

void uHoverButton::LetBorderFillTransparency(uint8_t value) {
    let(m_borderFillTransparency, value, OnSet::RepaintNotify, "BorderFillTransparency");
}

void uHoverButton::LetBorderColour(int32_t value) {
    let(m_borderColour, value, OnSet::RepaintNotify, "BorderColour");
}

void uHoverButton::SetFont(const ComPtr<_StdFont>& font) {
    // Refused before anything is stored, because the font is dereferenced just below. The button
    // keeps its former font.
    if (!font) {
        throw ComError::Standard(ceObjectNotSet, "uHoverButton.Font");
    }
    m_font = font;
    m_captionFont = m_font->Font();
    Repaint();
}

void uHoverButton::LetMargin(int32_t value) {
    let(m_margin, value, OnSet::Repaint);
}

void uHoverButton::LetUseMaskColour(bool value) {
    let(m_useMaskColour, value, OnSet::NotifyRepaint, "UseMaskColour");
}

void uHoverButton::LetMaskColour(int32_t value) {
    let(m_maskColour, value, OnSet::NotifyRepaint, "MaskColour");
}

void uHoverButton::LetForeColour(int32_t value) {
    let(m_foreColour, value, OnSet::NotifyRepaint, "ForeColour");
}

void uHoverButton::LetTextSpacing(int32_t value) {
    let(m_textSpacing, value, OnSet::Repaint);
}

int32_t uHoverButton::BorderWidth() const {
    // Flat and all other styles count as 0. layout adds the margin to this, so with the default
    // margin of 5 the contents keep 6 pixels from the edge with a thin border, 7 with a thick one
    // and 5 otherwise.
    return m_borderStyle == hcsThinBorder ? 1 : m_borderStyle == hcsThickBorder ? 2 : 0;
}

void uHoverButton::LetBorderStyle(const hcBorderStyle& value) {
    if (value == m_borderStyle) {
        return;
    }
    // Refused before it is stored, so the look and the border width stay as they were.
    if (value < 0 || value > hcsFlatBorder) {
        throw ComError(kInvalidPropertyValue, "uHoverButton.BorderStyle", "Invalid property value");
    }
    m_borderStyle = value;
    PropertyChanged("BorderStyle");
    Repaint();
}

void uHoverButton::LetBorderPopup(bool value) {
    let(m_borderPopup, value, OnSet::Repaint);
}

void uHoverButton::LetShowBorders(bool value) {
    let(m_showBorders, value, OnSet::Repaint);
}

void uHoverButton::LetShowFocusRect(bool value) {
    let(m_showFocusRect, value, OnSet::Repaint);
}

void uHoverButton::LetHighlightTextColour(int32_t value) {
    let(m_highlightTextColour, value, OnSet::NotifyRepaint, "HighlightTextColour");
}

void uHoverButton::SetPicture(const ComPtr<_StdPicture>& picture) {
    let(m_picture, picture, OnSet::NotifyRepaint, "Picture");
}

void uHoverButton::SetHovPicture(const ComPtr<_StdPicture>& picture) {
    let(m_hovPicture, picture, OnSet::NotifyRepaint, "HovPicture");
}

void uHoverButton::SetDownPicture(const ComPtr<_StdPicture>& picture) {
    let(m_downPicture, picture, OnSet::NotifyRepaint, "DownPicture");
}

void uHoverButton::SetBGPicture(const ComPtr<_StdPicture>& picture) {
    let(m_bgPicture, picture, OnSet::NotifyRepaint, "BGPicture");
}

void uHoverButton::LetCaption(const std::string& value) {
    if (value == m_caption) {
        return;
    }
    m_caption = value;
    const size_t amp = value.find('&');
    // An ampersand at the very end has no character after it and sets no key. "&Save" gives the
    // key "s".
    if (amp != std::string::npos && amp + 1 < value.size()) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 can have.
        SetAccessKeys(
            std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(value[amp + 1])))));
    }
    PropertyChanged("Caption");
    // Only a repaint: running the host's queued input here could click a half-updated form.
    Repaint();
}

void uHoverButton::LetXPThemed(bool value) {
    m_xpThemed = value;
    // The theme is marked open once and stays so when the property is turned off again; themed()
    // tests m_xpThemed too, so the classic look comes back all the same.
    if (value && !m_themeOpen && visualStyle()) {
        m_themeOpen = true;
    }
    PropertyChanged("XPThemed");
    Repaint();
}

void uHoverButton::LetAlphaTransparency(uint8_t value) {
    let(m_alphaTransparency, value, OnSet::NotifyRepaint, "AlphaTransparency");
}

void uHoverButton::LetDownTextColour(int32_t value) {
    // Notifies without repainting. The colour is used only for the caption of an enabled button
    // that is down, and going down repaints anyway.
    let(m_downTextColour, value, OnSet::Notify, "DownTextColour");
}

void uHoverButton::LetEnabled(bool value) {
    // Enabled and BackColour are kept by the base class, which is why their table rows use
    // accessors instead of members. The repaint is needed because the disabled look has its own
    // picture, text colour and theme state.
    SetEnabled(value);
    Repaint();
}

void uHoverButton::LetBackColour(int32_t value) {
    SetBackColour(value);
    Repaint();
}

void uHoverButton::LetValue(bool value) {
    // Changes this button only. Clearing the other options is left to MouseUp, which writes False
    // to their Value property through clearOptionGroup.
    let(m_value, value, OnSet::Repaint);
}

OLEDropModeConstants uHoverButton::OLEDropMode() {
    return static_cast<OLEDropModeConstants>(cDrawnControl::OLEDropMode());
}

void uHoverButton::LetOLEDropMode(OLEDropModeConstants value) {
    // Everything other than manual is turned into none, so no other mode reaches the base class.
    SetOLEDropMode(static_cast<int16_t>(value == odmManual ? odmManual : odmNone));
}

void uHoverButton::Refresh() {
    // Siblings call this by name when the focus moves. The flag has to be read again before
    // painting, since it decides whether a default button still shows the focus look.
    m_buttonFocusOnParent = buttonHasFocus();
    Repaint();
}

// ---- Persistence ------------------------------------------------------------------------------------------

void uHoverButton::InitProperties() {
    Properties().Init(*this, Walk::AllIntoMembers);
    // A new control starts with its container's font.
    m_font = cStdFont::New(Site() ? Site()->Ambient().Font : TextFont{});
    // Needed after the font was replaced by the container's, or the caption would be measured and
    // drawn with the one from before. Without a site the button starts from a default TextFont.
    m_captionFont = m_font->Font();
}

void uHoverButton::ReadProperties(const cPropertyBag& bag) {
    // Makes Repaint return at once, so the setters that loading goes through do not each paint a
    // half-loaded button or raise the host's GetPictureOrg event from there.
    m_readingProperties = true;
    // The one setter that refuses values starts from the default, where a refused stored value leaves it.
    m_borderStyle = hcsThinBorder;
    Properties().Read(*this, bag);
    if (UserMode()) {
        // From now on the container's leave notifications count.
        m_hooked = true;
    }
    // Done whatever XPThemed says; themed() tests that property as well, so this alone does not
    // change the look.
    if (!m_themeOpen && visualStyle()) {
        m_themeOpen = true;
    }
    // Has to come before the Repaint below, which would otherwise return without drawing the
    // loaded button.
    m_readingProperties = false;
    Repaint();
}

// ---- Interaction ------------------------------------------------------------------------------------------

void uHoverButton::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    // The host's handler may let go of the button. The reference held here keeps the object alive
    // until the method has returned, as the members are still used after the event.
    const auto keep = KeepAlive();
    if (cButtonSite* buttons = buttonSite()) {
        buttons->ReleaseCapture();
    }
    m_state = hcdown;
    // Painted before the event, so the button already looks pressed while the host's handler runs,
    // however long that takes.
    Repaint();
    auto fx = twips(static_cast<float>(x)), fy = twips(static_cast<float>(y));
    {
        const InMouseEvent inEvent(m_inMouseEvent);
        m_events.MouseDown.Raise(button, shift, fx, fy);
    }
    // If the pointer left while the handler ran, MouseLeave has set only the flag, and the normal
    // state is put in place here. The flag is cleared before the repaint because borderKind reads
    // it too.
    m_state = m_leftDuringEvent ? hcNormal : hcdown;
    m_leftDuringEvent = false;
    Repaint();
}

void uHoverButton::MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    // Paints before the event only when the state really changes: no button held means hover, any
    // button held means down. Moving on within the same state skips this first paint.
    if (button == 0 && m_state != hcHover) {
        m_state = hcHover;
        Repaint();
    } else if (button != 0 && m_state != hcdown) {
        m_state = hcdown;
        Repaint();
    }
    auto fx = twips(static_cast<float>(x)), fy = twips(static_cast<float>(y));
    {
        const InMouseEvent inEvent(m_inMouseEvent);
        m_events.MouseMove.Raise(button, shift, fx, fy);
    }
    // The handler may have changed the state, so it is worked out afresh: a noted leave wins, then
    // a held button gives down, and otherwise the button is hot.
    m_state = m_leftDuringEvent ? hcNormal : button != 0 ? hcdown : hcHover;
    m_leftDuringEvent = false;
    Repaint();
}

void uHoverButton::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    // The new value is in place before the events, so handlers of MouseUp and Click read the value
    // after the change. A checkbox flips; an option only ever turns on here, and is turned off
    // when another option is chosen.
    if (m_style == hcCheckbox) {
        m_value = !m_value;
    } else if (m_style == hcOption) {
        m_value = true;
        clearOptionGroup();
    }
    auto fx = twips(static_cast<float>(x)), fy = twips(static_cast<float>(y));
    {
        const InMouseEvent inEvent(m_inMouseEvent);
        m_events.MouseUp.Raise(button, shift, fx, fy);
    }
    m_state = m_leftDuringEvent ? hcNormal : hcHover;
    m_leftDuringEvent = false;
    Repaint();
    // Click comes last, after the state is settled and painted, and only for the left button. The
    // host may do anything in it, so nothing that uses the members follows.
    if (button == vbLeftButton) {
        m_events.Click.Raise();
    }
}

// Held down when disabled, the button is up again when enabled; its hot look waits for the leave as before.
void uHoverButton::CancelMode() {
    if (m_state == hcdown) {
        m_state = hcNormal;
        Repaint();
    }
}

void uHoverButton::MouseLeave() {
    // Only a control loaded at run time listens for the pointer leaving it.
    if (!m_hooked) {
        return;
    }
    const auto keep = KeepAlive();
    // A state set here would be overwritten, since the running handler assigns m_state after its
    // event returns. The leave is noted instead, and the handler then ends in the normal state.
    if (m_inMouseEvent) {
        m_leftDuringEvent = true;
        return;
    }
    m_state = hcNormal;
    Repaint();
    m_events.MouseLeave.Raise();
}

void uHoverButton::AccessKeyPress() {
    const auto keep = KeepAlive();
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

void uHoverButton::focusChanged(bool hasFocus) {
    const auto keep = KeepAlive();
    m_hasFocus = hasFocus;
    // Read after the focus has moved. It tells a default button whether some button on the form is
    // active, in which case the default one drops its focus look.
    m_buttonFocusOnParent = buttonHasFocus();
    Repaint();
    // formControls uses the site without testing it, so the test has to come first.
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
            // Each button-like control is told to refresh, because its default look may depend on
            // where the focus went. Null entries and other controls are passed over; the first
            // button-like one that does not know Refresh ends the walk.
            if (control && control->ButtonLike() && !control->CallByName("Refresh")) {
                break;
            }
        }
    } catch (...) {
        // A sibling's failure ends the walk; it is not this control's to report.
    }
}

bool uHoverButton::buttonHasFocus() {
    cButtonSite* buttons = buttonSite();
    return buttons && buttons->ActiveControlIsButton();
}

cButtonSite* uHoverButton::buttonSite() const {
    // Null without a site, and callers have to expect that: they then go without theme, parent
    // background and capture release.
    return Site() ? Site()->ButtonSite() : nullptr;
}

cVisualStyle* uHoverButton::visualStyle() const {
    cButtonSite* buttons = buttonSite();
    return buttons ? buttons->VisualStyle() : nullptr;
}

// Without the container's form, the parent's controls.
std::vector<cDrawnControl*> uHoverButton::formControls() {
    // The site must exist, since the second branch dereferences it. Both callers, focusChanged and
    // clearOptionGroup, return earlier without one.
    cButtonSite* buttons = buttonSite();
    return buttons ? buttons->FormControls() : Site()->ParentControls();
}

Raster::EdgeColours uHoverButton::systemEdges() {
    // The two in the middle have the values of kButtonHighlight and kButtonShadow. All four are
    // system colours and are resolved here because the edge drawing is given finished colours.
    return {DrawnColour(static_cast<int32_t>(0x80000016)), DrawnColour(static_cast<int32_t>(0x80000014)),
            DrawnColour(static_cast<int32_t>(0x80000010)), DrawnColour(static_cast<int32_t>(0x80000015))};
}

void uHoverButton::clearOptionGroup() {
    if (!Site()) {
        return;
    }
    std::vector<ComPtr<_uHoverButton>> held;
    std::vector<cDrawnControl*> group;
    // The group is collected in full before anything is written, since setting Value repaints a
    // sibling, which raises a host event, and the form's controls could change under the loop.
    for (cDrawnControl* control : formControls()) {
        // Members of the group are found by type name and then addressed by property name, so they
        // need not be instances of this class. The button just chosen is left out and keeps its
        // value.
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
        // Only buttons in option style are cleared; checkboxes and plain buttons of the same type
        // keep their value. A failure throws at once, and options visited before it stay cleared.
        if (style == PropertyValue(int32_t{hcOption}) && !control->SetPropertyByName("Value", false)) {
            throw ComError(kNoSuchMember, "uHoverButton", "Object doesn't support this property or method");
        }
    }
}

void uHoverButton::OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button,
                               int16_t shift, float x, float y, int16_t state) {
    // The handler gets local copies of the data pointer and of the converted position, so
    // assigning to them does not reach the caller's.
    ComPtr<_DataObject> passed = data;
    float tx = twips(x), ty = twips(y);
    m_events.OLEDragOver.Raise(passed, effect, button, shift, tx, ty, state);
}

void uHoverButton::OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button,
                               int16_t shift, float x, float y) {
    ComPtr<_DataObject> passed = data;
    float tx = twips(x), ty = twips(y);
    m_events.OLEDragDrop.Raise(passed, effect, button, shift, tx, ty);
}

bool uHoverButton::CallByName(const std::string& name) {
    if (name == "Refresh") {
        Refresh();
        return true;
    }
    // False tells the caller that the name is unknown; focusChanged ends its walk on it. The
    // comparison is exact, case included.
    return false;
}

// ---- Painting ---------------------------------------------------------------------------------------------

void uHoverButton::Paint() {
    Repaint();
}

bool uHoverButton::themed() {
    // The style is asked for again each time, as the site may not supply one. Callers use
    // visualStyle() without a test once this has returned true.
    return m_themeOpen && m_xpThemed && visualStyle();
}

bool uHoverButton::focusCondition() {
    if (!m_showFocusRect) {
        return false;
    }
    if (m_hasFocus) {
        return true;
    }
    // Without the focus itself, the button still shows it when it is the form's default and no
    // button is active, for example while the user types in a text field.
    const cExtender* extender = Site() ? Site()->Extender() : nullptr;
    return extender && extender->Default && !m_buttonFocusOnParent;
}

int32_t uHoverButton::borderKind(hcState s) {
    // Kinds are 1 for raised, 2 for pressed and 4 for a popup border at rest, which has no edge; 8
    // is added when disabled. A disabled popup button at rest gives 4 + 8 = 12. A leave noted
    // during a mouse event counts as rest even before the state is settled.
    int32_t kind = 2;
    if (m_borderPopup && (s == hcNormal || m_leftDuringEvent)) {
        kind = 4;
    } else if (s == hcNormal || s == hcHover) {
        kind = 1;
    }
    return cDrawnControl::Enabled() ? kind : kind + 8;
}

enPushButtonState uHoverButton::themeState(int32_t kind) {
    // The disabled bit is tested first because the comparisons below expect a bare kind: a
    // disabled pressed button is 10, not 2.
    if (kind & 8) {
        return pbsDisabled;
    }
    if (kind == 2) {
        return pbsPressed;
    }
    // Only a popup border has a hot look. Without it, kind 1 stands for both rest and hover and
    // falls through to the default or normal state.
    if (kind == 1 && m_borderPopup) {
        return pbsHot;
    }
    return focusCondition() ? pbsDefaulted : pbsNormal;
}

ComPtr<_StdPicture> uHoverButton::chosenPicture() const {
    // The down picture also serves a button whose value is on, and then wins over the hover
    // picture. A picture that is not set falls back to the plain one, which may itself be null;
    // callers test for that.
    if (m_downPicture && (m_state == hcdown || m_value)) {
        return m_downPicture;
    }
    if (m_hovPicture && m_state == hcHover) {
        return m_hovPicture;
    }
    return m_picture;
}

void uHoverButton::Repaint() {
    if (m_readingProperties) {
        return;
    }
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage image(W, H);
    const tyRECT all{0, 0, W, H};
    int32_t ox = 0, oy = 0;
    // Lets the host shift the origin of the tiled background, which starts at 0, 0. Host code
    // therefore runs in every repaint that gets this far, which is why the walks over siblings
    // hold references.
    m_events.GetPictureOrg.Raise(ox, oy);
    // Moves the background pattern with the pressed look, by one pixel each way. A flat border
    // keeps it still.
    if (m_state == hcdown && m_borderStyle != hcsFlatBorder) {
        ++ox;
        ++oy;
    }
    if (!m_bgPicture) {
        Raster::FillRect(image, all, DrawnColour(cDrawnControl::BackColour()));
    } else if (m_bgPicture->Type() == vbPicTypeBitmap) {
        Raster::TileFill(image, all, m_bgPicture->Pixels(), ox, oy);
    }
    if (m_showBorders) {
        drawBorders(image, W, H);
    }
    // The parent is blended in after the background and borders but before the picture and
    // caption, so those two stay fully opaque. At 255 nothing would show through and the parent is
    // not fetched.
    if (m_alphaTransparency < 255) {
        showParent(image, W, H);
    }
    Point picture, text;
    layout(W, H, picture, text);
    drawPicture(image, picture);
    drawCaption(image, text);
    Surface() = image;
    // The qualified name matters: this class's own Refresh calls Repaint, so an unqualified call
    // would recurse without end.
    cDrawnControl::Refresh();
}

void uHoverButton::drawBorders(RasterImage& image, int32_t W, int32_t H) {
    if (!Site() || !Site()->Extender()) {
        return;
    }
    // A checkbox or option that is on keeps its pressed border whatever the pointer does; a plain
    // button ignores the value.
    const hcState s = (m_style != hcButton && m_value) ? hcdown : m_state;
    const int32_t kind = borderKind(s);
    const tyRECT all{0, 0, W, H};
    if (themed()) {
        // Returns before the focus rectangle below, as the theme shows the focus through its
        // defaulted state.
        visualStyle()->DrawPushButton(image, all, themeState(kind));
        return;
    }
    const Raster::EdgeColours edges = systemEdges();
    // The mask drops the disabled bit, so a disabled button keeps its edges: 9 is drawn like 1.
    // Kind 4 reaches the default branch and has none.
    switch (kind & 7) {
    case 1:
        if (m_borderStyle == hcsThinBorder) {
            Raster::DrawEdge(image, all, Raster::BDR_RAISEDINNER, Raster::BF_RECT, edges);
        } else if (m_borderStyle == hcsThickBorder) {
            Raster::DrawEdge(image, all, Raster::EDGE_RAISED, Raster::BF_RIGHT | Raster::BF_BOTTOM, edges);
            // The second pass stops one pixel short at the right and bottom, where the first pass
            // has drawn the outer edge.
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
        // Drawn after the edges for every kind, so a popup button at rest can show the focus
        // without a border.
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
    // The four lines come after the fill, so the frame stays solid even where the fill is blended.
    Raster::FillRect(image, {0, 0, W, 1}, line);
    Raster::FillRect(image, {W - 1, 0, W, H}, line);
    Raster::FillRect(image, {0, H - 1, W, H}, line);
    Raster::FillRect(image, {0, 0, 1, H}, line);
}

void uHoverButton::showParent(RasterImage& image, int32_t W, int32_t H) {
    RasterImage parent;
    cButtonSite* buttons = buttonSite();
    if (!buttons || !buttons->ParentBackground(*this, parent) || parent.IsEmpty()) {
        return;
    }
    // The weight is the parent's share, the reverse of the property: a value of 200 gives the
    // parent 55 of 255. The parent's image is stretched if its size differs from the button's.
    Raster::AlphaBlend(image, 0, 0, W, H, parent, 0, 0, parent.Width(), parent.Height(),
                       255 - m_alphaTransparency);
}

void uHoverButton::layout(int32_t W, int32_t H, Point& P, Point& T) {
    const ComPtr<_StdPicture> picture = chosenPicture();
    tyMargins margins;
    const bool isThemed = themed();
    if (isThemed) {
        margins = visualStyle()->PushButtonMargins(themeState(borderKind(m_state)));
        W -= margins.Left + margins.Right;
        H -= margins.Top + margins.Bottom;
    }
    // Distance of the contents from each edge. With a thin border and a margin of 5 it is 6, which
    // leaves 88 of 100 pixels for text.
    const int32_t inner = BorderWidth() + m_margin;
    int32_t TW = W - 2 * inner;
    int32_t PW = 0, PH = 0;
    if (picture) {
        if (m_orientation == hcoHorizontal) {
            // Side by side, the picture and the gap come off the width for text: with 88 pixels, a
            // 16 pixel picture and a spacing of 3, 69 are left. One above the other, the text
            // keeps the full width.
            TW = rounded(TW - (picture->Width() / cStdPicture::kHimetricPerPixel + m_textSpacing));
        }
        PW = cStdPicture::ToPixels(picture->Width());
        PH = cStdPicture::ToPixels(picture->Height());
        // Centring the picture divides whole numbers and drops the half: 25 - 16 = 9 gives 4.
        P.Y = m_alignPictureV == hcaTop      ? inner
              : m_alignPictureV == hcaBottom ? H - PH - inner
                                             : (H - PH) / 2;
        P.X = m_alignPictureH == hcaLeft    ? inner
              : m_alignPictureH == hcaRight ? W - PW - inner
                                            : (W - PW) / 2;
    }
    // Wrapping comes first because the size measured next depends on the breaks. The result is
    // kept for drawCaption, which has to draw exactly the lines measured here.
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
        // Picture and text were placed independently so far and would overlap only if they share
        // an alignment along the orientation's axis. Then one is moved aside; with different
        // alignments both stay where they are.
        if (m_orientation == hcoHorizontal && static_cast<int32_t>(m_alignTextH) == m_alignPictureH) {
            if (m_alignTextH == hcaLeft) {
                T.X += PW + m_textSpacing;
            } else if (m_alignTextH == hcaRight) {
                P.X -= TWm + m_textSpacing;
            } else {
                // Centres picture, gap and text as one block. For W = 100, a 16 pixel picture, a
                // spacing of 3 and 40 pixels of text, 41 are left over, so the picture starts at
                // 20 and the text at 20 + 16 + 3 = 39.
                P.X = rounded((W - (PW + m_textSpacing + TWm)) / 2.0);
                T.X = P.X + PW + m_textSpacing;
            }
        } else if (m_orientation == hcoVertical && static_cast<int32_t>(m_alignTextV) == m_alignPictureV) {
            if (m_alignTextV == hcaTop) {
                T.Y += PH + m_textSpacing;
            } else if (m_alignTextV == hcaBottom) {
                P.Y -= THm + m_textSpacing;
            } else {
                // The same block centring downwards: H = 60, a 16 pixel picture, a spacing of 3
                // and 13 pixels of text put the picture at 14 and the text at 33.
                P.Y = rounded((H - (PH + m_textSpacing + THm)) / 2.0);
                T.Y = P.Y + PH + m_textSpacing;
            }
        }
    }
    if (isThemed) {
        P.X = rounded(P.X + margins.Left / 2.0);
        T.X = rounded(T.X + margins.Left / 2.0);
        P.Y = rounded(P.Y + margins.Top / 2.0);
        T.Y = rounded(T.Y + margins.Top / 2.0);
    }
    // Applied last, so it shifts the finished arrangement as a whole. A checkbox or option that is
    // on stays shifted after the mouse is released.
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
    if (TW <= 0 || !Site()) {
        return caption;
    }
    std::string text = GeneralUtility.TranslateText(caption);
    TextEngine& engine = Site()->Text();
    auto findFirstOf = [&text](size_t k) -> size_t {
        // Gives the 1-based position of the first blank or hyphen from k on, and 0 when there is
        // none or it is the last character. For "ab cd" it gives 3 from 1, and 0 from 4.
        for (size_t i = k; i <= text.size(); ++i) {
            if (text[i - 1] == ' ' || text[i - 1] == '-') {
                return i == text.size() ? 0 : i;
            }
        }
        return 0;
    };
    size_t lineStart = 1, lastBreak = 1, pos = findFirstOf(1);
    for (;;) {
        // The text of the current line up to, but without, the break character at pos; with pos 0
        // it runs to the end of the caption.
        const std::string piece =
            pos == 0 ? text.substr(lineStart - 1) : text.substr(lineStart - 1, pos - lineStart);
        if (engine.Measure(m_captionFont, piece).Width > TW) {
            // Goes back to the last break that still fitted. If this line has had none, its first
            // word is already too wide and the break comes after it. With room for seven equally
            // wide characters, "one two three" is found too wide at the end and breaks after "two
            // ", at 8.
            const size_t breakAt = (findFirstOf(lastBreak) == pos || lastBreak == 1) ? pos : lastBreak;
            if (breakAt != 0) {
                text.insert(breakAt, "\r\n");
                if (pos != 0) {
                    // Points at the line feed just inserted, so the next search starts with the
                    // new line and finds again the break that was too far for the old one.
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

void uHoverButton::measure(const std::string& text, int32_t& width, int32_t& height) {
    width = height = 0;
    if (!Site()) {
        return;
    }
    for (const std::string& line : lines(text)) {
        const TextSize size = Site()->Text().Measure(m_captionFont, line);
        // The width is that of the widest line and the heights add up. drawCaption steps down by
        // the same heights, so the drawn block matches the one placed by layout.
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
    const bool enabled = cDrawnControl::Enabled();
    // The embossed look marks every pixel that is not white.
    auto drawDisabled = [&](const RasterImage& source) {
        const RasterMask ink =
            RasterMask::FromPredicate(source, [](int32_t colour) { return (colour & 0xFFFFFF) != 0xFFFFFF; });
        Raster::DrawDisabled(image, ink, at.X, at.Y, DrawnColour(kButtonHighlight),
                             DrawnColour(kButtonShadow));
    };
    switch (picture->Type()) {
    case vbPicTypeBitmap:
        if (!enabled) {
            drawDisabled(pixels);
        } else if (m_useMaskColour) {
            // The whole pixel image is fitted to the picture's own size, leaving out pixels of the
            // mask colour. The disabled look above ignores that colour and goes by white alone.
            Raster::KeyedCopy(image, at.X, at.Y, pw, ph, pixels, 0, 0, pixels.Width(), pixels.Height(),
                              untranslated(m_maskColour));
        } else {
            Raster::Copy(image, at.X, at.Y, pw, ph, pixels, 0, 0);
        }
        break;
    case vbPicTypeIcon: {
        // Brought to its drawing size first, since the disabled drawing takes a position but no
        // size.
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
    // The order sets the precedence: disabled wins over everything, then the highlight colour in
    // any state but normal, and only without highlighting does the down colour apply.
    if (!cDrawnControl::Enabled()) {
        colour = DrawnColour(kButtonShadow);
    } else if (m_highlightText && m_state != hcNormal) {
        colour = DrawnColour(m_highlightTextColour);
    } else if (m_state == hcdown) {
        colour = DrawnColour(m_downTextColour);
    } else {
        colour = DrawnColour(m_foreColour);
    }
    int32_t top = at.Y;
    for (const std::string& line : lines(m_wrappedCaption)) {
        // Every line starts at the same x, so a centred caption of several lines is centred as a
        // block, with its lines flush left.
        engine.Draw(image, at.X, top, m_captionFont, colour, line, true);
        top += engine.Measure(m_captionFont, line).Height;
    }
}

} // namespace krWidgets3
