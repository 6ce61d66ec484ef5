/*
 * Tests uClockStrip pixel by pixel and event by event, without a window. The fixture puts a strip
 * on a headless site whose time stands still and gives it a private renderer with position-coded
 * sheets, so a surface pixel tells which sheet pixel was copied there. Text is checked by counting
 * pixels of its colour, as the fake engine draws cells of known size. Setters, mouse calls and the
 * site's manual timers drive the strip; the results are read from its surface, the fixture's log
 * and what the site recorded.
 */
#include "widgets/clockstrip/uClockStrip.h"

#include "platform/controlhost/cHeadlessSite.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/raster/FakeTextEngine.h"
#include "platform/utility/cDateTimeUtility.h"
#include "widgets/clockstrip/cAutoPlay.h"
#include "widgets/localisation/LocalisationFN.h"
#include "widgets/renderer/cGraRendSvc.h"
#include "widgets/renderer/cGraphicsRenderer.h"
#include "widgets/renderer/cGraphicsRendererObject.h"
#include "widgets/renderer/frmGraphicsHolder.h"
#include "widgets/renderer/modGraphicsRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace krWidgets3;

namespace {

constexpr double kDay = 46000.0;
// The caption and the subtitle get colours of their own, so that count can pick out one text by
// exact match.
constexpr int32_t kInk = 0x0000FE;
constexpr int32_t kSubInk = 0x00FE00;

// With the hour left at 10, before(299.2) is 39600 - 299.2 = 39300.8 seconds into the day,
// 10:55:00.8.
double before(double seconds, int hour = 10) {
    return kDay + ((hour + 1) * 3600.0 - seconds) / 86400.0;
}

// Each pixel names its own place: x in the red byte, y in the green byte, and a blue byte that tells the sheet.
RasterImage positionSheet(int32_t width, int32_t height, int32_t tag) {
    RasterImage sheet(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Each coordinate must stay below 256 to fit its byte; the largest sheet here is 60 by
            // 60.
            sheet.SetPixel(x, y, x | (y << 8) | (tag << 16));
        }
    }
    return sheet;
}

// The colour expected where the panel sheet's pixel (x, y) was copied: panel(27, 27) is 0x5A1B1B.
// The tags in this function and the next two must match those given to positionSheet in SetUp.
int32_t panel(int32_t x, int32_t y) {
    return x | (y << 8) | (0x5A << 16);
}
int32_t wave(int32_t x, int32_t y) {
    return x | (y << 8) | (0x6B << 16);
}
int32_t logo(int32_t x, int32_t y) {
    return x | (y << 8) | (0x7C << 16);
}

// Pixels of the colour inside the rectangle.
int count(const RasterImage& image, int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Right and bottom are outside the rectangle, so the full width and height can be passed.
    int n = 0;
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            n += image.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

// Glyphs the fake engine draws for the text: every character but blanks.
int glyphs(const std::string& text) {
    int n = 0;
    for (const char c : text) {
        // The mask test skips the continuation bytes of UTF-8, so an accented letter of two bytes
        // counts once. "AP: News" gives 7, as its blank draws nothing.
        n += (c != ' ' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) ? 1 : 0;
    }
    return n;
}

// A strip on a headless site with a fixed clock and a private renderer whose panel, wave and logo sheets are
// position-coded (the logo 10 by 8, its top-left pixel the key colour).
class ClockStripTest : public ::testing::Test {
public:
    void SetUp() override {
        // The sheets are replaced before the strip gets the renderer, so its first painting with
        // it already uses them.
        renderer = cGraRendSvc().NewGraphicsRenderer();
        holder = renderer->HolderForm();
        holder->picRenderPanels = positionSheet(60, 60, 0x5A);
        holder->picRenderWave = positionSheet(47, 28, 0x6B);
        holder->picLogo = positionSheet(10, 8, 0x7C);
        holder->picLogo.SetPixel(0, 0, 0xD0A89F);
        site.FixedNow = before(299.2);
        strip = MakeObject<uClockStrip>();
        // The site comes before InitProperties, and the strip is given only a pointer to it, so
        // TearDown takes it away again.
        strip->SetSite(&site);
        strip->InitProperties();
        strip->SetRenderer(renderer);
        log.clear();
        auto& events = strip->Events();
        connections.push_back(events.ClockDisplayModeChanged.Connect([this](enClockDisplayMode& mode) {
            // The time text is logged from inside the handler, which shows whether it was already
            // brought up to date when the event was raised.
            log += "ModeChanged(" + std::to_string(mode) + "," + strip->LastTimeText() + ") ";
        }));
        connections.push_back(events.MouseUp.Connect([this](int16_t&, int16_t&, float& x, float& y) {
            log += "MouseUp(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + ") ";
        }));
        connections.push_back(events.OLEDragDrop.Connect(
            [this](ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float& x, float& y) {
                log += "OLEDragDrop(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + ") ";
            }));
    }
    void TearDown() override {
        connections.clear();
        // Some tests end the strip themselves and leave this null.
        if (strip) {
            strip->SetSite(nullptr);
        }
    }

    const RasterImage& Surface() { return strip->Surface(); }

    std::shared_ptr<cGraphicsRenderer> renderer;
    std::shared_ptr<frmGraphicsHolder> holder;
    cHeadlessSite site;
    ComPtr<uClockStrip> strip;
    std::string log;
    std::vector<EventConnection> connections;
};

