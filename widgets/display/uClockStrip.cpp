/*
 * Draws a strip with a caption, a logo and a running time, and offers a popup menu that chooses
 * what the time shows. UpdateDisplay paints the whole surface and ends in clockTick, which also
 * runs on the site's timer and repaints the time area when its text has changed. Colours and
 * bitmaps come from the renderer, which has to be set before anything is drawn and reports its
 * changes to factorsChanged. Without a site no text is drawn and no timer exists.
 */
#include "uClockStrip.h"

#include "LocalisationFN.h"
#include "RasterOps.h"
#include "TextEngine.h"
#include "cAmbientProperties.h"
#include "cAutoPlay.h"
#include "cDateTimeUtility.h"
#include "cGeneralUtility.h"
#include "cGraphicsRenderer.h"
#include "cGraphicsRendererObject.h"
#include "frmGraphicsHolder.h"
#include "modGraphicsRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace krWidgets3 {

namespace {

constexpr double kTwipsPerPixel = 15.0;
// The tick is a poll: clockTick works out the time afresh from now(), so a late tick loses
// nothing.
constexpr int32_t kClockInterval = 250;
constexpr int32_t kLogoKey = 0xD0A89F;
constexpr int32_t kDefaultTextColour = 0x793D00;
constexpr const char* kNoCartLoaded = "AutoPlay: (No Cart loaded)";

// Stored colours stay as they were set and are translated when drawn, so WriteProperties saves the
// untranslated value.
int32_t drawn(int32_t colour) {
    return GeneralUtility.TranslateColour(colour);
}

int32_t rounded(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

// A write whose failure the strip ignores.
template <typename Write> void ignoringErrors(Write write) {
    try {
        write();
    } catch (...) {
    }
}

// The longest prefix, in whole characters, whose width is at most room; the whole text when none fits.
std::string fittingPrefix(TextEngine& engine, const TextFont& font, const std::string& text, double room) {
    std::vector<size_t> ends;
    for (size_t i = 1; i <= text.size(); ++i) {
        // A UTF-8 continuation byte has 10 as its top bits, so a cut is allowed only where the
        // next byte is not one. For the bytes 61 C3 A9 the lengths 1 and 3 are kept, while 2,
        // inside the second character, is skipped.
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ends.push_back(i);
        }
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        const std::string prefix = text.substr(0, *end);
        if (engine.Measure(font, prefix).Width <= room) {
            return prefix;
        }
    }
    return text;
}

TextFont arial(double size, bool bold, int16_t charset) {
    TextFont font;
    font.Name = "Arial";
    font.Size = size;
    font.SetBold(bold);
    font.Charset = charset;
    return font;
}

// Counts up to the next whole second unless already whole.
double wholeSecondsUp(float seconds) {
    // With 59.2 seconds left a countdown shows 60, and it reaches zero only when no time is left.
    return std::ceil(static_cast<double>(seconds));
}

} // namespace

// m_initialising keeps factorsChanged, which SetRenderer calls, from drawing before the fonts
// exist. The renderer acquired here is matched by the release in the destructor, even if the host
// sets another in between.
uClockStrip::uClockStrip() : cDrawnControl("uClockStrip") {
    m_initialising = true;
    InitLocalisation(true);
    SetRenderer(AcquireGlobalRenderer());
    TextFont font;
    font.Charset = LocalisationFN::state().LocaleCharset;
    m_captionFont = cStdFont::New(font);
    m_subTitleFont = cStdFont::New(font);
    m_timeFont = cStdFont::New(font);
    // Matches no display mode, so the first LetClockDisplayMode gets past its test for an
    // unchanged mode.
    m_mode = -1;
    m_menu[mnuDisplayClock] = {"Display &Clock"};
    m_menu[mnuDisplayCountDown] = {"Display Count&down"};
    m_menu[mnuAutoPlayItemSep] = {"-"};
    m_menu[mnuDisplayAutoPlayItem] = {kNoCartLoaded, false, false, true};
    m_menu[mnuAutoPlayRemove] = {"Remove the Auto-Play item", false, true, false};
    m_initialising = false;
}

