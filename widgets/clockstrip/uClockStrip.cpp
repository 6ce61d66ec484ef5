/*
 * Draws a strip with a caption, an outline, a logo and a time box that shows the clock, the
 * countdown to the hour or the time left before the auto-play item is due. UpdateDisplay paints
 * everything into the surface and ends in clockTick, which the timer also calls and which redraws
 * the time box only when its text changes. Colours and pictures come from the renderer through
 * followRenderer, and positions from Resize. A mouse release over the drop box opens a menu whose
 * choice comes back through menuChosen. Entry points that raise events keep the strip alive until
 * their handlers return.
 */
#include "widgets/clockstrip/uClockStrip.h"

#include "platform/raster/RasterOps.h"
#include "platform/raster/TextEngine.h"
#include "platform/utility/cDateTimeUtility.h"
#include "widgets/clockstrip/cAutoPlay.h"
#include "widgets/renderer/frmGraphicsHolder.h"

#include <cmath>
#include <vector>

namespace krWidgets3 {

namespace {

constexpr int32_t kClockInterval = 250;
constexpr int32_t kLogoKey = 0xD0A89F;
constexpr int32_t kDefaultTextColour = 0x793D00;
constexpr const char* kNoCartLoaded = "AutoPlay: (No Cart loaded)";

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t rounded(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

// The longest prefix, in whole characters, whose width is at most room; the whole text when none fits.
std::string fittingPrefix(TextEngine& engine, const TextFont& font, const std::string& text, double room) {
    std::vector<size_t> ends;
    for (size_t i = 1; i <= text.size(); ++i) {
        // A prefix may end only where the next byte is not a UTF-8 continuation byte, so a
        // two-byte character is kept or dropped whole.
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ends.push_back(i);
        }
    }
    // Tries the longest prefix first, so the first one that fits is the answer.
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        const std::string prefix = text.substr(0, *end);
        if (engine.Measure(font, prefix).Width <= room) {
            return prefix;
        }
    }
    return text;
}

// Counts up to the next whole second unless already whole.
double wholeSecondsUp(float seconds) {
    // A countdown with 0.2 seconds left still shows 1, and 59.0 stays 59.
    return std::ceil(static_cast<double>(seconds));
}

} // namespace

// Made with the thread's shared renderer, and without a repaint.
uClockStrip::uClockStrip() : cRenderedControl("uClockStrip") {
    takeLogoSize();
    followRenderer();
    TextFont font;
    font.Charset = LocalisationFN::state().LocaleCharset;
    m_captionFont = cStdFont::New(font);
    m_subTitleFont = cStdFont::New(font);
    m_timeFont = cStdFont::New(font);
    // Starts outside the real modes, so the first LetClockDisplayMode from the property table is
    // not dismissed as no change.
    m_mode = -1;
    m_menu[mnuDisplayClock] = {"Display &Clock"};
    m_menu[mnuDisplayCountDown] = {"Display Count&down"};
    m_menu[mnuAutoPlayItemSep] = {"-"};
    m_menu[mnuDisplayAutoPlayItem] = {kNoCartLoaded, false, false, true};
    m_menu[mnuAutoPlayRemove] = {"Remove the Auto-Play item", false, true, false};
}

// The timer goes first, so no tick reaches a strip that is ending.
uClockStrip::~uClockStrip() {
    m_clock.reset();
    *m_alive = false;
    // The item can outlive the strip, and its handler holds a bare pointer to the strip, so the
    // connection has to end here.
    m_autoPlayChanged.Disconnect();
    m_autoPlay = nullptr;
    m_holder.reset();
}