struct PixelCase {
    const char* name;
    int32_t x;
    int32_t y;
    int32_t colour;
};

void expectPixels(const RasterImage& image, const std::vector<PixelCase>& cases) {
    for (const PixelCase& c : cases) {
        EXPECT_EQ(image.Pixel(c.x, c.y), c.colour) << c.name << " at " << c.x << "," << c.y;
    }
}

// Mode 7 shows no time, so the time box never covers the outline.
TEST_F(ClockStripTest, OutlineLightStripAndWave) {
    strip->LetDisplayLogo(false);
    strip->LetClockDisplayMode(static_cast<enClockDisplayMode>(7));
    strip->SetSize(400, 60);
    const int32_t main = renderer->MainColour();
    // The drop box is 200 pixels wide and starts at 400 - 200 = 200. Corners are copied as they
    // are, 397 to 399 from panel columns 27 to 29, while edges stretch three sheet pixels over
    // their length. The top edge runs over 394 pixels from x 3, so x 200 lies 197 * 3 / 394 = 1.5
    // columns in and shows column 3 + 1 = 4. The wave ends at the drop box: 200 - 47 = 153 across
    // and 60 - 28 = 32 down.
    expectPixels(Surface(), {
                                {"bottom-right corner", 397, 57, panel(27, 27)},
                                {"bottom-right corner end", 399, 59, panel(29, 29)},
                                {"drop box foot under the wave", 197, 57, wave(44, 25)},
                                {"top-left corner", 0, 0, panel(0, 0)},
                                {"top-right corner", 397, 0, panel(27, 0)},
                                {"top edge start", 3, 0, panel(3, 0)},
                                {"top edge middle", 200, 1, panel(4, 1)},
                                {"top edge end", 396, 2, panel(5, 2)},
                                {"light strip", 100, 50, renderer->LightColour()},
                                {"light strip end", 195, 35, wave(42, 3)},
                                {"light strip left", 1, 59, renderer->LightColour()},
                                {"caption bar foot", 0, 32, panel(0, 27)},
                                {"caption bar bottom edge", 3, 32, panel(3, 27)},
                                {"caption bar bottom edge middle", 100, 33, panel(4, 28)},
                                {"drop box bottom edge", 200, 57, panel(3, 27)},
                                {"caption bar left edge", 0, 3, panel(0, 3)},
                                {"caption bar left edge end", 2, 31, panel(2, 5)},
                                {"right edge", 397, 3, panel(27, 3)},
                                {"right edge end", 399, 56, panel(29, 5)},
                                {"wave top-left", 153, 32, wave(0, 0)},
                                {"wave bottom-right", 199, 59, wave(46, 27)},
                                {"fill of the drop box", 300, 20, main},
                                {"fill of the caption bar", 100, 15, main},
                                {"below the light strip's end", 152, 34, panel(5, 29)},
                            });
}