// The timer goes first, so no tick reaches a strip that is ending.
uClockStrip::~uClockStrip() {
    // A menu callback may still be pending, and the m_alive flag tells it that the strip is gone.
    // The event connections are cut because their handlers capture this.
    m_clock.reset();
    *m_alive = false;
    m_autoPlayChanged.Disconnect();
    m_autoPlay = nullptr;
    m_holder.reset();
    m_factorsChanged.Disconnect();
    m_renderer.reset();
    ReleaseGlobalRenderer();
}

void uClockStrip::SiteChanged() {
    m_clock.reset();
    if (!Site()) {
        return;
    }
    m_clock = Site()->Timers().CreateTimer();
    m_clock->SetInterval(kClockInterval);
    m_clock->OnTimer = [this] { clockTick(); };
}

double uClockStrip::now() const {
    return Site() ? Site()->Now() : DateTimeUtility.Now();
}

void uClockStrip::UpdateDisplay() {
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    RasterImage& target = Surface();
    Raster::FillRect(target, {0, 0, W, H}, m_renderer->MainColour());
    drawOutline(target, W, H);
    if (m_holder) {
        const RasterImage& wave = m_holder->picRenderWave;
        // The wave stands on the bottom edge and ends where the drop box begins: with a width of
        // 800, a drop of 200 and a wave of 50, it starts at 550.
        Raster::Copy(target, W - m_dropWidth - wave.Width(), H - wave.Height(), wave.Width(), wave.Height(), wave,
                     0, 0);
        if (m_displayLogo) {
            const RasterImage& logo = m_holder->picLogo;
            Raster::KeyedCopy(target, m_logoLeft, m_logoTop, logo.Width(), logo.Height(), logo, 0, 0,
                              logo.Width(), logo.Height(), kLogoKey);
        }
    }
    drawCaption(target, W, H);
    // The fill above wiped the old time, so the last text is forgotten to make clockTick draw it
    // again even if it is the same.
    m_lastTimeText.clear();
    clockTick();
}

// Frames a shape that has the full width down to H - DH and goes on to the bottom only in the
// right-hand drop box. Corners are copied as they are, and 3 by 3 edge pieces are stretched to
// length. For W 800, H 60, DW 200 and DH 25, the lower edge of the left part lies at y 32, and the
// drop box's left edge at x 597 runs from y 35 to 57.
void uClockStrip::drawOutline(RasterImage& target, int32_t W, int32_t H) {
    if (!m_holder) {
        return;
    }
    const RasterImage& panels = m_holder->picRenderPanels;
    const int32_t DW = m_dropWidth;
    const int32_t DH = m_dropHeight;
    auto corner = [&](int32_t x, int32_t y, int32_t sx, int32_t sy) {
        Raster::Copy(target, x, y, 3, 3, panels, sx, sy);
    };
    auto across = [&](int32_t from, int32_t to, int32_t y, int32_t sy) {
        // On a strip too small for its corners the length is zero or negative, and the edge is
        // skipped.
        if (from < to) {
            Raster::StretchCopy(target, from, y, to - from, 3, panels, 3, sy, 3, 3);
        }
    };
    auto down = [&](int32_t from, int32_t to, int32_t x, int32_t sx) {
        if (from < to) {
            Raster::StretchCopy(target, x, from, 3, to - from, panels, sx, 3, 3, 3);
        }
    };
    corner(W - 3, H - 3, 27, 27);
    corner(W - DW - 3, H - 3, 0, 27);
    corner(0, 0, 0, 0);
    corner(W - 3, 0, 27, 0);
    if (m_displayTopEdge) {
        across(3, W - 3, 0, 0);
    }
    Raster::FillRect(target, {0, H - DH, W - DW - 4, H}, m_renderer->LightColour());
    corner(0, H - DH - 3, 0, 27);
    across(3, W - DW - 3, H - DH - 3, 27);
    across(W - DW, W - 3, H - 3, 27);
    down(3, H - DH - 3, 0, 0);
    down(H - DH, H - 3, W - DW - 3, 0);
    down(3, H - 3, W - 3, 27);
}

// The room is what lies left of the logo, less the drop width and two margins of 3: a logo at 740
// and a drop of 200 leave 534. The text is centred in the height above the drop, so H 60, a drop
// of 25 and text 15 high give y 10.
void uClockStrip::drawCaption(RasterImage& target, int32_t W, int32_t H) {
    if (!Site() || m_caption.empty()) {
        return;
    }
    TextEngine& engine = Site()->Text();
    const TextFont font = m_captionFont->Font();
    const int32_t room = (m_displayLogo ? m_logoLeft : W) - 3 - m_dropWidth - 3;
    const std::string text = fittingPrefix(engine, font, m_caption, room);
    const TextSize size = engine.Measure(font, text);
    engine.Draw(target, 9, rounded((H - m_dropHeight - size.Height) / 2.0), font, drawn(m_captionTextColour),
                text);
}

