/*
 * Checks a panel control divided by a movable vertical separator, whose properties are in twips
 * while it draws, takes the mouse and stores its state in pixels, at 15 twips to the pixel. Most
 * tests host the control without a window and call its mouse, size and property-bag entry points
 * directly. One test puts it into a real Qt window to see mouse events, cursor and repaint
 * notifications work together. Expected values follow from the separator position, its width and
 * the minimum panel widths.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>

using namespace krWidgets3;

namespace {

class SplitPanelTest : public WidgetsTest {
public:
    static ComPtr<_uSplitPanel> NewSplit() { return CreateObject<_uSplitPanel>(SplitPanelProgId); }
};

TEST_F(SplitPanelTest, NewPanelsRectanglesInPixelsAndTwips) {
    // The rectangles are worked out while painting, so a control that was never hosted or painted
    // reports empty ones.
    const auto unpainted = NewSplit();
    EXPECT_EQ(unpainted->LeftPanel(), tyPOSITION{});
    EXPECT_EQ(unpainted->RightPanel(), tyPOSITION{});

    Hosted<_uSplitPanel> split(NewSplit(), 400, 200);
    // The separator is at 120 pixels and 8 wide. The left panel starts at 4 and is 120 - 4 - 4 =
    // 112 wide, which is 1680 twips.
    EXPECT_EQ(split->LeftPanel(), (tyPOSITION{60, 60, 1680, 2850}));
    // Starts at 120 + 4 = 124 and ends 6 pixels before the control's edge: 394 - 124 = 270 pixels,
    // or 4050 twips.
    EXPECT_EQ(split->RightPanel(), (tyPOSITION{1860, 60, 4050, 2850}));
    const auto renderer = split->GraphicsRenderer();
    const RasterImage& surface = split.Surface();
    EXPECT_EQ(surface.Pixel(60, 100), renderer->InnerColour()) << "left panel";
    EXPECT_EQ(surface.Pixel(250, 100), renderer->InnerColour()) << "right panel";
    EXPECT_EQ(surface.Pixel(120, 100), renderer->MainColour()) << "the separator's gap";
    EXPECT_EQ(surface.Pixel(200, 195), renderer->MainColour()) << "below the panels";
    EXPECT_EQ(split->SeparatorPosition(), 1800);
    EXPECT_EQ(split->SeparatorWidth(), 120);
    EXPECT_EQ(split->MinLeftWidth(), 900);
    EXPECT_EQ(split->MinRightWidth(), 900);
    EXPECT_TRUE(split->VerticalSepMoveable());
}

// Setters round to whole pixels, so a value may read back changed: 1000 / 15 = 66.7 becomes 67
// pixels, or 1005 twips. With a width of 100 the upper limit 100 - 60 = 40 falls below the minimum
// of 60, and the minimum wins.
TEST_F(SplitPanelTest, TwipsRoundTripsAndLimits) {
    struct Case {
        const char* name;
        int32_t width;
        std::function<void(_uSplitPanel&)> set;
        std::function<int32_t(_uSplitPanel&)> get;
        int32_t expected;
    };
    const Case cases[] = {
        {"1000 twips is 67 pixels", 400, [](auto& s) { s.LetSeparatorPosition(1000); },
         [](auto& s) { return s.SeparatorPosition(); }, 1005},
        {"below the minimum left width", 400, [](auto& s) { s.LetSeparatorPosition(10); },
         [](auto& s) { return s.SeparatorPosition(); }, 900},
        {"beyond the width less the minimum right width", 300,
         [](auto& s) { s.LetSeparatorPosition(100000); }, [](auto& s) { return s.SeparatorPosition(); },
         3600},
        {"narrower than both minimums: the lower bound", 100, [](auto& s) { s.LetSeparatorPosition(100000); },
         [](auto& s) { return s.SeparatorPosition(); }, 900},
        {"separator width at least 4", 400, [](auto& s) { s.LetSeparatorWidth(15); },
         [](auto& s) { return s.SeparatorWidth(); }, 60},
        {"separator width at most the control's", 400, [](auto& s) { s.LetSeparatorWidth(100000); },
         [](auto& s) { return s.SeparatorWidth(); }, 6000},
        {"separator width kept in 16 bits", 40000, [](auto& s) { s.LetSeparatorWidth(40000 * 15); },
         [](auto& s) { return s.SeparatorWidth(); }, 32767 * 15},
        {"minimum left width", 400, [](auto& s) { s.LetMinLeftWidth(1000); },
         [](auto& s) { return s.MinLeftWidth(); }, 1005},
    };
    for (const Case& c : cases) {
        Hosted<_uSplitPanel> split(NewSplit(), c.width, 10);
        c.set(*split);
        EXPECT_EQ(c.get(*split), c.expected) << c.name;
    }
    // The minimums do not move the separator.
    Hosted<_uSplitPanel> split(NewSplit(), 400, 200);
    // Drops what was recorded while the control was set up, so that the list compared below holds
    // just this one change.
    split.Site.ChangedProperties.clear();
    // 3000 twips are 200 pixels, more than the separator's 120, and still the separator stays. The
    // limit counts when a position is set, not when the limit changes.
    split->LetMinLeftWidth(3000);
    EXPECT_EQ(split->SeparatorPosition(), 1800);
    EXPECT_EQ(split.Site.ChangedProperties, std::vector<std::string>{"MinLeftWidth"});
}

TEST_F(SplitPanelTest, PressesStartADragOnlyInsideTheOpenSeparatorZone) {
    struct Case {
        const char* name;
        int16_t button;
        int32_t x;
        bool moveable;
        bool drags;
    };
    // Separator at 120, 8 wide: the zone is 116 to 124, both ends outside.
    const Case cases[] = {
        {"right end", vbLeftButton, 124, true, false},
        {"one inside the right end", vbLeftButton, 123, true, true},
        {"left end", vbLeftButton, 116, true, false},
        {"one inside the left end", vbLeftButton, 117, true, true},
        {"right button", vbRightButton, 120, true, false},
        {"not moveable", vbLeftButton, 120, false, false},
    };
    for (const Case& c : cases) {
        Hosted<_uSplitPanel> split(NewSplit(), 400, 200);
        split->LetVerticalSepMoveable(c.moveable);
        split.Control().MouseDown(c.button, 0, c.x, 100);
        // Only a press that started a drag lets this move shift the separator, so a changed
        // position is the sign of a drag.
        split.Control().MouseMove(c.button, 0, c.x + 50, 100);
        EXPECT_EQ(split->SeparatorPosition() != 1800, c.drags) << c.name;
        EXPECT_EQ(split.Control().MousePointer(), c.moveable && c.drags ? vbSizeWE : vbDefault) << c.name;
    }
}

TEST_F(SplitPanelTest, DragByRealMouseEventsStaysWithinTheLimits) {
    ensureQtApp(true);
    QWidget form;
    // The form is the parent and deletes the host with itself, so there must be no delete here.
    auto* host = new cControlHostWidget(NewSplit().query<IUnknown>(), &form);
    host->InitProperties();
    host->setGeometry(0, 0, 400, 200);
    form.resize(400, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QApplication::processEvents();
    const auto split = host->Object().query<_uSplitPanel>();
    cDrawnControl& control = host->Object().query<IDrawnControl>()->DrawnControl();
    int moved = 0;
    auto counted = split->Events().VerticalSeparatorMoved.Connect([&] { ++moved; });
    // A move carries no button of its own in Qt. The held buttons travel in the second argument,
    // which is how a drag differs from hovering.
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, 100), host->mapToGlobal(QPointF(x, 100)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(host, &event);
    };

    send(QEvent::MouseMove, 121, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(control.MousePointer(), vbSizeWE);
    EXPECT_EQ(host->cursor().shape(), Qt::SizeHorCursor);
    // Pressed one pixel right of the separator at 120. That offset is kept during the drag, so the
    // mouse at 201 puts the separator at 200 and it does not jump to the pointer.
    send(QEvent::MouseButtonPress, 121, Qt::LeftButton, Qt::LeftButton);
    moved = 0;
    // (mouse x, separator afterwards, repaints): the drag keeps the offset of 1 and the range 60 to 340.
    const std::tuple<int, int32_t, int> steps[] = {{201, 200, 1}, {391, 340, 1}, {395, 340, 0},
                                                   {11, 60, 1},   {-40, 60, 0},  {150, 149, 1}};
    for (const auto& [x, position, repaints] : steps) {
        // Counts per step, because a move that leaves the separator at its limit, such as 391 to
        // 395, must not repaint.
        moved = 0;
        send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(split->SeparatorPosition(), position * 15) << "to " << x;
        EXPECT_EQ(moved, repaints) << "to " << x;
    }
    EXPECT_EQ(split->LeftPanel().Width, (149 - 4 - 4) * 15);
    send(QEvent::MouseButtonRelease, 150, Qt::LeftButton, Qt::NoButton);
    // The position is also far outside the zone around 149, so the pointer goes back to the
    // default.
    send(QEvent::MouseMove, 250, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(split->SeparatorPosition(), 149 * 15) << "the release ends the drag";
    EXPECT_EQ(control.MousePointer(), vbDefault);

    split->LetVerticalSepMoveable(false);
    // 150 lies inside the zone around 149, so only the fixed setting keeps the arrow away.
    send(QEvent::MouseMove, 150, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(control.MousePointer(), vbDefault) << "a fixed separator shows no sizing arrow";
}

TEST_F(SplitPanelTest, PersistenceAndAControlShrunkUnderTheSeparator) {
    Hosted<_uSplitPanel> split(NewSplit(), 400, 200);
    split->LetSeparatorPosition(4500);
    split->LetVerticalSepMoveable(false);
    cPropertyBag bag;
    split.Control().WriteProperties(bag);
    EXPECT_EQ(bag.Read<int32_t>("SeparatorPosition", 0), 300) << "stored in pixels";
    EXPECT_FALSE(bag.Contains("MinLeftWidth")) << "defaults are not stored";

    Hosted<_uSplitPanel> loaded(NewSplit(), 400, 200, false);
    loaded.Control().ReadProperties(bag);
    EXPECT_EQ(loaded->SeparatorPosition(), 4500);
    EXPECT_FALSE(loaded->VerticalSepMoveable());
    cPropertyBag tiny;
    // Below the smallest position accepted on loading, which is 4 pixels. The minimum left width
    // of 60 pixels is not applied here, unlike in the property setter.
    tiny.WriteProperty("SeparatorPosition", int32_t{2});
    loaded.Control().ReadProperties(tiny);
    EXPECT_EQ(loaded->SeparatorPosition(), 60) << "4 pixels";

    // Shrunk below the separator: it stays, and the right panel turns inside out.
    split.Control().SetSize(200, 200);
    EXPECT_EQ(split->SeparatorPosition(), 4500);
    EXPECT_EQ(split->RightPanel(), (tyPOSITION{304 * 15, 60, (194 - 304) * 15, 2850}));
}

} // namespace
