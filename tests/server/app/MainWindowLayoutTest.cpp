/*
 * Checks the main window's layout in two ways: as plain numbers returned by
 * MainWindowLayout::compute, and as the geometry of a real frmMain. The numeric tests fill an
 * Input with an inner size, the state of the progress row or the width of the time text, and
 * compare the resulting rectangles in twips. The last test loads a window, takes the Input from
 * the window itself, runs the same compute and converts the result with pixels before comparing it
 * with the widgets. There Form_Load comes before the widgets are looked up, and Form_Resize
 * follows a change of ProgressRowOpen.
 */
#include "tests/server/app/AppTestSupport.h"

#include "server/app/MainWindowLayout.h"
#include "server/app/frmMain.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Rect = MainWindowLayout::Rect;

// The bottom row is worked out from the inner height: at 5000 the progress bar's top is 5000 - 120
// - 255 = 4625, and the label ends 30 twips above it, so it starts at 4625 - 30 - 255 = 4340.
// Across 8000 the bar ends at 120 + 6785 = 6905; the cancel button starts 60 twips later and ends
// at 7880, which is 120 short of the edge.
TEST(MainWindowLayout, RulesPlaceEveryControlInTwips) {
    const struct {
        const char* name;
        int32_t width, height;
        bool progress;
        double twipsPerPixel;
        Rect lblCurrentFile, picPrg, cmdCancel, pnlHistory, fraHistory, lvwHistory;
        // What the list width leaves after the time column and 24 pixels: 7280 - 1800 - 24 * 15 =
        // 5120, but 5280 - 1800 - 24 * 12 = 3192. The third case would fail if the rule held a
        // fixed 360 twips.
        int32_t eventColumn;
    } cases[] = {
        // clang-format off
        {"progress row closed", 8000, 5000, false, 15,
         {120, 4340, 7760, 255}, {120, 4625, 6785, 255}, {6965, 4625, 915, 255},
         // The history reaches to 120 twips above the bottom edge.
         {120, 1755, 7760, 3125}, {120, 60, 7520, 2945}, {120, 240, 7280, 2585}, 5120},
        {"progress row open", 8000, 5000, true, 15,
         {120, 4340, 7760, 255}, {120, 4625, 6785, 255}, {6965, 4625, 915, 255},
         // The history ends 60 twips above the file label.
         {120, 1755, 7760, 2525}, {120, 60, 7520, 2345}, {120, 240, 7280, 1985}, 5120},
        {"24 pixels at 12 twips each", 6000, 7000, false, 12,
         {120, 6340, 5760, 255}, {120, 6625, 4785, 255}, {4965, 6625, 915, 255},
         {120, 1755, 5760, 5125}, {120, 60, 5520, 4945}, {120, 240, 5280, 4585}, 3192},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowLayout::Input in;
        in.innerWidth = c.width;
        in.innerHeight = c.height;
        in.ProgressRowOpen = c.progress;
        in.twipsPerPixel = c.twipsPerPixel;
        const auto r = MainWindowLayout::compute(in);
        // The panels leave 120 twips free on either side, so an inner width of 8000 gives 7760.
        const int32_t panelWidth = c.width - 240;
        EXPECT_EQ(r.pnlCurrentUserInfo, (Rect{120, 120, panelWidth, 1515}));
        EXPECT_EQ(r.fraCurrentUser, (Rect{120, 60, panelWidth - 240, 1335}));
        EXPECT_EQ(r.lblCurrentFile, c.lblCurrentFile);
        EXPECT_EQ(r.picPrg, c.picPrg);
        EXPECT_EQ(r.cmdCancel, c.cmdCancel);
        EXPECT_EQ(r.pnlHistory, c.pnlHistory);
        EXPECT_EQ(r.fraHistory, c.fraHistory);
        EXPECT_EQ(r.lvwHistory, c.lvwHistory);
        EXPECT_EQ(r.timeColumnWidth, 1800);
        EXPECT_EQ(r.eventColumnWidth, c.eventColumn);
        // The status button sits 60 twips inside the frame's bottom-right corner.
        EXPECT_EQ(r.cmdCmdStatus, (Rect{panelWidth - 240 - 2415 - 60, 900, 2415, 375}));
    }
}

// A font whose time text is wider than the designed column widens it, and the event column gives way.
TEST(MainWindowLayout, TimeColumnNeverCutsItsText) {
    MainWindowLayout::Input in;
    in.innerWidth = 9000;
    in.innerHeight = 6000;
    for (const auto& [needed, column] : {std::pair{0, 1800}, std::pair{1500, 1800}, std::pair{2535, 2535}}) {
        in.timeTextWidth = needed;
        // At 9000 twips the list is 9000 - 3 * 240 = 8280 wide. A need of 1500 leaves the column
        // at 1800, while 2535 widens it and leaves 8280 - 2535 - 360 = 5385 for the event column.
        const auto r = MainWindowLayout::compute(in);
        EXPECT_EQ(r.timeColumnWidth, column) << needed;
        // The 15 twips per pixel are not set above, so this sum relies on the default in Input.
        EXPECT_EQ(r.timeColumnWidth + r.eventColumnWidth + 24 * 15, r.lvwHistory.width) << needed;
    }
}