void uClockStrip::clockTick() {
    if (!Site()) {
        return;
    }
    const double time = now();
    const double sinceMidnight = SecondsSinceMidnight(time);
    const float remaining = SecondsToTopOfHour(time);
    std::string text;
    switch (m_mode) {
    case cdmNormal:
        // The clock rounds down and the countdowns round up: with 0.6 seconds to go the clock
        // still shows the running second and the countdown shows 1, so both change on the whole
        // second.
        text = DateTimeUtility.FormatTime(std::floor(sinceMidnight), 2);
        break;
    case cdmCountDown:
        text = DateTimeUtility.FormatTime(wholeSecondsUp(remaining), 2);
        break;
    case cdmAutoPlay: {
        // The time left until the item has to start if it is to end with the countdown. With 600
        // seconds remaining and a length of 180 this gives 420; when less time remains than the
        // item lasts, it falls below zero.
        const float left = m_autoPlay ? remaining - m_autoPlay->Length() : remaining;
        text = DateTimeUtility.FormatTime(wholeSecondsUp(left), 202);
        break;
    }
    default:
        break;
    }
    // The subtitle is inside this test too, so a new date or item caption appears with the next
    // change of the time text or a full repaint.
    if (text != m_lastTimeText) {
        m_lastTimeText = text;
        const int32_t W = ScaleWidth();
        const int32_t H = ScaleHeight();
        RasterImage& target = Surface();
        const int32_t left = W - m_dropWidth - 6;
        const int32_t top = 3;
        const int32_t right = m_displayLogo ? m_logoLeft - 1 : W - 4;
        const int32_t bottom = H - 3;
        Raster::FillRect(target, {left, top, right, bottom}, m_renderer->MainColour());
        TextEngine& engine = Site()->Text();
        const TextFont timeFont = m_timeFont->Font();
        const TextSize size = engine.Measure(timeFont, text);
        // A subtitle takes the lower part, so the time moves up to a fixed -2; without one it is
        // centred. For a top of 3, a bottom of 57 and text 30 high, y is 15.
        const double y = m_subTitle != cdsNo ? -2.0 : (bottom - top - size.Height) / 2.0 + top;
        const int32_t centre = rounded((right - 3 - left) / 2.0 + left);
        engine.Draw(target, rounded(centre - size.Width / 2.0), rounded(y), timeFont, drawn(m_timeTextColour),
                    text);
        if (m_subTitle != cdsNo) {
            const std::string sub = m_autoPlay && m_subTitle == cdsAutoPlay ? m_autoPlay->Caption()
                                                                             : DateTimeUtility.LongDate(time);
            const TextFont subFont = m_subTitleFont->Font();
            const std::string shown = fittingPrefix(engine, subFont, sub, right - left);
            const TextSize subSize = engine.Measure(subFont, shown);
            engine.Draw(target, rounded(centre - subSize.Width / 2.0), bottom - subSize.Height + 1, subFont,
                        drawn(m_subTitleTextColour), shown);
        }
    }
    // Runs for unchanged text as well, because UpdateDisplay relies on it to show what it has just
    // painted.
    Refresh();
}