TEST_F(ClockStripTest, TopEdgeOffAndDropBoxWiderThanControl) {
    strip->LetDisplayLogo(false);
    strip->LetClockDisplayMode(static_cast<enClockDisplayMode>(7));
    strip->LetDisplayTopEdge(false);
    strip->SetSize(150, 60);
    const int32_t main = renderer->MainColour();
    // The drop box would start at 150 - 200 = -50, so it covers the whole width and its bottom
    // edge begins outside the surface. No room is left for the light strip or the bar's bottom
    // edge, and with the top edge off the two top corners still have to appear.
    expectPixels(Surface(), {
                                {"top-left corner still drawn", 2, 2, panel(2, 2)},
                                {"top-right corner still drawn", 147, 0, panel(27, 0)},
                                {"no top edge", 75, 0, main},
                                {"caption bar foot", 0, 32, panel(0, 27)},
                                {"no caption bar bottom edge", 10, 33, main},
                                {"no light strip", 10, 50, main},
                                {"drop box bottom edge clipped", 0, 57, panel(3, 27)},
                                {"bottom-right corner", 147, 57, panel(27, 27)},
                            });
}

TEST_F(ClockStripTest, LogoFollowsResizeWithItsKeyLeftOut) {
    strip->LetClockDisplayMode(static_cast<enClockDisplayMode>(7));
    strip->SetSize(400, 60);
    // Top (60 - 8) / 2 = 26, left 400 - 26 - 10 = 364.
    EXPECT_EQ(Surface().Pixel(365, 27), logo(1, 1));
    strip->SetSize(500, 51);
    // Top (51 - 8) / 2 = 21.5, to the even 22; left 500 - 22 - 10 = 468.
    const int32_t main = renderer->MainColour();
    // The logo's last pixel is 468 + 9 = 477 across and 22 + 7 = 29 down, so x 478 is already
    // fill. Its top-left pixel has the key colour and lets the fill show.
    expectPixels(Surface(), {{"logo", 469, 23, logo(1, 1)},
                             {"logo end", 477, 29, logo(9, 7)},
                             {"key left out", 468, 22, main},
                             {"beside the logo", 478, 29, main}});
    strip->LetDisplayLogo(false);
    // Switching the logo off has to repaint at once, as nothing else here asks for it.
    EXPECT_EQ(Surface().Pixel(469, 23), main);
}

struct TimeCase {
    const char* name;
    int32_t mode;
    double now;
    // A function and not an item, so each item is made when its case runs. A null function stands
    // for no object at all, which differs from an object without an item.
    std::function<ComPtr<_cAutoPlay>()> item;
    std::string text;
};

TEST_F(ClockStripTest, TimeTextByMode) {
    auto loaded = [](float length) {
        return [length] {
            auto item = MakeObject<cAutoPlay>();
            item->SetItem("R", "News", length);
            return ComPtr<_cAutoPlay>(item.get());
        };
    };
    // The time of day cuts 10:55:00.8 down to the second, while the countdowns round up: 299.2
    // becomes 300, or 5:00. With an item its length is taken off first: 299.2 - 180 = 119.2 gives
    // 120, or 2:00, and 299.2 - 400 = -100.8 rounds up to -100, or -1:40.
    const std::vector<TimeCase> cases = {
        {"time of day drops the fraction", cdmNormal, before(299.2), nullptr, "10:55:00"},
        {"countdown rounds 299.2 up to 300", cdmCountDown, before(299.2), nullptr, "00:05:00"},
        {"countdown at the top of the hour", cdmCountDown, kDay + 0.5, nullptr, "01:00:00"},
        {"auto-play without an object counts to the hour", cdmAutoPlay, before(299.2), nullptr, "5:00"},
        {"auto-play without an item counts to the hour", cdmAutoPlay, before(299.2),
         [] { return ComPtr<_cAutoPlay>(MakeObject<cAutoPlay>().get()); }, "5:00"},
        {"auto-play counts to the start", cdmAutoPlay, before(299.2), loaded(180), "2:00"},
        {"auto-play past the start is negative", cdmAutoPlay, before(299.2), loaded(400), "-1:40"},
        {"an unknown mode shows nothing", 7, before(299.2), nullptr, ""},
    };
    strip->SetSize(400, 60);
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        site.FixedNow = c.now;
        strip->SetAutoPlay(c.item ? c.item() : nullptr);
        strip->LetClockDisplayMode(static_cast<enClockDisplayMode>(c.mode));
        // Setting the item does not repaint, so the display is updated by hand before the text is
        // read.
        strip->UpdateDisplay();
        EXPECT_EQ(strip->LastTimeText(), c.text);
        // Leaves a mode that no case uses, so the next case's mode is a real change even when it
        // equals this one's.
        strip->LetClockDisplayMode(static_cast<enClockDisplayMode>(-1));
    }
}

