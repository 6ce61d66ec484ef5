/*
 * Tests the parts that let a drawn control live in a container: property bag, events, timers,
 * pictures and three kinds of site. ProbeControl records what its container tells it, and the
 * tests put it into a headless site, a Qt widget or a part of another control and compare the
 * records. Calls run both ways: size, input and drags go to the control, while refreshes, property
 * changes and its own sizing go back through the site. Tests with widgets use the HostWidget
 * fixture, since Qt needs its application object first.
 */
#include "platform/controlhost/ControlEvent.h"
#include "platform/controlhost/ManualTimerService.h"
#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cDataObject.h"
#include "platform/controlhost/cDrawnControl.h"
#include "platform/controlhost/cHeadlessSite.h"
#include "platform/controlhost/cPartSite.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"
#include "tests/support/ErrorOf.h"

#include "tests/support/Patience.h"
#include "tests/support/RealWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(PropertyBag, ValueEqualToItsDefaultIsNotWritten) {
    cPropertyBag bag;
    bag.WriteProperty("Caption", std::string("Status"), std::string(""));
    bag.WriteProperty("DropWidth", int32_t{200}, int32_t{200});
    EXPECT_TRUE(bag.Contains("caption"));
    EXPECT_FALSE(bag.Contains("DropWidth"));
    // A value left out reads as the default passed in, so reader and writer must name the same
    // one.
    EXPECT_EQ(bag.Read<int32_t>("DropWidth", 200), 200);
    EXPECT_EQ(bag.Read<std::string>("CAPTION", ""), "Status");

    // Writing the default again takes the older value away, so reading gives the default.
    bag.WriteProperty("Caption", std::string(""), std::string(""));
    EXPECT_FALSE(bag.Contains("Caption"));
    EXPECT_EQ(bag.Count(), 0u);

    TextFont bold;
    bold.SetBold(true);
    bag.WriteProperty("CaptionFont", bold, TextFont{});
    EXPECT_EQ(bag.Read<TextFont>("CaptionFont", TextFont{}), bold);
    // A stored value of another kind is not taken for the asked one.
    bag.WriteProperty("Value", std::string("1"));
    EXPECT_EQ(bag.Read<int32_t>("Value", 0), 0);
    EXPECT_EQ(std::get<std::string>(bag.ReadProperty("Value")), "1");
}

TEST(ControlEvents, GuardedRaiseIgnoresHandlerErrorsAndUnguardedLetsThemTravel) {
    ControlEvent<int32_t> changed;
    std::vector<int32_t> seen;
    auto failing = changed.Connect([](int32_t) { throw std::runtime_error("handler failed"); });
    auto recording = changed.Connect([&](int32_t value) { seen.push_back(value); });
    EXPECT_NO_THROW(changed.RaiseGuarded(1));
    // The failing handler was connected first, so this raise ends before the recording one and 2
    // is not recorded.
    EXPECT_THROW(changed.Raise(2), std::runtime_error);
    EXPECT_EQ(seen, (std::vector<int32_t>{1}));
    failing.Disconnect();
    changed.Raise(3);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3}));
}

TEST(ControlEvents, HandlersCanCancelThroughReferenceArguments) {
    ControlEvent<int32_t, bool&> progress;
    auto handler = progress.Connect([](int32_t percent, bool& cancel) { cancel = percent >= 50; });
    bool cancel = false;
    progress.Raise(10, cancel);
    EXPECT_FALSE(cancel);
    progress.Raise(60, cancel);
    EXPECT_TRUE(cancel);
}

