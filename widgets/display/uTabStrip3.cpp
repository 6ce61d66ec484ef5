/*
 * Draws a strip of tabs along one of four edges from slices of the renderer's template pictures,
 * prints the captions over them and selects a tab on a press. Setters, Resize, Paint and renderer
 * changes end in UpdateDisplay, which derives the nominal tab length, has drawTab paint each tab
 * and drawCaptions print the text. MouseDown divides by that same stored length, so a press is
 * judged against the strip as last laid out. Captions are indexed from 1, and m_captions must hold
 * one entry more than m_tabs.
 */
#include "uTabStrip3.h"

#include "LocalisationFN.h"
#include "RasterOps.h"
#include "TextEngine.h"
#include "cControlSite.h"
#include "cGeneralUtility.h"
#include "cGraphicsRenderer.h"
#include "cGraphicsRendererObject.h"
#include "frmGraphicsHolder.h"
#include "modGraphicsRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace krWidgets3 {

namespace {

// Sizes in template pixels. Each tab is cut along the strip into a 9-pixel head, a stretched body
// and a 9-pixel tail, and across it into an outer piece, a filler and, if shown, the opposite
// edge.
constexpr int32_t kBand = 9;
constexpr int32_t kOuter = 24;
constexpr int32_t kEdge = 9;
// The band at the strip's edge in which a press selects a tab.
constexpr int32_t kHitBand = 20;
constexpr int32_t kMinWidthTwips = 360;
constexpr int32_t kMinHeightTwips = 1000;
constexpr double kTwipsPerPixel = 15.0;
constexpr int32_t kNewWidthPixels = 90;
constexpr int32_t kBackColour = 0xFFC0C0;
constexpr int32_t kDefaultTextColour = 0x793D00;
constexpr int32_t kMaxTabs = 100;
constexpr int32_t kMaxTabSize = 10000;
// Far enough outside any surface that clipping hides it, near enough that the raster's sums stay in range.
constexpr int64_t kFarAway = int64_t{1} << 24;

int32_t drawn(int32_t colour) {
    return GeneralUtility.TranslateColour(colour);
}

int32_t nearFar(int64_t value) {
    return static_cast<int32_t>(std::clamp(value, -kFarAway, kFarAway));
}

int32_t roundedPixel(double value) {
    return static_cast<int32_t>(
        std::clamp(std::nearbyint(value), static_cast<double>(-kFarAway), static_cast<double>(kFarAway)));
}

int16_t toInt16(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Where a template's across pieces start, and the filler's width, for one edge's design.
struct AcrossPieces {
    int32_t outer;
    int32_t filler;
    int32_t fillerWidth;
    int32_t edge;
};

// Near: outer 0 to 23, filler 24 to 26, edge 25 to 33. Far, mirrored: edge 34 to 42, filler 42 and
// 43, outer 44 to 67.
constexpr AcrossPieces kNearDesign{0, 24, 3, 25}; // left and top strips
constexpr AcrossPieces kFarDesign{44, 42, 2, 34}; // right and bottom strips

template <typename Write> void ignoringErrors(Write write) {
    try {
        write();
    } catch (...) {
    }
}

std::string captionKey(int32_t index) {
    return "Caption" + std::to_string(index);
}

} // namespace

uTabStrip3::uTabStrip3() : cDrawnControl("uTabStrip3") {
    // While this is set SetRenderer skips its repaint, since the captions and the font are not
    // there yet.
    m_initialising = true;
    InitLocalisation(true);
    SetRenderer(AcquireGlobalRenderer());
    m_captions = {std::string(), "Caption 1"};
    TextFont font;
    font.Charset = LocalisationFN::state().LocaleCharset;
    m_font = cStdFont::New(font);
    m_initialising = false;
}

uTabStrip3::~uTabStrip3() {
    m_factorsChanged.Disconnect();
    m_renderer.reset();
    ReleaseGlobalRenderer();
}

// The length of tab index starting at position: a fixed size, or the nominal length with the last tab
// taking the rest of the strip.
int64_t uTabStrip3::tabLengthAt(int32_t index, int64_t position, int64_t extent) const {
    if (m_tabSize > 0) {
        return m_tabSize;
    }
    // With 200 pixels and 3 tabs the nominal length is 67, the tabs start at 0, 67 and 134, and
    // the last gets 66, so rounding leaves no gap at the end.
    return index == m_tabs ? extent - position : m_tabLength;
}

void uTabStrip3::UpdateDisplay() {
    if (m_tabs <= 0) {
        return;
    }
    const int64_t extent = m_orientation <= tsoRight ? ScaleHeight() : ScaleWidth();
    m_tabLength = m_tabSize != 0 ? m_tabSize
                                 : static_cast<int32_t>(std::nearbyint(static_cast<double>(extent) / m_tabs));
    RasterImage& target = Surface();
    // What no tab covers shows the back colour, not what an earlier repaint left there.
    target.Fill(drawn(BackColour()));
    int64_t position = 0;
    for (int32_t i = 1; i <= m_tabs; ++i) {
        drawTab(target, i, position, tabLengthAt(i, position, extent));
        // Steps by the nominal length, as drawCaptions and MouseDown do; the three must agree or
        // text and presses land on the wrong tab.
        position += m_tabLength;
    }
    // Captions come last, because the tab pieces would paint over them.
    drawCaptions(target, extent);
    Refresh();
}

void uTabStrip3::drawTab(RasterImage& target, int32_t index, int64_t start, int64_t length) {
    if (m_orientation < tsoLeft || m_orientation > tsoBottom) {
        return;
    }
    const bool vertical = m_orientation <= tsoRight;
    const RasterImage& sheet = m_renderer->HolderForm()->picRenderTabs[vertical ? 0 : 1];
    const bool selected = index == m_selectedTab;
    const bool first = index == 1;
    const bool last = index == m_tabs;
    // Offsets along the template for the three slices. A selected tab in the middle uses 27, 36
    // and 18. The first and last tabs have their own end slices, and an unselected tab takes its
    // body from 64 wherever it stands.
    const int32_t head = selected ? (first ? 0 : 27) : (first ? 109 : 54);
    const int32_t body = selected ? (first ? 9 : 36) : 64;
    const int32_t tail = selected ? (last ? 100 : 18) : (last ? 118 : 72);

    const int32_t depth = vertical ? ScaleWidth() : ScaleHeight();
    const bool nearEdge = m_orientation == tsoLeft || m_orientation == tsoTop;
    const AcrossPieces& design = nearEdge ? kNearDesign : kFarDesign;
    // Where the filler stops. At a depth of 90 with the opposite edge shown, a near strip has
    // outer 0 to 24, filler to 81 and edge to 90; a far strip has edge 0 to 9, filler to 66 and
    // outer to 90.
    const int32_t limit =
        nearEdge ? (m_displayOppositeEdge ? static_cast<int32_t>(GeneralUtility.MaxDouble(0, depth - kEdge))
                                          : depth)
                 : depth - kOuter;

    // One piece: across from (acrossAt, acrossLength) out of (acrossFrom, acrossSource), along likewise.
    auto piece = [&](int32_t acrossAt, int32_t acrossLength, int32_t acrossFrom, int32_t acrossSource,
                     int32_t alongAt, int32_t alongLength, int32_t alongFrom) {
        // An unscaled piece is copied directly; a piece with another size on either axis is
        // stretched. The horizontal template uses the same offsets with the axes swapped.
        if (acrossLength == acrossSource && alongLength == kBand) {
            if (vertical) {
                Raster::Copy(target, acrossAt, alongAt, acrossLength, kBand, sheet, acrossFrom, alongFrom);
            } else {
                Raster::Copy(target, alongAt, acrossAt, kBand, acrossLength, sheet, alongFrom, acrossFrom);
            }
        } else if (vertical) {
            Raster::StretchCopy(target, acrossAt, alongAt, acrossLength, alongLength, sheet, acrossFrom,
                                alongFrom, acrossSource, kBand);
        } else {
            Raster::StretchCopy(target, alongAt, acrossAt, alongLength, acrossLength, sheet, alongFrom,
                                acrossFrom, kBand, acrossSource);
        }
    };
    auto band = [&](int32_t alongAt, int32_t alongLength, int32_t alongFrom) {
        if (nearEdge) {
            piece(0, kOuter, design.outer, kOuter, alongAt, alongLength, alongFrom);
            // A strip too shallow for filler skips it, so no zero or negative width reaches the
            // copy.
            if (kOuter < limit) {
                piece(kOuter, limit - kOuter, design.filler, design.fillerWidth, alongAt, alongLength,
                      alongFrom);
            }
            if (m_displayOppositeEdge) {
                piece(limit, kEdge, design.edge, kEdge, alongAt, alongLength, alongFrom);
            }
        } else {
            int32_t fillerStart = 0;
            if (m_displayOppositeEdge) {
                piece(0, kEdge, design.edge, kEdge, alongAt, alongLength, alongFrom);
                fillerStart = kEdge;
            }
            if (fillerStart < limit) {
                piece(fillerStart, limit - fillerStart, design.filler, design.fillerWidth, alongAt,
                      alongLength, alongFrom);
            }
            piece(limit, kOuter, design.outer, kOuter, alongAt, alongLength, alongFrom);
        }
    };

    // The tail starts here. A tab from 67 with length 67 gets its head at 67, its body from 76 to
    // 125 and its tail up to 134. At 18 pixels or less there is no body, and below that the tail
    // covers part of the head.
    const int64_t end = start + length - kBand;
    band(nearFar(start), kBand, head);
    if (start + kBand < end) {
        const int64_t bodyStart = start + kBand;
        // A body reaching far beyond the surface keeps its start; only its unseen end is cut.
        band(nearFar(bodyStart), nearFar(end - bodyStart), body);
    }
    band(nearFar(end), kBand, tail);
}

void uTabStrip3::drawCaptions(RasterImage& target, int64_t extent) {
    // Captions need a site's text engine; outside the four edges there is nowhere sensible to print them.
    if (!Site() || m_orientation < tsoLeft || m_orientation > tsoBottom) {
        return;
    }
    TextEngine& engine = Site()->Text();
    const TextFont own = m_font->Font();
    TextFont font;
    // Only size, weight and styles come from the Font property; face, charset and angle are set
    // here.
    font.Name = "Arial";
    font.Size = own.Size;
    font.Weight = own.Weight;
    font.Italic = own.Italic;
    font.Underline = own.Underline;
    font.Strikethrough = own.Strikethrough;
    font.Charset = 0;
    // In tenths of a degree, as in a Windows LOGFONT: 900 reads upwards, 2700 downwards.
    font.Escapement = m_orientation == tsoLeft ? 900 : (m_orientation == tsoRight ? 2700 : 0);
    const double W = ScaleWidth();
    const double H = ScaleHeight();
    int64_t position = 0;
    for (int32_t i = 1; i <= m_tabs; ++i) {
        const int64_t length = tabLengthAt(i, position, extent);
        const std::string& caption = m_captions[static_cast<size_t>(i)];
        if (!caption.empty()) {
            const TextSize size = engine.Measure(font, caption);
            const double P = static_cast<double>(position);
            const double L = static_cast<double>(length);
            const double w = size.Width;
            double x = 0;
            double y = 0;
            switch (m_orientation) {
            case tsoLeft:
                x = 2;
                // Upward text starts at its lower end. With P 0, L 67 and w 41 the margin is 13,
                // so it runs from 54 up to 13. A caption wider than the tab gets a negative margin
                // and sticks out equally at both ends.
                y = P + L - (L - w) / 2;
                break;
            case tsoRight:
                x = W - 2;
                y = P + (L - w) / 2;
                break;
            case tsoTop:
                x = P + (L - w) / 2;
                y = 2;
                break;
            default:
                x = P + (L - w) / 2;
                y = H - 7 - size.Height;
                break;
            }
            engine.Draw(target, roundedPixel(x), roundedPixel(y), font, drawn(m_textColour), caption);
        }
        position += m_tabLength;
    }
}

void uTabStrip3::SetFont(const ComPtr<_StdFont>& font) {
    if (!font) {
        return;
    }
    m_font = font;
    // The strip keeps the caller's object rather than a copy, so the charset change is seen there
    // too.
    m_font->SetCharset(LocalisationFN::state().LocaleCharset);
    UpdateDisplay();
    PropertyChanged("Font");
}

void uTabStrip3::LetTextColour(int32_t colour) {
    m_textColour = colour;
    // Choosing the renderer's own colour turns following back on; any other colour is kept when
    // the renderer changes.
    m_textColourFollows = m_textColour == m_renderer->TextColour();
    UpdateDisplay();
    PropertyChanged("TextColour");
}

void uTabStrip3::LetTabs(int16_t tabs) {
    m_tabs = static_cast<int16_t>(GeneralUtility.Limit(tabs, 1, kMaxTabs));
    m_selectedTab = static_cast<int16_t>(GeneralUtility.Limit(m_selectedTab, 1, m_tabs));
    // Captions that still fit are kept; going from 5 tabs to 3 and back leaves 4 and 5 blank.
    m_captions.resize(static_cast<size_t>(m_tabs) + 1);
    UpdateDisplay();
    PropertyChanged("Tabs");
}

std::string uTabStrip3::TabCaption(int16_t Index) {
    if (Index < 1 || Index > m_tabs) {
        return {};
    }
    return m_captions[static_cast<size_t>(Index)];
}

void uTabStrip3::LetTabCaption(int16_t Index, const std::string& caption) {
    if (Index < 1 || Index > m_tabs) {
        return;
    }
    m_captions[static_cast<size_t>(Index)] = caption;
    UpdateDisplay();
    PropertyChanged("TabCaption");
}

void uTabStrip3::LetCaption(const std::string& caption) {
    // ReadProperties fits the stored selection to 16 bits but not to the tab count, so the index
    // is checked before use.
    if (m_selectedTab >= 1 && m_selectedTab <= m_tabs) {
        m_captions[static_cast<size_t>(m_selectedTab)] = caption;
    }
    UpdateDisplay();
    PropertyChanged("Caption");
}

void uTabStrip3::selectTab(int64_t tab) {
    // A press beyond the last fixed-size tab asks for too high a number and gets the last tab. The
    // inner max keeps the clamp's bounds in order.
    const auto chosen = static_cast<int16_t>(std::clamp<int64_t>(tab, 1, std::max<int16_t>(m_tabs, 1)));
    if (chosen == m_selectedTab) {
        return;
    }
    // A Click handler may let go of the strip.
    const ComPtr<_uTabStrip3> keep(this);
    int16_t previous = m_selectedTab;
    m_selectedTab = chosen;
    UpdateDisplay();
    PropertyChanged("SelectedTab");
    // Handlers get the tab left behind; the new one is already in m_selectedTab and on display.
    m_events.Click.RaiseGuarded(previous);
}

void uTabStrip3::LetTabSize(int32_t size) {
    m_tabSize = GeneralUtility.Limit(size, 0, kMaxTabSize);
    UpdateDisplay();
    PropertyChanged("TabSize");
}

void uTabStrip3::LetTabOrientation(enTabStripOrientation orientation) {
    // Stored as given: with a value outside the four edges only the back colour is drawn and
    // presses select nothing.
    m_orientation = orientation;
    UpdateDisplay();
    PropertyChanged("TabOrientation");
}

void uTabStrip3::LetDisplayOppositeEdge(bool value) {
    m_displayOppositeEdge = value;
    UpdateDisplay();
    PropertyChanged("DisplayOppositeEdge");
}

ComPtr<_cGraphicsRenderer> uTabStrip3::GraphicsRenderer() {
    return cGraphicsRendererObject::For(m_renderer);
}

void uTabStrip3::SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) {
    SetRenderer(cGraphicsRendererObject::RendererOf(renderer, "uTabStrip3.GraphicsRenderer"));
}

