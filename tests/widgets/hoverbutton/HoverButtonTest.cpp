/*
 * Drives a button control through a hosted container and checks it by three kinds of evidence: the
 * text of an event log, single pixels of its painted surface, and counters and lists kept by the
 * container's site. Most tests take a button from loadedButton, feed it mouse, key or focus calls
 * (often as a short script through run) and read the outcome with look or a pixel probe. Site
 * settings that loading depends on, such as user mode and visual style, have to be in place before
 * ReadProperties. The last tests put the control in a Qt window and use simulated input, so that
 * focus, dragging and key routing are covered too.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/controlhost/cVisualStyle.h"
#include "platform/raster/FakeTextEngine.h"
#include "platform/raster/RasterOps.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <map>
#include <sstream>

using namespace krWidgets3;

namespace {

using HoverButtonTest = WidgetsTest;
using HostedButton = Hosted<_uHoverButton>;

// look() uses three of these colours as case labels, so face, highlight and shadow must stay
// different from one another or it no longer compiles.
constexpr int32_t kFace = 0xF0F0F0;      // button face
constexpr int32_t kHighlight = 0xFFFFFF; // button highlight
constexpr int32_t kShadow = 0xA0A0A0;    // button shadow
constexpr int32_t kText = 0x000000;      // button text

// The result is neither hosted nor loaded. Each test decides how to host it, since a new control
// and a loaded one differ in their values and in whether they hear the leave.
ComPtr<_uHoverButton> newButton() {
    return CreateObject<_uHoverButton>(HoverButtonProgId);
}

// A button as a form at run time loads it: from its stored properties, so it listens for the leave.
std::unique_ptr<HostedButton> loadedButton(const cPropertyBag& bag = {}, int32_t w = 100, int32_t h = 30) {
    // The false keeps the control from being set up as a new one; ReadProperties on the next line
    // takes that place. With an empty bag the button gets the stored defaults, which are not the
    // same as those of a new control.
    auto hosted = std::make_unique<HostedButton>(newButton(), w, h, false);
    hosted->Control().ReadProperties(bag);
    return hosted;
}

// The look of the top-left pixel tells the state of a popup-border button: no border at rest, raised when
// hovered, sunken when down.
std::string look(HostedButton& button) {
    // Paints first, so the pixel belongs to the current state and not to an earlier one. The
    // answer only holds with a popup thin or thick border and no theme: a flat border or a fill
    // puts other colours in the corner and gives "?" or a misleading word.
    button.Control().Paint();
    switch (button.Surface().Pixel(0, 0)) {
    case kFace:
        return "normal";
    case kHighlight:
        return "hover";
    case kShadow:
        return "down";
    default:
        return "?";
    }
}

// Writes the button's events to the log in the order they arrive. The handlers hold a reference to
// the log and their connections are stored inside it, so the log has to stay in place while the
// button can still raise events.
void logButton(_uHoverButton& button, EventLog& log) {
    auto& events = button.Events();
    // Builds one handler per event name. The name is kept as a bare pointer, which is fine for the
    // string literals passed below. The button number is read when the event arrives, so a press
    // of button 1 gives "Down1".
    auto mouse = [&log](const char* name) {
        return [&log, name](int16_t& b, int16_t&, float&, float&) { log.Add(name + std::to_string(b)); };
    };
    log.Connections.push_back(events.Click.Connect([&log] { log.Add("Click"); }));
    log.Connections.push_back(events.MouseLeave.Connect([&log] { log.Add("Leave"); }));
    log.Connections.push_back(events.MouseDown.Connect(mouse("Down")));
    log.Connections.push_back(events.MouseMove.Connect(mouse("Move")));
    log.Connections.push_back(events.MouseUp.Connect(mouse("Up")));
}

// Steps: "d1" press button 1, "m0"/"m1" move with buttons, "u1"/"u2" release, "l" the container's leave,
// "k" the access key.
void run(HostedButton& button, const std::string& steps) {
    // Splitting at blanks means that an empty script runs no steps at all and leaves the button as
    // it was loaded.
    std::istringstream in(steps);
    for (std::string step; in >> step;) {
        // Only one digit is read: "d4" gives '4' - '0' = 4, and a step without a digit, such as
        // "l", gives 0. The value serves as the button of a press or release and as the held
        // buttons of a move.
        const auto b = static_cast<int16_t>(step.size() > 1 ? step[1] - '0' : 0);
        switch (step[0]) {
        case 'd':
            // All mouse steps use the same point (5, 5), inside every button that the tests drive
            // this way, so leaving is expressed only by "l" and not by coordinates.
            button.Control().MouseDown(b, 0, 5, 5);
            break;
        case 'm':
            button.Control().MouseMove(b, 0, 5, 5);
            break;
        case 'u':
            button.Control().MouseUp(b, 0, 5, 5);
            break;
        case 'l':
            button.Control().MouseLeave();
            break;
        case 'k':
            button.Control().AccessKeyPress();
            break;
        default:
            // FAIL returns from run alone. The calling test goes on, with the failure recorded and
            // the remaining steps left out.
            FAIL() << step;
        }
    }
}

// One script and all that must be true after it: the logged events, the look of the corner pixel
// and the value.
struct SequenceCase {
    const char* name;
    hcStyle style;
    // "", "leave-in-down", "leave-in-move", "zero-up"
    std::string handler;
    // Steps in the notation of run().
    std::string steps;
    std::string log;
    // One of the words look() returns. For a check box or option button that is on, this is "down"
    // even after the release.
    std::string look;
    bool value;
};

TEST_F(HoverButtonTest, StateMachineSequences) {
    // The rows pin down rules that are easy to break. In "d1 l m1 u1" the leave does not end the
    // press: moving back with button 1 held shows the button down, and the release still clicks. A
    // right release on a check box turns the value on but raises no Click. The access key raises
    // Click without changing a check box's value. A leave that arrives inside a MouseDown or
    // MouseMove handler raises no Leave event, yet the look still falls back to normal.
    const std::vector<SequenceCase> cases = {
        {"hover then leave", hcButton, "", "m0 l", "Move0 Leave", "normal", false},
        {"one leave per exit", hcButton, "", "m0 l m0 l", "Move0 Leave Move0 Leave", "normal", false},
        {"left click", hcButton, "", "m0 d1 u1", "Move0 Down1 Up1 Click", "hover", false},
        {"pressed look while held", hcButton, "", "m0 d1", "Move0 Down1", "down", false},
        {"right click raises no Click", hcButton, "", "d2 u2", "Down2 Up2", "hover", false},
        {"middle button", hcButton, "", "d4 m4 u4", "Down4 Move4 Up4", "hover", false},
        {"right release toggles a check box", hcCheckbox, "", "d2 u2", "Down2 Up2", "down", true},
        {"check box twice", hcCheckbox, "", "d1 u1 d1 u1", "Down1 Up1 Click Down1 Up1 Click", "hover", false},
        {"option stays checked", hcOption, "", "d1 u1 d1 u1", "Down1 Up1 Click Down1 Up1 Click", "down",
         true},
        {"drag off: leave, no up, no click", hcButton, "", "m0 d1 m1 l", "Move0 Down1 Move1 Leave", "normal",
         false},
        {"drag back in shows down again", hcButton, "", "d1 l m1", "Down1 Leave Move1", "down", false},
        {"drag back in and release clicks", hcButton, "", "d1 l m1 u1", "Down1 Leave Move1 Up1 Click",
         "hover", false},
        {"leave inside MouseDown", hcButton, "leave-in-down", "m0 d1", "Move0 Down1", "normal", false},
        {"leave inside MouseMove", hcButton, "leave-in-move", "m0", "Move0", "normal", false},
        {"Button zeroed in MouseUp: no Click", hcButton, "zero-up", "d1 u1", "Down1 Up1", "hover", false},
        {"access key clicks", hcButton, "", "k", "Click", "normal", false},
        {"access key leaves a check box alone", hcCheckbox, "", "k k", "Click Click", "normal", false},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh button for each row, so no hover, press or value is carried over from the row
        // before.
        auto button = loadedButton();
        (*button)->LetStyle(c.style);
        EventLog log;
        logButton(**button, log);
        // Declared outside the branches so that the extra handler's connection lasts until the
        // script has run.
        EventConnection extra;
        if (c.handler == "leave-in-down") {
            extra = (*button)->Events().MouseDown.Connect(
                [&](int16_t&, int16_t&, float&, float&) { button->Control().MouseLeave(); });
        } else if (c.handler == "leave-in-move") {
            extra = (*button)->Events().MouseMove.Connect(
                [&](int16_t&, int16_t&, float&, float&) { button->Control().MouseLeave(); });
        } else if (c.handler == "zero-up") {
            // The handler changes the caller's button through the reference. The log was connected
            // earlier and has already noted "Up1" by then, so the missing Click is the only trace
            // of the zero.
            extra = (*button)->Events().MouseUp.Connect([](int16_t& b, int16_t&, float&, float&) { b = 0; });
        }
        run(*button, c.steps);
        EXPECT_EQ(log.Text(), c.log);
        // Painted only after the log has been compared, so the look is the one the whole script
        // leaves behind.
        EXPECT_EQ(look(*button), c.look);
        EXPECT_EQ((*button)->Value(), c.value);
    }
}

// The control is called with pixels and its events report twips, 15 to a pixel here: 4 * 15 = 60
// and 7 * 15 = 105. One press must release the capture exactly once.
TEST_F(HoverButtonTest, MouseEventsCarryTwipsAndThePressGivesUpTheCapture) {
    auto button = loadedButton();
    float x = 0, y = 0;
    auto connection = (*button)->Events().MouseDown.Connect([&](int16_t&, int16_t&, float& fx, float& fy) {
        x = fx;
        y = fy;
    });
    button->Control().MouseDown(vbLeftButton, 0, 4, 7);
    EXPECT_EQ(x, 60.0F);
    EXPECT_EQ(y, 105.0F);
    EXPECT_EQ(button->Site.CaptureReleases, 1);
}

// A control that was created and not loaded does not listen for the leave, so "m0 l" logs only the
// move and the hover look remains. Tests that need the leave therefore start from loadedButton.
TEST_F(HoverButtonTest, ANewControlIsNotHookedAndKeepsItsHoverLook) {
    HostedButton button(newButton(), 100, 30);
    EventLog log;
    logButton(*button, log);
    run(button, "m0 l");
    EXPECT_EQ(log.Text(), "Move0");
    EXPECT_EQ(look(button), "hover");

    // In a designer a loaded control does not listen either.
    HostedButton designed(newButton(), 100, 30, false);
    // Set before ReadProperties, because loading decides whether the control listens. Changed
    // afterwards, it would test a button that was loaded as at run time.
    designed.Site.AmbientValues.UserMode = false;
    designed.Control().ReadProperties({});
    run(designed, "m0 l");
    EXPECT_EQ(look(designed), "hover");
}

// A leave that comes while a mouse event is being raised is not reported. If the thrown error left
// the control believing that MouseDown was still running, the later leave would be swallowed as
// well; the logged "Leave" shows that this state was reset.
TEST_F(HoverButtonTest, AHandlerErrorReachesTheCallerAndLeavesNoMouseEventOpen) {
    auto button = loadedButton();
    auto failing = (*button)->Events().MouseDown.Connect(
        [](int16_t&, int16_t&, float&, float&) { throw ComError(5, "host", "failed"); });
    EXPECT_THROW(button->Control().MouseDown(vbLeftButton, 0, 1, 1), ComError);
    // Disconnected before the log is attached, so that only the leave is left to be recorded.
    failing.Disconnect();
    EventLog log;
    logButton(**button, log);
    button->Control().MouseLeave();
    EXPECT_EQ(log.Text(), "Leave");
}

// ---- Persistence ------------------------------------------------------------------------------------------

TEST_F(HoverButtonTest, ANewControlSavesItsAsymmetricValuesAndTheFontButNeverValue) {
    HostedButton button(newButton(), 100, 30);
    // Style and value are the only settings changed here. The style must reach the bag and the
    // value must not, which leaves four keys: Style, ShowFocusRect, HighlightTextColour and Font.
    button->LetStyle(hcCheckbox);
    button->LetValue(true);
    cPropertyBag bag;
    button.Control().WriteProperties(bag);
    // Everything else equals its stored default.
    EXPECT_EQ(bag.Count(), 4U);
    // The default given to Read is the opposite of the expected value, so a key missing from the
    // bag would fail here instead of passing unnoticed. The same holds for the colour and the
    // style below.
    EXPECT_EQ(bag.Read<bool>("ShowFocusRect", true), false);
    EXPECT_EQ(bag.Read<int32_t>("HighlightTextColour", 1), 0);
    EXPECT_TRUE(bag.Contains("Font"));
    EXPECT_FALSE(bag.Contains("Value"));
    EXPECT_FALSE(bag.Contains("Caption"));
    EXPECT_EQ(bag.Read<int32_t>("Style", 0), hcCheckbox);

    // The other half of the round trip: the two values that differ from their stored defaults come
    // back as saved, the missing caption is filled in by the default, and the check box is off
    // again.
    auto loaded = loadedButton(bag);
    EXPECT_EQ((*loaded)->Caption(), "uHoverButton");
    EXPECT_FALSE((*loaded)->ShowFocusRect());
    EXPECT_EQ((*loaded)->HighlightTextColour(), 0);
    EXPECT_FALSE((*loaded)->Value());
}

// These are the values used for missing keys. ShowFocusRect is true and the highlight text colour
// is a system colour, while a new control has false and 0; this is why a new control has to save
// both.
TEST_F(HoverButtonTest, AnEmptyBagLoadsTheStoredDefaults) {
    auto loaded = loadedButton();
    EXPECT_TRUE((*loaded)->ShowFocusRect());
    // Compared as unsigned because the top bit is set, which makes the stored int32_t negative.
    EXPECT_EQ(static_cast<uint32_t>((*loaded)->HighlightTextColour()), 0x8000000DU);
    EXPECT_EQ((*loaded)->BorderStyle(), hcsThinBorder);
    EXPECT_EQ((*loaded)->Margin(), 5);
    EXPECT_EQ((*loaded)->AlphaTransparency(), 255);
}

// Gives the properties values unlike their stored defaults, since a value equal to its default is
// left out of the bag and would prove nothing.
TEST_F(HoverButtonTest, EveryPropertyRoundTrips) {
    HostedButton button(newButton(), 100, 30);
    button->LetCaption("&Go on");
    const hcBorderStyle flat = hcsFlatBorder;
    button->LetBorderStyle(flat);
    button->LetBorderPopup(false);
    button->LetShowBorders(false);
    // The one setter here that moves a value onto its stored default, so it adds no key. The other
    // 29 setters and the font make up the 30 keys counted below.
    button->LetShowFocusRect(true);
    button->LetHighlightText(true);
    button->LetAlignPictureH(hcaRight);
    button->LetAlignTextH(hcaCentre);
    button->LetAlignPictureV(hcaTop);
    button->LetAlignTextV(hcaBottom);
    button->LetOrientation(hcoVertical);
    button->LetMargin(7);
    button->LetTextSpacing(9);
    button->LetUseMaskColour(true);
    button->LetMaskColour(0xFF00FF);
    button->SetPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(4, 4, 0x112233)));
    button->SetBGPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(2, 2, 0x445566)));
    button->LetForeColour(0x010203);
    button->LetHighlightTextColour(0x040506);
    button->LetEnabled(false);
    button->LetOLEDropMode(odmManual);
    button->LetStyle(hcOption);
    button->LetMoveContentsOnDown(false);
    button->LetXPThemed(true);
    button->LetAlphaTransparency(77);
    button->LetBorderFillColour(0x0A0B0C);
    button->LetBorderDownFillColour(0x0D0E0F);
    button->LetBorderFillTransparency(255);
    button->LetBorderColour(0x101112);
    button->LetDownTextColour(0x131415);
    // A property added to the control needs a setter above, and both counts of 30 change with it.
    cPropertyBag bag;
    button.Control().WriteProperties(bag);
    // All but the two unset pictures, the back colour and ShowFocusRect True.
    EXPECT_EQ(bag.Count(), 30U);

    auto loaded = loadedButton(bag);
    cPropertyBag again;
    // Saving the loaded button again shows that no value fell back to its default on the way: a
    // lost one would drop its key and lower the count.
    loaded->Control().WriteProperties(again);
    EXPECT_EQ(again.Count(), 30U);
    EXPECT_EQ((*loaded)->Caption(), "&Go on");
    EXPECT_EQ((*loaded)->BorderStyle(), hcsFlatBorder);
    EXPECT_EQ((*loaded)->AlignTextV(), hcaBottom);
    EXPECT_EQ((*loaded)->AlphaTransparency(), 77);
    EXPECT_EQ((*loaded)->DownTextColour(), 0x131415);
    EXPECT_FALSE((*loaded)->Enabled());
    EXPECT_EQ((*loaded)->Style(), hcOption);
    EXPECT_EQ((*loaded)->Picture()->Pixels().Pixel(0, 0), 0x112233);
    // The access key is worked out again from the loaded caption "&Go on" and is given in lower
    // case.
    EXPECT_EQ(loaded->Control().AccessKeys(), "g");
}

// The check must come before the assignment, the refresh and the change notice. A refusal after
// any of these would leave the old value with a repaint or a notice that nothing explains.
TEST_F(HoverButtonTest, BorderStyleOutOfRangeIsRefusedBeforeItIsStored) {
    HostedButton button(newButton(), 100, 30);
    const int refreshes = button.Site.RefreshCount;
    // 4 is refused while 0 is accepted, as the border tests below rely on; the cast is needed
    // because no named value is out of range.
    const auto bad = static_cast<hcBorderStyle>(4);
    const auto error = ErrorOf([&] { button->LetBorderStyle(bad); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 380);
    EXPECT_EQ(button->BorderStyle(), hcsThinBorder);
    EXPECT_EQ(button.Site.RefreshCount, refreshes);
    EXPECT_TRUE(button.Site.ChangedProperties.empty());

    // Stored, the refused value leaves the default and the keys after it still load.
    cPropertyBag bag;
    // Loading treats the refused value differently from the setter: no error comes out,
    // BorderStyle stays at thin, and Margin, written after it, is still read as 2.
    bag.WriteProperty("BorderStyle", int32_t{7});
    bag.WriteProperty("Margin", int32_t{2});
    auto loaded = loadedButton(bag);
    EXPECT_EQ((*loaded)->BorderStyle(), hcsThinBorder);
    EXPECT_EQ((*loaded)->Margin(), 2);
    EXPECT_EQ(look(*loaded), "normal");
}

TEST_F(HoverButtonTest, CaptionChangesNotifyOnceAndKeepTheAccessKey) {
    HostedButton button(newButton(), 100, 30);
    button->LetCaption("&Next >");
    EXPECT_EQ(button.Control().AccessKeys(), "n");
    // Cleared so that only notices caused by the calls below are counted, not the one from the
    // first caption.
    button.Site.ChangedProperties.clear();
    const int refreshes = button.Site.RefreshCount;
    button->LetCaption("&Next >");
    EXPECT_TRUE(button.Site.ChangedProperties.empty());
    EXPECT_EQ(button.Site.RefreshCount, refreshes);
    // A caption without an ampersand does not clear the access key, so "n" from "&Next >" remains
    // in force.
    button->LetCaption("Finish");
    EXPECT_EQ(button.Site.ChangedProperties, std::vector<std::string>{"Caption"});
    EXPECT_EQ(button.Control().AccessKeys(), "n");
}

// ---- Option groups and focus ------------------------------------------------------------------------------

TEST_F(HoverButtonTest, OptionGroupSpansTheFormAndTouchesOnlyOtherOptions) {
    // Two option buttons of one array in one frame, one in another frame, a check box and a panel.
    auto a = loadedButton();
    // Separate hosts, each with a site of its own, so the test has to describe the frames and the
    // form through the sibling lists.
    auto b = loadedButton();
    auto c = loadedButton();
    auto box = loadedButton();
    auto panel = HostPanel(50, 20);
    // All three options can be on at once, because setting a value in code does not touch the
    // group. This gives the click below something to clear in both b and c.
    for (auto* option : {a.get(), b.get(), c.get()}) {
        (*option)->LetStyle(hcOption);
        (*option)->LetValue(true);
    }
    (*box)->LetStyle(hcCheckbox);
    (*box)->LetValue(true);
    (*panel)->LetStyle(p3sOption);
    (*panel)->LetValue(1);
    // The form list mixes in a check box and a panel that are also on. The walk has to pass over
    // both and still reach c at the end.
    const std::vector<cDrawnControl*> form = {&a->Control(), &b->Control(), &box->Control(),
                                              &panel->Control(), &c->Control()};
    for (auto* hosted : {a.get(), b.get(), c.get(), box.get()}) {
        hosted->Site.FormSiblings = form;
    }
    // The narrower list leaves c out. As c is cleared all the same, the group follows the whole
    // form and not the array or frame.
    a->Site.Siblings = {&a->Control(), &b->Control()};

    // The release selects a, which was already on, and clears the other options on the form.
    run(*a, "d1 u1");
    EXPECT_TRUE((*a)->Value());
    EXPECT_FALSE((*b)->Value());
    EXPECT_FALSE((*c)->Value());
    EXPECT_TRUE((*box)->Value());
    EXPECT_EQ((*panel)->Value(), 1);

    // Set in code, a value leaves the group alone.
    (*b)->LetValue(true);
    EXPECT_TRUE((*a)->Value());
}

TEST_F(HoverButtonTest, FocusRectangleFollowsFocusAndTheDefaultButton) {
    auto button = loadedButton({}, 60, 20);
    (*button)->LetShowBorders(true);
    // Probes (2, 2), just inside the border, where the background would otherwise be plain face
    // colour. It paints on each call, so changes made directly on the site are seen.
    auto focusPixel = [&] {
        button->Control().Paint();
        return button->Surface().Pixel(2, 2) != kFace;
    };
    EXPECT_FALSE(focusPixel());
    button->Site.ExtenderValues.Default = true;
    EXPECT_TRUE(focusPixel());
    // A push button holding the focus takes the default look away.
    button->Site.ActiveIsButton = true;
    (*button)->Refresh();
    // Default is still true on the extender; only the active push button suppresses the rectangle.
    EXPECT_FALSE(focusPixel());
    button->Site.ActiveIsButton = false;
    (*button)->Refresh();
    EXPECT_TRUE(focusPixel());
    button->Site.ExtenderValues.Default = false;
    // Default was turned off first, so from here on the rectangle depends on the focus alone.
    button->Control().GotFocus();
    EXPECT_TRUE(focusPixel());
    (*button)->LetShowFocusRect(false);
    EXPECT_FALSE(focusPixel());
}

// The walk is started by a and must reach b past the panel, which is not a hover button. The count
// rises by one and no more, so b is refreshed once for a focus change.
TEST_F(HoverButtonTest, FocusChangesRefreshEveryButtonOnTheForm) {
    auto a = loadedButton();
    auto b = loadedButton();
    auto panel = HostPanel(50, 20);
    const std::vector<cDrawnControl*> form = {&a->Control(), &panel->Control(), &b->Control()};
    a->Site.FormSiblings = form;
    // Taken after loading, since only the difference counts.
    const int before = b->Site.RefreshCount;
    a->Control().GotFocus();
    EXPECT_EQ(b->Site.RefreshCount, before + 1);
}

// A standard command button as the form walk meets it: button-like, but without a Refresh by name.
class CommandButton : public cDrawnControl {
public:
    // The class name handed to the base is all that makes this control look like a button to the
    // walk.
    CommandButton() : cDrawnControl("CommandButton") {}
};

// The walk follows the order of the list and ends at the first button-like control that it cannot
// refresh. Here b comes after the command button and keeps its count, and no error reaches the
// caller of LostFocus.
TEST_F(HoverButtonTest, FocusWalkStopsSilentlyAtAButtonWithoutRefresh) {
    auto a = loadedButton();
    auto b = loadedButton();
    CommandButton command;
    a->Site.FormSiblings = {&a->Control(), &command, &b->Control()};
    const int before = b->Site.RefreshCount;
    EXPECT_NO_THROW(a->Control().LostFocus());
    EXPECT_EQ(b->Site.RefreshCount, before);
}

// The control raises the key events but does not act on them: a space bar press leaves the check
// box off and the look at rest. Code that toggles on space would break this.
TEST_F(HoverButtonTest, KeysAndDropsPassOnWithoutPressing) {
    auto button = loadedButton();
    (*button)->LetStyle(hcCheckbox);
    EventLog log;
    logButton(**button, log);
    auto down = (*button)->Events().KeyDown.Connect(
        [&](int16_t& key, int16_t&) { log.Add("Key" + std::to_string(key)); });
    auto press = (*button)->Events().KeyPress.Connect(
        [&](int16_t& ascii) { log.Add("Ascii" + std::to_string(ascii)); });
    float dropX = 0;
    auto drop = (*button)->Events().OLEDragDrop.Connect(
        [&](ComPtr<_DataObject>&, int32_t&, int16_t&, int16_t&, float& x, float&) { dropX = x; });
    // Needs a variable because the key is passed by reference, which lets a handler replace it.
    int16_t space = 32;
    button->Control().KeyDown(space, 0);
    button->Control().KeyPress(space);
    int32_t effect = 1;
    // Drop coordinates are turned into twips like those of the mouse: 3.0 * 15 = 45.0.
    button->Control().OLEDragDrop({}, effect, 0, 0, 3.0F, 4.0F);
    EXPECT_EQ(log.Text(), "Key32 Ascii32");
    EXPECT_FALSE((*button)->Value());
    EXPECT_EQ(look(*button), "normal");
    EXPECT_EQ(dropX, 45.0F);
}

TEST_F(HoverButtonTest, PictureFollowsTheLook) {
    auto button = loadedButton({}, 60, 30);
    (*button)->LetCaption("");
    (*button)->SetPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(4, 4, 0x111111)));
    (*button)->SetHovPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(4, 4, 0x333333)));
    (*button)->SetDownPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(4, 4, 0x222222)));
    // The 4 x 4 picture covers (6, 13) to (9, 16) at rest and is one pixel further right and down
    // when pressed. (8, 15) lies inside both places, so the probe sees a change of picture and not
    // of position.
    auto at = [&] { return button->Surface().Pixel(8, 15); };
    button->Control().Paint();
    EXPECT_EQ(at(), 0x111111);
    // No Paint call follows the steps from here on; a change of state has to bring the surface up
    // to date by itself.
    run(*button, "m0");
    EXPECT_EQ(at(), 0x333333);
    run(*button, "d1");
    EXPECT_EQ(at(), 0x222222);
    run(*button, "l");
    EXPECT_EQ(at(), 0x111111);
}

// ---- Painting ---------------------------------------------------------------------------------------------

int32_t blend(int32_t source, int32_t target, int32_t alpha) {
    // Mixes source over target for each of the three colour bytes; alpha 255 gives the source and
    // 0 the target. The 127 rounds the division to the nearest step. With 0x0000FF over 0xFFFFFF
    // at 128, the low byte stays 255 and the others become (0 + 255 * 127 + 127) / 255 = 127,
    // which gives 0x7F7FFF.
    int32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t s = (source >> shift) & 0xFF, t = (target >> shift) & 0xFF;
        result |= ((s * alpha + t * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
}

TEST_F(HoverButtonTest, FlatFillIsOpaqueAt255AndOneHalfBlendOtherwise) {
    // 255 is the only value that fills solidly. 0, 100 and 254 must all look the same, as they
    // share one fixed blend of 128; the number does not scale the fill.
    for (int transparency : {255, 0, 100, 254}) {
        SCOPED_TRACE(transparency);
        auto button = loadedButton({}, 40, 20);
        (*button)->LetCaption("");
        const hcBorderStyle flat = hcsFlatBorder;
        (*button)->LetBorderStyle(flat);
        (*button)->LetBorderPopup(false);
        (*button)->LetBackColour(0xFFFFFF);
        (*button)->LetBorderFillTransparency(static_cast<uint8_t>(transparency));
        button->Control().Paint();
        const int32_t fill = transparency == 255 ? 0x0000FF : blend(0x0000FF, 0xFFFFFF, 128);
        EXPECT_EQ(button->Surface().Pixel(10, 10), fill);
        // Both corners belong to the border, which is drawn in full colour whatever the fill does.
        EXPECT_EQ(button->Surface().Pixel(0, 0), 0x0000FF);
        EXPECT_EQ(button->Surface().Pixel(39, 19), 0x0000FF);
        // Pressed, the down fill shows.
        button->Control().MouseDown(vbLeftButton, 0, 1, 1);
        // The pressed fill has a colour of its own but follows the same rule. Blended over white
        // it is 0x82C2FF.
        EXPECT_EQ(button->Surface().Pixel(10, 10),
                  transparency == 255 ? 0x0586FF : blend(0x0586FF, 0xFFFFFF, 128));
    }
}

TEST_F(HoverButtonTest, AlphaTransparencyShowsTheParentUnderBackgroundButNotUnderCaption) {
    for (int alpha : {255, 0, 128}) {
        SCOPED_TRACE(alpha);
        auto button = loadedButton({}, 60, 20);
        // Green shares no byte with the face grey, so any mixture can be told from either one. At
        // alpha 128 the expected colour is 0x78F778.
        button->Site.ParentImage = RasterImage(200, 100, 0x00FF00);
        button->Site.ExtenderValues.Left = 150;
        button->Site.ExtenderValues.Top = 150;
        (*button)->LetCaption("X");
        (*button)->LetAlphaTransparency(static_cast<uint8_t>(alpha));
        button->Control().Paint();
        const int32_t expected = alpha == 255 ? kFace : blend(kFace, 0x00FF00, alpha);
        // Row 1 lies above the caption and inside the resting popup border, which draws nothing,
        // so this pixel is background only.
        EXPECT_EQ(button->Surface().Pixel(30, 1), expected);
        // The caption's glyph (first cell at the inner offset) stays opaque.
        EXPECT_EQ(button->Surface().Pixel(7, 10), kText);
    }
}

TEST_F(HoverButtonTest, ShowThroughUsesThePlaceOnTheParent) {
    auto button = loadedButton({}, 20, 10);
    // The blue-byte-free fill covers exactly the 20 x 10 pixels that the button occupies on the
    // parent. Button pixel (10, 5) is parent pixel (20, 15), inside it; a copy taken from the
    // parent's corner would read (10, 5) there and find green.
    RasterImage parent(100, 100, 0x00FF00);
    Raster::FillRect(parent, {10, 10, 30, 20}, 0x0000FF);
    button->Site.ParentImage = parent;
    button->Site.ExtenderValues.Left = 150; // 10 pixels
    button->Site.ExtenderValues.Top = 150;
    (*button)->LetCaption("");
    (*button)->LetAlphaTransparency(0);
    button->Control().Paint();
    EXPECT_EQ(button->Surface().Pixel(10, 5), 0x0000FF);
}

TEST_F(HoverButtonTest, DisabledCaptionAndBitmap) {
    auto button = loadedButton({}, 100, 30);
    // White with a single black pixel at (1, 1). In the disabled look only that pixel leaves a
    // mark, and the white around it must let the face show.
    RasterImage bitmap(4, 4, 0xFFFFFF);
    bitmap.SetPixel(1, 1, 0x000000);
    (*button)->SetPicture(cStdPicture::New(vbPicTypeBitmap, bitmap));
    (*button)->LetCaption("A");
    (*button)->LetEnabled(false);
    button->Control().Paint();
    // Picture at (6, 13): the one ink pixel in shadow, its highlight one down and right.
    EXPECT_EQ(button->Surface().Pixel(7, 14), kShadow);
    EXPECT_EQ(button->Surface().Pixel(8, 15), kHighlight);
    EXPECT_EQ(button->Surface().Pixel(6, 13), kFace);
    // Caption after the picture and the text spacing: 6 + 4 + 3.
    EXPECT_EQ(button->Surface().Pixel(13, 15), kShadow);

    (*button)->LetEnabled(true);
    // Enabled again, the bitmap is drawn as it is, so its white now covers the face.
    EXPECT_EQ(button->Surface().Pixel(6, 13), 0xFFFFFF);
    EXPECT_EQ(button->Surface().Pixel(7, 14), 0x000000);
    EXPECT_EQ(button->Surface().Pixel(13, 15), kText);
}

// The pattern repeats every two columns, so x = 4 shows its first colour at rest, and a shift by
// one pixel brings up the second. An even shift would go unnoticed.
TEST_F(HoverButtonTest, PressedBrushOriginMovesTheTiledBackground) {
    auto button = loadedButton({}, 20, 10);
    RasterImage pattern(2, 1);
    pattern.SetPixel(0, 0, 0x0000FF);
    pattern.SetPixel(1, 0, 0xFF0000);
    (*button)->SetBGPicture(cStdPicture::New(vbPicTypeBitmap, pattern));
    (*button)->LetCaption("");
    button->Control().Paint();
    EXPECT_EQ(button->Surface().Pixel(4, 4), 0x0000FF);
    button->Control().MouseDown(vbLeftButton, 0, 1, 1);
    EXPECT_EQ(button->Surface().Pixel(4, 4), 0xFF0000);
    // Flat borders do not move it; the host may.
    button->Control().MouseUp(vbLeftButton, 0, 1, 1);
    const hcBorderStyle flat = hcsFlatBorder;
    (*button)->LetBorderStyle(flat);
    (*button)->LetShowBorders(false);
    button->Control().MouseDown(vbLeftButton, 0, 1, 1);
    EXPECT_EQ(button->Surface().Pixel(4, 4), 0x0000FF);
    // The host's origin of 3 puts x = 4 at pattern column 4 - 3 = 1, the second colour. It has to
    // be an odd number to show.
    auto origin = (*button)->Events().GetPictureOrg.Connect([](int32_t& x, int32_t&) { x = 3; });
    button->Control().Paint();
    EXPECT_EQ(button->Surface().Pixel(4, 4), 0xFF0000);
}

// Border looks by style and state. Probes: (0, 0) and (W-1, H-1) and (1, 1).
struct BorderCase {
    const char* name;
    hcBorderStyle style;
    // With popup the border appears only while the button is hovered or down; without it the
    // border is there at rest too.
    bool popup;
    std::string steps;
    int32_t topLeft;
    int32_t bottomRight;
    int32_t inner;
};

// Thick and thin differ only when raised, where the thick style has a darker bottom right pixel.
// Sunken, both give the same corners. A style of 0 shows face colour everywhere, even while
// pressed.
TEST_F(HoverButtonTest, BorderKinds) {
    const std::vector<BorderCase> cases = {
        {"popup at rest draws none", hcsThinBorder, true, "", kFace, kFace, kFace},
        {"thin raised", hcsThinBorder, false, "", kHighlight, kShadow, kFace},
        {"thin sunken", hcsThinBorder, false, "d1", kShadow, kHighlight, kFace},
        {"thick raised", hcsThickBorder, false, "", kHighlight, 0x696969, kFace},
        {"thick sunken as thin", hcsThickBorder, false, "d1", kShadow, kHighlight, kFace},
        {"popup hovered raised", hcsThickBorder, true, "m0", kHighlight, 0x696969, kFace},
        {"no border style", static_cast<hcBorderStyle>(0), false, "d1", kFace, kFace, kFace},
    };
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = loadedButton({}, 30, 20);
        (*button)->LetCaption("");
        (*button)->LetBorderStyle(c.style);
        (*button)->LetBorderPopup(c.popup);
        run(*button, c.steps);
        // Read without a Paint call, so setters and steps must have repainted the button already.
        // (29, 19) is the last pixel of the 30 x 20 surface.
        const RasterImage& s = button->Surface();
        EXPECT_EQ(s.Pixel(0, 0), c.topLeft);
        EXPECT_EQ(s.Pixel(29, 19), c.bottomRight);
        EXPECT_EQ(s.Pixel(1, 1), c.inner);
    }
}

// Elsewhere the contents begin at 6, the default margin of 5 plus a thin border of 1. Without a
// border only the 5 remain, although the style value itself is accepted.
TEST_F(HoverButtonTest, ABorderStyleOfZeroHasNoWidth) {
    auto button = loadedButton({}, 100, 30);
    (*button)->LetCaption("A");
    const auto none = static_cast<hcBorderStyle>(0);
    (*button)->LetBorderStyle(none);
    button->Control().Paint();
    // Inner offset is the margin alone.
    EXPECT_EQ(button->Surface().Pixel(5, 15), kText);
}

TEST_F(HoverButtonTest, CheckBoxCheckedLooksDownWithItsDownPicture) {
    auto button = loadedButton({}, 60, 30);
    (*button)->LetStyle(hcCheckbox);
    (*button)->LetCaption("");
    (*button)->SetPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(4, 4, 0x111111)));
    (*button)->SetDownPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(4, 4, 0x222222)));
    button->Control().Paint();
    // The probe is the place where the picture's first pixel will be once it has moved. At rest
    // the picture starts at (6, 13) and already covers it.
    EXPECT_EQ(button->Surface().Pixel(7, 14), 0x111111);
    (*button)->LetValue(true);
    EXPECT_EQ(button->Surface().Pixel(0, 0), kShadow);
    // Moved one pixel right and down: picture at (7, 14).
    EXPECT_EQ(button->Surface().Pixel(7, 14), 0x222222);
    // Face colour at the old first pixel shows that the picture moved and was not just swapped.
    EXPECT_EQ(button->Surface().Pixel(6, 13), kFace);
}

// A visual style that fills the button with its state's grey and has margins of 8, 4, 6 and 2.
class FakeStyle : public cVisualStyle {
public:
    // The grey depends on the state, so a pixel tells which state was drawn last, and Drawn keeps
    // the whole sequence.
    void DrawPushButton(RasterImage& target, const tyRECT& rect, enPushButtonState state) override {
        Raster::FillRect(target, rect, 0x101010 * state);
        Drawn.push_back(state);
    }
    // The first two are the horizontal pair: the layout test takes 8 + 4 = 12 off the width.
    tyMargins PushButtonMargins(enPushButtonState) override { return {8, 4, 6, 2}; }
    std::vector<int32_t> Drawn;
};

struct ThemeCase {
    const char* name;
    bool popup;
    bool enabled;
    bool defaultButton;
    std::string steps;
    // The last state drawn, not the only one: every repaint caused by a setter adds an entry
    // before it.
    enPushButtonState state;
};

TEST_F(HoverButtonTest, ThemeStates) {
    // Hot is reached only with popup borders; without them a hovered button stays normal. Likewise
    // the default button asks for the defaulted state in its popup look at rest.
    const std::vector<ThemeCase> cases = {
        {"normal", false, true, false, "", pbsNormal},
        {"popup at rest", true, true, false, "", pbsNormal},
        {"popup at rest, default", true, true, true, "", pbsDefaulted},
        {"hot", true, true, false, "m0", pbsHot},
        {"raised without popup", false, true, false, "m0", pbsNormal},
        {"pressed", true, true, false, "d1", pbsPressed},
        {"disabled", true, false, false, "", pbsDisabled},
    };
    for (const ThemeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the button, so it is destroyed after it. The site holds a bare pointer
        // to the style.
        FakeStyle style;
        // Built by hand and not through loadedButton, because the site needs its style before
        // ReadProperties opens it.
        auto button = std::make_unique<HostedButton>(newButton(), 60, 30, false);
        button->Site.Style = &style;
        button->Control().ReadProperties({});
        (*button)->LetXPThemed(true);
        (*button)->LetBorderPopup(c.popup);
        (*button)->LetEnabled(c.enabled);
        button->Site.ExtenderValues.Default = c.defaultButton;
        run(*button, c.steps);
        button->Control().Paint();
        // Guards back(), which must not be called on an empty vector.
        ASSERT_FALSE(style.Drawn.empty());
        EXPECT_EQ(style.Drawn.back(), c.state);
        // No focus rectangle over the theme.
        EXPECT_EQ(button->Surface().Pixel(2, 2), 0x101010 * c.state);
    }
}

TEST_F(HoverButtonTest, ThemeIsOpenedByLoadingAndUsedOnlyWithXPThemed) {
    FakeStyle style;
    HostedButton button(newButton(), 100, 30, false);
    button.Site.Style = &style;
    button.Control().ReadProperties({});
    (*button).LetCaption("A");
    button.Control().Paint();
    // Having a style is not enough: until XPThemed is set, not one drawing call may reach it.
    EXPECT_TRUE(style.Drawn.empty());
    button->LetXPThemed(true);
    // No Paint call in between: the setter itself must repaint, now with the theme.
    ASSERT_FALSE(style.Drawn.empty());
    // Inside the margins: (W - 12 - 2 * 6) wide; the caption's left is 6 + 8 / 2.
    EXPECT_EQ(button.Surface().Pixel(10, 15), kText);
    // One column left of the caption still shows the theme's grey, so the caption starts exactly
    // at 10.
    EXPECT_EQ(button.Surface().Pixel(9, 15), 0x101010);

    // A container without a style keeps plain drawing.
    HostedButton plain(newButton(), 100, 30);
    plain->LetXPThemed(true);
    plain.Control().Paint();
    EXPECT_EQ(plain.Surface().Pixel(0, 0), kFace);
}

// ---- Layout -----------------------------------------------------------------------------------------------

struct Line {
    // Columns are inclusive and refer to the first inked row of the line; top is that row.
    int32_t left;
    int32_t top;
    int32_t right;
};

// The text lines on the surface, found by the text colour: each glyph cell leaves its first row empty.
std::vector<Line> textLines(const RasterImage& s, int32_t colour) {
    std::vector<Line> result;
    // Carries over from the row above. A line begins only where an inked row follows an empty one;
    // without this each row of a glyph would count as a line. With lines at 5 and 21, row 20 is
    // the empty one between them.
    bool inLine = false;
    for (int32_t y = 0; y < s.Height(); ++y) {
        // -1 means that no pixel of the colour was seen in this row.
        int32_t left = -1, right = -1;
        for (int32_t x = 0; x < s.Width(); ++x) {
            if (s.Pixel(x, y) == colour) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        if (left >= 0 && !inLine) {
            // Only the first inked row is recorded, so left and right do not grow with later rows.
            result.push_back({left, y, right});
        }
        inLine = left >= 0;
    }
    return result;
}

struct LayoutCase {
    const char* name;
    std::string caption;
    int32_t width;
    hcHAlign alignH;
    hcVAlign alignV;
    // "none", "left" (a 16 x 16 picture left, beside), "top" (above, both top)
    std::string picture;
    // Worked out for unclipped text; the comparison cuts the right end at the surface's edge.
    std::vector<Line> lines;
};

// On 200 x 40, "Next" is 4 * 8 = 32 wide: left 6, centred (200 - 32) / 2 = 84, right 200 - 6 - 32
// = 162. Its last inked column is left + 30, as a cell's last column stays empty. At width 100
// there is room for 88 pixels, or 11 cells: "aaaa bbbb " takes 10 and "cccc" goes to the next
// line. That blank counts in the widest line, so centring gives (100 - 80) / 2 = 10. A picture
// moves the caption by 16 + 3, hence 25.
TEST_F(HoverButtonTest, WrapAndLayout) {
    // Cells are 8 x 16; the inner offset is 6. A glyph starts one row below its cell's top.
    const std::vector<LayoutCase> cases = {
        {"left middle", "Next", 200, hcaLeft, hcaMiddle, "none", {{6, 13, 36}}},
        {"centre", "Next", 200, hcaCentre, hcaMiddle, "none", {{84, 13, 114}}},
        {"right bottom", "Next", 200, hcaRight, hcaBottom, "none", {{162, 19, 192}}},
        {"top", "Next", 200, hcaLeft, hcaTop, "none", {{6, 7, 36}}},
        {"wraps after the blank behind the second word",
         "aaaa bbbb cccc",
         100,
         hcaLeft,
         hcaMiddle,
         "none",
         {{6, 5, 76}, {6, 21, 36}}},
        {"centred lines share the widest line's left",
         "aaaa bbbb cccc",
         100,
         hcaCentre,
         hcaMiddle,
         "none",
         {{10, 5, 80}, {10, 21, 40}}},
        {"hyphen breaks after itself",
         "aaaaaa-bbbbbb",
         100,
         hcaLeft,
         hcaTop,
         "none",
         {{6, 7, 60}, {6, 23, 52}}},
        {"one wide word keeps one line", "abcdefghijklm", 100, hcaLeft, hcaTop, "none", {{6, 7, 99}}},
        {"a wide first word keeps its own line",
         "abcdefghijkl xy",
         100,
         hcaLeft,
         hcaTop,
         "none",
         {{6, 7, 100}, {6, 23, 20}}},
        {"a last hyphen never breaks", "abcdefghijk-", 100, hcaLeft, hcaTop, "none", {{6, 7, 99}}},
        {"picture beside, both left", "Go", 200, hcaLeft, hcaMiddle, "left", {{25, 13, 39}}},
        {"picture left, caption centred over the whole width",
         "Go",
         200,
         hcaCentre,
         hcaMiddle,
         "left",
         {{92, 13, 106}}},
        {"picture above, both top", "Go", 200, hcaLeft, hcaTop, "top", {{6, 26, 20}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = loadedButton({}, c.width, 40);
        TextFont font;
        font.Size = 12;
        (*button)->SetFont(cStdFont::New(font));
        // The expected numbers depend on this cell width, so a change in the font engine stops the
        // test here and not in a dozen confusing coordinates.
        ASSERT_EQ(FakeTextEngine::CellWidth(font), 8);
        (*button)->LetAlignTextH(c.alignH);
        (*button)->LetAlignTextV(c.alignV);
        if (c.picture != "none") {
            (*button)->SetPicture(cStdPicture::New(vbPicTypeBitmap, RasterImage(16, 16, 0x123456)));
            (*button)->LetAlignPictureH(hcaLeft);
            (*button)->LetAlignPictureV(c.picture == "top" ? hcaTop : hcaMiddle);
            (*button)->LetOrientation(c.picture == "top" ? hcoVertical : hcoHorizontal);
        }
        (*button)->LetCaption(c.caption);
        button->Control().Paint();
        const std::vector<Line> found = textLines(button->Surface(), kText);
        // Stops the test when the wrapping is wrong; the loop below indexes both vectors by the
        // same count.
        ASSERT_EQ(found.size(), c.lines.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].left, c.lines[i].left) << i;
            EXPECT_EQ(found[i].top, c.lines[i].top) << i;
            // A word wider than the room is not broken and runs off the surface. "abcdefghijkl"
            // would end at 6 + 96 - 2 = 100, but column 99 is the last one there is.
            EXPECT_EQ(found[i].right, std::min(c.lines[i].right, c.width - 1)) << i;
        }
    }
}

// ---- In a real window ------------------------------------------------------------------------------------

TEST_F(HoverButtonTest, InAWindowDraggingOffLeavesWithoutUpOrClickAndKeysClick) {
    ensureQtApp(true);
    QWidget form;
    // Child widgets belong to the form and are deleted with it, so none is deleted here.
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(0, 60, 100, 20);
    auto* host = new cControlHostWidget(newButton().query<IUnknown>(), &form);
    cPropertyBag bag;
    // The ampersand gives the button the access key that Alt+N uses further down.
    bag.WriteProperty("Caption", std::string("&Next >"));
    host->ReadProperties(bag);
    host->setGeometry(10, 10, 100, 30);
    form.resize(200, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    const auto button = host->Object().query<_uHoverButton>();
    EventLog log;
    logButton(*button, log);
    // Connected after the log, so the move is noted before the error is thrown. The rest of the
    // sequence must still work, which shows that an error in a handler does not upset the widget's
    // mouse handling.
    auto failing = button->Events().MouseMove.Connect([](int16_t&, int16_t&, float&, float&) {
        throw ComError(5, "host", "a handler's error stays in the widget");
    });

    QTest::mouseMove(host, QPoint(50, 15));
    QTest::mousePress(host, Qt::LeftButton, Qt::NoModifier, QPoint(50, 15));
    // The host is 100 wide, so x = 150 is outside while the button is still held. The first move
    // outside gives the Leave; the second move and the release must add nothing.
    QTest::mouseMove(host, QPoint(150, 15));
    QTest::mouseMove(host, QPoint(160, 15));
    QTest::mouseRelease(host, Qt::LeftButton, Qt::NoModifier, QPoint(160, 15));
    QApplication::processEvents();
    EXPECT_EQ(log.Text(), "Move0 Down1 Leave");
    failing.Disconnect();

    log.Clear();
    edit->setFocus();
    // Sent to the edit field, which has the focus: the access key has to work from another widget
    // on the form.
    QTest::keyClick(edit, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(log.Text(), "Click");
    log.Clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(log.Text(), "") << "not the default button yet";
    // Makes the same Return key that did nothing a moment ago click the button, with the focus
    // still in the edit field.
    host->Extender()->Default = true;
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(log.Text(), "Click");
    log.Clear();
    // A check box takes no Enter: the default button does; a push button takes it itself.
    auto* box = new QCheckBox("Box", &form);
    auto* push = new QPushButton("Push", &form);
    // The log is compared after both rounds, so a single "Click" means that only the check box
    // passed Return on.
    for (QWidget* focused : {static_cast<QWidget*>(box), static_cast<QWidget*>(push)}) {
        focused->show();
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
    }
    EXPECT_EQ(log.Text(), "Click");
    log.Clear();
    // Cancel does for Escape what Default does for Return, independently of the Default flag,
    // which is still set.
    host->Extender()->Cancel = true;
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(log.Text(), "Click");
}

// A disabled button takes no focus, by Tab or by a click, draws no focus rectangle and hears no leave; once
// enabled it hears the leave it missed and takes all of them again.
TEST_F(HoverButtonTest, InAWindowADisabledButtonIsSkippedByTabAndRaisesNoMouseEvents) {
    ensureQtApp(true);
    QWidget form;
    auto* before = new QLineEdit(&form);
    before->setGeometry(0, 50, 100, 20);
    auto* host = new cControlHostWidget(newButton().query<IUnknown>(), &form);
    host->ReadProperties({});
    host->setGeometry(10, 10, 100, 30);
    auto* after = new QLineEdit(&form);
    after->setGeometry(100, 50, 100, 20);
    // The host sits between the two edit fields, so one Tab from the first shows whether it was
    // skipped.
    QWidget::setTabOrder(before, host);
    QWidget::setTabOrder(host, after);
    form.resize(220, 80);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Keyboard focus is only given within the active window, and the focus checks below depend on
    // that.
    form.activateWindow();
    const auto button = host->Object().query<_uHoverButton>();
    button->LetShowBorders(true);
    EventLog log;
    logButton(*button, log);

    // The order matters: the disabled round leaves an unreported leave behind, and enabling the
    // button in the second round must deliver it.
    for (const bool enabled : {false, true}) {
        const char* how = enabled ? "enabled" : "disabled";
        button->LetEnabled(enabled);
        EXPECT_EQ(log.Text(), enabled ? "Leave" : "") << "the leave that came while it was disabled";
        // Drops the late leave, so that the log compared at the end of the round holds the click
        // alone.
        log.Clear();
        before->setFocus();
        QApplication::processEvents();
        QTest::keyClick(before, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), enabled ? static_cast<QWidget*>(host) : after) << how;
        // Taken from the screen and not from the control's surface. Pixel (2, 2) is plain face
        // grey unless the focus rectangle is there.
        const bool focusRect = QColor(ScreenPixels(host).pixel(2, 2)) != QColor(0xF0, 0xF0, 0xF0);
        EXPECT_EQ(focusRect, enabled) << how;

        // Puts the focus back after the Tab, otherwise the click could not be seen to move it.
        before->setFocus();
        QApplication::processEvents();
        RealClick(host, QPoint(50, 15));
        // (150, 60) on the form is outside the host, which ends at (110, 40), so the move ends the
        // hover and brings the final Leave.
        QTest::mouseMove(form.windowHandle(), QPoint(150, 60));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), enabled ? static_cast<QWidget*>(host) : before) << how;
        EXPECT_EQ(log.Text(), enabled ? "Move0 Down1 Up1 Click Leave" : "") << how;
    }
}

TEST_F(HoverButtonTest, InAWindowAPushButtonIsButtonLikeAndTheParentShowsThrough) {
    ensureQtApp(true);
    QWidget form;
    // The form has to paint its own background, because this is the green that the button must
    // pick up.
    form.setAutoFillBackground(true);
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 0));
    form.setPalette(palette);
    auto* push = new QPushButton("x", &form);
    push->setGeometry(120, 10, 40, 20);
    auto* host = new cControlHostWidget(newButton().query<IUnknown>(), &form);
    host->ReadProperties({});
    host->setGeometry(10, 10, 100, 30);
    form.resize(200, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    form.activateWindow();
    // The focus goes to an ordinary Qt push button; the host has to recognise it as button-like,
    // which is what takes the default look away from a hover button.
    push->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(host->ActiveControlIsButton());
    const auto button = host->Object().query<_uHoverButton>();
    // Without a caption the middle pixel probed below is pure background, as caption text stays
    // opaque at any transparency.
    button->LetCaption("");
    button->LetAlphaTransparency(0);
    EXPECT_EQ(host->Control().Surface().Pixel(50, 15), 0x00FF00);
}

} // namespace
