/*
 * Draws a strip of tabs along one of four edges and selects a tab when the mouse is pressed near
 * that edge. UpdateDisplay works out the nominal tab length, drawTab builds each tab from pieces
 * of a template sheet held by the renderer, and drawCaptions prints the texts on top. MouseDown
 * divides the press position by the same nominal length, so it relies on an earlier repaint. A
 * changed selection is stored and painted before Click is raised. Captions are indexed by tab
 * number from 1.
 */
#include "widgets/tabstrip/uTabStrip3.h"

#include "platform/com/ComError.h"
#include "platform/raster/RasterOps.h"
#include "platform/raster/TextEngine.h"
#include "platform/utility/AnsiText.h"
#include "widgets/renderer/frmGraphicsHolder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace krWidgets3 {

namespace {

// Pixels along the strip: the length of each band in the template, and the drawn length of a tab's
// head and tail.
constexpr int32_t kBand = 9;
// Pixels across the strip: kOuter is the depth of the piece at the tabs' outer side, kEdge that of
// the piece on the opposite side.
constexpr int32_t kOuter = 24;
constexpr int32_t kEdge = 9;
// The band at the strip's edge in which a press selects a tab.
constexpr int32_t kHitBand = 20;
// Twips; the least width and height that Resize asks its container for.
constexpr int32_t kMinWidthTwips = 360;
constexpr int32_t kMinHeightTwips = 1000;
constexpr int32_t kNewWidthPixels = 90;
constexpr int32_t kBackColour = 0xFFC0C0;
constexpr int32_t kDefaultTextColour = 0x793D00;
constexpr int32_t kMaxTabs = 100;
constexpr int32_t kMaxTabSize = 10000;
// Far enough outside any surface that clipping hides it, near enough that the raster's sums stay in range.
constexpr int64_t kFarAway = int64_t{1} << 24;

// Positions are summed in 64 bits, because stored tab sizes bypass the setter's limit; this brings
// them back into 32 bits for the raster calls.
int32_t nearFar(int64_t value) {
    return static_cast<int32_t>(std::clamp(value, -kFarAway, kFarAway));
}

// The limit is applied before the cast, which would be undefined for a double out of range. Halves
// go to even, so 10.5 becomes 10.
int32_t roundedPixel(double value) {
    return static_cast<int32_t>(
        std::clamp(std::nearbyint(value), static_cast<double>(-kFarAway), static_cast<double>(kFarAway)));
}

// Where a template's across pieces start, and the filler's width, for one edge's design.
struct AcrossPieces {
    // Only the filler carries a width, as the outer and edge pieces take theirs from kOuter and
    // kEdge.
    int32_t outer;
    int32_t filler;
    int32_t fillerWidth;
    int32_t edge;
};

// Across the sheet the outer piece covers 0 to 23, the filler 24 to 26 and the edge 25 to 33.
constexpr AcrossPieces kNearDesign{0, 24, 3, 25}; // left and top strips
// The mirrored order: edge 34 to 42, filler 42 to 43, outer 44 to 67, so both designs lie side by
// side in one sheet.
constexpr AcrossPieces kFarDesign{44, 42, 2, 34}; // right and bottom strips

} // namespace

// Made with the thread's shared renderer, and without a repaint.
uTabStrip3::uTabStrip3() : cRenderedControl("uTabStrip3") {
    // Entry 0 is a filler that lets a tab number serve as the index; storeTabs and LetTabs keep
    // the list one longer than the number of tabs.
    m_captions = {std::string(), "Caption 1"};
    TextFont font;
    font.Charset = LocalisationFN::state().LocaleCharset;
    m_font = cStdFont::New(font);
}