TEST(ControlEvents, DisconnectDuringARaiseStopsLaterCallsAndEndsWithTheConnection) {
    ControlEvent<> event;
    int first = 0, second = 0;
    // Declared ahead of the handlers, because the first one disconnects it by reference.
    ControlEventConnection secondConnection;
    auto firstConnection = event.Connect([&] {
        ++first;
        secondConnection.Disconnect();
    });
    secondConnection = event.Connect([&] { ++second; });
    event.Raise();
    EXPECT_EQ(first, 1);
    // The second handler was connected when the raise began, but it is taken away before its turn.
    EXPECT_EQ(second, 0);
    {
        auto scoped = event.Connect([&] { ++second; });
        event.Raise();
    }
    event.Raise();
    EXPECT_EQ(first, 3);
    // Only the scoped handler added to second, during the one raise inside its block; the first
    // handler ran in all three raises.
    EXPECT_EQ(second, 1);
    EXPECT_EQ(event.HandlerCount(), 1u);
}

TEST(ManualTimers, TickInOrderOfDueTimeOnlyWhileEnabledWithAnInterval) {
    // Time moves only through Advance, so the test neither waits nor depends on the machine's
    // speed.
    ManualTimerService timers;
    std::vector<std::string> ticks;
    auto clock = timers.CreateTimer();
    auto slow = timers.CreateTimer();
    auto idle = timers.CreateTimer();
    clock->OnTimer = [&] { ticks.push_back("clock@" + std::to_string(timers.Now())); };
    slow->OnTimer = [&] { ticks.push_back("slow@" + std::to_string(timers.Now())); };
    idle->OnTimer = [&] { ticks.push_back("idle"); };
    clock->SetInterval(250);
    slow->SetInterval(600);
    // An interval alone does not start a disabled timer. The other two are not enabled explicitly,
    // so a new timer starts out enabled.
    idle->SetEnabled(false);
    idle->SetInterval(10);
    // One step covers several ticks. Each handler sees the clock at its own due time and not at
    // the end of the step, and a tick due exactly at the end, 1000, still counts.
    timers.Advance(1000);
    EXPECT_EQ(ticks,
              (std::vector<std::string>{"clock@250", "clock@500", "slow@600", "clock@750", "clock@1000"}));
    EXPECT_EQ(timers.ActiveTimers(), 2u);

    ticks.clear();
    // A new interval starts the period afresh.
    timers.Advance(100);
    // The time is now 1100. The new interval counts from here, so the clock ticks at 1400 and not
    // at 1250. Interval 0 stops the slow timer, which would otherwise tick at 1200.
    clock->SetInterval(300);
    slow->SetInterval(0);
    timers.Advance(400);
    EXPECT_EQ(ticks, (std::vector<std::string>{"clock@1400"}));
}

TEST(ManualTimers, TimerMayEndItselfInItsHandlerAndOutliveItsService) {
    auto timers = std::make_unique<ManualTimerService>();
    std::unique_ptr<cControlTimer> oneShot = timers->CreateTimer();
    int fired = 0;
    // The handler destroys the timer that is calling it. Five periods of 20 fit into the 100 that
    // follow, but only the first may fire.
    oneShot->OnTimer = [&] {
        ++fired;
        oneShot.reset();
    };
    oneShot->SetInterval(20);
    timers->Advance(100);
    EXPECT_EQ(fired, 1);
    auto survivor = timers->CreateTimer();
    survivor->SetInterval(5);
    timers.reset();
    // Must not touch the ended service.
    survivor->SetEnabled(false);
    EXPECT_FALSE(survivor->Enabled());
}