// The drop sizes are kept (and stored) in pixels, although the properties show twips. Stored values go
// into the state as they are; only the display mode is read through its setter, last, once the text colours
// know whether they follow the renderer.
const cPropertyTable<uClockStrip>& uClockStrip::Properties() {
    using P = cPropertyTable<uClockStrip>;
    // Built on the first call and shared by all strips; the entries hold member pointers, and the
    // strip itself is passed in by Init and Read.
    static const P table{
        P::Font("CaptionFont", &uClockStrip::m_captionFont).New([](const uClockStrip& strip) {
            return Arial(strip.m_captionFont->Font(), 12, true);
        }),
        P::Font("SubTitleFont", &uClockStrip::m_subTitleFont).New([](const uClockStrip& strip) {
            return Arial(strip.m_subTitleFont->Font(), 8, false);
        }),
        P::Font("TimeFont", &uClockStrip::m_timeFont).New([](const uClockStrip& strip) {
            return Arial(strip.m_timeFont->Font(), 24, true);
        }),
        P::Access("ClockDisplayMode", &uClockStrip::ClockDisplayMode, cdmNormal)
            .Let(&uClockStrip::LetClockDisplayMode),
        P::Field("DisplayLogo", &uClockStrip::m_displayLogo, true).ByName(&uClockStrip::LetDisplayLogo),
        P::Field("CaptionTextColour", &uClockStrip::m_captionTextColour, kDefaultTextColour)
            .ByName(&uClockStrip::LetCaptionTextColour),
        P::Field("SubTitleTextColour", &uClockStrip::m_subTitleTextColour, kDefaultTextColour)
            .ByName(&uClockStrip::LetSubTitleTextColour),
        P::Field("TimeTextColour", &uClockStrip::m_timeTextColour, kDefaultTextColour)
            .ByName(&uClockStrip::LetTimeTextColour),
        P::Field("ClockDisplayCaption", &uClockStrip::m_subTitle, cdsNo)
            .ByName(&uClockStrip::LetClockDisplayCaption),
        P::Field("Caption", &uClockStrip::m_caption, "").ByName(&uClockStrip::LetCaption),
        P::Field("DropHeight", &uClockStrip::m_dropHeight, 25),
        // Kept in pixels; by name in twips, as the interface has it.
        P::Field("DropWidth", &uClockStrip::m_dropWidth, 200)
            .ByName(&uClockStrip::DropWidth, &uClockStrip::LetDropWidth),
        P::Field("DisplayTopEdge", &uClockStrip::m_displayTopEdge, true)
            .ByName(&uClockStrip::LetDisplayTopEdge),
    };
    return table;
}

void uClockStrip::SiteChanged() {
    // The old timer belongs to the old site and goes even when there is no new one. Show and Hide
    // switch the new timer, so both test m_clock for null.
    m_clock.reset();
    if (!Site()) {
        return;
    }
    m_clock = Site()->Timers().CreateTimer();
    m_clock->SetInterval(kClockInterval);
    m_clock->OnTimer = [this] { clockTick(); };
}

double uClockStrip::now() const {
    // Uses the site's clock where there is one, so the strip shows the host's idea of the time.
    return Site() ? Site()->Now() : DateTimeUtility.Now();
}

void uClockStrip::UpdateDisplay() {
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage& target = Surface();
    Raster::FillRect(target, {0, 0, W, H}, Renderer()->MainColour());
    drawOutline(target, W, H);
    if (m_holder) {
        const RasterImage& wave = m_holder->picRenderWave;
        // The wave picture sits on the bottom edge with its right side against the drop box: at
        // width 600 and drop width 200 it ends at x 400.
        Raster::Copy(target, W - m_dropWidth - wave.Width(), H - wave.Height(), wave.Width(), wave.Height(), wave,
                     0, 0);
        if (m_displayLogo) {
            const RasterImage& logo = m_holder->picLogo;
            Raster::KeyedCopy(target, m_logoLeft, m_logoTop, logo.Width(), logo.Height(), logo, 0, 0,
                              logo.Width(), logo.Height(), kLogoKey);
        }
    }
    drawCaption(target, W, H);
    // The background fill has wiped the time, so the remembered text must go too; otherwise
    // clockTick would find it unchanged and leave the box blank.
    m_lastTimeText.clear();
    clockTick();
}

