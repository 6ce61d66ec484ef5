/*
 * Draws one control that behaves as a plain panel, push button, check box or option, as its style
 * says. Setters store a value and repaint through UpdateDisplay, which paints the box, then the
 * picture, then the caption over it. The mouse presses and releases a button in MouseDown and
 * MouseUp, whereas check boxes and options change in surfaceClick, and a pressed option also
 * releases its siblings. Beside its colours the panel keeps a record of which ones came from the
 * renderer, so that they change with it; the order of reading and refreshing that record matters.
 */
#include "widgets/panel/uPanel3.h"

#include "platform/com/ComError.h"
#include "platform/raster/RasterOps.h"
#include "platform/raster/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace krWidgets3 {

namespace {

constexpr int32_t kTextColour = 0x793D00;
constexpr int32_t kInnerTextColour = 0xFFFFFF;

// Empty parts are kept: "a", two blanks and "b" split at a blank give "a", "" and "b". The result
// has at least one part, which is why drawCaption may read words[0] unchecked. The separator must
// not be empty, or the search would not move on.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size()) {
        parts.push_back(text.substr(from, at - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text, such as "\r" by "\r\n", still comes to an end.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Narrows to 16 bits without wrapping: 32767 passes, 32768 raises the overflow error under the
// name given in source.
int16_t toInteger(int32_t value, const char* source) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        throw ComError::Standard(ceOverflow, source);
    }
    return static_cast<int16_t>(value);
}

} // namespace

// Made with the thread's shared renderer, and without a repaint.
uPanel3::uPanel3() : cRenderedControl("uPanel3"), m_font(cStdFont::New()) {
    rememberColourTracking();
    // Takes the character set this thread's localisation state holds at this moment; it is 0 if
    // nothing has filled the state in yet.
    m_font->SetCharset(LocalisationFN::state().LocaleCharset);
}

const cPropertyTable<uPanel3>& uPanel3::Properties() {
    using P = cPropertyTable<uPanel3>;
    // Built once and shared by every panel, so a default that depends on the panel, such as a
    // renderer colour, has to be a function of the panel and not a value.
    static const P table{
        P::Field("UseMaskColour", &uPanel3::m_useMaskColour, false).ByName(&uPanel3::LetUseMaskColour),
        P::Field("MaskColour", &uPanel3::m_maskColour, 0).ByName(&uPanel3::LetMaskColour),
        P::Font("Font", &uPanel3::m_font)
            .New([](const uPanel3& panel) { return Arial(panel.m_font->Font(), 12, true); })
            .With(pfFreshFont | pfLocaleCharset),
        P::Field("Picture", &uPanel3::m_picture, nullptr),
        // Loaded as stored: no line-break change.
        P::Field("Caption", &uPanel3::m_caption, "").ByName(&uPanel3::LetCaption),
        P::Field("TextColour", &uPanel3::m_textColour, kTextColour).ByName(&uPanel3::LetTextColour),
        P::Field("InnerTextColour", &uPanel3::m_innerTextColour, kInnerTextColour)
            .ByName(&uPanel3::LetInnerTextColour),
        P::Field("PressedInnerColour", &uPanel3::m_pressedInnerColour,
                 [](const uPanel3& panel) { return panel.Renderer()->InnerColour(); })
            .ByName(&uPanel3::LetPressedInnerColour),
        P::Field("UnPressedInnerColour", &uPanel3::m_unPressedInnerColour,
                 [](const uPanel3& panel) { return panel.Renderer()->MainColour(); })
            .ByName(&uPanel3::LetUnPressedInnerColour),
        P::Field("BoxType", &uPanel3::m_boxType, grbtNormal).ByName(&uPanel3::LetBoxType),
        // Read and set by name as the siblings of an option group do.
        P::Field("Style", &uPanel3::m_style, p3sPanel).ByName(&uPanel3::LetStyle),
        P::Field("Value", &uPanel3::m_value, 0).ByName(&uPanel3::LetValue),
        P::Field("DisplayPressedBevel", &uPanel3::m_displayPressedBevel, true)
            .ByName(&uPanel3::LetDisplayPressedBevel),
        P::Field("DisplayUnPressedBevel", &uPanel3::m_displayUnPressedBevel, true)
            .ByName(&uPanel3::LetDisplayUnPressedBevel),
        P::Access("OleDropMode", &uPanel3::OLEDropMode, vbOLEDropManual).Let(&uPanel3::LetOLEDropMode),
        P::Access("Enabled", &uPanel3::Enabled, true).Let(&uPanel3::LetEnabled).NoNew(),
        // By name only: the panel keeps no pointer in the bag.
        P::Access("MousePointer", &uPanel3::MousePointer, 0)
            .Let(&uPanel3::LetMousePointer)
            .With(pfNotStored)
            .NoNew(),
    };
    return table;
}