void uTabStrip3::SetRenderer(const std::shared_ptr<cGraphicsRenderer>& renderer) {
    if (!renderer) {
        return;
    }
    m_renderer = renderer;
    m_factorsChanged = m_renderer->FactorsChanged.Connect([this] { factorsChanged(); });
    if (!m_initialising) {
        factorsChanged();
    }
}

void uTabStrip3::factorsChanged() {
    if (m_textColourFollows) {
        m_textColour = m_renderer->TextColour();
    }
    UpdateDisplay();
}

void uTabStrip3::InitProperties() {
    TextFont font = m_font->Font();
    font.Name = "Arial";
    font.SetBold(true);
    font.Size = 12;
    m_font->SetFont(font);
    m_displayOppositeEdge = true;
    m_orientation = tsoLeft;
    m_textColour = kDefaultTextColour;
    // Set outright rather than by comparison, so the next renderer change replaces the default
    // colour.
    m_textColourFollows = true;
    m_tabs = 3;
    m_captions.resize(static_cast<size_t>(m_tabs) + 1);
    m_selectedTab = 1;
    // Resizing paints the strip, so the tab count, captions and selection are set before it. Only
    // the width changes, to 90 pixels or 1350 twips.
    SetSizeTwips(kNewWidthPixels * kTwipsPerPixel, ScaleHeight() * kTwipsPerPixel);
    SetBackColour(kBackColour);
}