void uClockStrip::drawOutline(RasterImage& target, int32_t W, int32_t H) {
    if (!m_holder) {
        return;
    }
    // The picture serves as a 30 by 30 frame: its 3-pixel corners lie at 0 and 27, and the 3
    // pixels from offset 3 are stretched to make the edges.
    const RasterImage& panels = m_holder->picRenderPanels;
    const int32_t DW = m_dropWidth;
    const int32_t DH = m_dropHeight;
    auto corner = [&](int32_t x, int32_t y, int32_t sx, int32_t sy) {
        Raster::Copy(target, x, y, 3, 3, panels, sx, sy);
    };
    auto across = [&](int32_t from, int32_t to, int32_t y, int32_t sy) {
        // On a strip narrower than its corners and drop box the span is empty or negative, and the
        // edge is left out.
        if (from < to) {
            Raster::StretchCopy(target, from, y, to - from, 3, panels, 3, sy, 3, 3);
        }
    };
    auto down = [&](int32_t from, int32_t to, int32_t x, int32_t sx) {
        if (from < to) {
            Raster::StretchCopy(target, x, from, 3, to - from, panels, sx, 3, 3, 3);
        }
    };
    // The outline is stepped: the drop box on the right uses the full height, while the part to
    // its left ends m_dropHeight above the bottom.
    corner(W - 3, H - 3, 27, 27);
    corner(W - DW - 3, H - 3, 0, 27);
    corner(0, 0, 0, 0);
    corner(W - 3, 0, 27, 0);
    if (m_displayTopEdge) {
        across(3, W - 3, 0, 0);
    }
    // Fills the band below the stepped part. At 600 by 80 with a drop box of 200 by 25 it covers x
    // 0 to 396 and y 55 to 80.
    Raster::FillRect(target, {0, H - DH, W - DW - 4, H}, Renderer()->LightColour());
    corner(0, H - DH - 3, 0, 27);
    across(3, W - DW - 3, H - DH - 3, 27);
    across(W - DW, W - 3, H - 3, 27);
    down(3, H - DH - 3, 0, 0);
    // The step's own edge: it runs down the left side of the drop box, from the top of the band to
    // the bottom corner.
    down(H - DH, H - 3, W - DW - 3, 0);
    down(3, H - 3, W - 3, 27);
}

void uClockStrip::drawCaption(RasterImage& target, int32_t W, int32_t H) {
    // Text can be measured and drawn only through the site, so a strip without one shows no
    // caption.
    if (!Site() || m_caption.empty()) {
        return;
    }
    TextEngine& engine = Site()->Text();
    const TextFont font = m_captionFont->Font();
    const int32_t room = (m_displayLogo ? m_logoLeft : W) - 3 - m_dropWidth - 3;
    // A caption too wide for the room loses whole characters at its end, with no mark to show it.
    const std::string text = fittingPrefix(engine, font, m_caption, room);
    const TextSize size = engine.Measure(font, text);
    // Centred in the part above the band: height 80, drop height 25 and text height 19 give y 18.
    engine.Draw(target, 9, rounded((H - m_dropHeight - size.Height) / 2.0), font,
                DrawnColour(m_captionTextColour), text);
}

void uClockStrip::clockTick() {
    if (!Site()) {
        return;
    }
    // One reading serves the clock, the countdown and the date, so they cannot disagree around a
    // change of hour or day.
    const double time = now();
    const double sinceMidnight = SecondsSinceMidnight(time);
    const float remaining = SecondsToTopOfHour(time);
    std::string text;
    switch (m_mode) {
    case cdmNormal:
        // The clock rounds down, since a second shows once it has begun; the countdowns below
        // round up.
        text = DateTimeUtility.FormatTime(std::floor(sinceMidnight), 2);
        break;
    case cdmCountDown:
        text = DateTimeUtility.FormatTime(wholeSecondsUp(remaining), 2);
        break;
    case cdmAutoPlay: {
        // Time left before the item must start: 600 seconds to the hour with a length of 180 shows
        // 420. It goes negative once the start has passed, and without an item it is the plain
        // time to the hour.
        const float left = m_autoPlay ? remaining - m_autoPlay->Length() : remaining;
        text = DateTimeUtility.FormatTime(wholeSecondsUp(left), 202);
        break;
    }
    default:
        break;
    }
    // Most of the drawing is skipped while the text stays the same. Whoever changes something else
    // in the box must clear m_lastTimeText first, as UpdateDisplay does.
    if (text != m_lastTimeText) {
        m_lastTimeText = text;
        const int32_t W = ScaleWidth();
        const int32_t H = ScaleHeight();
        RasterImage& target = Surface();
        const int32_t left = W - m_dropWidth - 6;
        const int32_t top = 3;
        // Stops short of the logo, or of the right edge when no logo is shown, because the fill
        // below would erase them.
        const int32_t right = m_displayLogo ? m_logoLeft - 1 : W - 4;
        const int32_t bottom = H - 3;
        Raster::FillRect(target, {left, top, right, bottom}, Renderer()->MainColour());
        TextEngine& engine = Site()->Text();
        const TextFont timeFont = m_timeFont->Font();
        const TextSize size = engine.Measure(timeFont, text);
        // With a subtitle the time moves up to make room below it; alone it is centred between top
        // and bottom.
        const double y = m_subTitle != cdsNo ? -2.0 : (bottom - top - size.Height) / 2.0 + top;
        // At width 600 with drop width 200 and no logo, left is 394 and right 596, so the centre
        // is 493.5, rounded to 494. The subtitle uses the same centre.
        const int32_t centre = rounded((right - 3 - left) / 2.0 + left);
        engine.Draw(target, rounded(centre - size.Width / 2.0), rounded(y), timeFont,
                    DrawnColour(m_timeTextColour), text);
        if (m_subTitle != cdsNo) {
            // Without an item the auto-play subtitle falls back to the date. The subtitle is drawn
            // together with the time, so a new item caption appears at the next change of the time
            // text or full repaint.
            const std::string sub = m_autoPlay && m_subTitle == cdsAutoPlay ? m_autoPlay->Caption()
                                                                             : DateTimeUtility.LongDate(time);
            const TextFont subFont = m_subTitleFont->Font();
            const std::string shown = fittingPrefix(engine, subFont, sub, right - left);
            const TextSize subSize = engine.Measure(subFont, shown);
            engine.Draw(target, rounded(centre - subSize.Width / 2.0), bottom - subSize.Height + 1, subFont,
                        DrawnColour(m_subTitleTextColour), shown);
        }
    }
    // Runs on each tick, drawn or not; UpdateDisplay relies on it, having no Refresh of its own.
    Refresh();
}