void uPanel3::UpdateDisplay() {
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage& target = Surface();
    const tyRECT rct{0, 0, W, H};
    // Only the value 1 has the pressed look; any other number is drawn as unpressed.
    if (m_value == 1) {
        if (m_displayPressedBevel) {
            if (m_boxType == grbtNormal) {
                Renderer()->DrawLargeInnerBox(target, rct, DrawnColour(m_pressedInnerColour));
            } else if (m_boxType == grbtCurvedSmall) {
                Renderer()->DrawSmallInnerBox(target, rct, DrawnColour(m_pressedInnerColour));
            }
        } else {
            Raster::FillRect(target, rct, DrawnColour(m_pressedInnerColour));
        }
    } else {
        if (m_displayUnPressedBevel) {
            if (m_boxType == grbtNormal) {
                Renderer()->DrawLargeOuterBox(target, rct, DrawnColour(m_unPressedInnerColour));
            } else if (m_boxType == grbtCurvedSmall) {
                Renderer()->DrawCurvedOuterBox(target, rct, DrawnColour(m_unPressedInnerColour));
            }
        } else {
            Raster::FillRect(target, rct, DrawnColour(m_unPressedInnerColour));
        }
    }
    if (m_picture) {
        drawPicture(target, W, H);
    }
    if (!m_caption.empty()) {
        drawCaption(target, W, H);
    }
    Refresh();
}

void uPanel3::drawPicture(RasterImage& target, int32_t W, int32_t H) {
    const int32_t pw = cStdPicture::ToPixels(m_picture->Width());
    const int32_t ph = cStdPicture::ToPixels(m_picture->Height());
    // A plain panel keeps its picture still even at value 1; the other styles move it by 2 pixels.
    const int32_t shift = (m_style != p3sPanel && m_value == 1) ? kPressedShift : 0;
    // The shift is added before rounding, and halves go to the even number in the default rounding
    // mode: a width of 101 with a 32 pixel picture gives 34.5, so x is 34.
    const auto x = static_cast<int32_t>(std::nearbyint((W - pw) / 2.0 + shift));
    // Centred only when there is no caption; above a caption the picture stands at 6, or at 8 when
    // shifted.
    const auto y = m_caption.empty() ? static_cast<int32_t>(std::nearbyint((H - ph) / 2.0 + shift))
                                     : shift + kPictureTop;
    const RasterImage& pixels = m_picture->Pixels();
    switch (m_picture->Type()) {
    case vbPicTypeBitmap:
        if (m_useMaskColour) {
            // A keyed bitmap keeps its own pixel size.
            Raster::KeyedCopy(target, x, y, pixels.Width(), pixels.Height(), pixels, 0, 0, pixels.Width(),
                              pixels.Height(), DrawnColour(m_maskColour));
        } else {
            Raster::StretchCopy(target, x, y, pw, ph, pixels, 0, 0, pixels.Width(), pixels.Height());
        }
        break;
    case vbPicTypeIcon:
        Raster::StretchCopy(target, x, y, pw, ph, pixels, 0, 0, pixels.Width(), pixels.Height());
        break;
    default:
        break;
    }
}

void uPanel3::SetOneLineCaption(bool value) {
    m_oneLineCaption = value;
    UpdateDisplay();
}