TEST_F(ClockStripTest, TimeBoxRepaintedOnlyWhenItsTextChanges) {
    strip->SetSize(400, 60);
    strip->Show();
    const int32_t main = renderer->MainColour();
    // The time box's left column: filled on a repaint, never reached by the text.
    auto& surface = strip->Surface();
    // The time box starts at 400 - 200 - 6 = 194. The odd colour written here straight into the
    // strip's own surface survives until the box is filled again.
    surface.SetPixel(194, 4, 0x010101);
    // From 10:55:00.8 to 10:55:00.9: the second stays the same, and so does the text. The further
    // second below gives 10:55:01.9 and a new text.
    site.FixedNow = *site.FixedNow + 0.1 / 86400.0;
    // Long enough for the clock's timer to fire, as the second advance of the same length shows.
    site.ManualTimers().Advance(250);
    EXPECT_EQ(surface.Pixel(194, 4), 0x010101) << "same text, no repaint";
    site.FixedNow = *site.FixedNow + 1.0 / 86400.0;
    site.ManualTimers().Advance(250);
    EXPECT_EQ(surface.Pixel(194, 4), main);
    EXPECT_EQ(strip->LastTimeText(), "10:55:01");
}

TEST_F(ClockStripTest, ClockTicksOnlyWhileShownInARunningHost) {
    // False stands for a form being designed, where showing the strip must not start the clock.
    site.AmbientValues.UserMode = false;
    strip->Show();
    EXPECT_EQ(site.ManualTimers().ActiveTimers(), 0u);
    site.AmbientValues.UserMode = true;
    strip->Show();
    EXPECT_EQ(site.ManualTimers().ActiveTimers(), 1u);
    strip->Hide();
    EXPECT_EQ(site.ManualTimers().ActiveTimers(), 0u);
    strip->Show();
    // The strip is shown and ticking when its site is taken away, so the timer has to stop without
    // a Hide.
    strip->SetSite(nullptr);
    strip = nullptr;
    EXPECT_EQ(site.ManualTimers().ActiveTimers(), 0u);
    // Runs time on after the strip is gone: a timer left behind would call into a destroyed object
    // here.
    site.ManualTimers().Advance(1000);
}

struct CaptionCase {
    const char* name;
    int32_t width;
    bool logo;
    std::string caption;
    // Room in cells: -1 for the whole caption.
    std::function<int(int32_t room, int32_t cell)> shown;
};

TEST_F(ClockStripTest, CaptionCutToTheLongestFittingPrefix) {
    // This mode shows no time, so the time box is not painted over the caption being counted.
    strip->LetClockDisplayMode(static_cast<enClockDisplayMode>(7));
    strip->LetCaptionTextColour(kInk);
    const TextFont font = strip->CaptionFont()->Font();
    const int32_t cw = FakeTextEngine::CellWidth(font);
    const int32_t ch = FakeTextEngine::CellHeight(font);
    const std::string longCaption(60, 'X');
    // In the last case the room is 212 - 3 - 200 - 3 = 6 pixels, less than a cell, and the caption
    // is then drawn whole instead of being cut to nothing. "XY Z" counts 3, as the blank has no
    // ink.
    const std::vector<CaptionCase> cases = {
        {"cut at the drop box", 400, false, longCaption, [](int32_t room, int32_t cell) { return room / cell; }},
        {"cut at the logo", 400, true, longCaption, [](int32_t room, int32_t cell) { return room / cell; }},
        {"a short caption whole", 400, false, "XY Z", [](int32_t, int32_t) { return 3; }},
        {"not even one character fits: whole", 212, false, "XYZ", [](int32_t, int32_t) { return 3; }},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        strip->LetDisplayLogo(c.logo);
        strip->SetSize(c.width, 60);
        strip->LetCaption(c.caption);
        // At height 60 the logo's margin is (60 - 8) / 2 = 26 and its width 10. At width 400 this
        // takes 36 pixels off the room, from 194 down to 158.
        const int32_t logoLeft = c.width - 26 - 10;
        const int32_t room = (c.logo ? logoLeft : c.width) - 3 - 200 - 3;
        // Each glyph fills its cell but for one column and one row, so the inked pixels are the
        // glyphs times (cw - 1) * (ch - 1). The whole-number division in the cases drops a
        // character that fits only in part.
        EXPECT_EQ(count(Surface(), kInk, 0, 0, c.width, 35), c.shown(room, cw) * (cw - 1) * (ch - 1));
    }
}

