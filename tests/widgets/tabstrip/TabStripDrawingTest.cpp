// The tab strip from inside the library: its renderer's tab templates are swapped for sheets whose pixels
// name their place, so each test sees exactly which template pixel landed where.
#include "platform/controlhost/cHeadlessSite.h"
#include "platform/raster/FakeTextEngine.h"
#include "tests/support/PositionSheet.h"
#include "widgets/renderer/cGraRendSvc.h"
#include "widgets/renderer/cGraphicsRenderer.h"
#include "widgets/renderer/frmGraphicsHolder.h"
#include "widgets/tabstrip/uTabStrip3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace krWidgets3;

namespace {

constexpr int32_t kBack = 0xFFC0C0;
constexpr int32_t kText = 0x793D00;

// A container that keeps the control at the size it was given, as a fixed-size form does: the strip's own
// minimum-size request changes nothing there.
class FixedSite : public cHeadlessSite {
public:
    void ResizeControl(cDrawnControl&, double, double) override {}
};

struct Strip {
    Strip(enTabStripOrientation orientation, int32_t width, int32_t height, bool fixed = false)
        : renderer(cGraRendSvc().NewGraphicsRenderer()), strip(MakeObject<uTabStrip3>()),
          site(fixed ? static_cast<cHeadlessSite*>(&fixedSite) : &freeSite) {
        renderer->HolderForm()->picRenderTabs[0] = PositionSheet(68, 127);
        renderer->HolderForm()->picRenderTabs[1] = PositionSheet(127, 68);
        strip->SetSite(site);
        strip->InitProperties();
        strip->SetRenderer(renderer);
        strip->SetSize(width, height);
        strip->LetTabCaption(1, "");
        strip->LetTabOrientation(orientation);
    }
    ~Strip() { strip->SetSite(nullptr); }

    int32_t Pixel(int32_t x, int32_t y) const { return strip->Surface().Pixel(x, y); }

