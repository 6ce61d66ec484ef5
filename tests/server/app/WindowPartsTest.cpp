/*
 * Checks four window helpers: a limiter that clamps sizes carried in window messages, a dispatcher
 * that hands registered messages to a sink, an idle timer and the splash window. The limiter takes
 * its limits in twips and works in pixels, 15 twips to a pixel in these numbers, and reports
 * through the handled argument whether it acted. The idle tests pass in their own clock readings,
 * so nothing waits. The splash tests build real widgets and read the layout back through iconView,
 * labelText and the labels themselves.
 */
#include "server/app/IdleTracker.h"
#include "server/app/Subclasser.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/WindowSizeLimiter.h"
#include "server/app/frmSplash.h"
#include "tests/support/QtTestApp.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Platform 2 is the NT family, where drag messages are acted on. The maximum is left at its
// default of 32000 twips, which is 2133 pixels. Each caller gets its own copy to change.
WindowSizeLimiter ntLimiter() {
    WindowSizeLimiter limiter;
    limiter.PlatformId(2);
    limiter.MinWidth = 4000;  // 267 pixels
    limiter.MinHeight = 6000; // 400 pixels
    limiter.LimitsEnabled = true;
    return limiter;
}

// The dragged edge moves and the opposite one stays. From the left edge, a width of 100 must
// become 267, so Left is 300 - 267 = 33. From the bottom-right corner, Right is 10 + 267 = 277 and
// Bottom 20 + 400 = 420. From the top-left corner both results go negative: 100 - 267 = -167 and
// 100 - 400 = -300.
TEST(WindowSizeLimiter, DragRectangleKeepsTheOppositeEdges) {
    const struct {
        const char* name;
        // The wParam of WM_SIZING: 1 left, 2 right, 3 top, 4 top-left, 8 bottom-right.
        intptr_t edge;
        tySizingRect in;
        tySizingRect out;
    } cases[] = {
        {"left edge below the minimum", 1, {200, 100, 300, 600}, {33, 100, 300, 600}},
        {"bottom-right corner below the minimum", 8, {10, 20, 50, 60}, {10, 20, 277, 420}},
        {"top edge below the minimum", 3, {0, 500, 300, 800}, {0, 400, 300, 800}},
        {"top-left corner", 4, {0, 0, 100, 100}, {-167, -300, 100, 100}},
        {"within the limits", 2, {0, 0, 500, 500}, {0, 0, 500, 500}},
        {"wider than 32000 twips", 2, {0, 0, 3000, 500}, {0, 0, 2133, 500}},
    };
    WindowSizeLimiter limiter = ntLimiter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the limiter changes the rectangle in place through the pointer in
        // lParam.
        tySizingRect rect = c.in;
        bool handled = false;
        limiter.ProcessMessage(nullptr, WM_SIZING, c.edge, reinterpret_cast<intptr_t>(&rect), handled);
        // Holds for the rectangle within the limits too: a drag counts as handled even when
        // nothing changes.
        EXPECT_TRUE(handled);
        EXPECT_EQ(rect.Left, c.out.Left);
        EXPECT_EQ(rect.Top, c.out.Top);
        EXPECT_EQ(rect.Right, c.out.Right);
        EXPECT_EQ(rect.Bottom, c.out.Bottom);
    }
}

TEST(WindowSizeLimiter, SizeRuleLetsTheMaximumWinAndMinusOneMeansNoLimit) {
    WindowSizeLimiter limiter = ntLimiter();
    limiter.MaxWidth = 3000; // 200 pixels, below the minimum
    limiter.MaxHeight = -1;
    limiter.MinHeight = -1;
    // The width of 250 lies under the minimum of 267 and over the maximum of 200, and the maximum
    // decides. The height has -1 for both limits, so even 5 stays.
    int32_t w = 250, h = 5; // below the minimum and above the maximum
    limiter.applySizeRule(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 5);
}