struct SubtitleCase {
    const char* name;
    enClockDisplaySubTitle subtitle;
    std::function<ComPtr<_cAutoPlay>()> item;
    std::function<int()> glyphs;
};

TEST_F(ClockStripTest, SubtitleIsTheDateOrTheItemsCaption) {
    strip->LetDisplayLogo(false);
    strip->LetSubTitleTextColour(kSubInk);
    // In twips, at 15 to the pixel: 4500 / 15 = 300 pixels, the width used for the cut caption
    // below.
    strip->LetDropWidth(4500);
    strip->LetClockDisplayMode(cdmCountDown);
    strip->SetSize(500, 60);
    const double now = *site.FixedNow;
    const TextFont subFont = strip->SubTitleFont()->Font();
    // Taken from the same utility and counted, not written out, so the test does not depend on how
    // the date is worded.
    const int date = glyphs(DateTimeUtility.LongDate(now));
    // With no glyphs in the date, the date cases could not be told from the empty ones.
    ASSERT_GT(date, 0);
    auto loaded = [] {
        auto item = MakeObject<cAutoPlay>();
        item->SetItem("R", "News", 180);
        return ComPtr<_cAutoPlay>(item.get());
    };
    auto empty = [] { return ComPtr<_cAutoPlay>(MakeObject<cAutoPlay>().get()); };
    // Without an object the auto-play caption falls back to the date, but an object without an
    // item gives an empty subtitle. The long caption is "AP: " and 200 letters, cut to the cells
    // that fit in 302 pixels; one is taken off for the blank in the prefix, which has no ink.
    const std::vector<SubtitleCase> cases = {
        {"none", cdsNo, loaded, [] { return 0; }},
        {"the date", cdsDate, loaded, [=] { return date; }},
        {"auto-play caption without an object is the date", cdsAutoPlay, nullptr, [=] { return date; }},
        {"auto-play caption with no item is empty", cdsAutoPlay, empty, [] { return 0; }},
        {"auto-play caption with its prefix", cdsAutoPlay, loaded, [] { return glyphs("AP: News"); }},
        {"a long caption cut to the time box's width", cdsAutoPlay,
         [] {
             auto item = MakeObject<cAutoPlay>();
             item->SetItem("R", std::string(200, 'N'), 180);
             return ComPtr<_cAutoPlay>(item.get());
         },
         [&font = subFont] { return (300 + 2) / FakeTextEngine::CellWidth(font) - 1; }},
    };
    const TextFont font = strip->SubTitleFont()->Font();
    const int32_t cell = (FakeTextEngine::CellWidth(font) - 1) * (FakeTextEngine::CellHeight(font) - 1);
    for (const SubtitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        strip->SetAutoPlay(c.item ? c.item() : nullptr);
        strip->LetClockDisplayCaption(c.subtitle);
        strip->UpdateDisplay();
        EXPECT_EQ(count(Surface(), kSubInk, 0, 0, 500, 60), c.glyphs() * cell);
    }
}

struct ReleaseCase {
    int16_t button;
    int32_t x;
    int32_t y;
    bool menu;
};

TEST_F(ClockStripTest, ReleaseOverTheDropBoxColumnsShowsTheMenu) {
    strip->SetSize(400, 60);
    // The drop box starts at 400 - 200 = 200, and x 200 itself does not open the menu while 201
    // does. The button and the height make no difference.
    const std::vector<ReleaseCase> cases = {
        {vbLeftButton, 100, 10, false}, {vbRightButton, 100, 10, false}, {vbRightButton, 200, 10, false},
        {vbLeftButton, 201, 10, true},  {vbRightButton, 399, 50, true},  {vbMiddleButton, 250, 58, true},
    };
    for (const ReleaseCase& c : cases) {
        // The site's count runs on over the cases, so each one looks at the difference.
        const int before = site.MenuCount;
        log.clear();
        strip->MouseUp(c.button, 0, c.x, c.y);
        EXPECT_EQ(site.MenuCount - before, c.menu ? 1 : 0) << c.button << " at " << c.x << "," << c.y;
        // The event is raised whether or not the menu opens.
        EXPECT_EQ(log, "MouseUp(" + std::to_string(c.x) + "," + std::to_string(c.y) + ") ");
        if (c.menu) {
            EXPECT_EQ(site.MenuX, c.x);
            EXPECT_EQ(site.MenuY, c.y);
        }
        // Ends the menu so that the next case starts without one.
        site.CloseMenu();
    }
}