    std::shared_ptr<cGraphicsRenderer> renderer;
    ComPtr<uTabStrip3> strip;
    cHeadlessSite freeSite;
    FixedSite fixedSite;
    cHeadlessSite* site;
};

struct Band {
    int32_t head, body, tail;
};

// Tab starts and lengths along a left strip, probed in the outer piece's first column.
void expectTabs(const Strip& s, const std::vector<int32_t>& starts, const std::vector<int32_t>& lengths,
                const std::vector<Band>& bands, const std::string& name) {
    for (size_t i = 0; i < starts.size(); ++i) {
        const int32_t start = starts[i], end = starts[i] + lengths[i];
        EXPECT_EQ(s.Pixel(0, start), PositionCode(0, bands[i].head)) << name << " tab " << i + 1 << " head";
        EXPECT_EQ(s.Pixel(0, start + 8), PositionCode(0, bands[i].head + 8)) << name << " tab " << i + 1;
        EXPECT_EQ(s.Pixel(0, start + 9), PositionCode(0, bands[i].body))
            << name << " tab " << i + 1 << " body";
        EXPECT_EQ(s.Pixel(0, end - 9), PositionCode(0, bands[i].tail)) << name << " tab " << i + 1 << " tail";
        EXPECT_EQ(s.Pixel(0, end - 1), PositionCode(0, bands[i].tail + 8)) << name << " tab " << i + 1;
    }
}

TEST(TabStripDrawing, BandsOfTheSelectedFirstAndLastTabs) {
    struct Case {
        const char* name;
        int32_t tabs, selected;
        std::vector<Band> bands;
    };
    const Case cases[] = {
        {"three, second selected", 3, 2, {{109, 64, 72}, {27, 36, 18}, {54, 64, 118}}},
        {"three, first selected", 3, 1, {{0, 9, 18}, {54, 64, 72}, {54, 64, 118}}},
        {"three, last selected", 3, 3, {{109, 64, 72}, {54, 64, 72}, {27, 36, 100}}},
        {"single, selected", 1, 1, {{0, 9, 100}}},
        {"single, not selected", 1, 0, {{109, 64, 118}}},
    };
    for (const Case& c : cases) {
        Strip s(tsoLeft, 90, 361);
        // Read from a bag: a stored selection is taken as it is, even outside the tabs.
        cPropertyBag bag;
        bag.WriteProperty("Tabs", c.tabs);
        bag.WriteProperty("SelectedTab", c.selected);
        bag.WriteProperty("TabOrientation", int32_t{tsoLeft});
        s.strip->ReadProperties(bag);
        s.strip->UpdateDisplay();
        const std::vector<int32_t> starts = c.tabs == 3 ? std::vector<int32_t>{0, 120, 240} : std::vector{0};
        const std::vector<int32_t> lengths =
            c.tabs == 3 ? std::vector<int32_t>{120, 120, 121} : std::vector{361};
        expectTabs(s, starts, lengths, c.bands, c.name);
    }
}

TEST(TabStripDrawing, TabLengthsAndWhatNoTabCovers) {
    struct Case {
        const char* name;
        int32_t height, tabs, tabSize;
        int32_t tabLength;
        std::vector<int32_t> starts, lengths;
    };
    const Case cases[] = {
        {"361 / 3", 361, 3, 0, 120, {0, 120, 240}, {120, 120, 121}},
        {"362 / 4 rounds 90.5 to 90", 362, 4, 0, 90, {0, 90, 180, 270}, {90, 90, 90, 92}},
        {"fixed 50", 361, 3, 50, 50, {0, 50, 100}, {50, 50, 50}},
    };
    for (const Case& c : cases) {
        Strip s(tsoLeft, 90, c.height);
        s.strip->LetTabs(static_cast<int16_t>(c.tabs));
        s.strip->LetTabSize(c.tabSize);
        EXPECT_EQ(s.strip->TabLength(), c.tabLength) << c.name;
        std::vector<Band> bands(c.starts.size(), Band{54, 64, 72});
        bands.front() = {0, 9, 18};
        bands.back() = {54, 64, 118};
        expectTabs(s, c.starts, c.lengths, bands, c.name);
    }
    // Past the fixed-size tabs the strip shows its back colour.
    Strip s(tsoLeft, 90, 361);
    s.strip->LetTabSize(50);
    EXPECT_EQ(s.Pixel(0, 150), kBack);
    EXPECT_EQ(s.Pixel(89, 360), kBack);
    // Ten tabs of 50 run past the end without harm.
    s.strip->LetTabs(10);
    EXPECT_EQ(s.Pixel(0, 350), PositionCode(0, 54));
}

TEST(TabStripDrawing, AcrossPiecesOfLeftAndRightStrips) {
    struct Case {
        const char* name;
        enTabStripOrientation orientation;
        int32_t width;
        bool oppositeEdge;
        std::vector<std::pair<int32_t, int32_t>> columns; // x on the strip, template column
    };
    const Case cases[] = {
        {"left with edge", tsoLeft, 90, true, {{0, 0}, {23, 23}, {24, 24}, {80, 26}, {81, 25}, {89, 33}}},
        {"left without edge", tsoLeft, 90, false, {{23, 23}, {24, 24}, {89, 26}}},
        {"right with edge", tsoRight, 90, true, {{0, 34}, {8, 42}, {9, 42}, {65, 43}, {66, 44}, {89, 67}}},
        {"right without edge", tsoRight, 90, false, {{0, 42}, {65, 43}, {66, 44}, {89, 67}}},
        {"left under 9 pixels", tsoLeft, 8, true, {{0, 25}, {7, 32}}},
    };
    for (const Case& c : cases) {
        Strip s(c.orientation, c.width, 361, true);
        s.strip->LetDisplayOppositeEdge(c.oppositeEdge);
        for (const auto& [x, column] : c.columns) {
            // The first tab is selected: its head band is the template's rows 0 to 8, its body rows 9 to 17.
            EXPECT_EQ(s.Pixel(x, 0), PositionCode(column, 0)) << c.name << " x " << x << " head";
            EXPECT_EQ(s.Pixel(x, 9), PositionCode(column, 9)) << c.name << " x " << x << " body";
            EXPECT_EQ(s.Pixel(x, 60), PositionCode(column, 13)) << c.name << " x " << x << " mid-body";
        }
    }
}

TEST(TabStripDrawing, TopAndBottomStripsExchangeRowsAndColumns) {
    Strip top(tsoTop, 361, 90);
    // (along, across) on the strip shows the sheet's (column, row).
    EXPECT_EQ(top.Pixel(0, 0), PositionCode(0, 0));
    EXPECT_EQ(top.Pixel(0, 23), PositionCode(0, 23));
    EXPECT_EQ(top.Pixel(0, 24), PositionCode(0, 24));
    EXPECT_EQ(top.Pixel(0, 81), PositionCode(0, 25));
    EXPECT_EQ(top.Pixel(111, 89), PositionCode(18, 33));
    EXPECT_EQ(top.Pixel(120, 0), PositionCode(54, 0));

    Strip bottom(tsoBottom, 361, 90);
    bottom.strip->LetDisplayOppositeEdge(false);
    EXPECT_EQ(bottom.Pixel(0, 0), PositionCode(0, 42));
    EXPECT_EQ(bottom.Pixel(0, 65), PositionCode(0, 43));
    EXPECT_EQ(bottom.Pixel(0, 66), PositionCode(0, 44));
    EXPECT_EQ(bottom.Pixel(120, 89), PositionCode(54, 67));
    EXPECT_EQ(bottom.Pixel(360, 89), PositionCode(126, 67));
}

TEST(TabStripDrawing, AnOrientationOutsideTheFourEdgesDrawsNothing) {
    Strip s(static_cast<enTabStripOrientation>(7), 90, 361);
    s.strip->LetTabCaption(2, "Two");
    for (const auto& [x, y] : {std::pair{0, 0}, {2, 150}, {45, 200}, {89, 360}}) {
        EXPECT_EQ(s.Pixel(x, y), kBack) << x << "," << y;
    }
}

// The fake engine's cells: 12 points gives 16 pixels high and 8 wide.
TEST(TabStripDrawing, CaptionAnchorsPerOrientation) {
    struct Case {
        const char* name;
        enTabStripOrientation orientation;
        int32_t width, height, escapement;
        int32_t x, y;
    };
    // Tab 3 of 3 starts at 240 and is 121 long; "Tab" is 24 wide, so (121 - 24) / 2 = 48.5 rounds to even.
    const Case cases[] = {
        {"left reads upwards", tsoLeft, 90, 361, 900, 2, 312},
        {"right reads downwards", tsoRight, 90, 361, 2700, 88, 288},
        {"top", tsoTop, 361, 90, 0, 288, 2},
        {"bottom", tsoBottom, 361, 90, 0, 288, 67},
    };
    for (const Case& c : cases) {
        Strip s(c.orientation, c.width, c.height);
        const RasterImage bare = s.strip->Surface();
        s.strip->LetTabCaption(3, "Tab");
        TextFont font;
        font.Name = "Arial";
        font.Size = 12;
        font.SetBold(true);
        font.Escapement = c.escapement;
        FakeTextEngine engine;
        ASSERT_EQ(engine.Measure(font, "Tab"), (TextSize{24, 16}));
        RasterImage expected = bare;
        engine.Draw(expected, c.x, c.y, font, kText, "Tab");
        EXPECT_TRUE(s.strip->Surface() == expected) << c.name;
        EXPECT_FALSE(s.strip->Surface() == bare) << c.name << ": the caption shows";
    }
}

TEST(TabStripBehaviour, PressesSelectByTheNominalTabLength) {
    struct Case {
        const char* name;
        enTabStripOrientation orientation;
        int32_t width, height;
        int32_t x, y;
        std::string log;
    };
    const Case cases[] = {
        {"left, second tab", tsoLeft, 90, 361, 10, 130, "MouseDown Click(1)"},
        {"left, last tab", tsoLeft, 90, 361, 10, 359, "MouseDown Click(1)"},
        {"left, outside the band", tsoLeft, 90, 361, 30, 130, "MouseDown"},
        {"left, edge of the band", tsoLeft, 90, 361, 20, 130, "MouseDown Click(1)"},
        {"right, band's inner edge", tsoRight, 90, 361, 70, 130, "MouseDown Click(1)"},
        {"right, just outside", tsoRight, 90, 361, 69, 130, "MouseDown"},
        {"top", tsoTop, 361, 90, 250, 5, "MouseDown Click(1)"},
        {"bottom", tsoBottom, 361, 90, 130, 85, "MouseDown Click(1)"},
        {"bottom, outside", tsoBottom, 361, 90, 130, 60, "MouseDown"},
        {"the selected tab", tsoLeft, 90, 361, 10, 10, "MouseDown"},
        {"no edge", static_cast<enTabStripOrientation>(7), 90, 361, 10, 130, "MouseDown"},
    };
    for (const Case& c : cases) {
        Strip s(c.orientation, c.width, c.height);
        std::string log;
        auto down = s.strip->Events().MouseDown.Connect(
            [&](int16_t&, int16_t&, float&, float&) { log += log.empty() ? "MouseDown" : " MouseDown"; });
        auto click = s.strip->Events().Click.Connect(
            [&](int16_t& previous) { log += " Click(" + std::to_string(previous) + ")"; });
        s.strip->MouseDown(vbLeftButton, 0, c.x, c.y);
        EXPECT_EQ(log, c.log) << c.name;
    }
    Strip s(tsoLeft, 90, 361);
    s.strip->MouseDown(vbLeftButton, 0, 10, 130);
    EXPECT_EQ(s.strip->SelectedTab(), 2);
    s.strip->MouseDown(vbLeftButton, 0, 10, 359);
    EXPECT_EQ(s.strip->SelectedTab(), 3);
    // A handler that moves the press to the top makes every press in the band select the first tab.
    auto top = s.strip->Events().MouseDown.Connect([](int16_t&, int16_t&, float&, float& y) { y = 0; });
    s.strip->MouseDown(vbLeftButton, 0, 10, 300);
    EXPECT_EQ(s.strip->SelectedTab(), 1);
}

TEST(TabStripBehaviour, NoTabLengthSelectsNothing) {
    // A hundred tabs on 40 pixels round to a length of 0; a stored negative size gives a negative one.
    Strip tiny(tsoLeft, 90, 40, true);
    tiny.strip->LetTabs(100);
    tiny.strip->UpdateDisplay();
    ASSERT_EQ(tiny.strip->TabLength(), 0);
    tiny.strip->MouseDown(vbLeftButton, 0, 10, 30);
    EXPECT_EQ(tiny.strip->SelectedTab(), 1);

    Strip negative(tsoLeft, 90, 361);
    cPropertyBag bag;
    bag.WriteProperty("TabSize", int32_t{-5});
    bag.WriteProperty("TabOrientation", int32_t{tsoLeft});
    negative.strip->ReadProperties(bag);
    negative.strip->UpdateDisplay();
    ASSERT_EQ(negative.strip->TabLength(), -5);
    negative.strip->MouseDown(vbLeftButton, 0, 10, 300);
    EXPECT_EQ(negative.strip->SelectedTab(), 1);
}

TEST(TabStripBehaviour, HugeStoredTabSizesDrawWithoutOverflow) {
    Strip s(tsoLeft, 90, 361);
    for (const int32_t size : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        cPropertyBag bag;
        bag.WriteProperty("Tabs", int32_t{100});
        bag.WriteProperty("TabSize", size);
        bag.WriteProperty("TabOrientation", int32_t{tsoLeft});
        s.strip->ReadProperties(bag);
        s.strip->UpdateDisplay();
        EXPECT_EQ(s.strip->TabLength(), size);
    }
    // The largest size: the first tab's head, then its body stretched far past the end.
    cPropertyBag bag;
    bag.WriteProperty("TabSize", std::numeric_limits<int32_t>::max());
    bag.WriteProperty("TabOrientation", int32_t{tsoLeft});
    s.strip->ReadProperties(bag);
    s.strip->UpdateDisplay();
    EXPECT_EQ(s.Pixel(0, 0), PositionCode(0, 0));
    EXPECT_EQ(s.Pixel(0, 9), PositionCode(0, 9));
    EXPECT_EQ(s.Pixel(0, 360), PositionCode(0, 9));
}

} // namespace