// A null font is ignored. The strip keeps the caller's font object, not a copy, so setting the
// locale's charset changes the font for the caller as well.
void uClockStrip::SetCaptionFont(const ComPtr<_StdFont>& font) {
    if (!font) {
        return;
    }
    m_captionFont = font;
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

// Setting the renderer's current text colour makes the caption follow later renderer changes;
// another colour stays fixed. If the renderer uses 0x793D00, setting that value follows, while 0
// is kept.
void uClockStrip::LetCaptionTextColour(int32_t colour) {
    m_captionTextColour = colour;
    m_captionTextColourFollows = colour == m_renderer->TextColour();
    UpdateDisplay();
    PropertyChanged("CaptionTextColour");
}

void uClockStrip::LetSubTitleTextColour(int32_t colour) {
    m_subTitleTextColour = colour;
    m_subTitleTextColourFollows = colour == m_renderer->TextColour();
    UpdateDisplay();
    PropertyChanged("SubTitleTextColour");
}

void uClockStrip::LetTimeTextColour(int32_t colour) {
    m_timeTextColour = colour;
    m_timeTextColourFollows = colour == m_renderer->TextColour();
    UpdateDisplay();
    PropertyChanged("TimeTextColour");
}

int32_t uClockStrip::DropHeight() {
    return rounded(m_dropHeight * kTwipsPerPixel);
}

int32_t uClockStrip::DropWidth() {
    return rounded(m_dropWidth * kTwipsPerPixel);
}

// The limits are in twips and apply before the division: 3000 gives 200 pixels, and 20000 is cut
// to 10000, which gives 667.
void uClockStrip::LetDropWidth(int32_t twips) {
    m_dropWidth = rounded(GeneralUtility.Limit(twips, 6, 10000) / kTwipsPerPixel);
    UpdateDisplay();
    PropertyChanged("DropWidth");
}

void uClockStrip::setCheckMarks() {
    if (m_mode < cdmNormal || m_mode > cdmAutoPlay) {
        return;
    }
    m_menu[mnuDisplayClock].Checked = m_mode == cdmNormal;
    m_menu[mnuDisplayCountDown].Checked = m_mode == cdmCountDown;
    m_menu[mnuDisplayAutoPlayItem].Checked = m_mode == cdmAutoPlay;
}

// The mode, the menu marks and the drawn time are in place before the handlers run. Setting the
// current mode again raises nothing. A handler may drop the last outside reference to the strip,
// so keep holds it until the method ends.
void uClockStrip::LetClockDisplayMode(enClockDisplayMode mode) {
    if (mode == m_mode) {
        return;
    }
    const ComPtr<_uClockStrip> keep(this);
    m_lastTimeText.clear();
    m_mode = mode;
    setCheckMarks();
    clockTick();
    PropertyChanged("ClockDisplayMode");
    enClockDisplayMode raised = mode;
    m_events.ClockDisplayModeChanged.RaiseGuarded(raised);
}

void uClockStrip::LetDisplayTopEdge(bool value) {
    m_displayTopEdge = value;
    UpdateDisplay();
    PropertyChanged("DisplayTopEdge");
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
    m_caption = caption;
    UpdateDisplay();
    PropertyChanged("Caption");
}

// The old item is disconnected before it is replaced, so it can no longer change the menu. Setting
// an item leaves the menu as it is; the entry is filled by the item's Changed event.
void uClockStrip::SetAutoPlay(const ComPtr<_cAutoPlay>& item) {
    m_autoPlayChanged.Disconnect();
    m_autoPlay = item;
    if (m_autoPlay) {
        m_autoPlayChanged = m_autoPlay->Events().Changed.Connect(
            [this](std::string& reference, std::string& caption, float&) { autoPlayChanged(reference, caption); });
    }
}

// An empty reference stands for no item. From the first event on, the entry and its separator stay
// visible, and the reference decides whether the entry is enabled and the remove entry shown.
void uClockStrip::autoPlayChanged(const std::string& reference, const std::string& caption) {
    cMenuEntry& item = m_menu[mnuDisplayAutoPlayItem];
    item.Visible = true;
    m_menu[mnuAutoPlayItemSep].Visible = true;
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
    m_displayLogo = value;
    UpdateDisplay();
    PropertyChanged("DisplayLogo");
}

ComPtr<_cGraphicsRenderer> uClockStrip::GraphicsRenderer() {
    return cGraphicsRendererObject::For(m_renderer);
}

void uClockStrip::SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) {
    SetRenderer(cGraphicsRendererObject::RendererOf(renderer, "uClockStrip.GraphicsRenderer"));
}

// A null renderer is ignored, so m_renderer stays set until the destructor. The logo size is
// stored for Resize, which works out the logo's position.
void uClockStrip::SetRenderer(const std::shared_ptr<cGraphicsRenderer>& renderer) {
    if (!renderer) {
        return;
    }
    m_renderer = renderer;
    m_factorsChanged = m_renderer->FactorsChanged.Connect([this] { factorsChanged(); });
    if (const auto holder = m_renderer->HolderForm()) {
        m_logoWidth = holder->picLogo.Width();
        m_logoHeight = holder->picLogo.Height();
    }
    factorsChanged();
}

