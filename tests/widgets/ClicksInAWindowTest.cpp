// Controls in a real window under a real mouse: a click acts once, and a double click is one click and then
// the double click alone (a panel raises DblClick, the others have none), as each control's rules say.
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"

#include <QTest>
#include <QWidget>

using namespace krWidgets3;

namespace {

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kYellow = 0x00FFFF;

// The colour the screen shows at a point of the widget, &HBBGGRR.
int32_t screenColour(QWidget* widget, QPoint at) {
    const QColor colour = ScreenPixels(widget).pixelColor(at);
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

std::string colourName(int32_t colour) {
    switch (colour) {
    case kRed:
        return "red";
    case kGreen:
        return "green";
    case kYellow:
        return "yellow";
    default:
        return "other";
    }
}

struct Control {
    cControlHostWidget* host;
    EventLog log;
    // What the user has in front of them: the control's state and the screen's colour.
    std::function<std::string()> state;
};

// A check-box panel, pressed red and unpressed green.
void checkBoxPanel(Control& control) {
    control.host->InitProperties();
    const auto panel = control.host->Object().query<_uPanel3>();
    panel->LetStyle(p3sCheckBox);
    panel->LetPressedInnerColour(kRed);
    panel->LetUnPressedInnerColour(kGreen);
    LogPanel(*panel, control.log);
    control.state = [panel, host = control.host] {
        return std::to_string(panel->Value()) + " " + colourName(screenColour(host, QPoint(50, 20)));
    };
}

// A status bar with three clickable messages: normal, caution (yellow), critical (red, on top).
void statusBar(Control& control) {
    control.host->InitProperties();
    const auto bar = control.host->Object().query<_uStatus>();
    for (const auto& [text, status] :
         {std::pair{"one", cmtNormal}, {"two", cmtCaution}, {"three", cmtCritical}}) {
        tyStatusMessage message{1, text, false, true, status};
        bar->AddStatusMessage(message);
    }
    control.log.Connections.push_back(bar->Events().Show.Connect([&log = control.log] { log.Add("Show"); }));
    control.log.Connections.push_back(bar->Events().Hide.Connect([&log = control.log] { log.Add("Hide"); }));
    control.state = [host = control.host] { return colourName(screenColour(host, QPoint(12, 20))); };
}

// A check-box hover button: every left release of it is a click, the double click's too.
void checkBoxHoverButton(Control& control) {
    control.host->ReadProperties({});
    const auto button = control.host->Object().query<_uHoverButton>();
    button->LetStyle(hcCheckbox);
    auto& events = button->Events();
    auto& log = control.log;
    log.Connections.push_back(events.Click.Connect([&log] { log.Add("Click"); }));
    log.Connections.push_back(
        events.MouseDown.Connect([&log](int16_t&, int16_t&, float&, float&) { log.Add("Down"); }));
    log.Connections.push_back(
        events.MouseUp.Connect([&log](int16_t&, int16_t&, float&, float&) { log.Add("Up"); }));
    control.state = [button] { return std::string(button->Value() ? "checked" : "unchecked"); };
}

TEST_F(WidgetsTest, AClickActsOnceAndADoubleClickIsOneClickThenTheDoubleClick) {
    ensureQtApp(true);
    struct Case {
        const char* name;
        const char* progId;
        std::function<void(Control&)> setUp;
        std::string clicked, clickEvents;
        std::string doubleClicked, doubleClickEvents;
    };
    const Case cases[] = {
        {"check-box panel", Panel3ProgId, checkBoxPanel,
         "1 red", "MouseDown MouseUp PressedDown Click",
         "1 red", "MouseDown MouseUp PressedDown Click DblClick MouseUp"},
        {"status bar of three clickable messages", StatusProgId, statusBar,
         "yellow", "Show",
         "yellow", "Show"},
        {"check-box hover button", HoverButtonProgId, checkBoxHoverButton,
         "checked", "Down Up Click",
         "unchecked", "Down Up Click Up Click"},
    };
    for (const Case& c : cases) {
        for (const bool doubleClick : {false, true}) {
            QWidget form;
            Control control{new cControlHostWidget(CreateObject<IUnknown>(c.progId), &form), {}, {}};
            control.host->setGeometry(10, 10, 300, 40);
            c.setUp(control);
            form.resize(320, 60);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
            control.log.Clear();
            if (doubleClick) {
                RealDoubleClick(control.host, QPoint(150, 20));
            } else {
                RealClick(control.host, QPoint(150, 20));
            }
            const std::string what = std::string(c.name) + (doubleClick ? ", double click" : ", click");
            EXPECT_EQ(control.state(), doubleClick ? c.doubleClicked : c.clicked) << what;
            EXPECT_EQ(control.log.Text(), doubleClick ? c.doubleClickEvents : c.clickEvents) << what;
        }
    }
}

} // namespace
