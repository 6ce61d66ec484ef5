#include "ControlEvent.h"
#include "ManualTimerService.h"
#include "cControlHostWidget.h"
#include "cDrawnControl.h"
#include "cHeadlessSite.h"
#include "cPropertyBag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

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
    ControlEventConnection secondConnection;
    auto firstConnection = event.Connect([&] {
        ++first;
        secondConnection.Disconnect();
    });
    secondConnection = event.Connect([&] { ++second; });
    event.Raise();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    {
        auto scoped = event.Connect([&] { ++second; });
        event.Raise();
    }
    event.Raise();
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(event.HandlerCount(), 1u);
}

TEST(ManualTimers, TickInOrderOfDueTimeOnlyWhileEnabledWithAnInterval) {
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
    idle->SetEnabled(false);
    idle->SetInterval(10);
    timers.Advance(1000);
    EXPECT_EQ(ticks,
              (std::vector<std::string>{"clock@250", "clock@500", "slow@600", "clock@750", "clock@1000"}));
    EXPECT_EQ(timers.ActiveTimers(), 2u);

    ticks.clear();
    // A new interval starts the period afresh.
    timers.Advance(100);
    clock->SetInterval(300);
    slow->SetInterval(0);
    timers.Advance(400);
    EXPECT_EQ(ticks, (std::vector<std::string>{"clock@1400"}));
}

TEST(ManualTimers, TimerMayEndItselfInItsHandlerAndOutliveItsService) {
    auto timers = std::make_unique<ManualTimerService>();
    std::unique_ptr<cControlTimer> oneShot = timers->CreateTimer();
    int fired = 0;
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
    void Resize() override { ++resizes; }
    void Paint() override {
        Surface().Fill(colour);
        ++paints;
    }
    void Click() override {
        ++clicks;
        SetColour(0x00FF00);
    }
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override {
        lastButton = button;
        lastShift = shift;
        lastX = x;
        lastY = y;
    }
    void KeyDown(int16_t& keyCode, int16_t shift) override {
        keysDown.push_back(keyCode);
        lastShift = shift;
    }
    void KeyUp(int16_t& keyCode, int16_t) override { keysUp.push_back(keyCode); }
    void SetColour(int32_t value) {
        colour = value;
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

    int32_t colour = 0x0000FF;
    int resizes = 0, paints = 0, clicks = 0;
    int16_t lastButton = 0, lastShift = 0;
    int32_t lastX = -1, lastY = -1;
    std::vector<int16_t> keysDown, keysUp;
};

TEST(HeadlessSite, ControlReachesItsContainerThroughTheSite) {
    cHeadlessSite site;
    ProbeControl control;
    EXPECT_TRUE(control.IsUserMode());
    control.SetSite(&site);
    site.AmbientValues.UserMode = false;
    EXPECT_FALSE(control.IsUserMode());
    control.SetSize(30, 20);
    control.SetSize(30, 20);
    EXPECT_EQ(control.resizes, 1);
    EXPECT_EQ(control.ScaleWidth(), 30);
    control.SetColour(0x123456);
    EXPECT_EQ(site.RefreshCount, 1);
    EXPECT_EQ(site.ChangedProperties, (std::vector<std::string>{"Colour"}));
    EXPECT_EQ(control.Surface().Pixel(29, 19), 0x123456);
    ASSERT_NE(site.Extender(), nullptr);
    EXPECT_FALSE(site.Extender()->Index.has_value());
    site.HasExtender = false;
    EXPECT_EQ(site.Extender(), nullptr);
}

class HostWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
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
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto* sibling = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
    host->setGeometry(10, 20, 40, 30);
    sibling->setGeometry(60, 20, 40, 30);
    parent.resize(120, 80);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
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
    EXPECT_EQ(host->grab().toImage().pixelColor(5, 5), QColor(0, 0xFF, 0));

    const auto siblings = host->ParentControls();
    ASSERT_EQ(siblings.size(), 2u);
    PropertyValue colour;
    ASSERT_TRUE(siblings[1]->GetPropertyByName("Colour", colour));
    EXPECT_EQ(std::get<int32_t>(colour), 0x0000FF);
}

TEST_F(HostWidget, KeysArriveWithTheControlsKeyCodes) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    auto& control = static_cast<ProbeControl&>(host->Control());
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
        QApplication::sendEvent(host, &press);
        QApplication::sendEvent(host, &release);
        expected.push_back(code);
    }
    EXPECT_EQ(control.keysDown, expected);
    EXPECT_EQ(control.keysUp, expected);
}

TEST_F(HostWidget, ExtenderSpeaksTwipsAndMovesTheWidget) {
    QWidget parent;
    auto* host = new cControlHostWidget(std::make_unique<ProbeControl>(), &parent);
    host->setGeometry(10, 20, 40, 30);
    cExtender* extender = host->Extender();
    ASSERT_NE(extender, nullptr);
    EXPECT_EQ(extender->Name, "ProbeControl");
    EXPECT_DOUBLE_EQ(extender->Left, 150);
    EXPECT_DOUBLE_EQ(extender->Width, 600);
    extender->Move(300, 450, 1500, 750);
    EXPECT_EQ(host->geometry(), QRect(20, 30, 100, 50));
    // Half pixels go to the even neighbour: 2.5, 1.5, 0.5 and 3.5 pixels.
    extender->Move(37.5, 22.5, 7.5, 52.5);
    EXPECT_EQ(host->geometry(), QRect(2, 2, 0, 4));
    EXPECT_TRUE(host->Ambient().UserMode);
}

} // namespace
