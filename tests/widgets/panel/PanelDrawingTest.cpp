/*
 * Checks what a panel paints by reading single pixels or comparing its whole surface. The first
 * test is a table: each case hosts a new panel of a given size, runs its setUp on it and then
 * looks at pixels on and just beyond an expected edge. The second draws reference boxes with the
 * panel's own renderer and compares complete images. The last covers system colours, which are
 * stored in one form and painted in another.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"

using namespace krWidgets3;

namespace {

constexpr int32_t kText = 0x793D00;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kMarker = 0x0F0F0F;
// Colours of the panel's renderer, looked up when the case runs.
constexpr int32_t kBack = -1;
// Negative numbers stand in for colours known only once a panel has its renderer. They are
// replaced in the loop before comparing. Two of them lead to the main colour but say different
// things: box background and caption text.
constexpr int32_t kRendererInner = -2;
constexpr int32_t kRendererMain = -3;

ComPtr<_StdPicture> square(enPictureType type, int32_t colour, bool redCorner = false) {
    RasterImage pixels(32, 32, colour);
    // The one odd pixel shows whether a mask colour is applied.
    if (redCorner) {
        pixels.SetPixel(0, 0, kRed);
    }
    return cStdPicture::New(type, pixels);
}

// With is false the pixel must not have the colour. A pair of such probes pins an edge: green at x
// 34 and not at 33 fixes the left side of the picture.
struct Probe {
    int32_t x, y;
    bool is;
    int32_t colour;
};

struct DrawCase {
    const char* name;
    int32_t width, height;
    std::function<void(Hosted<_uPanel3>&)> setUp;
    std::vector<Probe> probes;
};

using PanelDrawingTest = WidgetsTest;

// A new panel of 12-point type draws fake cells 8 wide and 16 high; its box is the renderer's outer box
// filled with the renderer's main colour.
TEST_F(PanelDrawingTest, EdgeCasesOfLayoutAndLook) {
    // A glyph fills 7 by 15 pixels of its cell, leaving the top row and last column blank. Lines
    // are centred one by one, even when too wide: ten letters in 40 pixels start at -20, so pixel
    // 3 falls in the third cell's blank column. "AB    CD" shrinks to five cells and starts at (50
    // - 40) / 2 = 5. "ABCD E F" makes three lines, 48 high, starting at (60 - 48) / 2 = 6, so the
    // glyphs of E begin at row 6 + 16 + 1 = 23.
    const std::vector<DrawCase> cases = {
        {"picture alone is centred both ways ((101 - 32) / 2 gives 34)",
         101,
         60,
         [](auto& p) { p->SetPicture(square(vbPicTypeBitmap, kGreen)); },
         {{34, 14, true, kGreen},
          {33, 14, false, kGreen},
          {65, 45, true, kGreen},
          {66, 45, false, kGreen},
          {34, 13, false, kGreen}}},
        {"with a caption the picture's top is 6 and the caption ends 6 above the bottom",
         101,
         60,
         [](auto& p) {
             p->SetPicture(square(vbPicTypeBitmap, kGreen));
             // The line of 16 pixels ends at 60 - 6 = 54 and so starts at 38; its glyphs cover
             // rows 39 to 53. Two cells are 16 wide and start at (101 - 16) / 2, which gives 42.
             p->LetCaption("AB");
         },
         {{34, 6, true, kGreen},
          {34, 5, false, kGreen},
          {42, 39, true, kText},
          {42, 53, true, kText},
          {42, 54, false, kText}}},
        {"a caption alone is centred",
         101,
         60,
         [](auto& p) { p->LetCaption("AB"); },
         {{42, 23, true, kText},
          {42, 22, false, kText},
          {42, 37, true, kText},
          {42, 38, false, kText},
          {56, 23, true, kText},
          {57, 23, false, kText}}},
        {"a pressed check box moves its picture 2 right and 2 down",
         101,
         60,
         [](auto& p) {
             // The unmoved place is (34, 14), as in the first case, so the pressed picture starts
             // at (36, 16).
             p->LetStyle(p3sCheckBox);
             p->LetValue(1);
             p->SetPicture(square(vbPicTypeBitmap, kGreen));
         },
         {{36, 16, true, kGreen}, {35, 16, false, kGreen}, {36, 15, false, kGreen}}},
        {"a pressed plain panel does not move its picture",
         101,
         60,
         [](auto& p) {
             // Value 1 gives a plain panel the pressed look too; the shift of the picture depends
             // on the style as well.
             p->LetValue(1);
             p->SetPicture(square(vbPicTypeBitmap, kGreen));
         },
         {{34, 14, true, kGreen}, {33, 14, false, kGreen}}},
        {"box type 2 with its bevel flag set draws no background",
         101,
         60,
         [](auto& p) {
             // A back colour found nowhere else in the drawing shows through wherever the panel
             // paints no box.
             p.Control().SetBackColour(kMarker);
             p->LetBoxType(static_cast<enGraRenBoxType>(2));
         },
         {{0, 0, true, kMarker}, {50, 30, true, kMarker}}},
        {"box type 2 with its bevel flag cleared fills flat",
         101,
         60,
         [](auto& p) {
             // The flag works the other way round from what one might expect here: with this box
             // type, clearing it is what brings the fill.
             p.Control().SetBackColour(kMarker);
             p->LetDisplayUnPressedBevel(false);
             p->LetBoxType(static_cast<enGraRenBoxType>(2));
         },
         {{0, 0, true, kBack}, {50, 30, true, kBack}}},
        {"a disabled panel writes its caption in the renderer's inner colour",
         101,
         60,
         [](auto& p) {
             p->LetCaption("AB");
             // The box is filled with the main colour when unpressed and the inner colour when
             // pressed. A disabled caption takes whichever of the two the box does not use, so it
             // still stands out.
             p->LetEnabled(false);
         },
         {{42, 23, true, kRendererInner}}},
        {"a disabled pressed panel writes its caption in the renderer's main colour",
         101,
         60,
         [](auto& p) {
             p->LetCaption("AB");
             p->LetValue(1);
             p->LetEnabled(false);
         },
         {{42, 23, true, kRendererMain}}},
        {"two words that fit without their blank stay on one line of a 70-pixel panel",
         70,
         40,
         [](auto& p) {
             // At 9 points a cell is 6 by 12. Eleven cells are 66 wide and start at (70 - 66) / 2
             // = 2; one line starts at row (40 - 12) / 2 = 14, so its glyphs begin at 15. Broken
             // in two, the text would start at row 8 and have no ink at x 2.
             TextFont font;
             font.Size = 9;
             p->SetFont(cStdFont::New(font));
             p->LetCaption("ABCDE FGHIJ");
         },
         {{2, 15, true, kText}, {2, 9, false, kText}}},
        {"a caption without blanks is never wrapped",
         40,
         60,
         [](auto& p) { p->LetCaption("ABCDEFGHIJ"); },
         {{0, 23, true, kText}, {3, 23, false, kText}}},
        {"line feeds break lines, each centred",
         101,
         60,
         [](auto& p) { p->LetCaption("AB\nCD"); },
         {{42, 15, true, kText}, {42, 30, false, kText}, {42, 31, true, kText}}},
        {"a run of blanks between words on one line becomes one blank",
         50,
         60,
         [](auto& p) { p->LetCaption("AB    CD"); },
         {{5, 23, true, kText}, {21, 23, false, kText}, {29, 23, true, kText}}},
        {"after an over-long word every further word starts a line",
         30,
         60,
         [](auto& p) { p->LetCaption("ABCD E F"); },
         {{11, 23, true, kText}, {11, 39, true, kText}, {19, 23, false, kText}}},
        {"a bitmap with the mask colour set leaves those pixels transparent",
         101,
         60,
         [](auto& p) {
             // The red corner lands at (34, 14), the picture's top left, where the box's main
             // colour must show instead.
             p->SetPicture(square(vbPicTypeBitmap, kGreen, true));
             p->LetMaskColour(kRed);
             p->LetUseMaskColour(true);
         },
         {{34, 14, true, kBack}, {35, 14, true, kGreen}}},
        {"an icon ignores the mask colour",
         101,
         60,
         [](auto& p) {
             // Same picture and mask settings as the case above; only the type differs, and the
             // corner stays red.
             p->SetPicture(square(vbPicTypeIcon, kGreen, true));
             p->LetMaskColour(kRed);
             p->LetUseMaskColour(true);
         },
         {{34, 14, true, kRed}}},
        {"a metafile is not drawn but still places the caption at the bottom",
         101,
         60,
         [](auto& p) {
             // The caption sits at row 39, just as it does below a bitmap, so the layout goes by
             // the presence of a picture and not by whether it can be drawn.
             p->SetPicture(square(vbPicTypeMetafile, kGreen));
             p->LetCaption("AB");
         },
         {{34, 6, true, kBack}, {42, 39, true, kText}}},
    };
    for (const DrawCase& c : cases) {
        auto panel = std::make_unique<Hosted<_uPanel3>>(NewPanel(), c.width, c.height);
        c.setUp(*panel);
        const auto renderer = (*panel)->GraphicsRenderer();
        for (const Probe& probe : c.probes) {
            int32_t colour = probe.colour;
            colour = colour == kBack ? renderer->MainColour() : colour;
            colour = colour == kRendererInner ? renderer->InnerColour() : colour;
            colour = colour == kRendererMain ? renderer->MainColour() : colour;
            const int32_t seen = panel->Surface().Pixel(probe.x, probe.y);
            if (probe.is) {
                EXPECT_EQ(seen, colour) << c.name << " at (" << probe.x << ", " << probe.y << ")";
            } else {
                EXPECT_NE(seen, colour) << c.name << " at (" << probe.x << ", " << probe.y << ")";
            }
        }
    }
}

TEST_F(PanelDrawingTest, BoxIsTheRenderersAndOnlyValueOneLooksPressed) {
    auto panel = HostPanel(101, 60);
    const auto renderer = (*panel)->GraphicsRenderer();
    const tyRECT all{0, 0, 101, 60};
    // The expected images come from the renderer's own drawing methods. The comparison therefore
    // proves which box, area and fill colour the panel chooses, not how a box looks in itself.
    RasterImage outer(101, 60), inner(101, 60), curved(101, 60);
    renderer->DrawLargeOuterBox(outer, all, renderer->MainColour());
    renderer->DrawLargeInnerBox(inner, all, renderer->InnerColour());
    renderer->DrawCurvedOuterBox(curved, all, renderer->MainColour());
    EXPECT_EQ(panel->Surface(), outer);

    (*panel)->LetValue(2);
    EXPECT_EQ(panel->Surface(), outer) << "any value but 1 is not pressed";
    // The unpressed look's bevel follows at once at every value but 1.
    (*panel)->LetDisplayUnPressedBevel(false);
    // Without its bevel the box is one even colour over the whole surface, edges included.
    EXPECT_EQ(panel->Surface(), RasterImage(101, 60, renderer->MainColour())) << "a flat fill at value 2";
    (*panel)->LetDisplayUnPressedBevel(true);
    EXPECT_EQ(panel->Surface(), outer);
    (*panel)->LetValue(1);
    EXPECT_EQ(panel->Surface(), inner);
    (*panel)->LetValue(0);
    (*panel)->LetBoxType(grbtCurvedSmall);
    EXPECT_EQ(panel->Surface(), curved);

    // Disabling changes the caption's colour only.
    (*panel)->LetCaption("AB");
    // A copy, not a reference, since disabling the panel repaints its surface.
    const RasterImage enabled = panel->Surface();
    (*panel)->LetEnabled(false);
    int32_t differing = 0;
    for (int32_t y = 0; y < 60; ++y) {
        for (int32_t x = 0; x < 101; ++x) {
            if (panel->Surface().Pixel(x, y) != enabled.Pixel(x, y)) {
                ++differing;
                // A changed pixel must have been caption text before, so box and background are
                // untouched.
                EXPECT_EQ(enabled.Pixel(x, y), kText) << x << ", " << y;
            }
        }
    }
    // The count, 210, shows that every pixel of both glyphs changed, which the check inside the
    // loop alone would not.
    EXPECT_EQ(differing, 2 * 7 * 15) << "two glyphs of 7 by 15 pixels";
}

TEST_F(PanelDrawingTest, SystemColoursAreKeptAsGivenAndTranslatedWhenDrawn) {
    auto panel = HostPanel(20, 20);
    // The set high bit marks a system colour whose index, 15, is in the low bits. The constant is
    // above the int32_t maximum, hence the cast.
    const int32_t buttonFace = static_cast<int32_t>(0x8000000F);
    (*panel)->LetUnPressedInnerColour(buttonFace);
    EXPECT_EQ((*panel)->UnPressedInnerColour(), buttonFace);
    // The getter returns the system colour unchanged, while painting needs a real one. The centre
    // of the 20 by 20 panel shows the translated fill.
    EXPECT_EQ(panel->Surface().Pixel(10, 10), 0xF0F0F0);
}

} // namespace