// A small drawn control that records what its container tells it.
class ProbeControl : public cDrawnControl {
public:
    ProbeControl() : cDrawnControl("ProbeControl") {}
    void Resize() override {
        ++resizes;
        resizedTo = {ScaleWidth(), ScaleHeight()};
    }
    void Paint() override {
        Surface().Fill(colour);
        ++paints;
        // Lets a test ask for a refresh from inside the paint, which must not lead to endless
        // painting.
        if (refreshInPaint) {
            Refresh();
        }
    }
    void InitProperties() override { colour = 0x0000FF; }
    // Uses the same default as WriteProperties, which leaves a value equal to it out of the bag.
    void ReadProperties(const cPropertyBag& bag) override { colour = bag.Read<int32_t>("Colour", 0x0000FF); }
    void WriteProperties(cPropertyBag& bag) override {
        bag.WriteProperty("Colour", colour, int32_t{0x0000FF});
    }
    void OLEDragOver(const ComPtr<_DataObject>& data, int32_t& effect, int16_t, int16_t, float x, float y,
                     int16_t state) override {
        drags.push_back(state);
        dragText = data->GetText();
        dragFiles = data->Files();
        dropAt = {x, y};
        // effect arrives with what the drag's source allows and leaves with what the control
        // accepts as well: copy and move, masked with copy, gives copy. Nothing in common refuses
        // the drag.
        effect &= acceptEffect;
    }
    void OLEDragDrop(const ComPtr<_DataObject>& data, int32_t& effect, int16_t, int16_t, float x,
                     float y) override {
        // -1 marks a drop among the states that OLEDragOver records.
        drags.push_back(-1);
        dragText = data->GetText();
        dropAt = {x, y};
        effect &= acceptEffect;
    }
    void Click() override {
        ++clicks;
        mouse += "Click ";
        // Gives a click a visible result, so a test can follow it to the pixels and to the
        // property notification.
        SetColour(0x00FF00);
    }
    void DblClick() override { mouse += "DblClick "; }
    void MouseUp(int16_t, int16_t, int32_t, int32_t) override { mouse += "Up "; }
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override {
        mouse += "Down ";
        lastButton = button;
        lastShift = shift;
        lastX = x;
        lastY = y;
    }
    void KeyDown(int16_t& keyCode, int16_t shift) override {
        // Recorded before the code may be set to 0, so a key the control takes is listed too.
        keysDown.push_back(keyCode);
        lastShift = shift;
        if (keyCode == takenKey) {
            keyCode = 0;
        }
    }
    void KeyUp(int16_t& keyCode, int16_t) override { keysUp.push_back(keyCode); }
    void SetColour(int32_t value) {
        colour = value;
        // The surface is drawn before Refresh asks the container to show it; the other way round
        // the container could show the old colour. The container hears of the changed property
        // last.
        Paint();
        Refresh();
        PropertyChanged("Colour");
    }
    bool GetPropertyByName(const std::string& name, PropertyValue& value) override {
        if (name != "Colour") {
            return false;
        }
        value = colour;
        return true;
    }
    bool IsUserMode() const { return UserMode(); }

    // Red is in the low byte: 0x0000FF shows as red and the 0x00FF00 set by Click as green.
    int32_t colour = 0x0000FF;
    bool refreshInPaint = false;
    int32_t acceptEffect = vbDropEffectCopy;
    std::vector<int16_t> drags;
    std::string dragText;
    std::vector<std::string> dragFiles;
    std::pair<float, float> dropAt;
    std::pair<int32_t, int32_t> resizedTo;
    int resizes = 0, paints = 0, clicks = 0;
    // The mouse notifications in the order they came.
    std::string mouse;
    int16_t lastButton = 0, lastShift = 0;
    // -1 means that no MouseDown has arrived.
    int32_t lastX = -1, lastY = -1;
    std::vector<int16_t> keysDown, keysUp;
    // A key the control uses itself, as a handler does by setting the code to 0.
    int16_t takenKey = -1;
};