void uClockStrip::factorsChanged() {
    m_holder = m_renderer->HolderForm();
    const int32_t text = m_renderer->TextColour();
    if (m_captionTextColourFollows) {
        m_captionTextColour = text;
    }
    if (m_subTitleTextColourFollows) {
        m_subTitleTextColour = text;
    }
    if (m_timeTextColourFollows) {
        m_timeTextColour = text;
    }
    if (!m_initialising) {
        UpdateDisplay();
    }
}

// The text colours start with their follow flags set, so the next renderer change replaces them
// even if the default differs from the renderer's colour. The mode is set last because that draws.
void uClockStrip::InitProperties() {
    const int16_t charset = LocalisationFN::state().LocaleCharset;
    m_captionFont->SetFont(arial(12, true, charset));
    m_subTitleFont->SetFont(arial(8, false, charset));
    m_timeFont->SetFont(arial(24, true, charset));
    m_dropHeight = 25;
    m_dropWidth = 200;
    m_captionTextColour = kDefaultTextColour;
    m_subTitleTextColour = kDefaultTextColour;
    m_timeTextColour = kDefaultTextColour;
    m_captionTextColourFollows = true;
    m_subTitleTextColourFollows = true;
    m_timeTextColourFollows = true;
    m_subTitle = cdsNo;
    m_displayTopEdge = true;
    m_displayLogo = true;
    LetClockDisplayMode(cdmNormal);
}

void uClockStrip::ReadProperties(const cPropertyBag& bag) {
    // A missing key keeps the present font object; a found one gets a new object, so a font shared
    // with a caller is not changed.
    auto readFont = [&bag](const char* key, ComPtr<_StdFont>& font) {
        if (bag.Contains(key)) {
            font = cStdFont::New(bag.Read<TextFont>(key, font->Font()));
        }
    };
    readFont("CaptionFont", m_captionFont);
    readFont("SubTitleFont", m_subTitleFont);
    readFont("TimeFont", m_timeFont);
    m_subTitle = static_cast<enClockDisplaySubTitle>(bag.Read<int32_t>("ClockDisplayCaption", 0));
    m_displayLogo = bag.Read<bool>("DisplayLogo", true);
    m_caption = bag.Read<std::string>("Caption", std::string());
    m_dropHeight = bag.Read<int32_t>("DropHeight", 25);
    m_dropWidth = bag.Read<int32_t>("DropWidth", 200);
    m_displayTopEdge = bag.Read<bool>("DisplayTopEdge", true);
    m_captionTextColour = bag.Read<int32_t>("CaptionTextColour", kDefaultTextColour);
    m_subTitleTextColour = bag.Read<int32_t>("SubTitleTextColour", kDefaultTextColour);
    m_timeTextColour = bag.Read<int32_t>("TimeTextColour", kDefaultTextColour);
    // The follow flags are not saved but worked out by comparing the loaded colours with the
    // renderer's. A saved colour that differs from the present renderer's therefore stays fixed.
    const int32_t text = m_renderer->TextColour();
    m_captionTextColourFollows = m_captionTextColour == text;
    m_subTitleTextColourFollows = m_subTitleTextColour == text;
    m_timeTextColourFollows = m_timeTextColour == text;
    // Comes last, because it draws and raises an event, and both should see the values read above.
    LetClockDisplayMode(static_cast<enClockDisplayMode>(bag.Read<int32_t>("ClockDisplayMode", 0)));
}

