/*
 * Checks the tinting renderer from its factor arithmetic up to its sharing between controls.
 * Factor tests compare derived colours with values worked out by hand, event tests count
 * notifications through a connected counter, and recolour tests compare the tinted sheets with
 * their grey templates. The box tests then replace the tinted sheets with position sheets, so that
 * a target pixel tells which sheet pixel was copied there. The last group works on a use count
 * kept per thread: an acquire needs its matching release, and a service holds one use for its
 * lifetime.
 */
#include "platform/raster/RasterImage.h"
#include "tests/support/PositionSheet.h"
#include "widgets/renderer/cGraRendSvc.h"
#include "widgets/renderer/cGraphicsRenderer.h"
#include "widgets/renderer/frmGraphicsHolder.h"
#include "widgets/renderer/modGraphicsRenderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The service lives only for this call, so its use of the shared renderer has ended on return,
// while the new renderer lives on through the returned pointer. Tests can therefore call this
// without changing the use count they see.
std::shared_ptr<cGraphicsRenderer> privateRenderer() {
    cGraRendSvc service;
    return service.NewGraphicsRenderer();
}

// Stands in for a tinted sheet. Pixel (x, y) holds the code that at(x, y) returns, so a failed
// comparison points to a wrong source position and not just a wrong shade.
RasterImage positionSheet(int32_t width, int32_t height) {
    return PositionSheet(width, height);
}

// Gives the expected value for a target pixel copied from sheet position (x, y), and must use the
// same coding as positionSheet.
int32_t at(int32_t x, int32_t y) {
    return PositionCode(x, y);
}

// Differs from kUntouched, so a pixel that got the fill can be told from one that was not drawn
// on.
constexpr int32_t kFill = 0x123456;
constexpr int32_t kUntouched = 0x0F0F0F;

struct PixelCase {
    // Goes into the failure message, because several cases share one expectation loop.
    const char* name;
    int32_t x, y;
    int32_t expected;
};

// Uses EXPECT and not ASSERT, so one wrong pixel does not hide the others in the list.
void expectPixels(const RasterImage& image, std::initializer_list<PixelCase> cases) {
    for (const PixelCase& c : cases) {
        EXPECT_EQ(image.Pixel(c.x, c.y), c.expected) << c.name << " at (" << c.x << ", " << c.y << ")";
    }
}

// ---- Colours, factors and presets

TEST(GraphicsRendererColours, NewRendererHasBlueFactorsButReportsCustom) {
    // Red is the lowest byte of a colour and blue the highest. The main grey 0xAA is 170, so red
    // gives 170 * 0.94 = 159.8, rounded to 0xA0, green 168.3 to 0xA8 and blue 209.1 to 0xD1.
    const auto r = privateRenderer();
    EXPECT_EQ(r->MainColour(), 0xD1A8A0);
    EXPECT_EQ(r->InnerColour(), 0x927670);
    EXPECT_EQ(r->LightColour(), 0xF4C4BA);
    // The starting factors equal those of gcpBlue, but the set is reported as custom because no
    // preset was chosen.
    EXPECT_EQ(r->ColourSet(), gcpCustom);
    EXPECT_EQ(r->TextColour(), 0x793D00);
    EXPECT_EQ(r->InnerTextColour(), 0xFFFFFF);
    EXPECT_FALSE(r->IsGlobalRenderer());
    EXPECT_TRUE(r->RaiseEvents());
    EXPECT_EQ(r->BoxType(), grbtNormal);
    EXPECT_EQ(r->RedCustomFactor(), 0.94f);
    EXPECT_EQ(r->GreenCustomFactor(), 0.99f);
    EXPECT_EQ(r->BlueCustomFactor(), 1.23f);
}

// The main, inner and light colours come from the greys 0xAA, 0x77 and 0xC6, as the grey row with
// its factors of 1 shows. A factor of 0 wipes out its channel: banana has no blue, so its main
// colour is 0x00E6E6, with 170 * 1.352941 = 230 in green and red.
TEST(GraphicsRendererColours, EveryPresetGivesItsFactorsTextAndDerivedColours) {
    struct Case {
        int32_t preset;
        float red, green, blue;
        int32_t text, innerText, main, inner, light;
    };
    // Derived colours worked out independently with exact decimal products, halves to even.
    const Case cases[] = {
        {gcpGrey, 1, 1, 1, 0x000000, 0xFFFFFF, 0xAAAAAA, 0x777777, 0xC6C6C6},
        {gcpBlue, 0.94f, 0.99f, 1.23f, 0x793D00, 0xFFFFFF, 0xD1A8A0, 0x927670, 0xF4C4BA},
        {gcpStrawberries, 1.5f, 1.252941f, 1.123529f, 0x000000, 0xFFFFFF, 0xBFD5FF, 0x8695B2, 0xDEF8FF},
        {gcpBanana, 1.352941f, 1.352941f, 0, 0x000000, 0xFFFFFF, 0x00E6E6, 0x00A1A1, 0x00FFFF},
        {gcpGreenLeaf, 0, 1.123529f, 0.5647059f, 0x004000, 0x00FF00, 0x60BF00, 0x438600, 0x70DE00},
        {gcpOatmeal, 1.488235f, 1.394118f, 1.111765f, 0x84A6B1, 0xFFFFFF, 0xBDEDFD, 0x84A6B1, 0xDCFFFF},
        {gcpChocolate, 0.8235294f, 0.4117647f, 0, 0xFFFFFF, 0xFFFFFF, 0x00468C, 0x003162, 0x0052A3},
        {gcpMarine, 0.6882353f, 1.094118f, 1.5f, 0x800000, 0xFFFFFF, 0xFFBA75, 0xB28252, 0xFFD988},
        {gcpGunMetal, 0.6529412f, 0.6529412f, 0.6529412f, 0xFFFFFF, 0xFFFFFF, 0x6F6F6F, 0x4E4E4E, 0x818181},
        {gcpTavonav2, 1.129412f, 1.129412f, 1.129412f, 0x000000, 0xFFFFFF, 0xC0C0C0, 0x868686, 0xE0E0E0},
    };
    for (const Case& c : cases) {
        // A new renderer for each row keeps a value left from the previous preset from hiding one
        // that was not set.
        const auto r = privateRenderer();
        r->UsePresetFactors(c.preset);
        // Adds the preset number to the failures below, which would otherwise look alike for all
        // rows.
        SCOPED_TRACE(c.preset);
        EXPECT_EQ(r->ColourSet(), c.preset);
        // Exact float comparison is right here, since the factors are stored and handed back
        // without arithmetic.
        EXPECT_EQ(r->RedCustomFactor(), c.red);
        EXPECT_EQ(r->GreenCustomFactor(), c.green);
        EXPECT_EQ(r->BlueCustomFactor(), c.blue);
        EXPECT_EQ(r->TextColour(), c.text);
        EXPECT_EQ(r->InnerTextColour(), c.innerText);
        EXPECT_EQ(r->MainColour(), c.main);
        EXPECT_EQ(r->InnerColour(), c.inner);
        EXPECT_EQ(r->LightColour(), c.light);
    }
}