void uPanel3::drawCaption(RasterImage& target, int32_t W, int32_t H) {
    // The text engine comes from the site, so without a site the box and picture are drawn but the
    // caption is not.
    if (!Site()) {
        return;
    }
    TextEngine& engine = Site()->Text();
    const TextFont font = m_font->Font();
    int32_t colour = 0;
    if (cDrawnControl::Enabled()) {
        colour = m_value == 1 ? m_innerTextColour : m_textColour;
    } else {
        // By default a pressed box is filled with the renderer's inner colour and an unpressed one
        // with its main colour. Disabled text takes the opposite one of the two, so it stands out
        // as long as they differ.
        colour = m_value == 1 ? Renderer()->MainColour() : Renderer()->InnerColour();
    }
    // A caption may hold line breaks of its own as well as those added by the wrapping, so its
    // width is that of its widest line.
    auto widthOf = [&](const std::string& text) {
        int32_t widest = 0;
        for (const std::string& line : split(text, "\r\n")) {
            widest = std::max(widest, engine.Measure(font, line).Width);
        }
        return widest;
    };
    const auto limit = static_cast<float>(W - kWrapMargin);
    std::string text = m_caption;
    if (m_oneLineCaption) {
        // Wrapping needs a blank to break at; a single word that is too wide is drawn as it is,
        // past the margin.
        text = engine.Elided(font, replaceAll(m_caption, "\r\n", " "), W - kWrapMargin);
    } else if (m_caption.find(' ') != std::string::npos && static_cast<float>(widthOf(m_caption)) > limit) {
        const std::vector<std::string> words = split(m_caption, " ");
        text = words[0];
        // Puts the words back one by one, each after a blank or a line break. With W at 58 the
        // limit is 50: words 30 and 15 wide measure 45 together and share a line, and a third of
        // 10 takes it past 50 and starts the next line. The measure covers the widest line so far,
        // not just the last one.
        for (size_t i = 1; i < words.size(); ++i) {
            // Measured without the blank, so a pair that fits only without it stays on one line.
            text = trimBlanks(text) + (static_cast<float>(widthOf(text + words[i])) > limit ? "\r\n" : " ");
            text += words[i];
        }
    }
    const std::vector<std::string> lines = split(text, "\r\n");
    std::vector<TextSize> sizes;
    double height = 0;
    for (const std::string& line : lines) {
        sizes.push_back(engine.Measure(font, line));
        height += sizes.back().Height;
    }
    // With a picture the text block ends 6 pixels above the bottom: for H of 100 and two lines of
    // 13 it starts at 68. Without one it is centred and starts at 37.
    double top = m_picture ? H - kCaptionBottom - height : (H - height) / 2.0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double left = (W - sizes[i].Width) / 2.0;
        engine.Draw(target, static_cast<int32_t>(std::nearbyint(left)),
                    static_cast<int32_t>(std::nearbyint(top)), font, DrawnColour(colour), lines[i]);
        // The position is carried on unrounded and rounded only for drawing, so rounding errors do
        // not add up over the lines.
        top += sizes[i].Height;
    }
}

namespace {

std::string withCrLf(const std::string& caption) {
    // Pairs are reduced to a single "\r" first, otherwise their two halves would each become a
    // line break. "a\r\nb\nc" turns into "a\rb\rc" and then "a\r\nb\r\nc".
    std::string text = replaceAll(caption, "\r\n", "\r");
    text = replaceAll(text, "\n", "\r");
    return replaceAll(text, "\r", "\r\n");
}

} // namespace

void uPanel3::LetCaption(const std::string& caption) {
    let(m_caption, withCrLf(caption), OnSet::RepaintNotify, "Caption");
}

// The tracking decided after the last colour is the same as after each one: it reads only the current
// colours.
void uPanel3::LetColoursAndCaption(int32_t pressedInner, std::optional<int32_t> innerText, int32_t text,
                                   const std::string& caption) {
    m_pressedInnerColour = pressedInner;
    if (innerText) {
        m_innerTextColour = *innerText;
    }
    m_textColour = text;
    rememberColourTracking();
    m_caption = withCrLf(caption);
    UpdateDisplay();
    // Notifications wait until all the fields are stored and painted, so a listener that reads any
    // of these properties gets the final values.
    PropertyChanged("PressedInnerColour");
    if (innerText) {
        PropertyChanged("InnerTextColour");
    }
    PropertyChanged("TextColour");
    PropertyChanged("Caption");
}

// A colour set by the host follows the renderer again only while it equals the renderer's.
void uPanel3::letColour(int32_t& colour, int32_t value, const char* name) {
    // The reference is to one of the panel's own colour fields, and it must be stored first
    // because the tracking reads the fields. The tracking is worked out again for all four
    // colours, not just this one, so the links set by InitProperties give way to plain equality.
    colour = value;
    rememberColourTracking();
    UpdateDisplay();
    PropertyChanged(name);
}