std::string menuText(const std::vector<cMenuEntry>& entries) {
    std::string text;
    for (const cMenuEntry& e : entries) {
        // Marks only what departs from a plain entry, so a visible, enabled and unchecked one
        // appears as its bare text.
        text += e.Text + (e.Checked ? " [x]" : "") + (e.Enabled ? "" : " (off)") + (e.Visible ? "" : " (hidden)") +
                "; ";
    }
    return text;
}

TEST_F(ClockStripTest, MenuEntriesFollowTheItemAndTheMode) {
    strip->SetSize(400, 60);
    strip->MouseUp(vbRightButton, 0, 300, 20);
    EXPECT_EQ(menuText(site.MenuEntries), "Display &Clock [x]; Display Count&down; -; "
                                          "AutoPlay: (No Cart loaded) (off); Remove the Auto-Play item (hidden); ");
    auto item = MakeObject<cAutoPlay>();
    // The strip gets the item while it is still empty. The menu has to show what is loaded into it
    // afterwards, without the item being set again.
    strip->SetAutoPlay(ComPtr<_cAutoPlay>(item.get()));
    item->SetItem("R", "News", 180);
    strip->MouseUp(vbRightButton, 0, 300, 20);
    EXPECT_EQ(menuText(site.MenuEntries),
              "Display &Clock [x]; Display Count&down; -; AutoPlay: News; Remove the Auto-Play item; ");

    // The mode already shown: nothing raised.
    log.clear();
    ASSERT_TRUE(site.ChooseMenuEntry(uClockStrip::mnuDisplayClock));
    EXPECT_EQ(log, "");
    strip->MouseUp(vbRightButton, 0, 300, 20);
    log.clear();
    ASSERT_TRUE(site.ChooseMenuEntry(uClockStrip::mnuDisplayAutoPlayItem));
    // The text in the log is already that of the new mode: 299.2 - 180 = 119.2 rounds up to 2:00.
    EXPECT_EQ(log, "ModeChanged(2,2:00) ");
    EXPECT_EQ(strip->ClockDisplayMode(), cdmAutoPlay);

    // Mode 7 is stored, keeps the marks and is raised.
    log.clear();
    strip->LetClockDisplayMode(static_cast<enClockDisplayMode>(7));
    EXPECT_EQ(log, "ModeChanged(7,) ");
    EXPECT_EQ(static_cast<int32_t>(strip->ClockDisplayMode()), 7);
    strip->MouseUp(vbRightButton, 0, 300, 20);
    EXPECT_EQ(menuText(site.MenuEntries),
              "Display &Clock; Display Count&down; -; AutoPlay: News [x]; Remove the Auto-Play item; ");

    // Removing the item clears it through its own Changed.
    ASSERT_TRUE(site.ChooseMenuEntry(uClockStrip::mnuAutoPlayRemove));
    // The removal empties the item object itself, so anyone else who holds it sees it cleared too.
    EXPECT_EQ(item->Reference(), "");
    strip->MouseUp(vbRightButton, 0, 300, 20);
    // The mark stays on the auto-play entry though it is now switched off, as the marks follow the
    // last mode that had an entry.
    EXPECT_EQ(menuText(site.MenuEntries), "Display &Clock; Display Count&down; -; "
                                          "AutoPlay: (No Cart loaded) [x] (off); Remove the Auto-Play item (hidden); ");
    site.CloseMenu();
}

TEST_F(ClockStripTest, SettingTheItemNeitherRepaintsNorNotifies) {
    strip->SetSize(400, 60);
    // Counted before the calls, since SetSize may have refreshed the site already. Code that sets
    // an item and wants it shown at once has to call UpdateDisplay, as the tables above do.
    const int refreshes = site.RefreshCount;
    const size_t notices = site.ChangedProperties.size();
    strip->SetAutoPlay(ComPtr<_cAutoPlay>(MakeObject<cAutoPlay>().get()));
    strip->SetAutoPlay(nullptr);
    EXPECT_EQ(site.RefreshCount, refreshes);
    EXPECT_EQ(site.ChangedProperties.size(), notices);
}

