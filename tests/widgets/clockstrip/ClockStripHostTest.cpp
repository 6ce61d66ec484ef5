/*
 * Runs the clock strip and the auto-play item as a host would, created by ProgId and used through
 * their interfaces. The first test puts the strip on a headless site with a fixed clock and plays
 * through events and menu choices. The second shows it in a real Qt window, waits for its timer to
 * draw the time, and picks a menu entry with the keyboard.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace krWidgets3;

namespace {

class ClockStripHostTest : public WidgetsTest {
public:
    static ComPtr<_uClockStrip> NewStrip() { return CreateObject<_uClockStrip>(ClockStripProgId); }
    static ComPtr<_cAutoPlay> NewItem() { return CreateObject<_cAutoPlay>(AutoPlayProgId); }
};

// 10:55:00.8 on a fixed day: 299.2 seconds before the hour.
constexpr double kFixedNow = 46000.0 + (11 * 3600.0 - 299.2) / 86400.0;

TEST_F(ClockStripHostTest, ItemAndStripCreatedByProgIdCountDownOnAFixedClock) {
    const auto item = NewItem();
    ASSERT_TRUE(item);
    EXPECT_FALSE(item.query<IDrawnControl>()) << "the item is no control";
    // The item and the strip read the time from different places, the item from this function and
    // the strip from its site. Both get the same value so that they agree.
    item.query<IWallClockUser>()->SetWallClock([] { return kFixedNow; });
    std::string log;
    EventConnection cue = item->Events().Cue.Connect([&](std::string& r) { log += "Cue " + r + " "; });
    EventConnection play = item->Events().Play.Connect([&](std::string& r) { log += "Play " + r + " "; });

    Hosted<_uClockStrip> strip(NewStrip(), 400, 60);
    strip.Site.FixedNow = kFixedNow;
    strip->SetAutoPlay(item);
    EventConnection changed = strip->Events().ClockDisplayModeChanged.Connect(
        [&](enClockDisplayMode& mode) { log += "ModeChanged " + std::to_string(mode) + " "; });

    // With 299.2 seconds left, an item of 296 seconds starts in 3.2 seconds, inside the cue time
    // of 5. The item of 300 seconds below should have started 0.8 seconds ago, so it raises Play
    // and no second Cue.
    item->SetItem("R", "News", 296);
    item->Check();
    EXPECT_EQ(log, "Cue R ");
    item->SetItem("R", "News", 300);
    item->Check();
    EXPECT_EQ(log, "Cue R Play R ");

    // The choice reaches the strip after the menu closed; the menu knows the item.
    strip.Control().MouseUp(vbRightButton, 0, 300, 30);
    // The entries are clock, countdown, separator, the item and its removal, so index 3 is the
    // item and 4 removes it.
    ASSERT_EQ(strip.Site.MenuEntries.size(), 5u);
    EXPECT_EQ(strip.Site.MenuEntries[3].Text, "AutoPlay: News");
    EXPECT_TRUE(strip.Site.MenuEntries[3].Enabled);
    log.clear();
    ASSERT_TRUE(strip.Site.ChooseMenuEntry(3));
    EXPECT_EQ(log, "ModeChanged 2 ");
    EXPECT_EQ(strip->ClockDisplayMode(), cdmAutoPlay);

    strip.Control().MouseUp(vbLeftButton, 0, 300, 30);
    ASSERT_TRUE(strip.Site.ChooseMenuEntry(4));
    EXPECT_EQ(item->Reference(), "");
    strip->SetAutoPlay(nullptr);
}

int32_t inkIn(const RasterImage& image, int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t n = 0;
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            n += image.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TEST_F(ClockStripHostTest, CountsDownInARealWindowAndTakesAChoiceFromItsMenu) {
    // Qt needs its application object before the first widget is made.
    ensureQtApp(true);
    QWidget form;
    auto* host = new cControlHostWidget(NewStrip().query<IUnknown>(), &form);
    host->InitProperties();
    host->setGeometry(0, 0, 500, 60);
    const auto strip = host->Object().query<_uClockStrip>();
    strip->LetCaption("Studio 1");
    strip->LetTimeTextColour(0x0000FF);
    strip->LetClockDisplayMode(cdmCountDown);
    form.resize(500, 60);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    // A reference, so the wait below sees what the timer paints later.
    const RasterImage& surface = host->Control().Surface();
    // The timer keeps the time box drawn; its text is in the time colour.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return inkIn(surface, 0x0000FF, 500 - 200 - 6, 3, 500 - 4, 57) > 0; }, kPatienceMs));

    std::string log;
    EventConnection changed = strip->Events().ClockDisplayModeChanged.Connect(
        [&](enClockDisplayMode& mode) { log += "ModeChanged " + std::to_string(mode) + " "; });
    // Set up before the click, because the log is checked as soon as mouseClick returns: the key
    // has to arrive while the menu is open. C is the marked letter of "Display &Clock".
    QTimer::singleShot(200, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QTest::keyClick(menu, Qt::Key_C);
        }
    });
    QTest::mouseClick(host, Qt::RightButton, {}, QPoint(450, 30));
    EXPECT_EQ(log, "ModeChanged 0 ");
    EXPECT_EQ(strip->ClockDisplayMode(), cdmNormal);
    // The host is a child of form; deleting it here also takes it off the form, so it is not
    // deleted twice.
    delete host;
}

} // namespace