void uPanel3::LetTextColour(int32_t colour) {
    letColour(m_textColour, colour, "TextColour");
}

void uPanel3::LetInnerTextColour(int32_t colour) {
    letColour(m_innerTextColour, colour, "InnerTextColour");
}

void uPanel3::LetPressedInnerColour(int32_t colour) {
    letColour(m_pressedInnerColour, colour, "PressedInnerColour");
}

void uPanel3::LetUnPressedInnerColour(int32_t colour) {
    letColour(m_unPressedInnerColour, colour, "UnPressedInnerColour");
}

void uPanel3::LetStyle(enPanel3Style style) {
    let(m_style, style, OnSet::RepaintNotify, "Style");
}

void uPanel3::raiseValueEvent() {
    if (m_value == 1) {
        m_events.PressedDown.RaiseGuarded();
    } else {
        m_events.ReleasedUp.RaiseGuarded();
    }
}

void uPanel3::LetValue(int32_t value) {
    // A handler may let go of the panel while it is still at work.
    const auto keep = KeepAlive();
    // A plain panel raises its event and repaints even when the value stays the same, and raises
    // no Click. A check box acts only on a change and adds a Click; an option leaves repaint and
    // Click to optionPressed. A push button falls to the default and does not store the value,
    // though the notification below is still sent.
    switch (m_style) {
    case p3sPanel:
        m_value = value;
        raiseValueEvent();
        UpdateDisplay();
        break;
    case p3sCheckBox:
        if (value != m_value) {
            m_value = value;
            raiseValueEvent();
            UpdateDisplay();
            m_events.Click.RaiseGuarded();
        }
        break;
    case p3sOption:
        if (value != m_value) {
            m_value = value;
            raiseValueEvent();
            optionPressed();
        }
        break;
    default:
        break;
    }
    PropertyChanged("Value");
}

void uPanel3::LetDisplayPressedBevel(bool value) {
    if (value == m_displayPressedBevel) {
        return;
    }
    m_displayPressedBevel = value;
    // The flag affects only the pressed look, so an unpressed panel has nothing to repaint.
    if (m_value == 1) {
        UpdateDisplay();
    }
    PropertyChanged("DisplayPressedBevel");
}

void uPanel3::LetDisplayUnPressedBevel(bool value) {
    if (value == m_displayUnPressedBevel) {
        return;
    }
    m_displayUnPressedBevel = value;
    // Every value but 1 shows the unpressed look.
    if (m_value != 1) {
        UpdateDisplay();
    }
    PropertyChanged("DisplayUnPressedBevel");
}

void uPanel3::LetEnabled(bool value) {
    SetEnabled(value);
    PropertyChanged("Enabled");
    // The caption's colour depends on the enabled state, so the new state has to be in place
    // before this repaint.
    UpdateDisplay();
}

void uPanel3::SetPicture(const ComPtr<_StdPicture>& picture) {
    let(m_picture, picture, OnSet::NotifyRepaint, "Picture");
}

void uPanel3::Press() {
    const auto keep = KeepAlive();
    const int32_t value = m_value;
    const enPanel3Style style = m_style;
    // LetValue ignores a push button, and surfaceClick would toggle a check box or release an
    // option's siblings. As a plain panel the control just shows pressed, raises PressedDown and
    // then Click.
    LetStyle(p3sPanel);
    LetValue(1);
    surfaceClick();
    // A panel that started at 0 is now at 1 and is released again with ReleasedUp; one that was
    // already at 1 stays pressed. A check box therefore ends where it began.
    if (value != m_value) {
        LetValue(0);
    }
    if (style != p3sPanel) {
        LetStyle(style);
    }
}

void uPanel3::LetOLEDropMode(int32_t mode) {
    SetOLEDropMode(toInteger(mode, "uPanel3.OLEDropMode"));
}

void uPanel3::LetMousePointer(int32_t pointer) {
    cDrawnControl::SetMousePointer(toInteger(pointer, "uPanel3.MousePointer"));
}

void uPanel3::SetMousePointer(const ComPtr<_StdPicture>& icon) {
    SetMouseIcon(icon);
}

void uPanel3::LetBoxType(enGraRenBoxType type) {
    let(m_boxType, type, OnSet::Repaint);
}