// Each platform family has its own message: WM_SIZING acts only on platform 2 and WM_GETMINMAXINFO
// only on platform 1. Size messages of minimised and maximised windows are left alone on purpose,
// since their size is not the normal one.
TEST(WindowSizeLimiter, MessagesPassUntouchedUnlessTheirRuleApplies) {
    ensureQtApp(true);
    tySizingRect rect{0, 0, 10, 10};
    tyMINMAXINFO info{};
    const struct {
        const char* name;
        bool enabled;
        int32_t platform;
        uint32_t message;
        intptr_t wParam;
        intptr_t lParam;
        bool handled;
    } cases[] = {
        {"defaults: limits off", false, 2, WM_SIZING, 8, reinterpret_cast<intptr_t>(&rect), false},
        {"size message of a minimised window", true, 2, WM_SIZE, SIZE_MINIMIZED, 0, false},
        {"size message of a maximised window", true, 2, WM_SIZE, SIZE_MAXIMIZED, 0, false},
        {"min-max info on the NT family", true, 2, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info),
         false},
        {"min-max info on the 95 family", true, 1, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info),
         true},
        {"drag on the 95 family", true, 1, WM_SIZING, 8, reinterpret_cast<intptr_t>(&rect), false},
    };
    QWidget window;
    // Smaller than both minimums, so a limit applied by mistake would show in the final size
    // check.
    window.resize(50, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSizeLimiter limiter = ntLimiter();
        // Switched on so that the minimised and maximised cases are passed over because of the
        // window state, not because the option is off.
        limiter.EnforceOnRestore = true;
        limiter.LimitsEnabled = c.enabled;
        limiter.PlatformId(c.platform);
        // Starts as the opposite of the expected value, so the call has to write it in either
        // case.
        bool handled = !c.handled;
        EXPECT_EQ(limiter.ProcessMessage(&window, c.message, c.wParam, c.lParam, handled), 0);
        EXPECT_EQ(handled, c.handled);
    }
    EXPECT_EQ(rect.Right, 10);
    // Filled by the 95-family case: 4000 twips give 267 pixels, and the default maximum of 32000
    // gives 2133.
    EXPECT_EQ(info.ptMinTrackSize.x, 267);
    EXPECT_EQ(info.ptMaxTrackSize.y, 2133);
    EXPECT_EQ(window.size(), QSize(50, 50));
}