void uTabStrip3::ReadProperties(const cPropertyBag& bag) {
    if (bag.Contains("Font")) {
        m_font = cStdFont::New(bag.Read<TextFont>("Font", m_font->Font()));
    }
    // A stored count below 1 would leave no tab to show or select.
    m_tabs = std::max<int16_t>(toInt16(bag.Read<int32_t>("Tabs", 3)), 1);
    m_captions.assign(static_cast<size_t>(m_tabs) + 1, std::string());
    for (int32_t i = 1; i <= m_tabs; ++i) {
        m_captions[static_cast<size_t>(i)] = bag.Read<std::string>(captionKey(i), std::string());
    }
    m_selectedTab = toInt16(bag.Read<int32_t>("SelectedTab", 1));
    m_tabSize = bag.Read<int32_t>("TabSize", 0);
    // The fallback is tsoRight although InitProperties starts new strips at tsoLeft. It must equal
    // the default in WriteProperties, or an orientation left out there would read back as another.
    m_orientation = static_cast<enTabStripOrientation>(bag.Read<int32_t>("TabOrientation", tsoRight));
    m_displayOppositeEdge = bag.Read<bool>("DisplayOppositeEdge", true);
    m_textColour = bag.Read<int32_t>("TextColour", kDefaultTextColour);
    // Following is not stored but worked out again from the two colours.
    m_textColourFollows = m_textColour == m_renderer->TextColour();
    SetBackColour(kBackColour);
}