void uPanel3::LetUseMaskColour(bool value) {
    let(m_useMaskColour, value, OnSet::RepaintNotify, "UseMaskColour");
}

void uPanel3::LetMaskColour(int32_t colour) {
    let(m_maskColour, colour, OnSet::RepaintNotify, "MaskColour");
}

// The numbers are those handed out by rememberColourTracking. 0 marks a colour that matched none
// of the renderer's, and it is returned unchanged.
int32_t uPanel3::sourceColour(int32_t source, int32_t current) const {
    switch (source) {
    case 1:
        return Renderer()->MainColour();
    case 2:
        return Renderer()->InnerColour();
    case 3:
        return Renderer()->LightColour();
    default:
        return current;
    }
}

void uPanel3::followRenderer() {
    m_pressedInnerColour = sourceColour(m_pressedColourSource, m_pressedInnerColour);
    m_unPressedInnerColour = sourceColour(m_unPressedColourSource, m_unPressedInnerColour);
    if (m_textColourFollows) {
        m_textColour = Renderer()->TextColour();
    }
    if (m_innerTextColourFollows) {
        m_innerTextColour = Renderer()->InnerTextColour();
    }
}

void uPanel3::FactorsChanged() {
    // The links are left as they are here, so two renderer colours that happen to coincide for a
    // while do not make a panel colour change its source.
    followRenderer();
    UpdateDisplay();
}

void uPanel3::RendererChanged() {
    // Has to come before the tracking. If the main colour goes from 10 to 20, a colour linked to
    // it is still 10 here; compared first, it would match nothing, lose its link and stay at 10.
    followRenderer();
    rememberColourTracking();
    UpdateDisplay();
}

void uPanel3::rememberColourTracking() {
    m_textColourFollows = m_textColour == Renderer()->TextColour();
    m_innerTextColourFollows = m_innerTextColour == Renderer()->InnerTextColour();
    // Inner first: when two renderer colours are equal the earlier one wins.
    auto sourceOf = [this](int32_t colour) {
        // With inner and main colour both 10, a panel colour of 10 is recorded as 2 and follows
        // the inner colour from then on.
        if (colour == Renderer()->InnerColour()) {
            return 2;
        }
        if (colour == Renderer()->MainColour()) {
            return 1;
        }
        return colour == Renderer()->LightColour() ? 3 : 0;
    };
    m_pressedColourSource = sourceOf(m_pressedInnerColour);
    m_unPressedColourSource = sourceOf(m_unPressedInnerColour);
}

void uPanel3::surfaceClick() {
    switch (m_style) {
    case p3sPanel:
    case p3sButton:
        m_events.Click.RaiseGuarded();
        break;
    case p3sCheckBox:
        // Any value other than 1 counts as unchecked and goes to 1. The press or release event
        // comes before the repaint, and Click comes last.
        if (m_value == 1) {
            m_value = 0;
            m_events.ReleasedUp.RaiseGuarded();
        } else {
            m_value = 1;
            m_events.PressedDown.RaiseGuarded();
        }
        UpdateDisplay();
        m_events.Click.RaiseGuarded();
        break;
    case p3sOption:
        // Clicking an option that is already pressed raises no second PressedDown, but
        // optionPressed still checks the siblings and raises Click.
        if (m_value == 0) {
            m_value = 1;
            m_events.PressedDown.RaiseGuarded();
        }
        optionPressed();
        break;
    default:
        break;
    }
}

void uPanel3::optionPressed() {
    UpdateDisplay();
    // An option that has been released is only repainted. This also ends the chain: the siblings
    // set to 0 below come back here through LetValue and must not release others or raise Click.
    if (m_value != 1) {
        return;
    }
    if (Site()) {
        // The siblings are held for the whole walk: a handler may drop one or change the parent's controls.
        std::vector<ComPtr<_uPanel3>> held;
        std::vector<cDrawnControl*> siblings;
        for (cDrawnControl* control : Site()->ParentControls()) {
            // Leaves out the panel itself, which has to stay pressed, and controls of other types.
            // The list is complete before the first sibling is changed, since their handlers run
            // during the second loop.
            if (control == this || !control || control->TypeName() != TypeName()) {
                continue;
            }
            if (auto* panel = dynamic_cast<uPanel3*>(control)) {
                held.emplace_back(panel);
            }
            siblings.push_back(control);
        }
        for (cDrawnControl* sibling : siblings) {
            PropertyValue style, value;
            // Only pressed options are changed, so check boxes and plain panels on the same parent
            // keep their value, and options already up raise no ReleasedUp.
            if (sibling->GetPropertyByName("Style", style) && sibling->GetPropertyByName("Value", value) &&
                style == PropertyValue(int32_t{p3sOption}) && value == PropertyValue(int32_t{1})) {
                sibling->SetPropertyByName("Value", int32_t{0});
            }
        }
    }
    // Raised after the siblings are released, so a handler finds the rest of the group already up.
    m_events.Click.RaiseGuarded();
}