TEST(GraphicsRendererColours, TintingRoundsHalvesToEvenAndCapsAt255) {
    // 0x77 is 119 and 119 * 1.5 lies halfway between 178 and 179, so the even 178 is taken.
    // Rounding halves up would give 179.
    EXPECT_EQ(AdjustColour(0x000077, {1.5f, 1, 1}), 178);   // 178.5
    // 121 * 1.5 goes up to 182, the even neighbour, which also rules out plain truncation.
    EXPECT_EQ(AdjustColour(0x000079, {1.5f, 1, 1}), 182);   // 181.5
    EXPECT_EQ(AdjustColour(0x0000AA, {1.5f, 1, 1}), 255);   // 255 exactly
    // 255 * 2 = 510 would spill out of the blue byte without the cap.
    EXPECT_EQ(AdjustColour(0xFF0000, {1, 1, 2}), 0xFF0000); // capped
    EXPECT_EQ(AdjustColour(0x808080, {0, 0, 0}), 0x000000);
}

TEST(GraphicsRendererColours, CustomFactorsAreClampedIntoZeroToTwo) {
    const auto r = privateRenderer();
    // The factors come in the order red, green, blue. Red 3 becomes 2 and green -1 becomes 0, so
    // the main grey gives 340 capped to 0xFF, then 0x00, and an unchanged 0xAA for blue.
    r->SetCustomFactors(3, -1, 1);
    EXPECT_EQ(r->RedCustomFactor(), 2.0f);
    EXPECT_EQ(r->GreenCustomFactor(), 0.0f);
    EXPECT_EQ(r->BlueCustomFactor(), 1.0f);
    EXPECT_EQ(r->MainColour(), 0xAA00FF);
    EXPECT_EQ(r->ColourSet(), gcpCustom);
}

// NaN fails every ordered comparison, so a clamp built from less-than tests alone could let it
// through. It has to be replaced by 1 before it reaches the colour arithmetic.
TEST(GraphicsRendererColours, NanFactorsTakeTheNeutralFactor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto r = privateRenderer();
    // A NaN in one channel must not disturb its neighbours: green keeps 0.5 and turns 170 into 85,
    // which is 0x55.
    r->SetCustomFactors(nan, 0.5f, -nan);
    EXPECT_EQ(r->RedCustomFactor(), 1.0f);
    EXPECT_EQ(r->GreenCustomFactor(), 0.5f);
    EXPECT_EQ(r->BlueCustomFactor(), 1.0f);
    EXPECT_EQ(r->MainColour(), 0xAA55AA);
    float value = nan;
    r->GreenCustomFactor(value);
    EXPECT_EQ(value, 1.0f) << "the let hands back the factor it took";
    // A direct caller of the recolouring gets the channel unchanged.
    EXPECT_EQ(AdjustColour(0x336699, {nan, 1, 1}), 0x336699);
}

// The factor is the wanted channel divided by the main grey's 170. White needs 255 / 170 = 1.5,
// and 0x3366CC needs red 204 / 170 = 1.2, green 0.6 and blue 0.3.
TEST(GraphicsRendererColours, SetToColourTintsTheMainGreyIntoTheColour) {
    const auto r = privateRenderer();
    r->SetToColour(0xFFFFFF);
    EXPECT_EQ(r->RedCustomFactor(), 1.5f);
    EXPECT_EQ(r->GreenCustomFactor(), 1.5f);
    EXPECT_EQ(r->BlueCustomFactor(), 1.5f);
    EXPECT_EQ(r->MainColour(), 0xFFFFFF);
    r->SetToColour(0x3366CC);
    EXPECT_EQ(r->MainColour(), 0x3366CC);
}

// ---- Events on factor changes