// The drop sizes are kept in pixels, although the properties show twips.
void uClockStrip::WriteProperties(cPropertyBag& bag) {
    // One guard per write, so a failed one does not stop those after it.
    ignoringErrors([&] { bag.WriteProperty("CaptionFont", m_captionFont->Font(), TextFont{}); });
    ignoringErrors([&] { bag.WriteProperty("SubTitleFont", m_subTitleFont->Font(), TextFont{}); });
    ignoringErrors([&] { bag.WriteProperty("TimeFont", m_timeFont->Font(), TextFont{}); });
    ignoringErrors([&] { bag.WriteProperty("ClockDisplayMode", m_mode, int32_t{0}); });
    ignoringErrors([&] { bag.WriteProperty("DisplayLogo", m_displayLogo, true); });
    ignoringErrors([&] { bag.WriteProperty("CaptionTextColour", m_captionTextColour, kDefaultTextColour); });
    ignoringErrors([&] { bag.WriteProperty("SubTitleTextColour", m_subTitleTextColour, kDefaultTextColour); });
    ignoringErrors([&] { bag.WriteProperty("TimeTextColour", m_timeTextColour, kDefaultTextColour); });
    ignoringErrors([&] { bag.WriteProperty("ClockDisplayCaption", int32_t{m_subTitle}, int32_t{0}); });
    ignoringErrors([&] { bag.WriteProperty("Caption", m_caption, std::string()); });
    ignoringErrors([&] { bag.WriteProperty("DropHeight", m_dropHeight, int32_t{25}); });
    ignoringErrors([&] { bag.WriteProperty("DropWidth", m_dropWidth, int32_t{200}); });
    ignoringErrors([&] { bag.WriteProperty("DisplayTopEdge", m_displayTopEdge, true); });
}

// The logo is centred in the height and gets the same margin at the right as above: a strip of 800
// by 60 and a logo of 50 by 40 give top 10 and left 740. Drawing comes after, as it uses both
// positions.
void uClockStrip::Resize() {
    const ComPtr<_uClockStrip> keep(this);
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
    const ComPtr<_uClockStrip> keep(this);
    auto fx = static_cast<float>(x);
    auto fy = static_cast<float>(y);
    m_events.MouseDown.RaiseGuarded(button, shift, fx, fy);
}

// Any button released over the drop box's columns, at any height, opens the menu.
void uClockStrip::MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) {
    const ComPtr<_uClockStrip> keep(this);
    auto fx = static_cast<float>(x);
    auto fy = static_cast<float>(y);
    m_events.MouseUp.RaiseGuarded(button, shift, fx, fy);
    // Tested after the event, since a handler may have changed the width or the site. With a width
    // of 800 and a drop of 200, x 601 opens the menu and 600 does not.
    if (x > ScaleWidth() - m_dropWidth && Site()) {
        const std::vector<cMenuEntry> entries(m_menu.begin(), m_menu.end());
        // The choice may arrive after the strip has ended, so the callback holds a weak reference
        // to the flag and acts only if the flag still exists and is true.
        Site()->PopupMenu(entries, x, y, [this, alive = std::weak_ptr<bool>(m_alive)](int32_t entry) {
            const auto live = alive.lock();
            if (live && *live) {
                menuChosen(entry);
            }
        });
    }
}

void uClockStrip::menuChosen(int32_t entry) {
    const ComPtr<_uClockStrip> keep(this);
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
            // The local reference keeps the item alive if clearing it leads a handler to replace
            // m_autoPlay.
            const ComPtr<_cAutoPlay> item = m_autoPlay;
            item->ClearItem();
        }
        break;
    default:
        break;
    }
}

void uClockStrip::DblClick() {
    const ComPtr<_uClockStrip> keep(this);
    m_events.DblClick.RaiseGuarded();
}

// Converts for a container that measures in twips, whatever the case of the unit's name: 10 pixels
// become 150. With other units, or without a site, the value stays in pixels.
float uClockStrip::dragUnits(float pixels) const {
    std::string units = Site() ? Site()->Ambient().ScaleUnits : std::string();
    std::transform(units.begin(), units.end(), units.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return units == "twip" ? pixels * static_cast<float>(kTwipsPerPixel) : pixels;
}

// effect is the caller's own variable, so a handler's choice goes back to the caller; the data
// pointer and the coordinates are local copies, and changes to them stay here.
void uClockStrip::OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                              float x, float y, int16_t state) {
    const ComPtr<_uClockStrip> keep(this);
    ComPtr<_DataObject> raised = data;
    float tx = dragUnits(x);
    float ty = dragUnits(y);
    m_events.OLEDragOver.RaiseGuarded(raised, effect, button, shift, tx, ty, state);
}

void uClockStrip::OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t button, int16_t shift,
                              float x, float y) {
    const ComPtr<_uClockStrip> keep(this);
    ComPtr<_DataObject> raised = data;
    float tx = dragUnits(x);
    float ty = dragUnits(y);
    m_events.OLEDragDrop.RaiseGuarded(raised, effect, button, shift, tx, ty);
}

} // namespace krWidgets3