void uClockStrip::SetCaptionFont(const ComPtr<_StdFont>& font) {
    // Null is ignored, so the drawing code can use the font without testing it; the same holds for
    // the other two fonts.
    if (!font) {
        return;
    }
    m_captionFont = font;
    // The charset of the current locale replaces the one the font came with, as in the
    // constructor.
    m_captionFont->SetCharset(LocalisationFN::state().LocaleCharset);
    UpdateDisplay();
    PropertyChanged("CaptionFont");
}

void uClockStrip::SetSubTitleFont(const ComPtr<_StdFont>& font) {
    if (!font) {
        return;
    }
    m_subTitleFont = font;
    m_subTitleFont->SetCharset(LocalisationFN::state().LocaleCharset);
    UpdateDisplay();
    PropertyChanged("SubTitleFont");
}

void uClockStrip::SetTimeFont(const ComPtr<_StdFont>& font) {
    if (!font) {
        return;
    }
    m_timeFont = font;
    m_timeFont->SetCharset(LocalisationFN::state().LocaleCharset);
    UpdateDisplay();
    PropertyChanged("TimeFont");
}

// A colour set by the host follows the renderer exactly while it equals the renderer's text colour.
void uClockStrip::letTextColour(int32_t& colour, bool& follows, int32_t value, const char* name) {
    colour = value;
    // Decided anew on each set: choosing the renderer's present colour by hand also makes the
    // colour change with the renderer later.
    follows = value == Renderer()->TextColour();
    UpdateDisplay();
    PropertyChanged(name);
}

void uClockStrip::LetCaptionTextColour(int32_t colour) {
    letTextColour(m_captionTextColour, m_captionTextColourFollows, colour, "CaptionTextColour");
}

void uClockStrip::LetSubTitleTextColour(int32_t colour) {
    letTextColour(m_subTitleTextColour, m_subTitleTextColourFollows, colour, "SubTitleTextColour");
}

void uClockStrip::LetTimeTextColour(int32_t colour) {
    letTextColour(m_timeTextColour, m_timeTextColourFollows, colour, "TimeTextColour");
}

int32_t uClockStrip::DropHeight() {
    return rounded(m_dropHeight * kTwipsPerPixel);
}

int32_t uClockStrip::DropWidth() {
    return rounded(m_dropWidth * kTwipsPerPixel);
}

void uClockStrip::LetDropWidth(int32_t twips) {
    // The limits are in twips and apply before the conversion. At 15 twips to the pixel, 3000 is
    // stored as 200.
    let(m_dropWidth, rounded(GeneralUtility.Limit(twips, 6, 10000) / kTwipsPerPixel), OnSet::RepaintNotify,
        "DropWidth");
}

void uClockStrip::setCheckMarks() {
    // Outside the known modes the marks stay as they were.
    if (m_mode < cdmNormal || m_mode > cdmAutoPlay) {
        return;
    }
    m_menu[mnuDisplayClock].Checked = m_mode == cdmNormal;
    m_menu[mnuDisplayCountDown].Checked = m_mode == cdmCountDown;
    m_menu[mnuDisplayAutoPlayItem].Checked = m_mode == cdmAutoPlay;
}