// A new strip starts on the left edge; a stored strip without an orientation reads as a right one. Stored
// values are taken as they are (the setters' limits do not apply).
const cPropertyTable<uTabStrip3>& uTabStrip3::Properties() {
    using P = cPropertyTable<uTabStrip3>;
    static const P table{
        P::Font("Font", &uTabStrip3::m_font).New([](const uTabStrip3& strip) {
            return Arial(strip.m_font->Font(), 12, true);
        }),
        P::Field("TextColour", &uTabStrip3::m_textColour, kDefaultTextColour)
            .ByName(&uTabStrip3::LetTextColour),
        P::Access("Tabs", &uTabStrip3::Tabs, int16_t{3})
            .Store(&uTabStrip3::storeTabs)
            .ByName(&uTabStrip3::LetTabs),
        // By name the selected tab's caption, as the interface's Caption.
        P::Texts(
            "Caption", &uTabStrip3::m_captions, [](const uTabStrip3& strip) { return strip.m_tabs; },
            &uTabStrip3::Caption, &uTabStrip3::LetCaption),
        P::Field("SelectedTab", &uTabStrip3::m_selectedTab, 1).ByName(&uTabStrip3::LetSelectedTab),
        P::Field("TabSize", &uTabStrip3::m_tabSize, 0).ByName(&uTabStrip3::LetTabSize),
        P::Field("TabOrientation", &uTabStrip3::m_orientation, tsoRight)
            .New(tsoLeft)
            .ByName(&uTabStrip3::LetTabOrientation),
        P::Field("DisplayOppositeEdge", &uTabStrip3::m_displayOppositeEdge, true)
            .ByName(&uTabStrip3::LetDisplayOppositeEdge),
    };
    return table;
}

// For stored values: no upper limit and no repaint, unlike LetTabs. A count of 0 becomes 1, which
// gives two entries; surplus captions are dropped and new ones start empty.
void uTabStrip3::storeTabs(int16_t tabs) {
    m_tabs = std::max<int16_t>(tabs, 1);
    m_captions.resize(static_cast<size_t>(m_tabs) + 1);
}

// The length of tab index starting at position: a fixed size, or the nominal length with the last tab
// taking the rest of the strip.
int64_t uTabStrip3::tabLengthAt(int32_t index, int64_t position, int64_t extent) const {
    // With an extent of 250 and four tabs the nominal length is 62, so the last tab starts at 186
    // and takes 64, which absorbs the rounding.
    if (m_tabSize > 0) {
        return m_tabSize;
    }
    return index == m_tabs ? extent - position : m_tabLength;
}

void uTabStrip3::UpdateDisplay() {
    if (m_tabs <= 0) {
        return;
    }
    // Relies on left and right being numbered before top and bottom, as drawTab does too.
    const int64_t extent = m_orientation <= tsoRight ? ScaleHeight() : ScaleWidth();
    // Kept in a member because MouseDown needs the same length. 250 over four tabs is 62.5, which
    // rounds to the even 62.
    m_tabLength = m_tabSize != 0 ? m_tabSize
                                 : static_cast<int32_t>(std::nearbyint(static_cast<double>(extent) / m_tabs));
    RasterImage& target = Surface();
    // What no tab covers shows the back colour, not what an earlier repaint left there.
    target.Fill(DrawnColour(BackColour()));
    int64_t position = 0;
    for (int32_t i = 1; i <= m_tabs; ++i) {
        drawTab(target, i, position, tabLengthAt(i, position, extent));
        // Steps by the nominal length, not the drawn one; the two can differ only for the last
        // tab, where no further tab follows.
        position += m_tabLength;
    }
    // After all tabs, so that a caption longer than its tab is not covered by the next tab.
    drawCaptions(target, extent);
    Refresh();
}

