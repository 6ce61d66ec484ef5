// Controls disabled in the middle of what the user is doing, in real windows under a real mouse: the disable
// ends the gesture (a bar drag, a push-button press, a held hover button, an open menu) as a release outside
// would, nothing of it reaches the control afterwards, and the control is in its normal state once enabled.
// A disabled control takes no drop of a real drag.
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/XvfbDisplay.h"

#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace krWidgets3;

namespace {

// A control created by ProgID alone in a shown window, and the mouse as the window system gives it.
class Window {
public:
    Window(const char* progId, QSize size) {
        Host = new cControlHostWidget(CreateObject<IUnknown>(progId), &m_form);
        Host->setGeometry(0, 0, size.width(), size.height());
        m_form.resize(size);
    }
    bool Show() {
        m_form.show();
        const bool exposed = QTest::qWaitForWindowExposed(&m_form, kPatienceMs);
        QApplication::processEvents();
        return exposed;
    }
    cDrawnControl& Control() { return Host->Control(); }
    void Move(int x, int y) { QTest::mouseMove(handle(), QPoint(x, y)); }
    void Press(int x, int y) { QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
    void Release(int x, int y) {
        QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    // As a host's timer does it, from the event loop: through the control's Enabled where it has one, else
    // through its surface, as the container's extender sets it.
    void EnableFromATimer(bool enabled) {
        bool done = false;
        QTimer::singleShot(0, Host, [this, enabled, &done] {
            if (const auto panel = Host->Object().query<_uPanel3>()) {
                panel->LetEnabled(enabled);
            } else if (const auto button = Host->Object().query<_uHoverButton>()) {
                button->LetEnabled(enabled);
            } else {
                Control().SetEnabled(enabled);
            }
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, kPatienceMs));
    }

    cControlHostWidget* Host;

private:
    QWindow* handle() { return m_form.windowHandle(); }
    QWidget m_form;
};

using DisabledControlsTest = WidgetsTest;

// The bar follows a drag until the split panel is disabled under it; once enabled again, a press off the bar
// moves nothing, and the resize pointer went with the disable.
TEST_F(DisabledControlsTest, ADisableEndsABarDrag) {
    ensureQtApp(true);
    Window window(SplitPanelProgId, QSize(400, 200));
    window.Host->InitProperties();
    ASSERT_TRUE(window.Show());
    const auto split = window.Host->Object().query<_uSplitPanel>();
    window.Move(121, 100);
    ASSERT_EQ(window.Host->cursor().shape(), Qt::SizeHorCursor);
    window.Press(121, 100);
    window.Move(161, 100);
    ASSERT_EQ(split->SeparatorPosition(), 160 * 15);

    window.EnableFromATimer(false);
    EXPECT_EQ(window.Host->cursor().shape(), Qt::ArrowCursor) << "no resize pointer over a disabled panel";
    window.Move(281, 100);
    window.Release(281, 100);
    window.EnableFromATimer(true);
    EXPECT_EQ(split->SeparatorPosition(), 160 * 15);

    window.Press(300, 100);
    window.Move(340, 100);
    window.Release(340, 100);
    EXPECT_EQ(split->SeparatorPosition(), 160 * 15) << "a press off the bar drags nothing";
    // Enabled again while the button is still held: what is left of the drag reaches nobody.
    window.Press(161, 100);
    window.EnableFromATimer(false);
    window.EnableFromATimer(true);
    window.Move(221, 100);
    window.Release(221, 100);
    EXPECT_EQ(split->SeparatorPosition(), 160 * 15);
    // A new drag of the bar drags it.
    window.Move(161, 100);
    window.Press(161, 100);
    window.Move(201, 100);
    window.Release(201, 100);
    EXPECT_EQ(split->SeparatorPosition(), 200 * 15);
}

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;

int32_t screenColour(QWidget* widget, QPoint at) {
    const QColor colour = ScreenPixels(widget).pixelColor(at);
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

// A push-button panel disabled while pressed comes up (Value 0, ReleasedUp, the unpressed look) as at a
// release outside; the release that follows reaches nobody, also after it is enabled again with the button
// held, and the next click is a click.
TEST_F(DisabledControlsTest, ADisableLetsAPushButtonPanelUp) {
    ensureQtApp(true);
    Window window(Panel3ProgId, QSize(120, 40));
    window.Host->InitProperties();
    const auto panel = window.Host->Object().query<_uPanel3>();
    panel->LetStyle(p3sButton);
    panel->LetPressedInnerColour(kRed);
    panel->LetUnPressedInnerColour(kGreen);
    EventLog log;
    LogPanel(*panel, log);
    ASSERT_TRUE(window.Show());

    for (const bool enabledWhileHeld : {false, true}) {
        SCOPED_TRACE(enabledWhileHeld ? "enabled again while held" : "released while disabled");
        window.Press(60, 20);
        ASSERT_EQ(panel->Value(), 1);
        ASSERT_EQ(screenColour(window.Host, QPoint(60, 20)), kRed);
        log.Clear();
        window.EnableFromATimer(false);
        EXPECT_EQ(panel->Value(), 0);
        EXPECT_EQ(log.Text(), "ReleasedUp");
        EXPECT_EQ(screenColour(window.Host, QPoint(60, 20)), kGreen);
        if (enabledWhileHeld) {
            window.EnableFromATimer(true);
        }
        window.Release(60, 20);
        if (!enabledWhileHeld) {
            window.EnableFromATimer(true);
        }
        EXPECT_EQ(panel->Value(), 0);
        EXPECT_EQ(log.Text(), "ReleasedUp") << "the release reached nobody";
        EXPECT_EQ(screenColour(window.Host, QPoint(60, 20)), kGreen);
    }
    log.Clear();
    RealClick(window.Host, QPoint(60, 20));
    EXPECT_EQ(log.Text(), "PressedDown MouseDown ReleasedUp MouseUp Click");
}

// A hover button held down when it is disabled is up when it is enabled again under the still pointer: it
// shows as a button never pressed.
TEST_F(DisabledControlsTest, ADisableLetsAHeldHoverButtonUp) {
    ensureQtApp(true);
    Window window(HoverButtonProgId, QSize(120, 40));
    window.Host->ReadProperties({});
    const auto button = window.Host->Object().query<_uHoverButton>();
    button->LetCaption("OK");
    ASSERT_TRUE(window.Show());
    // The disable passes the focus on, so the button's look to compare with is one without the focus.
    window.Host->clearFocus();
    const QImage normal = ScreenPixels(window.Host);
    window.Move(60, 20);
    window.Press(60, 20);
    ASSERT_NE(ScreenPixels(window.Host), normal) << "the pressed look";
    window.EnableFromATimer(false);
    window.Release(60, 20);
    window.EnableFromATimer(true);
    EXPECT_EQ(ScreenPixels(window.Host), normal);
}

// What a control shows of itself to the test: its events logged, its state read.
using Watch = std::function<std::function<std::string()>(cControlHostWidget*, EventLog&)>;

Watch panelOfStyle(enPanel3Style style) {
    return [style](cControlHostWidget* host, EventLog& log) -> std::function<std::string()> {
        host->InitProperties();
        const auto panel = host->Object().query<_uPanel3>();
        panel->LetStyle(style);
        LogPanel(*panel, log);
        return [panel] { return "Value " + std::to_string(panel->Value()); };
    };
}

// Logs a control's Click, MouseDown and MouseUp.
template <typename Events> void logClicks(Events& events, EventLog& log) {
    log.Connections.push_back(events.Click.Connect([&log] { log.Add("Click"); }));
    log.Connections.push_back(
        events.MouseDown.Connect([&log](int16_t&, int16_t&, float&, float&) { log.Add("MouseDown"); }));
    log.Connections.push_back(
        events.MouseUp.Connect([&log](int16_t&, int16_t&, float&, float&) { log.Add("MouseUp"); }));
}

// A press made on a disabled control has not begun for it: enabled while the button is held, the control
// hears nothing of the release (no MouseUp, no Click, its state as it was). A double click whose first press
// came while it was disabled is one click for it. Each control as a host meets it: panels of every style,
// a check-box hover button, the GIF display, a status bar whose click drops its clickable message.
TEST_F(DisabledControlsTest, APressMadeWhileDisabledNeverClicks) {
    ensureQtApp(true);
    const Watch hoverButton = [](cControlHostWidget* host, EventLog& log) -> std::function<std::string()> {
        host->ReadProperties({});
        const auto button = host->Object().query<_uHoverButton>();
        button->LetStyle(hcCheckbox);
        logClicks(button->Events(), log);
        return [button] { return std::string("Value ") + (button->Value() ? "1" : "0"); };
    };
    const Watch gifDisplay = [](cControlHostWidget* host, EventLog& log) -> std::function<std::string()> {
        host->InitProperties();
        logClicks(host->Object().query<_uAnimatedGif>()->Events(), log);
        return [] { return std::string(); };
    };
    // Two clickable messages: the critical one (red) on top of the normal one.
    const Watch statusBar = [](cControlHostWidget* host, EventLog& log) -> std::function<std::string()> {
        host->InitProperties();
        const auto bar = host->Object().query<_uStatus>();
        for (const auto& [text, status] : {std::pair{"one", cmtNormal}, {"two", cmtCritical}}) {
            tyStatusMessage message{1, text, false, true, status};
            bar->AddStatusMessage(message);
        }
        log.Connections.push_back(bar->Events().Show.Connect([&log] { log.Add("Show"); }));
        return [host] { return screenColour(host, QPoint(12, 20)) == kRed ? "critical on top" : "other"; };
    };
    const struct {
        const char* name;
        const char* progId;
        Watch watch;
    } cases[] = {
        {"panel", Panel3ProgId, panelOfStyle(p3sPanel)},
        {"push-button panel", Panel3ProgId, panelOfStyle(p3sButton)},
        {"check-box panel", Panel3ProgId, panelOfStyle(p3sCheckBox)},
        {"option panel", Panel3ProgId, panelOfStyle(p3sOption)},
        {"check-box hover button", HoverButtonProgId, hoverButton},
        {"GIF display", AnimatedGifProgId, gifDisplay},
        {"status bar", StatusProgId, statusBar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What one click does to a control of this kind.
        std::string clickLog, clickState;
        {
            Window window(c.progId, QSize(120, 40));
            EventLog log;
            const auto state = c.watch(window.Host, log);
            ASSERT_TRUE(window.Show());
            RealClick(window.Host, QPoint(60, 20));
            clickLog = log.Text();
            clickState = state();
        }
        ASSERT_NE(clickLog, "");

        Window window(c.progId, QSize(120, 40));
        EventLog log;
        const auto state = c.watch(window.Host, log);
        ASSERT_TRUE(window.Show());
        const std::string before = state();
        window.EnableFromATimer(false);
        window.Press(60, 20);
        window.EnableFromATimer(true);
        window.Move(62, 20);
        window.Release(62, 20);
        EXPECT_EQ(log.Text(), "") << "the release after the enable reached nobody";
        EXPECT_EQ(state(), before);

        // Enabled again at the release of the first press: the double click is a click.
        window.EnableFromATimer(false);
        struct EnableAtRelease : QObject {
            cDrawnControl* control;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::MouseButtonRelease) {
                    control->SetEnabled(true);
                }
                return false;
            }
        } enabler;
        enabler.control = &window.Control();
        window.Host->installEventFilter(&enabler);
        RealDoubleClick(window.Host, QPoint(60, 20));
        window.Host->removeEventFilter(&enabler);
        EXPECT_EQ(log.Text(), clickLog);
        EXPECT_EQ(state(), clickState);
    }
}

// The clock strip's menu open when a timer disables the strip: the menu closes and no choice is made; on a
// container that keeps the menu open, a choice made after the disable changes nothing either.
TEST_F(DisabledControlsTest, AMenuOpenWhenTheClockStripIsDisabledChoosesNothing) {
    ensureQtApp(true);
    Window window(ClockStripProgId, QSize(500, 60));
    window.Host->InitProperties();
    const auto strip = window.Host->Object().query<_uClockStrip>();
    strip->LetClockDisplayMode(cdmCountDown);
    ASSERT_TRUE(window.Show());
    std::string log;
    EventConnection changed = strip->Events().ClockDisplayModeChanged.Connect(
        [&](enClockDisplayMode& mode) { log += "ModeChanged " + std::to_string(mode) + " "; });
    bool menuShown = false;
    bool menuLeftOpen = true;
    QTimer::singleShot(100, window.Host, [&] {
        menuShown = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        window.Control().SetEnabled(false);
        QApplication::processEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        menuLeftOpen = menu && menu->isVisible();
        if (menu) {
            QTest::keyClick(menu, Qt::Key_C);
        }
    });
    RealClick(window.Host, QPoint(450, 30));
    EXPECT_TRUE(menuShown);
    EXPECT_FALSE(menuLeftOpen);
    EXPECT_EQ(log, "");
    EXPECT_EQ(strip->ClockDisplayMode(), cdmCountDown);

    Hosted<_uClockStrip> kept(CreateObject<_uClockStrip>(ClockStripProgId), 500, 60);
    kept->LetClockDisplayMode(cdmCountDown);
    EventConnection keptChanged = kept->Events().ClockDisplayModeChanged.Connect(
        [&](enClockDisplayMode& mode) { log += "ModeChanged " + std::to_string(mode) + " "; });
    kept.Control().MouseUp(vbLeftButton, 0, 450, 30);
    ASSERT_EQ(kept.Site.MenuCount, 1);
    kept.Control().SetEnabled(false);
    kept.Control().SetEnabled(true);
    kept.Site.ChooseMenuEntry(0);
    EXPECT_EQ(log, "");
    EXPECT_EQ(kept->ClockDisplayMode(), cdmCountDown);
}

// ---- A real drag, under an X server of the test's own
// --------------------------------------------------------

// Starts a drag of a text when pressed, as a list of voice links would; Started runs as the drag begins.
class DragSource : public QWidget {
public:
    using QWidget::QWidget;

    std::function<void()> Started;

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText("voice link");
        drag->setMimeData(data);
        if (Started) {
            Started();
        }
        drag->exec(Qt::CopyAction);
    }
};

// The pointer and its button driven through the X server's test extension, as a hand drives them.
bool xdotool(const QStringList& args) {
    QProcess tool;
    tool.start("xdotool", args);
    return tool.waitForFinished(kPatienceMs) && tool.exitCode() == 0;
}

QStringList pointAt(QPoint global) {
    return {"mousemove", QString::number(global.x()), QString::number(global.y())};
}

// A drag from the middle of the source to the middle of a widget: the press starts it, and the moves and the
// release come from the drag's own event loop once it runs, a tenth of a second apart.
void realDrag(DragSource* from, QWidget* to) {
    const QPoint start = from->mapToGlobal(from->rect().center());
    const QPoint end = to->mapToGlobal(to->rect().center());
    ASSERT_TRUE(xdotool(pointAt(start)));
    QTest::qWait(100);
    const std::vector<QStringList> steps = {pointAt(start + QPoint(10, 0)),
                                            pointAt(start + QPoint(30, 0)),
                                            pointAt((start + end) / 2),
                                            pointAt(end - QPoint(10, 0)),
                                            pointAt(end),
                                            pointAt(end + QPoint(3, 2)),
                                            {"mouseup", "1"}};
    auto next = std::make_shared<size_t>(0);
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&timer, next, steps] {
        if (*next < steps.size()) {
            xdotool(steps[*next]);
        } else {
            timer.stop();
        }
        ++*next;
    });
    from->Started = [&timer] { timer.start(); };
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([next, &steps] { return *next > steps.size(); }, kPatienceMs));
    from->Started = nullptr;
    QTest::qWait(100);
}