TEST(HeadlessSite, ControlReachesItsContainerThroughTheSite) {
    cHeadlessSite site;
    ProbeControl control;
    // Without a site the control takes itself to be in user mode; with one, the site's ambient
    // value decides.
    EXPECT_TRUE(control.IsUserMode());
    control.SetSite(&site);
    site.AmbientValues.UserMode = false;
    EXPECT_FALSE(control.IsUserMode());
    control.SetSize(30, 20);
    // The same size again must not cause a second Resize.
    control.SetSize(30, 20);
    EXPECT_EQ(control.resizes, 1);
    EXPECT_EQ(control.ScaleWidth(), 30);
    control.SetColour(0x123456);
    EXPECT_EQ(site.RefreshCount, 1);
    EXPECT_EQ(site.ChangedProperties, (std::vector<std::string>{"Colour"}));
    // The last pixel of a 30 by 20 surface, so the fill reached the far corner.
    EXPECT_EQ(control.Surface().Pixel(29, 19), 0x123456);
    ASSERT_NE(site.Extender(), nullptr);
    EXPECT_FALSE(site.Extender()->Index.has_value());
    site.HasExtender = false;
    EXPECT_EQ(site.Extender(), nullptr);
}

class HostWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A process may have only one application object, so an existing one is used.
        if (!QApplication::instance()) {
            // Static because QApplication keeps referring to argc and argv for as long as it
            // lives.
            static int argc = 1;
            static char name[] = "controlhost_tests";
            static char* argv[] = {name, nullptr};
            // Never deleted: Qt's own statics (test input devices) must not outlive it at exit.
            static QApplication* app = new QApplication(argc, argv);
            (void)app;
        }
    }
};

TEST_F(HostWidget, ShowsTheSurfaceAndPassesMouseClicksAndSizes) {
    QWidget parent;
    // The parent widget owns its children and destroys them, so the host is not deleted here and
    // the control reference is good only as long as the parent lives.
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto* sibling = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
    host->setGeometry(10, 20, 40, 30);
    sibling->setGeometry(60, 20, 40, 30);
    parent.resize(120, 80);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kPatienceMs));
    EXPECT_EQ(control.ScaleWidth(), 40);
    EXPECT_EQ(control.ScaleHeight(), 30);
    EXPECT_EQ(host->grab().toImage().pixelColor(5, 5), QColor(0xFF, 0, 0));

    std::vector<QString> changed;
    QObject::connect(host, &cControlHostWidget::propertyChanged,
                     [&](const QString& name) { changed.push_back(name); });
    QTest::mouseClick(host, Qt::LeftButton, Qt::ShiftModifier, QPoint(7, 9));
    EXPECT_EQ(control.clicks, 1);
    EXPECT_EQ(control.lastButton, vbLeftButton);
    EXPECT_EQ(control.lastShift, vbShiftMask);
    EXPECT_EQ(control.lastX, 7);
    EXPECT_EQ(control.lastY, 9);
    EXPECT_EQ(changed, (std::vector<QString>{"Colour"}));
    // The click turned the control green, and the widget must show the new surface without being
    // asked again.
    EXPECT_EQ(host->grab().toImage().pixelColor(5, 5), QColor(0, 0xFF, 0));

    const auto siblings = host->ParentControls();
    ASSERT_EQ(siblings.size(), 2u);
    PropertyValue colour;
    ASSERT_TRUE(siblings[1]->GetPropertyByName("Colour", colour));
    // Still red although the clicked control is green, so this entry is the sibling and not the
    // host itself.
    EXPECT_EQ(std::get<int32_t>(colour), 0x0000FF);
}

// Qt delivers a double click as press, release, double click, release (the second press is not delivered):
// the control hears MouseDown, MouseUp, Click, DblClick, MouseUp, and the release that ends the double click
// is no second click.
TEST_F(HostWidget, DoubleClickIsOneClickThenDblClickAlone) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
    host->setGeometry(10, 10, 40, 30);
    parent.resize(60, 50);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kPatienceMs));
    RealDoubleClick(host, QPoint(5, 5));
    EXPECT_EQ(control.mouse, "Down Up Click DblClick Up ");
    control.mouse.clear();
    RealClick(host, QPoint(5, 5));
    EXPECT_EQ(control.mouse, "Down Up Click ") << "the next click is a click again";
}