TEST(WindowSizeLimiter, RestoredWindowGrowsToTheMinimumAndAFittingOneIsNotMoved) {
    ensureQtApp(true);
    QWidget window;
    window.move(40, 30);
    // Only the width is short of its minimum: 100 grows to 267, while 700 is already above 400 and
    // stays.
    window.resize(100, 700);
    WindowSizeLimiter limiter = ntLimiter();
    limiter.EnforceOnRestore = true;
    bool handled = false;
    limiter.ProcessMessage(&window, WM_SIZE, SIZE_RESTORED, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(window.size(), QSize(267, 700));
    EXPECT_EQ(window.pos(), QPoint(40, 30));
    // The window now fits, so the same message has nothing to do. handled is still true from the
    // first call, so the limiter must clear it.
    limiter.ProcessMessage(&window, WM_SIZE, SIZE_RESTORED, 0, handled);
    EXPECT_FALSE(handled);
}

TEST(Subclasser, DeliversOnlyRegisteredMessagesToTheSink) {
    // Declared before the subclasser, which is given its address, so the sink lives longer. The
    // return value 7 differs from the 0 of an undelivered message, which lets the test tell the
    // two apart.
    struct Sink : ISubclassingSink {
        std::vector<uint32_t> seen;
        void Before(bool& handled, int32_t& ret, QWidget*, uint32_t message, intptr_t, intptr_t) override {
            seen.push_back(message);
            handled = true;
            ret = 7;
        }
        void After(int32_t&, QWidget*, uint32_t, intptr_t, intptr_t) override {}
    } sink;
    ensureQtApp(true);
    QWidget window;
    Subclasser subclasser;
    WindowSizeLimiter limiter;
    // The limiter registers the messages it needs, WM_SIZING among them; 1234 is not one of them.
    limiter.AttachMessages(subclasser);
    subclasser.Attach(&window, &sink, true);
    bool handled = false;
    EXPECT_EQ(subclasser.send(WM_SIZING, 8, 0, &handled), 7);
    EXPECT_TRUE(handled);
    // handled comes in as true from the first send, so false here shows that it is reset for an
    // undelivered message.
    EXPECT_EQ(subclasser.send(1234, 0, 0, &handled), 0);
    EXPECT_FALSE(handled);
    EXPECT_EQ(sink.seen, std::vector<uint32_t>{WM_SIZING});
}

// Two time scales run side by side: the tracker's own clock starts at t0, and Date counts days, so
// a second is 1/86400. A request made 100 seconds after connecting and looked at after 130 gives
// 130 - 100 = 30 idle seconds; with no new request the count runs from the connect time.
TEST(IdleTracker, MeasuresFromTheLaterOfConnectAndLastRequest) {
    using namespace std::chrono;
    constexpr double kSecond = 1.0 / 86400;
    const Date wallStart = 46000.5;
    const IdleTracker::Clock::time_point t0{seconds(1000)};
    const struct {
        const char* name;
        // The last request known when the client connects; 0 stands for none.
        Date activeAtConnect;
        int requestAfter; // seconds after connect; -1 none
        int lookAfter;
        int64_t idle;
    } cases[] = {
        {"previous client's old request does not count", wallStart - 3600 * kSecond, -1, 30, 30},
        {"no request yet: from the connect time", 0, -1, 300, 300},
        {"a request after connecting", wallStart - 3600 * kSecond, 100, 130, 30},
        {"exactly the limit", 0, 40, 100, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdleTracker tracker;
        tracker.connected(t0, c.activeAtConnect);
        // Handing back the value known at connect means that no new request has come, so an old
        // one cannot make the client look idle for an hour.
        Date lastActive = c.activeAtConnect;
        if (c.requestAfter >= 0) {
            lastActive = wallStart + c.requestAfter * kSecond;
        }
        const auto now = t0 + seconds(c.lookAfter);
        EXPECT_EQ(tracker.idleSeconds(now, lastActive, wallStart + c.lookAfter * kSecond), c.idle);
    }
}

TEST(IdleTracker, WallClockJumpsDoNotMoveTheLastRequest) {
    using namespace std::chrono;
    const IdleTracker::Clock::time_point t0{seconds(5000)};
    IdleTracker tracker;
    tracker.connected(t0, 0);
    EXPECT_EQ(tracker.idleSeconds(t0 + seconds(30), 0, 46000.0), 30);
    // A request seen at the next look, with the wall clock set back an hour: it lies between the two looks.
    EXPECT_EQ(tracker.idleSeconds(t0 + seconds(60), 46000.5, 46000.5 - 1.0 / 24), 0);
    // The last-request value is unchanged, so the idle time runs on from the look at 60 seconds,
    // 90 - 60 = 30, although the wall clock has moved again.
    EXPECT_EQ(tracker.idleSeconds(t0 + seconds(90), 46000.5, 46000.0), 30);
}

TEST(frmSplash, TwoIconsSitCentredInTwoEqualHalves) {
    ensureQtApp(true);
    frmSplash splash;
    splash.NumberIcons(2);
    // Slots of (5835 - 120) / 2 = 2857.5, rounded to 2858 twips.
    const auto first = splash.iconView(1);
    const auto second = splash.iconView(2);
    EXPECT_TRUE(first.visible && second.visible);
    // (2858 - 480) / 2 + 60 = 1249, and the second icon lies one slot further on at 4107.
    EXPECT_EQ(first.iconLeft, (2858 - 480) / 2 + 60);
    EXPECT_EQ(second.iconLeft, (2858 - 480) / 2 + 2858 + 60);
    EXPECT_EQ(first.iconTop, 6510 - 90 - 480 - 435);
    EXPECT_EQ(first.labelTop, 6510 - 90 - 435);
    EXPECT_EQ(first.labelWidth, 2858 - 60);
    // The caption is centred under its icon: it is 2798 wide, the icon 480, so it starts 1159
    // twips to the left of it, at 90.
    EXPECT_EQ(first.labelLeft, first.iconLeft + (480 - 2798) / 2);
}

TEST(frmSplash, IconInfoChangesOnlyIconsInRange) {
    ensureQtApp(true);
    frmSplash splash;
    splash.NumberIcons(3);
    splash.SetIconInfo(3, "validate", "Validate Cache");
    splash.SetIconInfo(1, "local", "Local Settings");
    // The index is that of the last icon set, not the highest one.
    EXPECT_EQ(splash.LastIconChangedIndex(), 1);
    // Reducing the count hides the third icon and drops its picture, and the SetIconInfo call for
    // slot 3 that follows is out of range, so it must not change the last index.
    splash.NumberIcons(2);
    EXPECT_FALSE(splash.iconView(3).visible);
    EXPECT_EQ(splash.iconView(3).picture, "");
    splash.SetIconInfo(3, "localon", "x");
    EXPECT_EQ(splash.LastIconChangedIndex(), 1);
    // A hidden caption keeps its text: laid out again, the third slot shows it without a picture.
    splash.NumberIcons(3);
    EXPECT_TRUE(splash.iconView(3).visible);
    EXPECT_EQ(splash.iconView(3).picture, "");
    EXPECT_EQ(splash.iconView(3).caption, "Validate Cache");
    splash.NumberIcons(2);
    // An unknown key keeps the picture and still sets the caption.
    splash.SetIconInfo(1, "nosuchkey", "Caption only");
    EXPECT_EQ(splash.iconView(1).picture, "local");
    EXPECT_EQ(splash.iconView(1).caption, "Caption only");
    splash.SetIconInfo(1, "localon", "Local Settings");
    EXPECT_EQ(splash.iconView(1).picture, "localon");
    splash.setCurrentAction("Creating Tavona Libraries");
    EXPECT_EQ(splash.currentAction(), "Creating Tavona Libraries");
    EXPECT_EQ(splash.labelText("lblVersion").rfind("Version ", 0), 0u);
    splash.close();
    // Closing resets the count, the last index and the captions, including the third one, which
    // had outlived its hidden slot.
    EXPECT_EQ(splash.NumberIcons(), 0);
    EXPECT_EQ(splash.LastIconChangedIndex(), 0);
    EXPECT_EQ(splash.iconView(1).caption, "");
    EXPECT_EQ(splash.iconView(3).caption, "");
}

// Family, weight and slant must match exactly, but the size only has to lie between the minimum
// and the design size, because a label may shrink its font to fit the text.
TEST(frmSplash, LabelsCarryTheirDesignedFonts) {
    ensureQtApp(true);
    frmSplash splash;
    const struct {
        const char* label;
        double points;
        bool bold, italic;
    } cases[] = {{"lblCompany", 18, true, false},
                 {"lblPlatform", 12, true, false},
                 {"lblPlatformSP", 12, true, false},
                 {"lblVersion", 15.75, true, false},
                 {"lblCopyright", 8.25, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto* label = splash.findChild<QLabel*>(c.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font().family(), "Arial");
        // The design size, or a smaller one where the text needs it.
        EXPECT_LE(label->font().pointSizeF(), c.points);
        EXPECT_GE(label->font().pointSizeF(), frmSplash::kMinimumPoints);
        EXPECT_EQ(label->font().bold(), c.bold);
        EXPECT_EQ(label->font().italic(), c.italic);
    }
}

// Every text, drawn offscreen in the fonts the program ships, fits inside its label, and every label lies
// inside the window clear of its right edge.
TEST(frmSplash, EveryTextFitsItsBox) {
    // The same check runs after every change of text or layout, because each one may alter font
    // sizes and label positions.
    ensureQtApp(true);
    frmSplash splash;
    splash.NumberIcons(2);
    splash.SetIconInfo(1, "local", "Local Settings");
    splash.SetIconInfo(2, "validate", "Validate Cache");
    splash.show();
    const auto checkAll = [&](const std::string& step) {
        SCOPED_TRACE(step);
        for (const QLabel* label : splash.findChildren<QLabel*>()) {
            // Hidden or empty labels show nothing, so they have no text to fit.
            if (label->isHidden() || label->text().isEmpty()) {
                continue;
            }
            SCOPED_TRACE(label->text().toStdString());
            // Passing the label as the paint device makes the metrics follow its resolution.
            const QFontMetrics metrics(label->font(), const_cast<QLabel*>(label));
            const QRect box = label->contentsRect();
            // Wrapped text is measured inside the box width, so it mostly grows in height, while a
            // single word too long for the line still shows up as width. Other text is one line:
            // its advance by the font height.
            const QRect needed =
                label->wordWrap()
                    ? metrics.boundingRect(box, static_cast<int>(label->alignment()) | Qt::TextWordWrap,
                                           label->text())
                    : QRect(0, 0, metrics.horizontalAdvance(label->text()), metrics.height());
            EXPECT_LE(needed.width(), box.width());
            EXPECT_LE(needed.height(), box.height());
            EXPECT_GE(label->x(), 0);
            // QRect::right is x + width - 1, so this bound leaves at least three pixels free at
            // the edge.
            EXPECT_LE(label->geometry().right(), splash.width() - 4) << "clear of the right edge";
            EXPECT_LE(label->geometry().bottom(), splash.height());
        }
    };
    const char* const steps[] = {
        "Starting Tavona v3 Voice Hub",        "Creating Tavona Libraries",
        "Loading Profile 'Morning Studio'",    "Checking Tavona Settings",
        "Displaying Clipdeck Locations",       "Creating Playout Interface (Logging)",
        "Creating Playout Interface (General)"};
    for (const char* step : steps) {
        splash.setCurrentAction(step);
        checkAll(step);
        // Equality with the whole step means that nothing was cut; the font may have become
        // smaller.
        EXPECT_EQ(splash.labelText("lblCurrentAction"), step) << "shown whole";
    }
    // The legal notice of the version information, as the About box shows it, fits whole.
    EXPECT_EQ(splash.labelText("lblCopyright"), LegalCopyright);

    // Past the smallest font the text is cut, and says so; the caller's caption stays whole.
    const std::string longStep = "Loading Profile '" + std::string(120, 'W') + "'";
    splash.setCurrentAction(longStep);
    checkAll("a long profile name");
    EXPECT_EQ(splash.currentAction(), longStep);
    const std::string shown = splash.labelText("lblCurrentAction");
    EXPECT_EQ(shown.rfind("Loading Profile 'WWW", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_DOUBLE_EQ(splash.findChild<QLabel*>("lblCurrentAction")->font().pointSizeF(),
                     frmSplash::kMinimumPoints);

    // Five icons make narrow slots; their captions still fit.
    splash.NumberIcons(5);
    splash.SetIconInfo(5, "opendatabase", "Opening the Station Database");
    checkAll("five icons");

    // The background is a picture, not the plain black of the window.
    const QImage shot = splash.grab().toImage();
    // The picture is saved only when the variable is set, and the result of the test does not
    // depend on it.
    if (const char* dir = std::getenv("TAVONA_SCREENSHOT_DIR")) {
        shot.save(QString(dir) + "/splash.png");
    }
    // Samples the lower half at every seventh pixel both ways and counts those brighter than grey
    // level 12. More than 50 must be lit, which a plain black window could not reach.
    int lit = 0;
    for (int y = shot.height() / 2; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7) {
            lit += qGray(shot.pixel(x, y)) > 12 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 50);
}

// The platform is matched before the version: 5.0 is Windows 2000 on platform 2 but unknown on
// platform 3. A combination outside the table returns the fallback passed in, here "Platform", as
// 4.90 and 6.0 do.
TEST(frmSplash, PlatformCaptionFollowsTheVersionTable) {
    const struct {
        int32_t platform, major, minor;
        const char* caption;
    } cases[] = {{1, 4, 0, "Windows 95"},        {1, 4, 10, "Windows 98"},   {1, 4, 90, "Platform"},
                 {2, 3, 51, "Windows NT v3.51"}, {2, 4, 0, "Windows NT v4"}, {2, 5, 0, "Windows 2000"},
                 {2, 5, 1, "Windows XP/2003"},   {2, 6, 0, "Platform"},      {3, 5, 0, "Platform"}};
    for (const auto& c : cases) {
        tyVersionInfo info;
        info.PlatformId = c.platform;
        info.MajorVersion = c.major;
        info.MinorVersion = c.minor;
        EXPECT_EQ(frmSplash::platformCaption(info, "Platform"), c.caption)
            << c.platform << c.major << c.minor;
    }
}

} // namespace