void uTabStrip3::WriteProperties(cPropertyBag& bag) {
    ignoringErrors([&] { bag.WriteProperty("Font", m_font->Font(), TextFont{}); });
    ignoringErrors([&] { bag.WriteProperty("TextColour", m_textColour, kDefaultTextColour); });
    ignoringErrors([&] { bag.WriteProperty("Tabs", int32_t{m_tabs}, int32_t{3}); });
    for (int32_t i = 1; i <= m_tabs; ++i) {
        ignoringErrors(
            [&] { bag.WriteProperty(captionKey(i), m_captions[static_cast<size_t>(i)], std::string()); });
    }
    ignoringErrors([&] { bag.WriteProperty("SelectedTab", int32_t{m_selectedTab}, int32_t{1}); });
    ignoringErrors([&] { bag.WriteProperty("TabSize", m_tabSize, int32_t{0}); });
    ignoringErrors([&] { bag.WriteProperty("TabOrientation", int32_t{m_orientation}, int32_t{tsoRight}); });
    ignoringErrors([&] { bag.WriteProperty("DisplayOppositeEdge", m_displayOppositeEdge, true); });
}

// Setting the size resizes the strip again, and that nested Resize repaints and tells the host. At most the
// width and then the height are asked for: a container that cannot give them must not make this endless.
void uTabStrip3::Resize() {
    const double widthTwips = ScaleWidth() * kTwipsPerPixel;
    const double heightTwips = ScaleHeight() * kTwipsPerPixel;
    const bool narrow = widthTwips < kMinWidthTwips;
    // A strip of 20 by 50 pixels measures 300 by 750 twips: it asks for 360 by 750, the nested
    // call asks for 360 by 1000, and the third call paints. It paints too if the container refused
    // both.
    if ((narrow || heightTwips < kMinHeightTwips) && m_sizeRequests < 2) {
        ++m_sizeRequests;
        try {
            SetSizeTwips(narrow ? kMinWidthTwips : widthTwips, narrow ? heightTwips : kMinHeightTwips);
        } catch (...) {
            --m_sizeRequests;
            throw;
        }
        --m_sizeRequests;
    } else {
        const ComPtr<_uTabStrip3> keep(this);
        UpdateDisplay();
        m_events.Resize.RaiseGuarded();
    }
}