TEST_F(HostWidget, KeysArriveWithTheControlsKeyCodes) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
    // Pairs of Qt key and expected code. Letters and digits use their character codes, Return and
    // Enter share 13, and a key without a code still arrives, as 0.
    const std::pair<Qt::Key, int16_t> keys[] = {
        {Qt::Key_A, 65},      {Qt::Key_7, 55},       {Qt::Key_Space, 32},    {Qt::Key_Escape, 27},
        {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},   {Qt::Key_Backspace, 8}, {Qt::Key_Left, 37},
        {Qt::Key_Up, 38},     {Qt::Key_Right, 39},   {Qt::Key_Down, 40},     {Qt::Key_Home, 36},
        {Qt::Key_End, 35},    {Qt::Key_PageUp, 33},  {Qt::Key_Delete, 46},   {Qt::Key_F2, 113},
        {Qt::Key_Shift, 16},  {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},      {Qt::Key_Launch0, 0}};
    std::vector<int16_t> expected;
    for (const auto& [key, code] : keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        // Sent straight to the widget and handled before the call returns, so neither focus nor a
        // shown window is needed.
        QApplication::sendEvent(host, &press);
        QApplication::sendEvent(host, &release);
        expected.push_back(code);
    }
    EXPECT_EQ(control.keysDown, expected);
    EXPECT_EQ(control.keysUp, expected);
}

// A key the control leaves goes on to its window: in a dialog, with the control focused by a click or by Tab,
// Return presses the default button and Esc closes the dialog, the control hearing each key first. A key the
// control takes goes no further.
TEST_F(HostWidget, KeysTheControlLeavesGoOnToTheDialog) {
    for (const bool byTab : {false, true}) {
        SCOPED_TRACE(byTab ? "focused by Tab" : "focused by a click");
        QDialog dialog;
        auto* edit = new QLineEdit(&dialog);
        auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &dialog);
        auto& control = static_cast<ProbeControl&>(host->Control());
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        edit->setGeometry(10, 10, 60, 25);
        host->setGeometry(10, 45, 40, 30);
        ok->setGeometry(60, 45, 60, 30);
        dialog.resize(140, 90);
        // Runs one key through a freshly shown dialog. The result is set to -1 first, so that a
        // later Accepted or Rejected must come from this key. An assertion that fails in here
        // leaves only the lambda, and the checks after the call still run.
        auto press = [&](Qt::Key key) {
            dialog.setResult(-1);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kPatienceMs));
            // Focus starts in the edit field, so the host has to gain it by the click or by Tab.
            edit->setFocus();
            if (byTab) {
                ASSERT_TRUE(TabTo(&dialog, host));
            } else {
                RealClick(host, QPoint(5, 5));
            }
            ASSERT_TRUE(host->hasFocus());
            PressKeys(&dialog, {key});
        };
        press(Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        press(Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        // The control heard both keys although the dialog acted on them.
        EXPECT_EQ(control.keysDown, (std::vector<int16_t>{13, 27}));

        // From now on the control sets the code of Esc to 0, which must keep the key from closing
        // the dialog.
        control.takenKey = 27;
        press(Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "the control took Esc";
        EXPECT_EQ(dialog.result(), -1);
    }
}

TEST_F(HostWidget, ExtenderSpeaksTwipsAndMovesTheWidget) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    host->setGeometry(10, 20, 40, 30);
    cExtender* extender = host->Extender();
    ASSERT_NE(extender, nullptr);
    EXPECT_EQ(extender->Name, "ProbeControl");
    // A pixel is 15 twips here: 10 pixels are 150 and 40 are 600. The move below goes the other
    // way, 300 / 15 = 20 and 1500 / 15 = 100.
    EXPECT_DOUBLE_EQ(extender->Left, 150);
    EXPECT_DOUBLE_EQ(extender->Width, 600);
    extender->Move(300, 450, 1500, 750);
    EXPECT_EQ(host->geometry(), QRect(20, 30, 100, 50));
    // Half pixels go to the even neighbour: 2.5, 1.5, 0.5 and 3.5 pixels.
    extender->Move(37.5, 22.5, 7.5, 52.5);
    EXPECT_EQ(host->geometry(), QRect(2, 2, 0, 4));
    EXPECT_TRUE(host->Ambient().UserMode);
}