void uPanel3::InitProperties() {
    Properties().Init(*this, Walk::Stored);
    // A new panel follows its renderer, whatever its colours are.
    m_pressedColourSource = 2;
    // 2 and 1 stand for the inner and main colour, the same ones the property table gives as
    // defaults for these two fields. The text colours start from fixed numbers instead, so
    // comparing them with the renderer could leave them unlinked; their flags are set outright.
    m_unPressedColourSource = 1;
    m_textColourFollows = true;
    m_innerTextColourFollows = true;
    Properties().Init(*this, Walk::Setters);
    SetBackColour(Renderer()->MainColour());
}

void uPanel3::ReadProperties(const cPropertyBag& bag) {
    Properties().Read(*this, bag, Walk::Stored);
    // The links are not in the property table, so they are recovered by comparing the loaded
    // colours with the renderer's. This needs the stored values in place, hence its position
    // between the two walks.
    rememberColourTracking();
    Properties().Read(*this, bag, Walk::Setters);
    SetBackColour(Renderer()->MainColour());
}

void uPanel3::Resize() {
    UpdateDisplay();
    m_events.Resize.RaiseGuarded();
}

void uPanel3::Paint() {
    UpdateDisplay();
}

void uPanel3::Show() {
    UpdateDisplay();
}

void uPanel3::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    if (m_style == p3sButton) {
        // Lets CancelMode tell a press by the mouse from a value of 1 that came about in another
        // way.
        m_pressedByMouse = true;
        // Set directly, because LetValue does not store a value for a push button.
        m_value = 1;
        m_events.PressedDown.RaiseGuarded();
        UpdateDisplay();
    }
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    m_events.MouseDown.RaiseGuarded(button, shift, fx, fy);
}

void uPanel3::MouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    m_events.MouseMove.RaiseGuarded(button, shift, fx, fy);
}

void uPanel3::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    if (m_style == p3sButton) {
        // Cleared before the events are raised, so a CancelMode that arrives while a handler runs
        // finds nothing to release and ReleasedUp is not raised twice.
        m_pressedByMouse = false;
        m_value = 0;
        m_events.ReleasedUp.RaiseGuarded();
        UpdateDisplay();
    }
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    m_events.MouseUp.RaiseGuarded(button, shift, fx, fy);
}

// A push button pressed by the mouse comes up, as at a release outside it, without the mouse event.
void uPanel3::CancelMode() {
    // The flag is cleared even when the style has changed since the press; the value is then left
    // alone. A second call finds the flag down and returns.
    if (!std::exchange(m_pressedByMouse, false) || m_style != p3sButton) {
        return;
    }
    const auto keep = KeepAlive();
    m_value = 0;
    m_events.ReleasedUp.RaiseGuarded();
    UpdateDisplay();
}

void uPanel3::Click() {
    const auto keep = KeepAlive();
    surfaceClick();
}

void uPanel3::DblClick() {
    m_events.DblClick.RaiseGuarded();
}

void uPanel3::OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                          float x, float y, int16_t state) {
    ComPtr<_DataObject> passed = data;
    // Drag positions are converted to the container's units, whereas the mouse events pass on
    // their x and y unconverted.
    auto cx = static_cast<float>(ContainerUnits(x)), cy = static_cast<float>(ContainerUnits(y));
    m_events.OLEDragOver.RaiseGuarded(passed, effect, button, shift, cx, cy, state);
}

void uPanel3::OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                          float x, float y) {
    ComPtr<_DataObject> passed = data;
    auto cx = static_cast<float>(ContainerUnits(x)), cy = static_cast<float>(ContainerUnits(y));
    m_events.OLEDragDrop.RaiseGuarded(passed, effect, button, shift, cx, cy);
}

} // namespace krWidgets3