// Run by the next test, in a process of its own on its X server: two panels that take drops, the second one
// disabled, each the target of a real drag from a source beside them.
TEST_F(DisabledControlsTest, DISABLED_RealDragsOntoAnEnabledAndADisabledPanel) {
    if (!std::getenv("KRW_REAL_DRAG")) {
        GTEST_SKIP();
    }
    ensureQtApp(true);
    QWidget form;
    auto* source = new DragSource(&form);
    source->setGeometry(10, 10, 100, 100);
    // Beside the source and below it, so that neither drag passes over the other panel.
    struct Target {
        bool enabled;
        QRect place;
        cControlHostWidget* host;
        EventLog log;
    };
    Target targets[] = {{true, QRect(130, 10, 120, 100), nullptr, {}},
                        {false, QRect(10, 130, 120, 100), nullptr, {}}};
    for (Target& target : targets) {
        target.host = new cControlHostWidget(CreateObject<IUnknown>(Panel3ProgId), &form);
        target.host->InitProperties();
        target.host->setGeometry(target.place);
        const auto panel = target.host->Object().query<_uPanel3>();
        panel->LetOLEDropMode(vbOLEDropManual);
        panel->LetEnabled(target.enabled);
        auto& log = target.log;
        log.Connections.push_back(panel->Events().OLEDragOver.Connect(
            [&log](ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float&, float&, int16_t& state) {
                log.Add("Over" + std::to_string(state));
            }));
        log.Connections.push_back(panel->Events().OLEDragDrop.Connect(
            [&log](ComPtr<_DataObject>& data, int32_t&, int16_t&, int16_t&, float&, float&) {
                log.Add("Drop " + data->GetText());
            }));
    }
    form.resize(260, 240);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QTest::qWait(200);

    realDrag(source, targets[0].host);
    const std::string heard = targets[0].log.Text();
    EXPECT_EQ(heard.rfind("Over" + std::to_string(vbEnter) + " Over" + std::to_string(vbOver), 0), 0u)
        << heard;
    EXPECT_NE(heard.find(" Drop voice link"), std::string::npos) << heard;
    realDrag(source, targets[1].host);
    EXPECT_EQ(targets[1].log.Text(), "") << "the disabled panel hears nothing of the drag";
    EXPECT_EQ(targets[0].log.Text(), heard) << "nor does the other one";
}

// A real drag onto a panel in manual drop mode: the enabled panel hears the drag and takes the drop, the
// disabled one hears nothing. The drag runs in a process of the test's own on an X server of its own (a drag
// needs a window system: the offscreen platform has none).
TEST(RealDrag, ADisabledPanelTakesNoDrop) {
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            GTEST_SKIP() << tool << " is needed";
        }
    }
    ensureQtApp();
    XvfbDisplay display(640, 480);
    ASSERT_FALSE(display.name().empty()) << "no X server";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display.name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("KRW_REAL_DRAG", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DisabledControlsTest.DISABLED_RealDragsOntoAnEnabledAndADisabledPanel",
                 "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(kPatienceMs));
    const bool finished = child.waitForFinished(2 * kPatienceMs);
    if (!finished) {
        child.kill();
        child.waitForFinished(kPatienceMs);
    }
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

} // namespace