// A control as a control library hands it out: an object that yields its drawn control.
class ProbeObject : public ComObject<IDrawnControl>, public ProbeControl {
public:
    // The counted object and the drawn control are one, so references keep the control alive and
    // the host need not own it.
    cDrawnControl& DrawnControl() override { return *this; }
};

TEST_F(HostWidget, RefreshInsideThePaintAsksForNoFurtherPaint) {
    QWidget parent;
    auto probe = std::make_unique<ProbeControl>();
    probe->refreshInPaint = true;
    auto* host = new cControlHostWidget(std::move(probe), &parent);
    // Taken from the host because the pointer was moved into it above.
    auto& control = static_cast<ProbeControl&>(host->Control());
    host->setGeometry(0, 0, 20, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.paints >= 1; }, kPatienceMs));
    // A moment to settle, then no paint asks for another.
    QTest::qWait(20);
    const int paints = control.paints;
    EXPECT_GE(paints, 1);
    // If a refresh inside the paint queued another paint, these rounds would deliver it and the
    // count would grow.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
    EXPECT_EQ(control.paints, paints);
}

TEST_F(HostWidget, HostsACreatedObjectAndClearsItsSiteBeforeLettingGo) {
    // Held outside the block, so the object is still there to be checked after its host has gone.
    const auto object = MakeObject<ProbeObject>();
    {
        QWidget parent;
        auto* host = new cControlHostWidget(object.query<IUnknown>(), &parent);
        EXPECT_EQ(&host->Control(), static_cast<cDrawnControl*>(object.get()));
        EXPECT_TRUE(SameObject(host->Object(), object));
        EXPECT_EQ(object->Site(), static_cast<cControlSite*>(host));
        // Set to something other than the default, so that the effect of InitProperties can be
        // seen.
        object->colour = 0x111111;
        host->InitProperties();
        EXPECT_EQ(object->colour, 0x0000FF);
        object->SetColour(0x222222);
        cPropertyBag bag;
        host->WriteProperties(bag);
        // Changed between writing and reading, so the old colour can only come back from the bag.
        object->SetColour(0);
        host->ReadProperties(bag);
        EXPECT_EQ(object->colour, 0x222222);
    }
    EXPECT_EQ(object->Site(), nullptr) << "the object outlives its container";
    // SetColour asks for a refresh and reports a property; with the site cleared, both must do
    // without a container.
    object->SetColour(0x333333);

    const auto error = ErrorOf([] { cControlHostWidget notAControl(cStdFont::New().query<IUnknown>()); });
    ASSERT_TRUE(error) << "a font is no control";
    EXPECT_EQ(error->Number(), ceTypeMismatch);
}

TEST_F(HostWidget, ControlSizesItselfInTwipsAndResizesAtOnceWhileHidden) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
    // 600 twips are 40 pixels; 307.5 are 20.5, which goes to the even neighbour, 20. The parent is
    // still hidden, and Qt holds back resize events for hidden widgets, so Resize must reach the
    // control by another way, and showing it later must not repeat it.
    control.SetSizeTwips(600, 307.5);
    EXPECT_EQ(control.resizes, 1);
    EXPECT_EQ(control.resizedTo, (std::pair<int32_t, int32_t>{40, 20}));
    EXPECT_EQ(host->size(), QSize(40, 20));
    EXPECT_DOUBLE_EQ(host->Extender()->Width, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kPatienceMs));
    EXPECT_EQ(control.resizes, 1) << "showing brings no second Resize";

    cHeadlessSite site;
    ProbeControl headless;
    headless.SetSite(&site);
    headless.SetSizeTwips(150, 75);
    EXPECT_EQ(headless.resizedTo, (std::pair<int32_t, int32_t>{10, 5}));
    // The headless site follows as well, and its extender keeps the width in twips: 150 for 10
    // pixels.
    EXPECT_DOUBLE_EQ(site.ExtenderValues.Width, 150);
}