struct EventCounter {
    // The handler captures this, so a counter must stay at the address where it was built and must
    // not be copied or moved while connected. The default values of count and mainSeen are in
    // place before this body connects.
    explicit EventCounter(cGraphicsRenderer& r) : renderer(r) {
        connection = r.FactorsChanged.Connect([this] {
            ++count;
            mainSeen = renderer.MainColour();
        });
    }
    cGraphicsRenderer& renderer;
    // Kept as a member so that the connection handle lives as long as the counter it calls into.
    ControlEventConnection connection;
    int count = 0;
    // Main colour as read inside the handler. If it matches the renderer afterwards, the colours
    // were already renewed when the event was raised. The start value -1 is no colour, so a
    // handler that did not run shows up.
    int32_t mainSeen = -1;
};

// The let takes its argument by reference, which is how the caller learns the clamped factor. This
// needs a variable, so the test cannot pass literals.
TEST(GraphicsRendererEvents, FactorLetWritesBackTheClampedValueAndSkipsEqualValues) {
    const auto r = privateRenderer();
    EventCounter events(*r);
    float value = 2.5f;
    r->RedCustomFactor(value);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(r->RedCustomFactor(), 2.0f);
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(events.mainSeen, r->MainColour());
    // Red already stands at the clamped 2.0, so setting 2.0 again changes nothing and the count
    // stays at 1.
    value = 2.0f;
    r->RedCustomFactor(value);
    EXPECT_EQ(events.count, 1);
    float green = -0.5f;
    r->GreenCustomFactor(green);
    EXPECT_EQ(green, 0.0f);
    float blue = 1.0f;
    r->BlueCustomFactor(blue);
    // One event each for red, green and blue. Blue counts because it went from its starting 1.23
    // to 1.0.
    EXPECT_EQ(events.count, 3);
    EXPECT_EQ(r->MainColour(), 0xAA00FF);
}

// The skip of equal values holds for single factors and text colours, but not for presets or
// SetCustomFactors, which raise even when nothing changes. A change of box type raises nothing.
TEST(GraphicsRendererEvents, EachOperationRaisesAsDesigned) {
    struct Case {
        const char* name;
        void (*operation)(cGraphicsRenderer&);
        int events;
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"preset", [](cGraphicsRenderer& r) { r.UsePresetFactors(gcpMarine); }, 1},
        {"same preset again",
         [](cGraphicsRenderer& r) {
             // The renderer is already on the custom set here, yet both calls raise, hence the
             // expected count of 2.
             r.UsePresetFactors(gcpCustom);
             r.UsePresetFactors(gcpCustom);
         },
         2},
        {"preset 11", [](cGraphicsRenderer& r) { r.UsePresetFactors(11); }, 0},
        {"preset -1", [](cGraphicsRenderer& r) { r.UsePresetFactors(-1); }, 0},
        {"same custom factors", [](cGraphicsRenderer& r) { r.SetCustomFactors(0.94f, 0.99f, 1.23f); }, 1},
        {"set to colour", [](cGraphicsRenderer& r) { r.SetToColour(0x102030); }, 1},
        {"new text colour", [](cGraphicsRenderer& r) { r.TextColour(0x123456); }, 1},
        {"same text colour", [](cGraphicsRenderer& r) { r.TextColour(0x793D00); }, 0},
        {"new inner text colour",
         [](cGraphicsRenderer& r) { r.InnerTextColour(static_cast<int32_t>(0x80000005)); }, 1},
        {"same inner text colour", [](cGraphicsRenderer& r) { r.InnerTextColour(0xFFFFFF); }, 0},
        {"box type", [](cGraphicsRenderer& r) { r.BoxType(grbtCurvedSmall); }, 0},
    };
    for (const Case& c : cases) {
        // A new renderer per case matters because the "same" cases rely on the starting factors
        // and text colours.
        const auto r = privateRenderer();
        EventCounter events(*r);
        c.operation(*r);
        EXPECT_EQ(events.count, c.events) << c.name;
    }
}

// The custom preset has no factors of its own, so it keeps the current ones and still notifies. An
// unknown preset number such as 11 is ignored altogether, which leaves the grey set active.
TEST(GraphicsRendererEvents, CustomPresetRaisesWithoutChangingColours) {
    const auto r = privateRenderer();
    r->SetCustomFactors(1.1f, 0.7f, 0.3f);
    const int32_t main = r->MainColour();
    EventCounter events(*r);
    r->UsePresetFactors(gcpCustom);
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(r->ColourSet(), gcpCustom);
    EXPECT_EQ(r->MainColour(), main);
    r->UsePresetFactors(gcpGrey);
    r->UsePresetFactors(11);
    EXPECT_EQ(r->ColourSet(), gcpGrey);
    EXPECT_EQ(r->MainColour(), 0xAAAAAA);
}

TEST(GraphicsRendererEvents, NoEventsWhileRaiseEventsIsOffButColoursStillChange) {
    const auto r = privateRenderer();
    // Connected before events are switched off, so the zero count comes from the switch and not
    // from a missing handler.
    EventCounter events(*r);
    r->RaiseEvents(false);
    r->UsePresetFactors(gcpGrey);
    r->SetCustomFactors(1, 1, 0);
    r->TextColour(0x00FF00);
    EXPECT_EQ(events.count, 0);
    // Blue factor 0 clears the high byte while red and green keep the grey 0xAA, so the
    // recolouring ran although nobody was told.
    EXPECT_EQ(r->MainColour(), 0x00AAAA);
    EXPECT_EQ(r->TextColour(), 0x00FF00);
}

