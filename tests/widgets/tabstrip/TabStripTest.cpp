/*
 * Drives the tab strip control through its interface and through the host around it, checking
 * defaults, stored properties, setter limits, events, fonts, colours and sizes. The earlier tests
 * keep the strip in a Hosted wrapper, whose Site records notified properties and refreshes. The
 * last three put it in a cControlHostWidget on a Qt form and wait until the window is exposed
 * before they judge sizes or pixels. Tabs are numbered from 1, and extender sizes count 15 units
 * to a pixel while widget sizes are in pixels.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdFont.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"

#include <QTest>
#include <QWidget>

using namespace krWidgets3;

namespace {

// Red sits in the lowest byte of these values, the reverse of QColor's argument order: kBack
// 0xFFC0C0 is QColor(0xC0, 0xC0, 0xFF) on the screen.
constexpr int32_t kText = 0x793D00;
constexpr int32_t kBack = 0xFFC0C0;
constexpr int32_t kRed = 0x0000FF;

class TabStripTest : public WidgetsTest {
public:
    static ComPtr<_uTabStrip3> NewStrip() { return CreateObject<_uTabStrip3>(TabStrip3ProgId); }
};

// Reads tabs 1 to Tabs(), so element 0 is tab 1, and comparing the whole vector checks the number
// of tabs together with their captions.
std::vector<std::string> captions(_uTabStrip3& strip) {
    std::vector<std::string> all;
    for (int16_t i = 1; i <= strip.Tabs(); ++i) {
        all.push_back(strip.TabCaption(i));
    }
    return all;
}

TEST_F(TabStripTest, DesignerDefaultsAgainstAnEmptyBag) {
    Hosted<_uTabStrip3> placed(NewStrip(), 90, 361);
    EXPECT_EQ(placed->Tabs(), 3);
    EXPECT_EQ(captions(*placed), (std::vector<std::string>{"Caption 1", "", ""}));
    EXPECT_EQ(placed->SelectedTab(), 1);
    EXPECT_EQ(placed->Caption(), "Caption 1");
    EXPECT_EQ(placed->TabOrientation(), tsoLeft);
    EXPECT_TRUE(placed->DisplayOppositeEdge());
    EXPECT_EQ(placed->TabSize(), 0);
    EXPECT_EQ(placed->TextColour(), kText);
    EXPECT_EQ(placed->Font()->Name(), "Arial");
    EXPECT_TRUE(placed->Font()->Bold());
    EXPECT_EQ(placed->Font()->Size(), 12);
    EXPECT_EQ(placed.Control().BackColour(), kBack);

    // A new strip asks for 90 pixels of width itself.
    Hosted<_uTabStrip3> sized(NewStrip(), 30, 200, false);
    // With false as the last argument the test itself chooses between InitProperties and
    // ReadProperties. The strip begins 30 pixels wide and widens itself in this call; the extender
    // then holds 90 * 15 = 1350.
    sized.Control().InitProperties();
    EXPECT_EQ(sized.Site.ExtenderValues.Width, 1350);
    EXPECT_EQ(sized.Control().ScaleWidth(), 90);

    Hosted<_uTabStrip3> stored(NewStrip(), 90, 361, false);
    // Loading from a bag without keys differs from making a new strip: the first caption is empty
    // and the tabs are on the right, where InitProperties gives "Caption 1" and the left. Changing
    // either set of defaults must not change the other.
    stored.Control().ReadProperties(cPropertyBag());
    EXPECT_EQ(stored->Tabs(), 3);
    EXPECT_EQ(captions(*stored), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(stored->SelectedTab(), 1);
    EXPECT_EQ(stored->TabOrientation(), tsoRight);
    EXPECT_TRUE(stored->DisplayOppositeEdge());
    EXPECT_EQ(stored->TabSize(), 0);
    EXPECT_EQ(stored->TextColour(), kText);
    EXPECT_EQ(stored.Control().BackColour(), kBack);
}

TEST_F(TabStripTest, PropertyBagKeysRoundTripAndAStoredCountBelowOne) {
    Hosted<_uTabStrip3> strip(NewStrip(), 90, 361);
    strip->LetTabs(4);
    strip->LetTabCaption(2, "Two");
    strip->LetTabCaption(4, "Four");
    strip->LetSelectedTab(2);
    strip->LetTabSize(70);
    strip->LetTabOrientation(tsoTop);
    strip->LetDisplayOppositeEdge(false);
    strip->LetTextColour(kRed);
    cPropertyBag bag;
    strip.Control().WriteProperties(bag);
    EXPECT_EQ(bag.Read<int32_t>("Tabs", 0), 4);
    EXPECT_EQ(bag.Read<std::string>("Caption1", ""), "Caption 1");
    EXPECT_EQ(bag.Read<std::string>("Caption4", ""), "Four");
    EXPECT_FALSE(bag.Contains("Caption3")) << "an empty caption is the default";
    EXPECT_EQ(bag.Read<int32_t>("TabOrientation", 0), tsoTop);

    // InitProperties is not called here, so what the strip shows comes from the bag or from the
    // defaults for absent keys. Caption3 was never written and still comes back as an empty third
    // caption.
    Hosted<_uTabStrip3> loaded(NewStrip(), 90, 361, false);
    loaded.Control().ReadProperties(bag);
    EXPECT_EQ(captions(*loaded), (std::vector<std::string>{"Caption 1", "Two", "", "Four"}));
    EXPECT_EQ(loaded->SelectedTab(), 2);
    EXPECT_EQ(loaded->TabSize(), 70);
    EXPECT_EQ(loaded->TabOrientation(), tsoTop);
    EXPECT_FALSE(loaded->DisplayOppositeEdge());
    EXPECT_EQ(loaded->TextColour(), kRed);

    for (const int32_t stored : {0, -3}) {
        cPropertyBag broken;
        broken.WriteProperty("Tabs", stored);
        // The strip holds four tabs before the first pass, so a result of 1 shows that a stored 0
        // replaces the count and is raised to the minimum, rather than being skipped.
        loaded.Control().ReadProperties(broken);
        EXPECT_EQ(loaded->Tabs(), 1) << stored;
    }
}

TEST_F(TabStripTest, SettersLimitAndReportTheirChanges) {
    Hosted<_uTabStrip3> strip(NewStrip(), 90, 361);
    std::vector<int> clicks;
    // Click passes the tab that was selected before the change, so the list records where each
    // selection came from, not where it went.
    auto click = strip->Events().Click.Connect([&](int16_t& previous) { clicks.push_back(previous); });

    strip->LetTabs(0);
    EXPECT_EQ(strip->Tabs(), 1);
    strip->LetTabs(150);
    EXPECT_EQ(strip->Tabs(), 100);
    strip->LetTabs(5);
    strip->LetTabCaption(5, "Five");
    strip->LetSelectedTab(5);
    EXPECT_EQ(clicks, std::vector<int>{1});
    // Fewer tabs than the selection: the last one remaining, without a Click.
    strip->LetTabs(2);
    EXPECT_EQ(strip->SelectedTab(), 2);
    EXPECT_EQ(clicks, std::vector<int>{1});
    // Growing again after the cut to two tabs shows that "Five" was discarded with its tab: the
    // fifth caption is empty now.
    strip->LetTabs(5);
    EXPECT_EQ(captions(*strip), (std::vector<std::string>{"Caption 1", "", "", "", ""}));

    // A selection below the range is raised to 1. The strip stood on tab 2 after the cut, so this
    // Click reports 2.
    strip->LetSelectedTab(0);
    EXPECT_EQ(strip->SelectedTab(), 1);
    EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
    strip->LetSelectedTab(1);
    EXPECT_EQ(clicks, (std::vector<int>{1, 2})) << "the same tab again changes nothing";

    strip->LetTabSize(-4);
    EXPECT_EQ(strip->TabSize(), 0);
    strip->LetTabSize(20000);
    EXPECT_EQ(strip->TabSize(), 10000);
    // Unlike the count and the tab size, the orientation is not limited: a value outside the
    // enumeration is stored as given.
    strip->LetTabOrientation(static_cast<enTabStripOrientation>(7));
    EXPECT_EQ(strip->TabOrientation(), 7);

    strip->LetCaption("First");
    EXPECT_EQ(strip->TabCaption(1), "First");
    // With five tabs, 0 and 6 lie just outside the range. Reading there gives an empty string and
    // writing there leaves the existing captions alone, without an error in either case.
    EXPECT_EQ(strip->TabCaption(0), "");
    EXPECT_EQ(strip->TabCaption(6), "");
    strip->LetTabCaption(0, "nowhere");
    strip->LetTabCaption(6, "nowhere");
    EXPECT_EQ(captions(*strip), (std::vector<std::string>{"First", "", "", "", ""}));

    // Earlier setters have already notified the site, so the list is emptied to leave the names
    // and the order of the next three calls.
    strip.Site.ChangedProperties.clear();
    strip->LetSelectedTab(3);
    strip->LetTabCaption(3, "Three");
    strip->LetTextColour(kRed);
    EXPECT_EQ(strip.Site.ChangedProperties,
              (std::vector<std::string>{"SelectedTab", "TabCaption", "TextColour"}));
}

// The panel and the tab strip share one Font rule: the caller's object kept, its character set made the
// thread's, a repaint and then "Font" notified; no font changes nothing.
template <typename I> void expectTheFontRule(Hosted<I>& hosted) {
    // The font in place before the call supplies the expected character set. The new font is given
    // that value plus one, so a SetFont that left the character set alone would fail the
    // comparison.
    const auto before = hosted->Font();
    const int16_t localeCharset = before->Charset();
    const auto font = cStdFont::New();
    font->SetCharset(static_cast<int16_t>(localeCharset + 1));
    hosted.Site.ChangedProperties.clear();
    const int refreshes = hosted.Site.RefreshCount;
    hosted->SetFont(font);
    EXPECT_EQ(hosted->Font().get(), font.get());
    EXPECT_EQ(font->Charset(), localeCharset);
    EXPECT_GT(hosted.Site.RefreshCount, refreshes);
    EXPECT_EQ(hosted.Site.ChangedProperties, std::vector<std::string>{"Font"});
    hosted.Site.ChangedProperties.clear();
    const int afterSet = hosted.Site.RefreshCount;
    // The refresh count and the notifications are taken again after the successful call, so that
    // the null call is measured by itself and must add nothing to either.
    hosted->SetFont(nullptr);
    EXPECT_EQ(hosted->Font().get(), font.get());
    EXPECT_EQ(hosted.Site.RefreshCount, afterSet);
    EXPECT_TRUE(hosted.Site.ChangedProperties.empty());
}

TEST_F(TabStripTest, PanelAndStripShareTheFontRule) {
    Hosted<_uTabStrip3> strip(NewStrip(), 90, 361);
    expectTheFontRule(strip);
    expectTheFontRule(*HostPanel(40, 20));
}

TEST_F(TabStripTest, TextColourFollowsTheRendererUntilTheHostSetsAnother) {
    Hosted<_uTabStrip3> strip(NewStrip(), 90, 361);
    const auto service = NewService();
    const auto renderer = service->NewGraphicsRenderer();
    strip->SetGraphicsRenderer(renderer);
    renderer->LetTextColour(0x112233);
    EXPECT_EQ(strip->TextColour(), 0x112233);
    strip->LetTextColour(kRed);
    renderer->LetTextColour(0x445566);
    EXPECT_EQ(strip->TextColour(), kRed) << "the host's own colour stays";
    // Following is decided by comparing colours: the renderer stands at 0x445566 at this point, so
    // setting that same value ends the host's own colour, and the next change to 0x778899 comes
    // through.
    strip->LetTextColour(0x445566);
    renderer->LetTextColour(0x778899);
    EXPECT_EQ(strip->TextColour(), 0x778899) << "set back to the renderer's, it follows again";
}

TEST_F(TabStripTest, HandlerErrorsAreIgnoredAndAClickHandlerMayDropTheStrip) {
    // Held by pointer so that the Click handler can destroy the strip while its own MouseDown is
    // still running. Both connections outlive the strip and must bear that when they go out of
    // scope.
    auto strip = std::make_unique<Hosted<_uTabStrip3>>(NewStrip(), 90, 361);
    auto failing = (*strip)->Events().MouseDown.Connect(
        [](int16_t&, int16_t&, float&, float&) { throw ComError::Standard(ceOverflow, "host"); });
    auto dropping = (*strip)->Events().Click.Connect([&](int16_t&) { strip.reset(); });
    // The press has to lead to a Click despite the handler that throws; otherwise the strip would
    // still exist at the check below.
    strip->Control().MouseDown(vbLeftButton, 0, 10, 200);
    EXPECT_FALSE(strip);
}

TEST_F(TabStripTest, MinimumSizeInARealWindowShownAndHidden) {
    ensureQtApp(true);
    for (const bool shown : {true, false}) {
        QWidget form;
        form.resize(200, 400);
        // The form is the parent and deletes the host when it goes out of scope at the end of each
        // pass.
        auto* host = new cControlHostWidget(NewStrip().query<IUnknown>(), &form);
        host->InitProperties();
        host->setGeometry(0, 0, 90, 361);
        if (shown) {
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
        }
        const auto strip = host->Object().query<_uTabStrip3>();
        int resizes = 0;
        auto counted = strip->Events().Resize.Connect([&] { ++resizes; });
        // A hidden window hears of its size when it is shown.
        auto resizeTo = [&](double width, double height) {
            // Takes extender units, not pixels. A failed ASSERT in here leaves the lambda alone,
            // so the checks after the call still run.
            host->Extender()->Move(0, 0, width, height);
            if (!shown) {
                form.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
            }
            QApplication::processEvents();
        };
        // 300 units are 20 pixels, below the least width, so the strip takes 24 pixels, which the
        // extender reports as 24 * 15 = 360. Correcting its own width must still raise a single
        // Resize.
        resizeTo(300, 2000);
        EXPECT_EQ(host->width(), 24) << (shown ? "shown" : "hidden");
        EXPECT_EQ(host->Extender()->Width, 360) << (shown ? "shown" : "hidden");
        EXPECT_EQ(resizes, 1) << (shown ? "shown" : "hidden");

        resizes = 0;
        if (!shown) {
            form.hide();
        }
        // 500 units are about 33 pixels, so here the height is the side that is raised, to 67.
        resizeTo(1200, 500);
        EXPECT_EQ(host->height(), 67) << (shown ? "shown" : "hidden");
        EXPECT_EQ(resizes, 1) << (shown ? "shown" : "hidden");
    }
}

// A surface of no height still has its width: the strip keeps it and takes its minimum height, whether a
// shown strip is resized to nothing or a new strip asks for its width while its window is hidden.
TEST_F(TabStripTest, AStripAtZeroHeightKeepsItsWidthAndTakesTheMinimumHeight) {
    ensureQtApp(true);
    for (const bool shown : {true, false}) {
        QWidget form;
        form.resize(200, 400);
        auto* host = new cControlHostWidget(NewStrip().query<IUnknown>(), &form);
        const auto strip = host->Object().query<_uTabStrip3>();
        int resizes = 0;
        auto counted = strip->Events().Resize.Connect([&] { ++resizes; });
        if (shown) {
            host->InitProperties();
            host->setGeometry(0, 0, 90, 361);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            // Drops the Resize events of the set-up, so that the count belongs to the change to
            // zero height.
            resizes = 0;
            host->resize(90, 0);
        } else {
            host->resize(200, 400);
            // Runs after the resize and before the form is shown, so the strip asks for its 90
            // pixels while the window is still hidden.
            host->InitProperties();
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        }
        QApplication::processEvents();
        const char* how = shown ? "shown" : "hidden";
        EXPECT_EQ(host->size(), QSize(90, 67)) << how;
        EXPECT_EQ(host->Control().ScaleWidth(), 90) << how;
        EXPECT_EQ(host->Control().ScaleHeight(), 67) << how;
        EXPECT_GE(resizes, 1) << how;
        // The strip shows itself whole at that size.
        EXPECT_EQ(ScreenPixels(host), host->Control().Surface().ToQImage().convertToFormat(QImage::Format_RGB32))
            << how;
    }
}

TEST_F(TabStripTest, FourOrientationsInARealWindowShowTheirTabs) {
    ensureQtApp(true);
    QWidget form;
    form.resize(400, 400);
    const std::pair<enTabStripOrientation, QRect> layouts[] = {{tsoLeft, {0, 0, 90, 361}},
                                                               {tsoRight, {100, 0, 90, 361}},
                                                               {tsoTop, {200, 0, 90, 180}},
                                                               {tsoBottom, {300, 0, 90, 180}}};
    std::vector<cControlHostWidget*> hosts;
    for (const auto& [orientation, place] : layouts) {
        auto* host = new cControlHostWidget(NewStrip().query<IUnknown>(), &form);
        host->InitProperties();
        host->setGeometry(place);
        host->Object().query<_uTabStrip3>()->LetTabOrientation(orientation);
        hosts.push_back(host);
    }
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    for (auto* host : hosts) {
        const QImage image = host->grab().toImage();
        const auto strip = host->Object().query<_uTabStrip3>();
        // Each strip's tabs cover its edge: no back colour at the corner on that edge.
        const QPoint edge = strip->TabOrientation() == tsoRight    ? QPoint(image.width() - 2, 1)
                            : strip->TabOrientation() == tsoBottom ? QPoint(1, image.height() - 2)
                                                                   : QPoint(1, 1);
        // The point lies one pixel in from the border: on a 90 pixel wide image the right-hand
        // strip is looked at in column 88. The colour is kBack in QColor's order, so finding it
        // would mean that no tab was drawn there.
        EXPECT_NE(image.pixelColor(edge), QColor(0xC0, 0xC0, 0xFF)) << strip->TabOrientation();
    }
}

} // namespace