TEST(MainWindowLayout, SmallestWindowKeepsEverySizePositive) {
    // 4000 by 6000 twips outside, less a sizable border, caption and menu bar inside.
    for (const bool progress : {false, true}) {
        SCOPED_TRACE(progress);
        MainWindowLayout::Input in;
        // The list is 3880 - 720 = 3160 wide here, which leaves 3160 - 1800 - 360 = 1000 for the
        // event column. The open progress row is the tighter case in height: 5100 - 660 - 60 -
        // 1755 - 180 - 360 = 2085 for the list.
        in.innerWidth = 3880;
        in.innerHeight = 5100;
        in.ProgressRowOpen = progress;
        const auto r = MainWindowLayout::compute(in);
        for (const Rect& rect : {r.pnlCurrentUserInfo, r.fraCurrentUser, r.picPrg, r.cmdCancel,
                                 r.lblCurrentFile, r.pnlHistory, r.fraHistory, r.lvwHistory}) {
            EXPECT_GT(rect.width, 0);
            EXPECT_GT(rect.height, 0);
        }
        // The button is measured back from the frame's right edge, so too narrow a window shows as
        // a negative left and not as a small width. Here left is 3640 - 240 - 2415 - 60 = 925.
        EXPECT_GE(r.cmdCmdStatus.left, 0);
        EXPECT_GT(r.eventColumnWidth, 0);
    }
}

// Rounds left, top, width and height one by one, not the right and bottom edges, so the window has
// to round the same way to match. 4340 twips are 289.33 pixels and become 289. Whole twips divided
// by 15 cannot end in exactly .5, so the rule for ties plays no part.
QRect pixels(const Rect& r) {
    auto px = [](int32_t twips) { return static_cast<int>(std::nearbyint(twips / 15.0)); };
    return {px(r.left), px(r.top), px(r.width), px(r.height)};
}

TEST(MainWindowLayout, WindowFollowsTheRulesWithAndWithoutTheProgressRow) {
    AppStation app;
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    window.resize(700, 520);
    QCoreApplication::processEvents();
    auto* panel = window.findChild<QFrame*>("pnlHistory");
    auto* label = window.findChild<QLabel*>("lblCurrentFile");
    auto* progress = window.findChild<QFrame*>("picPrg");
    auto* cancel = window.findChild<QPushButton*>("cmdCancel");
    ASSERT_TRUE(panel && label && progress && cancel);
    const QWidget* inner = window.centralWidget();

    // Open comes first, so the closed pass also shows that a visible row is hidden again and that
    // the history takes its space back.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        window.ProgressRowOpen = open;
        window.Form_Resize();
        const MainWindowLayout::Input in = window.layoutInput();
        EXPECT_EQ(in.innerWidth, inner->width() * 15);
        EXPECT_EQ(in.innerHeight, inner->height() * 15);
        EXPECT_EQ(in.ProgressRowOpen, open);
        const auto r = MainWindowLayout::compute(in, window.cmdCmdStatusVisible());
        EXPECT_EQ(panel->geometry(), pixels(r.pnlHistory));
        EXPECT_EQ(window.lvwHistory()->geometry(), pixels(r.lvwHistory));
        EXPECT_EQ(window.lvwHistory()->parentWidget()->geometry(), pixels(r.fraHistory));
        EXPECT_EQ(window.findChild<QFrame*>("pnlCurrentUserInfo")->geometry(), pixels(r.pnlCurrentUserInfo));
        EXPECT_EQ(window.findChild<QPushButton*>("cmdCmdStatus")->geometry(), pixels(r.cmdCmdStatus));
        // 1800 twips as designed, or wider where the font's time text needs it.
        EXPECT_GE(window.lvwHistory()->columnWidth(0), 120);
        // An empty list has no text to measure, so this check is skipped then.
        if (QTreeWidgetItem* first = window.lvwHistory()->topLevelItem(0)) {
            EXPECT_GT(window.lvwHistory()->columnWidth(0),
                      window.lvwHistory()->fontMetrics().horizontalAdvance(first->text(0)));
        }
        // isVisibleTo tells whether the widget would show if the window did, so the check does not
        // depend on the window being on screen.
        EXPECT_EQ(label->isVisibleTo(&window), open);
        EXPECT_EQ(progress->isVisibleTo(&window), open);
        EXPECT_EQ(cancel->isVisibleTo(&window), open);
        if (open) {
            EXPECT_EQ(progress->geometry(), pixels(r.picPrg));
            EXPECT_EQ(cancel->geometry(), pixels(r.cmdCancel));
            // QRect::bottom is top + height - 1, so the further - 1 is needed to get the true gap
            // of 60 / 15 = 4 pixels.
            EXPECT_EQ(label->geometry().top() - panel->geometry().bottom() - 1, 4); // 60 twips
        } else {
            EXPECT_EQ(inner->height() - panel->geometry().bottom() - 1, 8); // 120 twips
        }
    }
    window.Form_Unload();
}

} // namespace