void uClockStrip::LetClockDisplayMode(enClockDisplayMode mode) {
    if (mode == m_mode) {
        return;
    }
    const auto keep = KeepAlive();
    // Forces the box to be redrawn even if the new mode happens to yield the same text.
    m_lastTimeText.clear();
    m_mode = mode;
    setCheckMarks();
    clockTick();
    PropertyChanged("ClockDisplayMode");
    // The handlers get a copy, raised last, when mode, check marks and display already agree.
    enClockDisplayMode raised = mode;
    m_events.ClockDisplayModeChanged.RaiseGuarded(raised);
}

void uClockStrip::LetDisplayTopEdge(bool value) {
    let(m_displayTopEdge, value, OnSet::RepaintNotify, "DisplayTopEdge");
}

void uClockStrip::LetClockDisplayCaption(enClockDisplaySubTitle value) {
    if (value == m_subTitle) {
        return;
    }
    m_subTitle = value;
    m_lastTimeText.clear();
    UpdateDisplay();
    PropertyChanged("ClockDisplayCaption");
}

void uClockStrip::LetCaption(const std::string& caption) {
    let(m_caption, caption, OnSet::RepaintNotify, "Caption");
}

void uClockStrip::SetAutoPlay(const ComPtr<_cAutoPlay>& item) {
    // The old item must let go first, or its changes would still reach the menu. Passing null only
    // detaches.
    m_autoPlayChanged.Disconnect();
    m_autoPlay = item;
    if (m_autoPlay) {
        m_autoPlayChanged = m_autoPlay->Events().Changed.Connect(
            [this](std::string& reference, std::string& caption, float&) { autoPlayChanged(reference, caption); });
    }
}

void uClockStrip::autoPlayChanged(const std::string& reference, const std::string& caption) {
    cMenuEntry& item = m_menu[mnuDisplayAutoPlayItem];
    // Both entries start hidden and stay visible from the first change on, even after the item is
    // cleared.
    item.Visible = true;
    m_menu[mnuAutoPlayItemSep].Visible = true;
    // An empty reference means the item was cleared, which is how ClearItem reports it.
    if (!reference.empty()) {
        item.Text = "AutoPlay: " + caption;
        item.Enabled = true;
        m_menu[mnuAutoPlayRemove].Visible = true;
    } else {
        item.Text = kNoCartLoaded;
        item.Enabled = false;
        m_menu[mnuAutoPlayRemove].Visible = false;
    }
}

void uClockStrip::LetDisplayLogo(bool value) {
    let(m_displayLogo, value, OnSet::RepaintNotify, "DisplayLogo");
}

void uClockStrip::takeLogoSize() {
    // Without a holder the last known size stays in use.
    if (const auto holder = Renderer()->HolderForm()) {
        m_logoWidth = holder->picLogo.Width();
        m_logoHeight = holder->picLogo.Height();
    }
}

void uClockStrip::RendererChanged() {
    takeLogoSize();
    FactorsChanged();
}

void uClockStrip::FactorsChanged() {
    // Must come before the repaint, which draws with the holder and colours taken here.
    followRenderer();
    UpdateDisplay();
}

void uClockStrip::followRenderer() {
    m_holder = Renderer()->HolderForm();
    const int32_t text = Renderer()->TextColour();
    // Only colours that follow are replaced; one the host set to a different value survives a
    // change of renderer.
    if (m_captionTextColourFollows) {
        m_captionTextColour = text;
    }
    if (m_subTitleTextColourFollows) {
        m_subTitleTextColour = text;
    }
    if (m_timeTextColourFollows) {
        m_timeTextColour = text;
    }
}

void uClockStrip::InitProperties() {
    Properties().Init(*this, Walk::Stored);
    // Set between the two walks: the stored defaults are in place, and the setter walk that comes
    // next already draws.
    m_captionTextColourFollows = true;
    m_subTitleTextColourFollows = true;
    m_timeTextColourFollows = true;
    Properties().Init(*this, Walk::Setters);
}

void uClockStrip::ReadProperties(const cPropertyBag& bag) {
    Properties().Read(*this, bag, Walk::Stored);
    const int32_t text = Renderer()->TextColour();
    // Whether a colour follows is not stored, so it is worked out again from the value read and
    // the renderer's current text colour.
    m_captionTextColourFollows = m_captionTextColour == text;
    m_subTitleTextColourFollows = m_subTitleTextColour == text;
    m_timeTextColourFollows = m_timeTextColour == text;
    Properties().Read(*this, bag, Walk::Setters);
}