TEST(GraphicsRendererEvents, HandlerErrorsAreIgnoredAndLaterHandlersStillRun) {
    const auto r = privateRenderer();
    // Connected before the counter, so the error occurs ahead of the handler that must still run.
    auto failing = r->FactorsChanged.Connect([] { throw std::runtime_error("host handler failed"); });
    EventCounter events(*r);
    EXPECT_NO_THROW(r->UsePresetFactors(gcpBanana));
    EXPECT_EQ(events.count, 1);
}

// ---- Recolouring

TEST(GraphicsRendererRecolour, GreyPresetLeavesEverySheetAsItsTemplate) {
    // With all factors at 1 every channel is multiplied by one, so a tinted sheet has to equal its
    // template bit for bit.
    const auto r = privateRenderer();
    r->UsePresetFactors(gcpGrey);
    const auto h = r->HolderForm();
    EXPECT_TRUE(h->picRenderPanels == h->picOriginalPanels);
    EXPECT_TRUE(h->picRenderTabs[0] == h->picOriginalTabs[0]);
    EXPECT_TRUE(h->picRenderTabs[1] == h->picOriginalTabs[1]);
    EXPECT_TRUE(h->picRenderWave == h->picOriginalWave);
}

TEST(GraphicsRendererRecolour, EverySheetPixelIsItsTemplatePixelTintedAndTheLogoIsLeftAlone) {
    const auto r = privateRenderer();
    r->UsePresetFactors(gcpStrawberries);
    const auto h = r->HolderForm();
    // A copy taken by value, since comparing the logo with itself after the next preset would
    // prove nothing.
    const RasterImage logo = h->picLogo;
    const std::pair<const RasterImage*, const RasterImage*> sheets[] = {
        {&h->picOriginalPanels, &h->picRenderPanels},
        {&h->picOriginalTabs[0], &h->picRenderTabs[0]},
        {&h->picOriginalTabs[1], &h->picRenderTabs[1]},
        {&h->picOriginalWave, &h->picRenderWave}};
    for (const auto& [original, render] : sheets) {
        // A width mismatch ends the test before the loops read pixels at the template's
        // coordinates from the tinted sheet.
        ASSERT_EQ(original->Width(), render->Width());
        for (int32_t y = 0; y < original->Height(); ++y) {
            for (int32_t x = 0; x < original->Width(); ++x) {
                ASSERT_EQ(render->Pixel(x, y), AdjustColour(original->Pixel(x, y), r->Factors()))
                    << x << "," << y;
            }
        }
    }
    r->UsePresetFactors(gcpChocolate);
    EXPECT_TRUE(h->picLogo == logo);
}

TEST(GraphicsRendererRecolour, TemplatesKeepTheirSizesAndMeaningfulGreys) {
    // The temporary renderer is gone after this statement. The holder stays alive through its
    // shared pointer.
    const auto h = privateRenderer()->HolderForm();
    const std::tuple<const char*, const RasterImage*, int32_t, int32_t> sizes[] = {
        {"panels", &h->picOriginalPanels, 60, 60},
        {"tabs 0", &h->picOriginalTabs[0], 68, 127},
        {"tabs 1", &h->picOriginalTabs[1], 127, 68},
        {"wave", &h->picOriginalWave, 47, 28},
        {"logo", &h->picLogo, 39, 38}};
    for (const auto& [name, image, w, h2] : sizes) {
        EXPECT_EQ(image->Width(), w) << name;
        EXPECT_EQ(image->Height(), h2) << name;
    }
    // Insides of the four tiles, and the logo's background key colour.
    expectPixels(h->picOriginalPanels, {{"large outer inside", 15, 15, 0xAAAAAA},
                                        {"curved outer inside", 45, 15, 0xAAAAAA},
                                        {"curved outer beyond corner", 30, 0, 0xC6C6C6},
                                        {"large inner inside", 15, 45, 0x777777},
                                        {"small inner inside", 45, 45, 0x777777},
                                        {"small inner beyond corner", 59, 59, 0xAAAAAA}});
    // The key colour is close to the starting main colour 0xD1A8A0 but one lower in blue and red,
    // so the two must not be taken for each other.
    EXPECT_EQ(h->picLogo.Pixel(0, 0), 0xD0A89F);
    EXPECT_NE(h->picLogo.Pixel(19, 19), 0xD0A89F);
    // Rows and columns exchanged between the two tab sheets.
    for (int32_t y = 0; y < 127; y += 7) {
        // The second sheet is the first with x and y swapped, which is why the sizes are 68 by 127
        // and 127 by 68. Steps of 7 and 5 take a sample rather than every pixel.
        for (int32_t x = 0; x < 68; x += 5) {
            ASSERT_EQ(h->picOriginalTabs[0].Pixel(x, y), h->picOriginalTabs[1].Pixel(y, x));
        }
    }
}

TEST(GraphicsRendererRecolour, ProcessPictureTintsAHostPictureAndNeedsBothPictures) {
    const auto r = privateRenderer();
    r->UsePresetFactors(gcpBanana);
    RasterImage source(4, 3, 0x646464);
    RasterImage dest(6, 5, kUntouched);
    // Either picture may be null, and the call then does nothing. The target must come out
    // unchanged.
    r->ProcessPicture(nullptr, &dest, 4, 3);
    EXPECT_TRUE(dest == RasterImage(6, 5, kUntouched));
    r->ProcessPicture(&source, nullptr, 4, 3);
    // Tints only the given 4 by 3 area, so column 4 of the wider target keeps its old colour. Grey
    // 0x64 is 100, and 100 * 1.352941 = 135.29 gives 0x87 in red and green, with blue at 0.
    r->ProcessPicture(&source, &dest, 4, 3);
    expectPixels(dest,
                 {{"tinted", 3, 2, AdjustColour(0x646464, r->Factors())}, {"beyond", 4, 0, kUntouched}});
    EXPECT_EQ(dest.Pixel(0, 0), 0x008787);
}

// ---- Boxes: which template pixel lands where. The box sheet is swapped for one whose pixels name their
// place.

class BoxGeometry : public ::testing::Test {
protected:
    // The sheets are replaced after the renderer has built its own. A test that changes the
    // factors afterwards would have them tinted from the templates again and lose the position
    // codes.
    void SetUp() override {
        renderer = privateRenderer();
        holder = renderer->HolderForm();
        holder->picRenderPanels = positionSheet(60, 60);
        holder->picRenderTabs[0] = positionSheet(68, 127);
        target = RasterImage(320, 320, kUntouched);
    }
    std::shared_ptr<cGraphicsRenderer> renderer;
    std::shared_ptr<frmGraphicsHolder> holder;
    RasterImage target;
};

TEST_F(BoxGeometry, LargeOuterBoxCornersEdgesAndFill) {
    // Right and bottom are exclusive, so the last pixel is (99, 49). Corners are 3 pixels, and the
    // top edge stretches sheet columns 3 to 5 over 94 pixels: x 50 is offset 47, 47 * 3 / 94 = 1.5
    // drops to 1, giving column 4.
    renderer->DrawLargeOuterBox(target, {0, 0, 100, 50}, kFill);
    expectPixels(target, {{"top-left", 0, 0, at(0, 0)},
                          {"top-right", 99, 0, at(29, 0)},
                          {"bottom-left", 0, 49, at(0, 29)},
                          {"bottom-right", 99, 49, at(29, 29)},
                          {"inner corner", 2, 2, at(2, 2)},
                          {"top edge", 50, 1, at(4, 1)},
                          {"bottom edge", 50, 48, at(4, 28)},
                          {"left edge", 1, 25, at(1, 4)},
                          {"right edge", 98, 25, at(28, 4)},
                          {"fill", 50, 25, kFill},
                          {"right of box", 100, 25, kUntouched},
                          {"below box", 50, 50, kUntouched}});
}

TEST_F(BoxGeometry, LargeInnerBoxStretchesItsWiderTopSlice) {
    // The side slice has 3 rows from sheet row 33, stretched over the 24 rows from 13 to 36. Row
    // 25 is offset 12, and 12 * 3 / 24 = 1.5 drops to 1, hence sheet row 34.
    renderer->DrawLargeInnerBox(target, {10, 10, 60, 40}, kFill);
    // Top edge: 44 pixels from a 10-pixel slice; target pixel 22 samples slice column 5.
    expectPixels(target, {{"top-left", 10, 10, at(0, 30)},
                          {"top edge", 35, 10, at(8, 30)},
                          {"bottom edge", 35, 39, at(8, 59)},
                          {"left edge", 10, 25, at(0, 34)},
                          {"bottom-right", 59, 39, at(29, 59)},
                          {"fill", 30, 20, kFill}});
}

TEST_F(BoxGeometry, CurvedOuterBoxLeavesOutEdgesWithoutRoom) {
    // Two corners of 8 need 16 rows but the box has 10, so there are no side edges and the bottom
    // pieces start at row 10 - 8 = 2, over the top ones. Row 5 is then their fourth row, sheet row
    // 22 + 3 = 25.
    renderer->DrawCurvedOuterBox(target, {0, 0, 200, 10}, kFill);
    expectPixels(target, {{"top edge", 100, 0, at(42, 0)},
                          {"bottom edge over top edge", 100, 5, at(42, 25)},
                          {"bottom edge", 100, 9, at(42, 29)},
                          {"bottom-left over top-left", 0, 5, at(30, 25)},
                          {"top-right", 199, 0, at(59, 0)}});

    // 16 wide: 8 is not less than 8, so no top or bottom edge; the sides are 184 high.
    RasterImage tall(40, 320, kUntouched);
    // The side slice of 8 rows covers target rows 108 to 291. The last one is offset 183, and 183
    // * 8 / 184 = 7.96 drops to 7, so sheet row 15 is the last one used.
    renderer->DrawCurvedOuterBox(tall, {0, 100, 16, 300}, kFill);
    expectPixels(tall, {{"top-right corner", 15, 100, at(59, 0)},
                        {"bottom-right corner", 15, 299, at(59, 29)},
                        {"left edge", 0, 200, at(30, 12)},
                        {"right edge", 15, 200, at(59, 12)},
                        {"right of box", 16, 200, kUntouched},
                        {"left edge first row", 0, 108, at(30, 8)},
                        {"left edge last row", 0, 291, at(30, 15)},
                        {"bottom-left", 0, 299, at(30, 29)}});
}

TEST_F(BoxGeometry, SmallInnerBoxFloodsOnlyWhatIsStillTheInnerColour) {
    // The corners are 8 pixels, which puts the first inside pixel and the flood's seed at (8, 8)
    // and the last inside pixel at (51, 31).
    renderer->DrawSmallInnerBox(target, {0, 0, 60, 40}, kFill);
    // The position sheet has no inner-colour pixel, so the flood covers exactly the area between the edges.
    expectPixels(target, {{"top-left", 0, 0, at(30, 30)},
                          {"bottom-right", 59, 39, at(59, 59)},
                          {"top edge", 30, 0, at(42, 30)},
                          {"left edge", 7, 8, at(37, 38)},
                          {"flood seed", 8, 8, kFill},
                          {"inside", 30, 20, kFill},
                          {"last inside pixel", 51, 31, kFill},
                          {"right edge", 52, 31, at(52, 45)}});
}

TEST_F(BoxGeometry, TinyBoxGetsItsFillAndFourOverlappingCorners) {
    // The corners of 3 overlap in a 5-pixel box, as the right and bottom ones start at 2. The
    // expected values fix the copying order: top-left, top-right, bottom-left, bottom-right, with
    // the later piece winning.
    renderer->DrawLargeOuterBox(target, {0, 0, 5, 5}, kFill);
    expectPixels(target, {{"top-left", 0, 0, at(0, 0)},
                          {"top-left", 1, 1, at(1, 1)},
                          {"top-right over top-left", 2, 0, at(27, 0)},
                          {"top-right", 4, 1, at(29, 1)},
                          {"bottom-left over top-right", 1, 3, at(1, 28)},
                          {"bottom-right over all", 2, 2, at(27, 27)},
                          {"bottom-right", 4, 4, at(29, 29)},
                          {"outside", 5, 5, kUntouched}});
    RasterImage one(3, 3, kUntouched);
    // The right and bottom corners start at 2 - 8 = -6, outside the image, so the copy has to cut
    // off what lies at negative positions. Pixel (1, 1) is the eighth column and row of that
    // corner, sheet (59, 29).
    renderer->DrawCurvedOuterBox(one, {1, 1, 2, 2}, kFill);
    // Corners of 8 on a one-pixel box reach beyond it; the bottom-right one, copied last, ends on the box.
    expectPixels(
        one, {{"bottom-right corner", 1, 1, at(59, 29)}, {"bottom-left corner beyond", 2, 1, at(31, 29)}});
}

// Each dispatcher result is compared as a whole image with that of the direct call, drawn at the
// same place on an equal background, so a stray pixel anywhere would count as a difference.
TEST_F(BoxGeometry, DispatchersFollowTheBoxType) {
    RasterImage expected(320, 320, kUntouched);
    renderer->DrawLargeOuterBox(expected, {5, 5, 80, 40}, kFill);
    renderer->DrawOuterBox(target, {5, 5, 80, 40}, kFill);
    EXPECT_TRUE(target == expected);

    renderer->BoxType(grbtCurvedSmall);
    renderer->DrawCurvedOuterBox(expected, {5, 50, 80, 90}, kFill);
    renderer->DrawOuterBox(target, {5, 50, 80, 90}, kFill);
    renderer->DrawSmallInnerBox(expected, {5, 100, 80, 140}, kFill);
    renderer->DrawInnerBox(target, {5, 100, 80, 140}, kFill);
    EXPECT_TRUE(target == expected);

    // A value outside the known box types picks no drawing routine, so the target must stay as it
    // was.
    renderer->BoxType(static_cast<enGraRenBoxType>(5));
    const RasterImage before = target;
    renderer->DrawOuterBox(target, {0, 0, 300, 300}, kFill);
    renderer->DrawInnerBox(target, {0, 0, 300, 300}, kFill);
    EXPECT_TRUE(target == before);
}

TEST_F(BoxGeometry, TabBoxCoversOnePixelLessOnTheRightAndAtTheBottom) {
    // The corner pieces are 9 by 9, so the right one covers x 90 to 98 and leaves column 99 free.
    // In the middle band row 30 is offset 21, and 21 * 9 / 41 = 4.6 drops to 4, giving sheet row 9
    // + 4 = 13.
    renderer->DrawTabBox(target, {0, 0, 100, 60});
    // rightX 90, bottomY 50; the middle band is 41 high and samples the 9-row slices.
    expectPixels(target, {{"top-left", 0, 0, at(34, 0)},
                          {"top edge", 50, 0, at(25, 0)},
                          {"top-right", 95, 0, at(30, 0)},
                          {"left side", 0, 30, at(34, 13)},
                          {"inside", 50, 30, at(25, 13)},
                          {"right side", 98, 30, at(33, 13)},
                          {"bottom-left", 0, 55, at(34, 105)},
                          {"bottom edge", 50, 58, at(25, 108)},
                          {"bottom-right", 98, 58, at(33, 108)},
                          {"right column", 99, 30, kUntouched},
                          {"bottom row", 50, 59, kUntouched}});
}

TEST_F(BoxGeometry, TinyTabBoxDrawsOnlyCornerPieces) {
    // The right pieces are held at the left edge of the box while the bottom ones may start above
    // its top. The bottom pieces therefore cover rows 0 to 3, and the top-right piece shows from
    // row 4 down.
    renderer->DrawTabBox(target, {0, 0, 5, 5});
    // rightX 0 and bottomY -5: both top corners at (0, 0), both bottom ones at (0, -5), drawn last.
    expectPixels(target, {{"bottom-right over all", 0, 0, at(25, 105)},
                          {"bottom-right", 8, 3, at(33, 108)},
                          {"top-right below the bottom pieces", 0, 4, at(25, 4)},
                          {"top-right", 8, 8, at(33, 8)},
                          {"nothing more", 9, 0, kUntouched}});
}

TEST(GraphicsRendererBoxes, SmallInnerBoxFloodsItsInsideAndInnerCornerPixels) {
    const auto r = privateRenderer();
    const auto& sheet = r->HolderForm()->picRenderPanels;
    RasterImage target(120, 70, kUntouched);
    // The corners cover 8 pixels, so (17, 17) belongs to a copied corner and has the fill only
    // because the flood spread into the corner's inner grey.
    r->DrawSmallInnerBox(target, {10, 10, 110, 60}, 0x00FF00);
    expectPixels(target, {{"inside", 60, 35, 0x00FF00},
                          {"inner grey of the top-left corner", 17, 17, 0x00FF00},
                          {"inner grey of the bottom-right corner", 102, 52, 0x00FF00},
                          {"outside the top-left corner", 10, 10, r->MainColour()},
                          {"outside the bottom-right corner", 109, 59, r->MainColour()},
                          {"top rim", 60, 10, sheet.Pixel(45, 30)},
                          {"bottom rim", 60, 59, sheet.Pixel(45, 59)},
                          {"beyond the box", 5, 5, kUntouched}});
    // Counts pixels the flood missed. One left in the inner colour would show as a grey speck in
    // the corner.
    int32_t innerLeft = 0;
    for (int32_t y = 10; y < 60; ++y) {
        for (int32_t x = 10; x < 110; ++x) {
            innerLeft += target.Pixel(x, y) == r->InnerColour() ? 1 : 0;
        }
    }
    EXPECT_EQ(innerLeft, 0);
}

TEST(GraphicsRendererBoxes, LargeOuterBoxLeavesTheCentreInTheFillAndTheCornerFromTheSheet) {
    const auto r = privateRenderer();
    RasterImage target(100, 50);
    r->DrawLargeOuterBox(target, {0, 0, 100, 50}, 0xFF0000);
    EXPECT_EQ(target.Pixel(50, 25), 0xFF0000);
    EXPECT_EQ(target.Pixel(99, 49), r->HolderForm()->picRenderPanels.Pixel(29, 29));
}

// If all columns or rows of a stretched slice are alike, the choice of source pixel does not show.
// Changing the artwork of a slice would make the result depend on the rounding used when
// stretching.
TEST(GraphicsRendererBoxes, StretchedSlicesAreUniformSoBoxesDoNotDependOnSampling) {
    const auto h = privateRenderer()->HolderForm();
    const RasterImage& p = h->picOriginalPanels;
    // (tile x, tile y, corner, top/bottom slice width, side slice height)
    const int32_t tiles[][5] = {{0, 0, 3, 3, 3}, {0, 30, 3, 10, 3}, {30, 0, 8, 8, 8}, {30, 30, 8, 8, 8}};
    for (const auto& t : tiles) {
        const int32_t sx = t[0], sy = t[1], c = t[2];
        for (int32_t row = 0; row < c; ++row) {
            for (int32_t i = 0; i < t[3]; ++i) {
                ASSERT_EQ(p.Pixel(sx + c + i, sy + row), p.Pixel(sx + c, sy + row));
                ASSERT_EQ(p.Pixel(sx + c + i, sy + 30 - c + row), p.Pixel(sx + c, sy + 30 - c + row));
            }
        }
        for (int32_t col = 0; col < c; ++col) {
            for (int32_t j = 0; j < t[4]; ++j) {
                ASSERT_EQ(p.Pixel(sx + col, sy + c + j), p.Pixel(sx + col, sy + c));
                ASSERT_EQ(p.Pixel(sx + 30 - c + col, sy + c + j), p.Pixel(sx + 30 - c + col, sy + c));
            }
        }
    }
    const RasterImage& tabs = h->picOriginalTabs[0];
    // First and last row of the 9-row top pieces and of the bottom pieces that start at sheet row
    // 100.
    for (int32_t row : {0, 8, 100, 108}) {
        EXPECT_EQ(tabs.Pixel(25, row), tabs.Pixel(24, row));
        EXPECT_EQ(tabs.Pixel(26, row), tabs.Pixel(24, row));
    }
    // Every band the tab strip stretches along is uniform along its rows.
    for (int32_t band : {9, 36, 64}) {
        for (int32_t row = band; row < band + 9; ++row) {
            for (int32_t x = 0; x < 68; ++x) {
                ASSERT_EQ(tabs.Pixel(x, row), tabs.Pixel(x, band)) << x << "," << row;
            }
        }
    }
}

// ---- The shared renderer and the service

class SharedRenderer : public ::testing::Test {
protected:
    // The count belongs to the thread and outlives a test, so an unmatched acquire would upset the
    // tests that follow.
    void TearDown() override { EXPECT_EQ(GlobalRendererUseCount(), 0) << "a test left uses behind"; }
};

TEST_F(SharedRenderer, ControlsOfOneThreadShareOneCountedRenderer) {
    auto first = AcquireGlobalRenderer();
    auto second = AcquireGlobalRenderer();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->IsGlobalRenderer());
    EXPECT_EQ(GlobalRendererUseCount(), 2);
    int repaints = 0;
    auto a = first->FactorsChanged.Connect([&] { ++repaints; });
    auto b = second->FactorsChanged.Connect([&] { ++repaints; });
    first->UsePresetFactors(gcpGreenLeaf);
    // Both names stand for one object, so a single preset change reaches both handlers.
    EXPECT_EQ(repaints, 2);
    ReleaseGlobalRenderer();
    EXPECT_EQ(CurrentGlobalRenderer(), first);
    ReleaseGlobalRenderer();
    EXPECT_EQ(CurrentGlobalRenderer(), nullptr);
    // Still alive for those that hold it, and still marked.
    EXPECT_TRUE(first->IsGlobalRenderer());
    // The lookup asks for the thread's current shared renderer and does not return the object it
    // is called on, so it gives null once the last use is over.
    EXPECT_EQ(first->DefaultGraphicsRenderer(), nullptr);
}

TEST_F(SharedRenderer, ServiceMadeFirstHandsOutTheRendererControlsGetLater) {
    cGraRendSvc service;
    const auto shared = service.DefaultGraphicsRenderer();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->MainColour(), 0xD1A8A0);
    EXPECT_EQ(GlobalRendererUseCount(), 1);
    // This comparison takes a second use, which the release at the end gives back. The service
    // gives back its own when it ends.
    EXPECT_EQ(AcquireGlobalRenderer(), shared);
    EXPECT_EQ(shared->DefaultGraphicsRenderer(), shared);
    ReleaseGlobalRenderer();
}

TEST_F(SharedRenderer, PrivateRenderersAreNewIndependentAndUncounted) {
    cGraRendSvc service;
    const auto one = service.NewGraphicsRenderer();
    const auto two = service.NewGraphicsRenderer();
    EXPECT_NE(one, two);
    EXPECT_FALSE(one->IsGlobalRenderer());
    EXPECT_FALSE(two->IsGlobalRenderer());
    EXPECT_NE(one->HolderForm(), two->HolderForm());
    // The one use is the service's own. Private renderers do not add to it.
    EXPECT_EQ(GlobalRendererUseCount(), 1);
    one->UsePresetFactors(gcpChocolate);
    EXPECT_EQ(two->MainColour(), 0xD1A8A0);
    EXPECT_EQ(service.DefaultGraphicsRenderer()->MainColour(), 0xD1A8A0);
    EXPECT_NE(one->HolderForm()->picRenderPanels, two->HolderForm()->picRenderPanels);
}

TEST_F(SharedRenderer, SchemeIsLostOnceTheLastUserHasEnded) {
    // Made before the shared renderer exists, so that it can still be asked for the current one
    // after the service has gone.
    const auto spare = privateRenderer();
    std::weak_ptr<cGraphicsRenderer> old;
    {
        cGraRendSvc service;
        service.DefaultGraphicsRenderer()->UsePresetFactors(gcpMarine);
        // A weak pointer, because a shared one would keep the old renderer alive and make the
        // expiry check below pointless.
        old = service.DefaultGraphicsRenderer();
    }
    EXPECT_EQ(spare->DefaultGraphicsRenderer(), nullptr);
    EXPECT_TRUE(old.expired());
    const auto fresh = AcquireGlobalRenderer();
    EXPECT_EQ(fresh->MainColour(), 0xD1A8A0);
    EXPECT_EQ(fresh->ColourSet(), gcpCustom);
    ReleaseGlobalRenderer();
}

TEST_F(SharedRenderer, ControlWithAPrivateRendererStillGivesBackItsUse) {
    auto service = std::make_unique<cGraRendSvc>();
    auto controlRenderer = AcquireGlobalRenderer();
    const auto shared = controlRenderer;
    controlRenderer = service->NewGraphicsRenderer();
    // The control ends.
    controlRenderer.reset();
    // The release goes by count and not by pointer, so a control that swapped its renderer must
    // still make this call. Leaving it out would keep the shared renderer current after the
    // service ends.
    ReleaseGlobalRenderer();
    EXPECT_EQ(GlobalRendererUseCount(), 1);
    EXPECT_EQ(CurrentGlobalRenderer(), shared);
    service.reset();
    EXPECT_EQ(CurrentGlobalRenderer(), nullptr);
}

TEST_F(SharedRenderer, ReleaseWithoutASharedRendererChangesNothing) {
    // Surplus releases must not push the count below zero, or the next acquire would not bring it
    // to 1.
    ReleaseGlobalRenderer();
    ReleaseGlobalRenderer();
    EXPECT_EQ(GlobalRendererUseCount(), 0);
    const auto r = AcquireGlobalRenderer();
    EXPECT_EQ(GlobalRendererUseCount(), 1);
    ReleaseGlobalRenderer();
}

TEST_F(SharedRenderer, EachThreadHasItsOwnSharedRenderer) {
    cGraRendSvc service;
    service.DefaultGraphicsRenderer()->UsePresetFactors(gcpGunMetal);
    std::shared_ptr<cGraphicsRenderer> otherBefore;
    std::shared_ptr<cGraphicsRenderer> otherShared;
    int32_t otherMain = 0;
    int32_t otherCount = 0;
    // Starts at -1 so that the expected 0 can only have come from the worker.
    int32_t otherCountAfter = -1;
    std::jthread worker([&] {
        otherBefore = CurrentGlobalRenderer();
        {
            cGraRendSvc workerService;
            // Kept past the end of the worker's service, so the renderer stays alive for the
            // comparison with this thread's one.
            otherShared = workerService.DefaultGraphicsRenderer();
            otherMain = otherShared->MainColour();
            otherCount = GlobalRendererUseCount();
        }
        otherCountAfter = GlobalRendererUseCount();
    });
    // The worker only stores results. Joining first makes its writes visible here and keeps the
    // checks on the main thread.
    worker.join();
    EXPECT_EQ(otherBefore, nullptr);
    ASSERT_NE(otherShared, nullptr);
    EXPECT_NE(otherShared, service.DefaultGraphicsRenderer());
    EXPECT_EQ(otherMain, 0xD1A8A0);
    EXPECT_EQ(otherCount, 1);
    EXPECT_EQ(otherCountAfter, 0);
    EXPECT_EQ(service.DefaultGraphicsRenderer()->MainColour(), 0x6F6F6F);
    EXPECT_EQ(GlobalRendererUseCount(), 1);
}

} // namespace