void uTabStrip3::drawTab(RasterImage& target, int32_t index, int64_t start, int64_t length) {
    // A stored orientation outside the four edges draws no tab and leaves the plain back colour.
    if (m_orientation < tsoLeft || m_orientation > tsoBottom) {
        return;
    }
    const bool vertical = m_orientation <= tsoRight;
    const RasterImage& sheet = Renderer()->HolderForm()->picRenderTabs[vertical ? 0 : 1];
    const bool selected = index == m_selectedTab;
    const bool first = index == 1;
    const bool last = index == m_tabs;
    // Where the three bands start along the sheet. A selected tab in the middle takes 27, 36 and
    // 18, and an unselected last one 54, 64 and 118; a first or last tab has end pieces of its
    // own.
    const int32_t head = selected ? (first ? 0 : 27) : (first ? 109 : 54);
    const int32_t body = selected ? (first ? 9 : 36) : 64;
    const int32_t tail = selected ? (last ? 100 : 18) : (last ? 118 : 72);

    const int32_t depth = vertical ? ScaleWidth() : ScaleHeight();
    const bool nearEdge = m_orientation == tsoLeft || m_orientation == tsoTop;
    const AcrossPieces& design = nearEdge ? kNearDesign : kFarDesign;
    // Where the last piece across begins, or the full depth if there is none. At a depth of 100 a
    // left strip has 91 with the opposite edge and 100 without, and a right strip has 76. The
    // maximum keeps it from going negative on a left or top strip less than 9 deep.
    const int32_t limit =
        nearEdge ? (m_displayOppositeEdge ? static_cast<int32_t>(GeneralUtility.MaxDouble(0, depth - kEdge))
                                          : depth)
                 : depth - kOuter;

    // One piece: across from (acrossAt, acrossLength) out of (acrossFrom, acrossSource), along likewise.
    auto piece = [&](int32_t acrossAt, int32_t acrossLength, int32_t acrossFrom, int32_t acrossSource,
                     int32_t alongAt, int32_t alongLength, int32_t alongFrom) {
        // A piece that keeps its size is copied pixel for pixel and any other is stretched. Across
        // is x on a vertical strip and y on a horizontal one, so the two branches swap the
        // coordinates.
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
    // Draws one slice through the whole depth. For a left strip 100 deep with its opposite edge,
    // the outer piece fills 0 to 24, the filler 24 to 91 and the edge 91 to 100; the far design
    // runs the other way round.
    auto band = [&](int32_t alongAt, int32_t alongLength, int32_t alongFrom) {
        if (nearEdge) {
            piece(0, kOuter, design.outer, kOuter, alongAt, alongLength, alongFrom);
            // A shallow strip has no room for filler, and a stretch to zero or negative length
            // must not be asked for. At a depth of 30 the limit is 21, so the opposite edge, drawn
            // later, overlaps the outer piece.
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

    // A tab at 0 with length 62 has its head at 0, a body of 44 from 9 and its tail at 53. At a
    // length of 18 or less there is no body, and below 18 the tail is drawn over part of the head.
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
    // Size, weight and styles come from the strip's font, while the face and charset are fixed
    // here whatever that font says.
    font.Name = "Arial";
    font.Size = own.Size;
    font.Weight = own.Weight;
    font.Italic = own.Italic;
    font.Underline = own.Underline;
    font.Strikethrough = own.Strikethrough;
    font.Charset = 0;
    // Tenths of a degree, counterclockwise: text on a left strip reads upwards, on a right strip
    // downwards.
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
            // The caption is centred along its tab, and turned text starts at a different end. For
            // a tab at 0 with length 100 and a caption 40 wide, the left strip starts at y 70 and
            // runs up to 30, and the right strip starts at 30 and runs down to 70.
            switch (m_orientation) {
            case tsoLeft:
                x = 2;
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
            engine.Draw(target, roundedPixel(x), roundedPixel(y), font, DrawnColour(m_textColour), caption);
        }
        position += m_tabLength;
    }
}

void uTabStrip3::LetTextColour(int32_t colour) {
    m_textColour = colour;
    // Setting exactly the renderer's text colour ties the strip to it, so FactorsChanged will
    // carry it along; another colour stays fixed.
    m_textColourFollows = m_textColour == Renderer()->TextColour();
    UpdateDisplay();
    PropertyChanged("TextColour");
}

void uTabStrip3::LetTabs(int16_t tabs) {
    m_tabs = static_cast<int16_t>(GeneralUtility.Limit(tabs, 1, kMaxTabs));
    // Needs the new count, so it comes after it. Going from five tabs to three with tab 5 selected
    // selects tab 3, without a Click event.
    m_selectedTab = static_cast<int16_t>(GeneralUtility.Limit(m_selectedTab, 1, m_tabs));
    m_captions.resize(static_cast<size_t>(m_tabs) + 1);
    UpdateDisplay();
    PropertyChanged("Tabs");
}

std::string uTabStrip3::TabCaption(int16_t Index) {
    // An index out of range gives empty text instead of an error, and LetTabCaption ignores it in
    // the same way.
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
    // Stored selections are not limited, so the index must be tested. With no valid tab selected
    // the captions stay as they are, but the strip still repaints and notifies.
    if (m_selectedTab >= 1 && m_selectedTab <= m_tabs) {
        m_captions[static_cast<size_t>(m_selectedTab)] = caption;
    }
    UpdateDisplay();
    PropertyChanged("Caption");
}

void uTabStrip3::selectTab(int64_t tab) {
    // A press beyond the last tab selects the last: tab 7 of three becomes 3. The inner maximum
    // keeps the clamp's bounds from crossing, which would be undefined.
    const auto chosen = static_cast<int16_t>(std::clamp<int64_t>(tab, 1, std::max<int16_t>(m_tabs, 1)));
    if (chosen == m_selectedTab) {
        return;
    }
    // A Click handler may let go of the strip.
    const auto keep = KeepAlive();
    // Click passes on the tab that was selected before; by then the new one is already stored and
    // painted.
    int16_t previous = m_selectedTab;
    m_selectedTab = chosen;
    UpdateDisplay();
    PropertyChanged("SelectedTab");
    m_events.Click.RaiseGuarded(previous);
}

void uTabStrip3::LetTabSize(int32_t size) {
    // 0 lets the tabs share the strip's length; a larger size is the length of each tab in pixels.
    let(m_tabSize, GeneralUtility.Limit(size, 0, kMaxTabSize), OnSet::RepaintNotify, "TabSize");
}

void uTabStrip3::LetTabOrientation(enTabStripOrientation orientation) {
    let(m_orientation, orientation, OnSet::RepaintNotify, "TabOrientation");
}

void uTabStrip3::LetDisplayOppositeEdge(bool value) {
    let(m_displayOppositeEdge, value, OnSet::RepaintNotify, "DisplayOppositeEdge");
}

// A text colour that differed from the renderer's when it was set or read is left alone here.
void uTabStrip3::FactorsChanged() {
    if (m_textColourFollows) {
        m_textColour = Renderer()->TextColour();
    }
    UpdateDisplay();
}

void uTabStrip3::InitProperties() {
    Properties().Init(*this);
    // Set without comparing, unlike in ReadProperties: a new strip shows the default colour until
    // the next FactorsChanged replaces it with the renderer's.
    m_textColourFollows = true;
    // Changes the width alone; the present height is handed back in twips.
    SetSizeTwips(kNewWidthPixels * kTwipsPerPixel, ScaleHeight() * kTwipsPerPixel);
    SetBackColour(kBackColour);
}

namespace {

// TabCaption needs an index, which access by name has no place for, so it is refused in either
// direction before the general lookup. The case of the name does not matter.
void refuseIndexed(const std::string& name) {
    if (AnsiText::equalNoCase(name, "TabCaption")) {
        throw ComError::Standard(ceWrongArguments, "uTabStrip3.TabCaption");
    }
}

} // namespace

bool uTabStrip3::GetPropertyByName(const std::string& name, PropertyValue& value) {
    refuseIndexed(name);
    return cRenderedControl::GetPropertyByName(name, value);
}

bool uTabStrip3::SetPropertyByName(const std::string& name, const PropertyValue& value) {
    refuseIndexed(name);
    return cRenderedControl::SetPropertyByName(name, value);
}

void uTabStrip3::ReadProperties(const cPropertyBag& bag) {
    Properties().Read(*this, bag);
    // Must follow the read, which may have changed the text colour.
    m_textColourFollows = m_textColour == Renderer()->TextColour();
    // The back colour is not in the property table, so it is set again at each load.
    SetBackColour(kBackColour);
}

// Setting the size resizes the strip again, and that nested Resize repaints and tells the host. At most the
// width and then the height are asked for: a container that cannot give them must not make this endless.
void uTabStrip3::Resize() {
    const double widthTwips = ScaleWidth() * kTwipsPerPixel;
    const double heightTwips = ScaleHeight() * kTwipsPerPixel;
    const bool narrow = widthTwips < kMinWidthTwips;
    // For a strip both too narrow and too low, the first pass asks for the width, the nested
    // Resize asks for the height, and the one inside that repaints. With two requests open the
    // strip settles for the size it has.
    if ((narrow || heightTwips < kMinHeightTwips) && m_sizeRequests < 2) {
        ++m_sizeRequests;
        try {
            SetSizeTwips(narrow ? kMinWidthTwips : widthTwips, narrow ? heightTwips : kMinHeightTwips);
        } catch (...) {
            // The count must fall even on failure, or later calls would find the requests used up
            // and accept a size that is too small.
            --m_sizeRequests;
            throw;
        }
        --m_sizeRequests;
    } else {
        const auto keep = KeepAlive();
        UpdateDisplay();
        m_events.Resize.RaiseGuarded();
    }
}

void uTabStrip3::Paint() {
    UpdateDisplay();
}

void uTabStrip3::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Raised for every press, wherever it falls. The handler may change the strip, so orientation,
    // size and tab length are read only afterwards.
    m_events.MouseDown.RaiseGuarded(button, shift, fx, fy);
    float along = 0;
    switch (m_orientation) {
    case tsoLeft:
        // The limit itself still counts: x up to 20 hits on a left strip, and on a right strip 100
        // wide x from 80.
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
    // With a nominal length of 62, place 130 gives 130 / 62 + 1 = 3. In a strip of four tabs and
    // 250 pixels, place 249 gives 5, which selectTab brings back to the longer last tab, 4.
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