TEST_F(ClockStripTest, MenuChoiceNeverReachesAnEndedStrip) {
    strip->SetSize(400, 60);
    strip->MouseUp(vbRightButton, 0, 300, 20);
    connections.clear();
    strip->SetSite(nullptr);
    // Drops the fixture's reference while the menu is still open. The site accepts the choice made
    // afterwards, but it must not be carried out on the ended strip.
    strip = nullptr;
    EXPECT_TRUE(site.ChooseMenuEntry(uClockStrip::mnuDisplayCountDown));
}

TEST_F(ClockStripTest, DropSizesInTwipsKeptInPixels) {
    // Widths are kept in whole pixels of 15 twips, so what is read back can differ from what was
    // set: 3 and 6 are under half a pixel and give 0. The 10005 read for 20000 is 667 pixels,
    // which is 10000 / 15 rounded, so larger widths are held to 10000 twips.
    const std::vector<std::pair<int32_t, int32_t>> widths = {{3, 0}, {20000, 10005}, {4500, 4500}, {6, 0}};
    for (const auto& [set, read] : widths) {
        strip->LetDropWidth(set);
        EXPECT_EQ(strip->DropWidth(), read) << set;
    }
    EXPECT_EQ(strip->DropHeight(), 375);

    cPropertyBag bag;
    // The bag holds pixels, unlike the property: 300 is read back as 300 * 15 = 4500 twips and
    // saved as 300 again. DropHeight was not changed and is not written.
    bag.WriteProperty("DropWidth", int32_t{300});
    strip->ReadProperties(bag);
    EXPECT_EQ(strip->DropWidth(), 4500);
    cPropertyBag saved;
    strip->WriteProperties(saved);
    EXPECT_EQ(saved.Read<int32_t>("DropWidth", 0), 300);
    EXPECT_FALSE(saved.Contains("DropHeight"));
}

TEST_F(ClockStripTest, PropertiesRoundTripThroughTheBag) {
    strip->LetCaption("Studio 1");
    strip->LetDisplayLogo(false);
    strip->LetClockDisplayCaption(cdsAutoPlay);
    strip->LetClockDisplayMode(cdmCountDown);
    strip->LetTimeTextColour(0x010203);
    cPropertyBag bag;
    strip->WriteProperties(bag);

    auto other = MakeObject<uClockStrip>();
    cHeadlessSite otherSite;
    other->SetSite(&otherSite);
    other->ReadProperties(bag);
    EXPECT_EQ(other->Caption(), "Studio 1");
    EXPECT_FALSE(other->DisplayLogo());
    EXPECT_EQ(other->ClockDisplayCaption(), cdsAutoPlay);
    EXPECT_EQ(other->ClockDisplayMode(), cdmCountDown);
    EXPECT_EQ(other->TimeTextColour(), 0x010203);
    // No font was set on the first strip, so these are the default fonts, which also have to be
    // there after reading.
    EXPECT_EQ(other->CaptionFont()->Font().Size, 12);
    EXPECT_TRUE(other->CaptionFont()->Font().Bold());
    EXPECT_EQ(other->TimeFont()->Font().Size, 24);
    // otherSite is declared after other and so is destroyed before it. Taking the site away here
    // keeps the strip from holding a pointer to a site that is gone.
    other->SetSite(nullptr);
}

TEST_F(ClockStripTest, FontsTakeTheLocaleCharsetAndNoFontChangesNothing) {
    TextFont given;
    given.Name = "Courier";
    given.Charset = 77;
    const ComPtr<_StdFont> font = cStdFont::New(given);
    strip->SetTimeFont(font);
    // The strip keeps the caller's own font object and changes its charset in place, so the 77 is
    // gone from the caller's side too.
    EXPECT_EQ(font->Charset(), LocalisationFN::state().LocaleCharset);
    EXPECT_EQ(strip->TimeFont().get(), font.get());
    // Forgets the notice of the font just set, so the list shows whether the null fonts raised
    // any.
    site.ChangedProperties.clear();
    strip->SetTimeFont(nullptr);
    strip->SetCaptionFont(nullptr);
    EXPECT_EQ(strip->TimeFont().get(), font.get());
    EXPECT_TRUE(site.ChangedProperties.empty());
}

