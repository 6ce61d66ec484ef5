/*
 * Implements a drawn control that acts as a plain panel, button, check box or option button,
 * depending on m_style. Property setters, mouse input and Press change the state; UpdateDisplay
 * then repaints it in layers: box, picture, caption. Colours equal to one of the renderer's are
 * remembered as following it, so a new renderer or a change of its factors recolours the panel.
 * Painting and property loading use m_renderer directly, so the constructor sets it first. Option
 * panels also release their pressed siblings through the parent's control list.
 */
#include "uPanel3.h"

#include "ComError.h"
#include "LocalisationFN.h"
#include "RasterOps.h"
#include "TextEngine.h"
#include "cAmbientProperties.h"
#include "cControlSite.h"
#include "cGeneralUtility.h"
#include "cGraphicsRenderer.h"
#include "cGraphicsRendererObject.h"
#include "modGraphicsRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

namespace krWidgets3 {

namespace {

constexpr double kTwipsPerPixel = 15.0;

// Empty parts are kept: two separators in a row give an empty part between them, and an empty text
// gives one empty part, so the result has at least one element. The separator must not be empty,
// or the search would not advance.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size()) {
        parts.push_back(text.substr(from, at - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

// Strips blanks only, not tabs or line breaks, so breaks that drawCaption has already inserted
// survive the trimming.
std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The search resumes after the inserted text, which is what lets withCrLf turn "\r" into "\r\n"
// without finding its own "\r" again and looping forever.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Translation happens on the way to the drawing calls. The fields keep the colour as it was set,
// and that stored number is what the tracking compares and WriteProperties saves.
int32_t drawn(int32_t colour) {
    return GeneralUtility.TranslateColour(colour);
}

// Raises an overflow error instead of cutting the number down: 32767 passes, 32768 throws.
int16_t toInteger(int32_t value, const char* source) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        throw ComError::Standard(ceOverflow, source);
    }
    return static_cast<int16_t>(value);
}

// A write whose failure the panel ignores.
template <typename Write> void ignoringErrors(Write write) {
    try {
        write();
    } catch (...) {
    }
}

} // namespace

uPanel3::uPanel3() : cDrawnControl("uPanel3"), m_font(cStdFont::New()) {
    // While this is set, SetRenderer leaves out its repaint, so taking on the first renderer draws
    // nothing during construction.
    m_initialising = true;
    InitLocalisation(true);
    SetRenderer(AcquireGlobalRenderer());
    m_font->SetCharset(LocalisationFN::state().LocaleCharset);
    m_initialising = false;
}

uPanel3::~uPanel3() {
    // The connected handler captures this, so it is cut off before the panel starts to come apart.
    // The panel then drops its own reference before it releases the global renderer.
    m_factorsChanged.Disconnect();
    m_renderer.reset();
    ReleaseGlobalRenderer();
}

// The order is back to front: the box fills the whole surface, so the picture and caption must
// come after it. Only the value 1 counts as pressed; any other value takes the unpressed colours.
// Without a bevel the box type plays no part and the face is a flat fill.
void uPanel3::UpdateDisplay() {
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage& target = Surface();
    const tyRECT rct{0, 0, W, H};
    if (m_value == 1) {
        if (m_displayPressedBevel) {
            if (m_boxType == grbtNormal) {
                m_renderer->DrawLargeInnerBox(target, rct, drawn(m_pressedInnerColour));
            } else if (m_boxType == grbtCurvedSmall) {
                m_renderer->DrawSmallInnerBox(target, rct, drawn(m_pressedInnerColour));
            }
        } else {
            Raster::FillRect(target, rct, drawn(m_pressedInnerColour));
        }
    } else {
        if (m_displayUnPressedBevel) {
            if (m_boxType == grbtNormal) {
                m_renderer->DrawLargeOuterBox(target, rct, drawn(m_unPressedInnerColour));
            } else if (m_boxType == grbtCurvedSmall) {
                m_renderer->DrawCurvedOuterBox(target, rct, drawn(m_unPressedInnerColour));
            }
        } else {
            Raster::FillRect(target, rct, drawn(m_unPressedInnerColour));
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
    // A plain panel does not move its picture even when its value is 1; the other styles shift it
    // while pressed.
    const int32_t shift = (m_style != p3sPanel && m_value == 1) ? kPressedShift : 0;
    // Halves round to the even number in the default rounding mode: a width of 101 with a 32 pixel
    // picture gives 34.5, which becomes 34. Vertical centring applies only without a caption; with
    // one, the picture sits at a fixed distance from the top to leave room below.
    const auto x = static_cast<int32_t>(std::nearbyint((W - pw) / 2.0 + shift));
    const auto y = m_caption.empty() ? static_cast<int32_t>(std::nearbyint((H - ph) / 2.0 + shift))
                                     : shift + kPictureTop;
    const RasterImage& pixels = m_picture->Pixels();
    switch (m_picture->Type()) {
    case vbPicTypeBitmap:
        if (m_useMaskColour) {
            // A keyed bitmap keeps its own pixel size.
            Raster::KeyedCopy(target, x, y, pixels.Width(), pixels.Height(), pixels, 0, 0, pixels.Width(),
                              pixels.Height(), drawn(m_maskColour));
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

void uPanel3::drawCaption(RasterImage& target, int32_t W, int32_t H) {
    // The text engine comes from the site, so a panel that is not yet sited shows no caption.
    if (!Site()) {
        return;
    }
    TextEngine& engine = Site()->Text();
    const TextFont font = m_font->Font();
    int32_t colour = 0;
    if (cDrawnControl::Enabled()) {
        colour = m_value == 1 ? m_innerTextColour : m_textColour;
    } else {
        // A disabled caption takes the opposite face colour: the main colour when pressed, the
        // inner colour when not. With the default faces, which are the other way round, it stays
        // readable.
        colour = m_value == 1 ? m_renderer->MainColour() : m_renderer->InnerColour();
    }
    // Gives the width of the widest line, since the text may already contain line breaks.
    auto widthOf = [&](const std::string& text) {
        int32_t widest = 0;
        for (const std::string& line : split(text, "\r\n")) {
            widest = std::max(widest, engine.Measure(font, line).Width);
        }
        return widest;
    };
    const auto limit = static_cast<float>(W - kWrapMargin);
    std::string text = m_caption;
    // Wrapping happens at blanks only, so a single word wider than the limit is left whole and
    // runs past the margins.
    if (m_caption.find(' ') != std::string::npos && static_cast<float>(widthOf(m_caption)) > limit) {
        const std::vector<std::string> words = split(m_caption, " ");
        text = words[0];
        // Rebuilds the caption word by word, turning each blank into either a blank or a line
        // break. The width test covers all the text so far, not just the last line, so once one
        // line is wider than the limit each later word starts on a new line. Trimming first
        // removes the trailing blank that an empty word leaves, so runs of blanks shrink to one.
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
    // With a picture the text block is set against the bottom, kCaptionBottom above the edge, and
    // grows upwards with more lines. Without one it is centred: a height of 100 and two lines of
    // 14 give (100 - 28) / 2 = 36.
    double top = m_picture ? H - kCaptionBottom - height : (H - height) / 2.0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double left = (W - sizes[i].Width) / 2.0;
        engine.Draw(target, static_cast<int32_t>(std::nearbyint(left)),
                    static_cast<int32_t>(std::nearbyint(top)), font, drawn(colour), lines[i]);
        top += sizes[i].Height;
    }
}

// A null font is ignored, so m_font stays usable. The panel shares the object it is given, so the
// charset change below also shows to whoever else holds that font.
void uPanel3::SetFont(const ComPtr<_StdFont>& font) {
    if (!font) {
        return;
    }
    m_font = font;
    m_font->SetCharset(LocalisationFN::state().LocaleCharset);
    UpdateDisplay();
    PropertyChanged("Font");
}

namespace {

// Brings every kind of line break to "\r\n", the only one drawCaption splits at. The pair is
// reduced to "\r" first so that it counts as one break: "a\r\nb\nc" becomes "a\rb\rc" and then
// "a\r\nb\r\nc". Without that first step each pair would turn into two breaks.
std::string withCrLf(const std::string& caption) {
    std::string text = replaceAll(caption, "\r\n", "\r");
    text = replaceAll(text, "\n", "\r");
    return replaceAll(text, "\r", "\r\n");
}

} // namespace

void uPanel3::LetCaption(const std::string& caption) {
    m_caption = withCrLf(caption);
    UpdateDisplay();
    PropertyChanged("Caption");
}

// The tracking decided after the last colour is the same as after each one: it reads only the current
// colours.
void uPanel3::LetColoursAndCaption(int32_t pressedInner, std::optional<int32_t> innerText, int32_t text,
                                   const std::string& caption) {
    // All fields are set before the single repaint, so no half-changed mix is drawn, and the
    // notifications come last. Without an inner text colour that field keeps its value and is not
    // announced.
    m_pressedInnerColour = pressedInner;
    if (innerText) {
        m_innerTextColour = *innerText;
    }
    m_textColour = text;
    rememberColourTracking();
    m_caption = withCrLf(caption);
    UpdateDisplay();
    PropertyChanged("PressedInnerColour");
    if (innerText) {
        PropertyChanged("InnerTextColour");
    }
    PropertyChanged("TextColour");
    PropertyChanged("Caption");
}

// Setting the renderer's own text colour makes the panel follow the renderer from then on; any
// other colour stays fixed through later renderer changes. The setters below work the same way for
// their colours.
void uPanel3::LetTextColour(int32_t colour) {
    m_textColour = colour;
    rememberColourTracking();
    UpdateDisplay();
    PropertyChanged("TextColour");
}

void uPanel3::LetInnerTextColour(int32_t colour) {
    m_innerTextColour = colour;
    rememberColourTracking();
    UpdateDisplay();
    PropertyChanged("InnerTextColour");
}

void uPanel3::LetPressedInnerColour(int32_t colour) {
    m_pressedInnerColour = colour;
    rememberColourTracking();
    UpdateDisplay();
    PropertyChanged("PressedInnerColour");
}

void uPanel3::LetUnPressedInnerColour(int32_t colour) {
    m_unPressedInnerColour = colour;
    rememberColourTracking();
    UpdateDisplay();
    PropertyChanged("UnPressedInnerColour");
}

// The value is left alone, so a pressed check box turned into a panel stays pressed.
void uPanel3::LetStyle(enPanel3Style style) {
    m_style = style;
    UpdateDisplay();
    PropertyChanged("Style");
}

// Goes by the current m_value, so it must be called after the assignment. Any value other than 1
// is reported as a release.
void uPanel3::raiseValueEvent() {
    if (m_value == 1) {
        m_events.PressedDown.RaiseGuarded();
    } else {
        m_events.ReleasedUp.RaiseGuarded();
    }
}

// What a new value does depends on the style. A panel raises its event and repaints even when the
// value is unchanged; a check box or option reacts only to a change. A check box adds a Click,
// while an option leaves repainting, siblings and Click to optionPressed. A button keeps its
// value, since the mouse handlers drive that, yet the notification at the end is sent for every
// style. The field is set before the event, so handlers read the new value.
void uPanel3::LetValue(int32_t value) {
    // A handler may let go of the panel while it is still at work.
    const ComPtr<_uPanel3> keep(this);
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
    // This bevel is on view only while the panel is pressed, so in other states the change needs
    // no repaint.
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
    if (m_value == 0) {
        UpdateDisplay();
    }
    PropertyChanged("DisplayUnPressedBevel");
}

void uPanel3::LetEnabled(bool value) {
    SetEnabled(value);
    PropertyChanged("Enabled");
    // The caption colours depend on the enabled state, so the repaint must follow the change.
    UpdateDisplay();
}

void uPanel3::SetPicture(const ComPtr<_StdPicture>& picture) {
    m_picture = picture;
    PropertyChanged("Picture");
    UpdateDisplay();
}

// Simulates a click under the panel style, where LetValue acts without comparing and surfaceClick
// raises Click without toggling. An unpressed button goes through value 1 with PressedDown, then
// Click, then value 0 with ReleasedUp, and gets its style back at the end.
void uPanel3::Press() {
    const ComPtr<_uPanel3> keep(this);
    const int32_t value = m_value;
    const enPanel3Style style = m_style;
    LetStyle(p3sPanel);
    LetValue(1);
    surfaceClick();
    // Handlers have run by now, so the current value is compared. A panel that was already at 1,
    // and still is, stays pressed and raises no release.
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

// Given a picture, the pointer property sets the mouse icon; the number goes through
// LetMousePointer instead.
void uPanel3::SetMousePointer(const ComPtr<_StdPicture>& icon) {
    SetMouseIcon(icon);
}

ComPtr<_cGraphicsRenderer> uPanel3::GraphicsRenderer() {
    return cGraphicsRendererObject::For(m_renderer);
}

void uPanel3::SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) {
    SetRenderer(cGraphicsRendererObject::RendererOf(renderer, "uPanel3.GraphicsRenderer"));
}

// A null renderer is ignored, so once set m_renderer does not become null while the panel is in
// use. The steps below use the links made with the previous renderer: a pressed colour with source
// 2 takes the new renderer's inner colour.
void uPanel3::SetRenderer(const std::shared_ptr<cGraphicsRenderer>& renderer) {
    if (!renderer) {
        return;
    }
    m_renderer = renderer;
    m_factorsChanged = m_renderer->FactorsChanged.Connect([this] { factorsChanged(); });
    m_pressedInnerColour = sourceColour(m_pressedColourSource, m_pressedInnerColour);
    m_unPressedInnerColour = sourceColour(m_unPressedColourSource, m_unPressedInnerColour);
    if (m_textColourFollows) {
        m_textColour = m_renderer->TextColour();
    }
    if (m_innerTextColourFollows) {
        m_innerTextColour = m_renderer->InnerTextColour();
    }
    // Must come after the colours have moved. Run earlier, it would compare the old colours with
    // the new renderer, find no match and drop the links.
    rememberColourTracking();
    if (!m_initialising) {
        UpdateDisplay();
    }
}

void uPanel3::LetBoxType(enGraRenBoxType type) {
    m_boxType = type;
    UpdateDisplay();
}

void uPanel3::LetUseMaskColour(bool value) {
    m_useMaskColour = value;
    UpdateDisplay();
    PropertyChanged("UseMaskColour");
}

void uPanel3::LetMaskColour(int32_t colour) {
    m_maskColour = colour;
    UpdateDisplay();
    PropertyChanged("MaskColour");
}

// The codes are those set by rememberColourTracking. Source 0 marks a colour of the panel's own,
// which is returned unchanged.
int32_t uPanel3::sourceColour(int32_t source, int32_t current) const {
    switch (source) {
    case 1:
        return m_renderer->MainColour();
    case 2:
        return m_renderer->InnerColour();
    case 3:
        return m_renderer->LightColour();
    default:
        return current;
    }
}

// Unlike SetRenderer, this does not work out the tracking again, so links outlast a moment when
// two renderer colours coincide. If main became equal to inner, a face with source 1 would
// otherwise switch to 2 and stay with the inner colour after the two part again.
void uPanel3::factorsChanged() {
    m_pressedInnerColour = sourceColour(m_pressedColourSource, m_pressedInnerColour);
    m_unPressedInnerColour = sourceColour(m_unPressedColourSource, m_unPressedInnerColour);
    if (m_textColourFollows) {
        m_textColour = m_renderer->TextColour();
    }
    if (m_innerTextColourFollows) {
        m_innerTextColour = m_renderer->InnerTextColour();
    }
    UpdateDisplay();
}

// Links are found by plain equality with the renderer's present colours, so a colour that merely
// happens to match counts as following. It covers all four colours at once and must run after any
// of them is set from outside.
void uPanel3::rememberColourTracking() {
    if (!m_renderer) {
        return;
    }
    m_textColourFollows = m_textColour == m_renderer->TextColour();
    m_innerTextColourFollows = m_innerTextColour == m_renderer->InnerTextColour();
    // Inner first: when two renderer colours are equal the earlier one wins.
    auto sourceOf = [this](int32_t colour) {
        if (colour == m_renderer->InnerColour()) {
            return 2;
        }
        if (colour == m_renderer->MainColour()) {
            return 1;
        }
        return colour == m_renderer->LightColour() ? 3 : 0;
    };
    m_pressedColourSource = sourceOf(m_pressedInnerColour);
    m_unPressedColourSource = sourceOf(m_unPressedInnerColour);
}

// A button raises just Click here because MouseDown and MouseUp already handle its value. A check
// box toggles and raises its value event before the repaint and Click. Clicking an option that is
// already pressed does not release it, but still goes through optionPressed and so raises Click
// again.
void uPanel3::surfaceClick() {
    switch (m_style) {
    case p3sPanel:
    case p3sButton:
        m_events.Click.RaiseGuarded();
        break;
    case p3sCheckBox:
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

// Also called when an option is released, and then it only repaints. For a pressed option the
// siblings are released first, so Click is raised after the group has been updated.
void uPanel3::optionPressed() {
    UpdateDisplay();
    if (m_value != 1) {
        return;
    }
    if (Site()) {
        // The siblings are held for the whole walk: a handler may drop one or change the parent's controls.
        std::vector<ComPtr<_uPanel3>> held;
        // The list is complete before any sibling is changed, because releasing one raises events
        // whose handlers could alter the collection being walked.
        std::vector<cDrawnControl*> siblings;
        for (cDrawnControl* control : Site()->ParentControls()) {
            if (control == this || !control || control->TypeName() != TypeName()) {
                continue;
            }
            // A control with the same type name but another class is still visited, just without a
            // reference to hold it.
            if (auto* panel = dynamic_cast<uPanel3*>(control)) {
                held.emplace_back(panel);
            }
            siblings.push_back(control);
        }
        for (cDrawnControl* sibling : siblings) {
            PropertyValue style, value;
            // Only pressed options are touched, so the rest raise no events. The constants are
            // built as int32_t because a PropertyValue compares by held type as well as by number.
            if (sibling->GetPropertyByName("Style", style) && sibling->GetPropertyByName("Value", value) &&
                style == PropertyValue(int32_t{p3sOption}) && value == PropertyValue(int32_t{1})) {
                // For a panel this ends in LetValue(0), which raises ReleasedUp and calls that
                // sibling's optionPressed. With the value at 0 it returns early, so the walk does
                // not start again from there.
                sibling->SetPropertyByName("Value", int32_t{0});
            }
        }
    }
    m_events.Click.RaiseGuarded();
}

void uPanel3::InitProperties() {
    TextFont font = m_font->Font();
    font.Name = "Arial";
    font.SetBold(true);
    font.Size = 12;
    m_font->SetFont(font);
    m_useMaskColour = false;
    m_maskColour = 0;
    m_textColour = 0x793D00;
    m_innerTextColour = 0xFFFFFF;
    m_pressedInnerColour = m_renderer->InnerColour();
    m_unPressedInnerColour = m_renderer->MainColour();
    m_boxType = grbtNormal;
    // The result for these colours is overwritten just below: a new panel follows the renderer
    // even if the fixed text colours differ from the renderer's at this moment. They then change
    // at the next factor change.
    rememberColourTracking();
    m_pressedColourSource = 2;
    m_unPressedColourSource = 1;
    m_textColourFollows = true;
    m_innerTextColourFollows = true;
    m_displayPressedBevel = true;
    m_displayUnPressedBevel = true;
    LetOLEDropMode(vbOLEDropManual);
    SetBackColour(m_renderer->MainColour());
}

// Fields are filled directly rather than through their setters, so loading a pressed option raises
// no PressedDown or Click and leaves its siblings alone. LetEnabled near the end repaints once
// everything it needs is loaded.
void uPanel3::ReadProperties(const cPropertyBag& bag) {
    TextFont font = bag.Read<TextFont>("Font", m_font->Font());
    // The stored charset gives way to that of the current locale.
    font.Charset = LocalisationFN::state().LocaleCharset;
    m_font = cStdFont::New(font);
    m_picture = cStdPicture::Load(bag.Read<PropertyBytes>("Picture", {}));
    m_useMaskColour = bag.Read<bool>("UseMaskColour", false);
    m_maskColour = bag.Read<int32_t>("MaskColour", 0);
    m_caption = bag.Read<std::string>("Caption", "");
    m_textColour = bag.Read<int32_t>("TextColour", 0x793D00);
    m_innerTextColour = bag.Read<int32_t>("InnerTextColour", 0xFFFFFF);
    // A missing face colour falls back to the renderer's present one, so the tracking below links
    // it to the renderer.
    m_pressedInnerColour = bag.Read<int32_t>("PressedInnerColour", m_renderer->InnerColour());
    m_unPressedInnerColour = bag.Read<int32_t>("UnPressedInnerColour", m_renderer->MainColour());
    m_boxType = static_cast<enGraRenBoxType>(bag.Read<int32_t>("BoxType", grbtNormal));
    // The links themselves are not stored but derived again here, so all four colours must have
    // been read by this point.
    rememberColourTracking();
    m_style = static_cast<enPanel3Style>(bag.Read<int32_t>("Style", p3sPanel));
    m_value = bag.Read<int32_t>("Value", 0);
    m_displayPressedBevel = bag.Read<bool>("DisplayPressedBevel", true);
    m_displayUnPressedBevel = bag.Read<bool>("DisplayUnPressedBevel", true);
    LetOLEDropMode(bag.Read<int32_t>("OleDropMode", vbOLEDropManual));
    LetEnabled(bag.Read<bool>("Enabled", true));
    SetBackColour(m_renderer->MainColour());
}

void uPanel3::WriteProperties(cPropertyBag& bag) {
    // Each write is guarded separately, so a failure costs one property and the rest are still
    // saved. The defaults given here should stay in step with those in ReadProperties.
    ignoringErrors([&] { bag.WriteProperty("UseMaskColour", m_useMaskColour, false); });
    ignoringErrors([&] { bag.WriteProperty("MaskColour", m_maskColour, int32_t{0}); });
    ignoringErrors([&] { bag.WriteProperty("Font", m_font->Font(), TextFont{}); });
    ignoringErrors([&] { bag.WriteProperty("Picture", cStdPicture::Save(m_picture), PropertyBytes{}); });
    ignoringErrors([&] { bag.WriteProperty("Caption", m_caption, std::string()); });
    ignoringErrors([&] { bag.WriteProperty("TextColour", m_textColour, int32_t{0x793D00}); });
    ignoringErrors([&] { bag.WriteProperty("InnerTextColour", m_innerTextColour, int32_t{0xFFFFFF}); });
    ignoringErrors(
        [&] { bag.WriteProperty("PressedInnerColour", m_pressedInnerColour, m_renderer->InnerColour()); });
    ignoringErrors(
        [&] { bag.WriteProperty("UnPressedInnerColour", m_unPressedInnerColour, m_renderer->MainColour()); });
    ignoringErrors([&] { bag.WriteProperty("BoxType", int32_t{m_boxType}, int32_t{0}); });
    ignoringErrors([&] { bag.WriteProperty("Style", int32_t{m_style}, int32_t{0}); });
    ignoringErrors([&] { bag.WriteProperty("Value", m_value, int32_t{0}); });
    ignoringErrors([&] { bag.WriteProperty("DisplayPressedBevel", m_displayPressedBevel, true); });
    ignoringErrors([&] { bag.WriteProperty("DisplayUnPressedBevel", m_displayUnPressedBevel, true); });
    ignoringErrors([&] { bag.WriteProperty("OleDropMode", OLEDropMode(), int32_t{vbOLEDropManual}); });
    ignoringErrors([&] { bag.WriteProperty("Enabled", Enabled(), true); });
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
    const ComPtr<_uPanel3> keep(this);
    // The button style is down only while the mouse is: this sets the value and MouseUp clears it.
    // The field is written directly because LetValue does not change a button's value.
    if (m_style == p3sButton) {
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
    const ComPtr<_uPanel3> keep(this);
    // The position is not checked, so the button comes up even when the pointer has left the
    // panel. The repaint waits until the ReleasedUp handlers have run.
    if (m_style == p3sButton) {
        m_value = 0;
        m_events.ReleasedUp.RaiseGuarded();
        UpdateDisplay();
    }
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    m_events.MouseUp.RaiseGuarded(button, shift, fx, fy);
}

void uPanel3::Click() {
    const ComPtr<_uPanel3> keep(this);
    surfaceClick();
}

void uPanel3::DblClick() {
    m_events.DblClick.RaiseGuarded();
}

// Converts drag positions for containers that measure in twips: 10 pixels become 150. The unit
// name is compared without regard to case; with another unit, or without a site, pixels pass
// through unchanged.
float uPanel3::dragUnits(float pixels) const {
    if (!Site()) {
        return pixels;
    }
    std::string units = Site()->Ambient().ScaleUnits;
    std::transform(units.begin(), units.end(), units.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return units == "twip" ? static_cast<float>(pixels * kTwipsPerPixel) : pixels;
}

void uPanel3::OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                          float x, float y, int16_t state) {
    ComPtr<_DataObject> passed = data;
    float cx = dragUnits(x), cy = dragUnits(y);
    m_events.OLEDragOver.RaiseGuarded(passed, effect, button, shift, cx, cy, state);
}

void uPanel3::OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                          float x, float y) {
    ComPtr<_DataObject> passed = data;
    float cx = dragUnits(x), cy = dragUnits(y);
    m_events.OLEDragDrop.RaiseGuarded(passed, effect, button, shift, cx, cy);
}

// Offers just the two properties optionPressed asks its siblings for. Any other name returns false
// and leaves the output untouched.
bool uPanel3::GetPropertyByName(const std::string& name, PropertyValue& value) {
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

bool uPanel3::SetPropertyByName(const std::string& name, const PropertyValue& value) {
    // A value held as any type other than int32_t, such as a bool, is refused even for a known
    // name.
    const int32_t* number = std::get_if<int32_t>(&value);
    if (!number) {
        return false;
    }
    if (name == "Style") {
        LetStyle(static_cast<enPanel3Style>(*number));
        return true;
    }
    if (name == "Value") {
        // Goes through the setter, so events, the repaint and the release of siblings happen as
        // for a direct assignment.
        LetValue(*number);
        return true;
    }
    return false;
}

} // namespace krWidgets3