void uClockStrip::Resize() {
    const auto keep = KeepAlive();
    // The logo is centred in height and keeps the same margin at the right: at 600 by 80 a logo of
    // 60 by 40 gets top 20 and left 520.
    m_logoTop = rounded((ScaleHeight() - m_logoHeight) / 2.0);
    m_logoLeft = ScaleWidth() - m_logoTop - m_logoWidth;
    UpdateDisplay();
    m_events.Resize.RaiseGuarded();
}

void uClockStrip::Paint() {
    UpdateDisplay();
}

// The clock ticks only in a running host, never in a designer.
void uClockStrip::Show() {
    if (m_clock) {
        m_clock->SetEnabled(UserMode());
    }
}

void uClockStrip::Hide() {
    if (m_clock) {
        m_clock->SetEnabled(false);
    }
}

void uClockStrip::MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    auto fx = static_cast<float>(x);
    auto fy = static_cast<float>(y);
    m_events.MouseDown.RaiseGuarded(button, shift, fx, fy);
}

// Any button released over the drop box's columns, at any height, opens the menu.
void uClockStrip::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const auto keep = KeepAlive();
    auto fx = static_cast<float>(x);
    auto fy = static_cast<float>(y);
    m_events.MouseUp.RaiseGuarded(button, shift, fx, fy);
    // Tested after the event, since a handler may have changed the width or the site.
    if (x > ScaleWidth() - m_dropWidth && Site()) {
        const std::vector<cMenuEntry> entries(m_menu.begin(), m_menu.end());
        // A new token replaces the previous one, so a choice from an earlier menu no longer
        // counts.
        m_menuOpen = std::make_shared<bool>(true);
        Site()->PopupMenu(entries, x, y,
                          [this, alive = std::weak_ptr<bool>(m_alive),
                           open = std::weak_ptr<bool>(m_menuOpen)](int32_t entry) {
                              // The choice may arrive after the strip has ended or while it is
                              // ending, so nothing of the strip is touched before both tokens are
                              // checked.
                              const auto live = alive.lock();
                              if (live && *live && !open.expired()) {
                                  menuChosen(entry);
                              }
                          });
    }
}

// A menu open when the strip is disabled chooses nothing, even where its container leaves it open.
void uClockStrip::CancelMode() {
    // This is the only lasting owner of the token; dropping it makes the menu's weak copy expire.
    m_menuOpen.reset();
}

void uClockStrip::menuChosen(int32_t entry) {
    const auto keep = KeepAlive();
    switch (entry) {
    case mnuDisplayClock:
        LetClockDisplayMode(cdmNormal);
        break;
    case mnuDisplayCountDown:
        LetClockDisplayMode(cdmCountDown);
        break;
    case mnuDisplayAutoPlayItem:
        LetClockDisplayMode(cdmAutoPlay);
        break;
    case mnuAutoPlayRemove:
        if (m_autoPlay) {
            // ClearItem raises Changed, and a handler may give the strip another item meanwhile;
            // this reference keeps the one being cleared.
            const ComPtr<_cAutoPlay> item = m_autoPlay;
            item->ClearItem();
        }
        break;
    default:
        break;
    }
}

void uClockStrip::DblClick() {
    const auto keep = KeepAlive();
    m_events.DblClick.RaiseGuarded();
}

void uClockStrip::OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                              float x, float y, int16_t state) {
    const auto keep = KeepAlive();
    ComPtr<_DataObject> raised = data;
    auto tx = static_cast<float>(ContainerUnits(x));
    auto ty = static_cast<float>(ContainerUnits(y));
    // The effect is the caller's own variable, so what a handler sets goes back to the drag
    // source's side; the position goes out in the container's units.
    m_events.OLEDragOver.RaiseGuarded(raised, effect, button, shift, tx, ty, state);
}

void uClockStrip::OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                              float x, float y) {
    const auto keep = KeepAlive();
    ComPtr<_DataObject> raised = data;
    auto tx = static_cast<float>(ContainerUnits(x));
    auto ty = static_cast<float>(ContainerUnits(y));
    m_events.OLEDragDrop.RaiseGuarded(raised, effect, button, shift, tx, ty);
}

} // namespace krWidgets3