TEST_F(ClockStripTest, TextColoursFollowTheRendererOnlyWhenEqual) {
    // The caption colour is made equal to the renderer's and so has to follow its change, while
    // the time colour differs from it and has to stay. The subtitle's colour is not set here and
    // follows as well.
    strip->LetCaptionTextColour(renderer->TextColour());
    strip->LetTimeTextColour(0x010203);
    const int32_t old = renderer->TextColour();
    // The preset is picked by the present text colour so that the new one differs; the check below
    // stops the test if it does not, since nothing would then be shown.
    renderer->UsePresetFactors(old == 0xFFFFFF ? krWidgets3::gcpGrey : krWidgets3::gcpChocolate);
    ASSERT_NE(renderer->TextColour(), old);
    EXPECT_EQ(strip->CaptionTextColour(), renderer->TextColour());
    EXPECT_EQ(strip->SubTitleTextColour(), renderer->TextColour());
    EXPECT_EQ(strip->TimeTextColour(), 0x010203);
}

TEST_F(ClockStripTest, RendererAndRepaintingSetters) {
    strip->SetSize(400, 60);
    // Taken while the strip already has a private renderer, so any later difference would come
    // from the calls below.
    const int32_t uses = GlobalRendererUseCount();
    strip->SetGraphicsRenderer(nullptr);
    EXPECT_EQ(strip->GraphicsRenderer().get(), cGraphicsRendererObject::For(renderer).get())
        << "no renderer keeps the current one";

    // Another private renderer: the strip repaints in its colours; the shared one stays counted.
    const auto other = cGraRendSvc().NewGraphicsRenderer();
    other->UsePresetFactors(krWidgets3::gcpStrawberries);
    strip->SetRenderer(other);
    // A point in the plain fill of the caption bar, read without an update in between, so
    // SetRenderer itself has to repaint.
    EXPECT_EQ(Surface().Pixel(100, 15), other->MainColour());
    EXPECT_EQ(GlobalRendererUseCount(), uses);

    // An unchanged DisplayLogo still repaints and notifies.
    site.ChangedProperties.clear();
    const int refreshes = site.RefreshCount;
    strip->LetDisplayLogo(strip->DisplayLogo());
    EXPECT_GT(site.RefreshCount, refreshes);
    EXPECT_EQ(site.ChangedProperties, std::vector<std::string>{"DisplayLogo"});
}

TEST_F(ClockStripTest, DragPositionsInTheContainersUnits) {
    strip->SetSize(400, 60);
    int32_t effect = 0;
    site.AmbientValues.ScaleUnits = "TWIP";
    // In a container that counts in twips the drop position is multiplied by 15, so (10, 4) is
    // reported as (150, 60). MouseUp keeps pixels in the same container, and at x 10 it opens no
    // menu.
    strip->OLEDragDrop(nullptr, effect, vbLeftButton, 0, 10, 4);
    strip->MouseUp(vbLeftButton, 0, 10, 4);
    site.AmbientValues.ScaleUnits = "Pixel";
    strip->OLEDragDrop(nullptr, effect, vbLeftButton, 0, 10, 4);
    EXPECT_EQ(log, "OLEDragDrop(150,60) MouseUp(10,4) OLEDragDrop(10,4) ");

    std::string mouse;
    EventConnection down = strip->Events().MouseDown.Connect([&](int16_t& b, int16_t& s, float& x, float& y) {
        mouse += "Down " + std::to_string(b) + std::to_string(s) + " " + std::to_string(int(x)) + "," +
                 std::to_string(int(y)) + " ";
    });
    EventConnection dbl = strip->Events().DblClick.Connect([&] { mouse += "DblClick "; });
    EventConnection click = strip->Events().Click.Connect([&] { mouse += "Click "; });
    strip->MouseDown(vbRightButton, vbShiftMask, 12, 34);
    strip->Click();
    strip->DblClick();
    // The 21 is button 2 followed by shift state 1, written without a gap.
    EXPECT_EQ(mouse, "Down 21 12,34 DblClick ") << "Click is never raised";
}

} // namespace