void uTabStrip3::Paint() {
    UpdateDisplay();
}

void uTabStrip3::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    // The handler runs before the selection and may let go of the strip, whose fields are still
    // read below.
    const ComPtr<_uTabStrip3> keep(this);
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    m_events.MouseDown.RaiseGuarded(button, shift, fx, fy);
    float along = 0;
    switch (m_orientation) {
    case tsoLeft:
        if (fx > kHitBand) {
            return;
        }
        along = fy;
        break;
    case tsoRight:
        if (fx < static_cast<float>(ScaleWidth() - kHitBand)) {
            return;
        }
        along = fy;
        break;
    case tsoTop:
        if (fy > kHitBand) {
            return;
        }
        along = fx;
        break;
    case tsoBottom:
        if (fy < static_cast<float>(ScaleHeight() - kHitBand)) {
            return;
        }
        along = fx;
        break;
    default:
        return;
    }
    // Too short a nominal length (or a negative stored size) cannot tell the tabs apart.
    if (m_tabLength <= 0 || !std::isfinite(along)) {
        return;
    }
    const auto place = static_cast<int64_t>(std::clamp<double>(std::nearbyint(along), -kFarAway, kFarAway));
    // With 100 pixels and 3 tabs the length is 33 and the last tab runs from 66 to 100. A press at
    // 99 gives 99 / 33 + 1 = 4, which selectTab brings down to 3.
    selectTab(place / m_tabLength + 1);
}

void uTabStrip3::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    m_events.MouseUp.RaiseGuarded(button, shift, fx, fy);
}

void uTabStrip3::DblClick() {
    m_events.DblClick.RaiseGuarded();
}

} // namespace krWidgets3