TEST_F(HostWidget, HonoursTheSurfacesEnabledStateBackColourPointerAndIcon) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
    host->setGeometry(0, 0, 40, 30);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, kPatienceMs));

    // While disabled the control hears neither the click nor the MouseDown before it, so lastX
    // keeps its -1.
    control.SetEnabled(false);
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(control.clicks, 0);
    EXPECT_EQ(control.lastX, -1);
    control.SetEnabled(true);
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(control.clicks, 1);

    // The high byte 0x80 marks a system colour, not an RGB value. The surface is filled with the
    // colour it stands for, while the property keeps the number as given.
    control.SetBackColour(static_cast<int32_t>(0x8000000F));
    EXPECT_EQ(control.Surface().Pixel(3, 3), 0xF0F0F0);
    EXPECT_EQ(control.BackColour(), static_cast<int32_t>(0x8000000F)) << "kept as given";
    // The control grows from 40 to 50 pixels, so column 45 lies in the part that is new.
    control.SetSize(50, 30);
    EXPECT_EQ(control.Surface().Pixel(45, 3), 0xF0F0F0) << "new pixels get the back colour";

    control.SetMousePointer(vbIbeam);
    EXPECT_EQ(host->cursor().shape(), Qt::IBeamCursor);
    control.SetMouseIcon(cStdPicture::New(vbPicTypeIcon, RasterImage(16, 16, 0x00FF00)));
    control.SetMousePointer(vbCustom);
    EXPECT_EQ(host->cursor().shape(), Qt::BitmapCursor);
    control.SetMousePointer(vbDefault);
    // The default pointer removes the widget's own cursor instead of setting an arrow, so the one
    // of its parent applies again.
    EXPECT_FALSE(host->testAttribute(Qt::WA_SetCursor));
}

TEST_F(HostWidget, ManualDropModeHandsTheDragsDataOn) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
    host->setGeometry(0, 0, 40, 30);
    EXPECT_FALSE(host->acceptDrops());
    // The widget takes drops only in manual mode; the last lines check that leaving the mode turns
    // them off.
    control.SetOLEDropMode(vbOLEDropManual);
    EXPECT_TRUE(host->acceptDrops());

    QMimeData mime;
    mime.setText("hello");
    mime.setUrls({QUrl::fromLocalFile("/tmp/take one.wav")});
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(host, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The drag offers copy and move and the control accepts copy, so copy is reported back to the
    // source.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(control.drags, (std::vector<int16_t>{vbEnter}));
    EXPECT_EQ(control.dragFiles, (std::vector<std::string>{"/tmp/take one.wav"}));

    // Masking with none leaves no effect, and the host must then leave the drop unaccepted.
    control.acceptEffect = vbDropEffectNone;
    QDropEvent refused(QPointF(7, 8), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &refused);
    EXPECT_FALSE(refused.isAccepted());
    control.acceptEffect = vbDropEffectCopy | vbDropEffectMove;
    // Qt hands a drop to the widget that accepted the drag's entry; each drop ends a drag.
    QDragEnterEvent again(QPoint(5, 6), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &again);
    QDropEvent taken(QPointF(7, 8), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &taken);
    EXPECT_TRUE(taken.isAccepted());
    EXPECT_EQ(taken.dropAction(), Qt::MoveAction);
    // Both drops reached the control, the refused one too: refusal is the control's answer and not
    // a filter before it.
    EXPECT_EQ(control.drags, (std::vector<int16_t>{vbEnter, -1, vbEnter, -1}));
    EXPECT_EQ(control.dragText, "hello");
    EXPECT_EQ(control.dropAt, (std::pair<float, float>{7, 8}));

    control.SetOLEDropMode(vbOLEDropNone);
    EXPECT_FALSE(host->acceptDrops());
}

TEST(PartSite, PartDrawsIntoItsOwnerAtItsPlace) {
    cHeadlessSite site;
    ProbeControl owner;
    owner.SetSite(&site);
    owner.SetSize(50, 30);
    ProbeControl part;
    {
        cPartSite partSite(owner, part);
        EXPECT_EQ(part.Site(), &partSite);
        // A part is placed in the pixels of its owner and not in twips: the width of 20 arrives as
        // 20.
        partSite.Extender()->Move(10, 5, 20, 10);
        EXPECT_EQ(part.resizedTo, (std::pair<int32_t, int32_t>{20, 10}));
        part.SetColour(0x123456);
        // The part covers columns 10 to 29 and rows 5 to 14. These are its first and last pixel;
        // the points below lie one step beyond an edge.
        const std::pair<int32_t, int32_t> inside[] = {{10, 5}, {29, 14}};
        for (const auto& [x, y] : inside) {
            EXPECT_EQ(owner.Surface().Pixel(x, y), 0x123456) << x << ", " << y;
            EXPECT_TRUE(partSite.PartContains(x, y));
        }
        const std::pair<int32_t, int32_t> outside[] = {{9, 5}, {30, 14}, {10, 15}};
        for (const auto& [x, y] : outside) {
            EXPECT_NE(owner.Surface().Pixel(x, y), 0x123456) << x << ", " << y;
            EXPECT_FALSE(partSite.PartContains(x, y));
        }
        // The part's refresh travels through its owner to the outer site and arrives there once,
        // while its property change stops at the owner.
        EXPECT_EQ(site.RefreshCount, 1);
        EXPECT_TRUE(site.ChangedProperties.empty()) << "the owner persists its parts";
        // The outer site's mode must reach the part through its owner.
        site.AmbientValues.UserMode = false;
        EXPECT_FALSE(part.IsUserMode());
        // Owner column 12 less the part's left edge at 10.
        EXPECT_FLOAT_EQ(partSite.ToPartX(12), 2);
    }
    // The part outlives its site, so the site has to clear the part's pointer when it ends.
    EXPECT_EQ(part.Site(), nullptr);
}

TEST(StdPicture, BytesKeepTypePixelsAndHimetricSize) {
    RasterImage pixels(32, 16, 0x102030);
    // One pixel that differs, off the diagonal, would show rows and columns swapped or turned
    // over.
    pixels.SetPixel(1, 2, 0xABCDEF);
    const auto picture = cStdPicture::New(vbPicTypeBitmap, pixels);
    // Sizes are in hundredths of a millimetre at 96 pixels per inch: 32 * 2540 / 96 = 846.7 gives
    // 847, and 16 pixels give 423. Going back, 847 gives 32 again.
    EXPECT_EQ(picture->Width(), 847);
    EXPECT_EQ(picture->Height(), 423);
    EXPECT_EQ(cStdPicture::ToPixels(picture->Width()), 32);

    const auto loaded = cStdPicture::Load(cStdPicture::Save(picture));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Type(), vbPicTypeBitmap);
    EXPECT_EQ(loaded->Pixels(), pixels);
    EXPECT_EQ(loaded->Width(), 847);
    EXPECT_EQ(loaded->Height(), 423);

    // No picture is saved as no bytes, and no bytes load as no picture, so the empty case goes
    // round as well.
    EXPECT_TRUE(cStdPicture::Save(nullptr).empty());
    EXPECT_FALSE(cStdPicture::Load({}));
    // Bytes that hold no usable picture give an empty pointer and no exception.
    EXPECT_FALSE(cStdPicture::Load(PropertyBytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 'x'}));
    EXPECT_FALSE(cStdPicture::Load(PropertyBytes{9, 0, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace
