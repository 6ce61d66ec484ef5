/*
 * Tests how a hosted panel reacts to mouse input, property changes and its surroundings. Input
 * goes through Control(), as a host's window would send it, while properties are set on the
 * panel's own interface. LogPanel writes the raised events into an EventLog, whose text is
 * compared as a whole so that order counts as well as presence. The simulated site supplies the
 * siblings that form an option group and the container's scale units, and it collects the names of
 * changed properties.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"

using namespace krWidgets3;

namespace {

using PanelBehaviourTest = WidgetsTest;

// What a host's window does for a click: button down, button up, then the click.
void click(cDrawnControl& control) {
    control.MouseDown(vbLeftButton, 0, 5, 5);
    control.MouseUp(vbLeftButton, 0, 5, 5);
    control.Click();
}

// One row of the table: the actions run in order on a new panel, and log is the full text of
// events they raise, separated by blanks. The actions are "click", "dblclick", "press" and "let1";
// anything else, such as "let0", sets Value to 0.
struct PressCase {
    const char* name;
    enPanel3Style style;
    int32_t startValue;
    std::vector<std::string> actions;
    std::string log;
    int32_t endValue;
};

TEST_F(PanelBehaviourTest, PressingRulesByStyle) {
    // The order within a click depends on the style. A check box changes after MouseUp and before
    // Click, so a Click handler already sees the new value. A button changes ahead of each mouse
    // event: PressedDown comes before MouseDown and ReleasedUp before MouseUp. A check box or
    // option stays silent when Value is set to what it already is, while a plain panel raises its
    // event each time.
    const std::vector<PressCase> cases = {
        {"check box clicked twice",
         p3sCheckBox,
         0,
         {"click", "click"},
         "MouseDown MouseUp PressedDown Click MouseDown MouseUp ReleasedUp Click",
         0},
        {"button follows the mouse",
         p3sButton,
         0,
         {"click"},
         "PressedDown MouseDown ReleasedUp MouseUp Click",
         0},
        {"button ignores Value", p3sButton, 0, {"let1"}, "", 0},
        {"plain panel raises on every Value",
         p3sPanel,
         0,
         {"let1", "let1", "let0"},
         "PressedDown PressedDown ReleasedUp",
         0},
        {"plain panel click", p3sPanel, 0, {"click"}, "MouseDown MouseUp Click", 0},
        {"check box Value to a new value", p3sCheckBox, 0, {"let1", "let1"}, "PressedDown Click", 1},
        {"option selected through Value", p3sOption, 0, {"let1", "let1"}, "PressedDown Click", 1},
        {"option released through Value raises no Click", p3sOption, 1, {"let0"}, "ReleasedUp", 0},
        {"selected option clicked again", p3sOption, 1, {"click"}, "MouseDown MouseUp Click", 1},
        {"Press on a selected check box", p3sCheckBox, 1, {"press"}, "PressedDown Click", 1},
        {"Press on a clear check box", p3sCheckBox, 0, {"press"}, "PressedDown Click ReleasedUp", 0},
        {"Press on a clear option", p3sOption, 0, {"press"}, "PressedDown Click ReleasedUp", 0},
        {"double click", p3sPanel, 0, {"dblclick"}, "DblClick", 0},
        {"unknown style", static_cast<enPanel3Style>(7), 0, {"let1", "click"}, "MouseDown MouseUp", 0},
    };
    for (const PressCase& c : cases) {
        // The style goes in before the start value because a button ignores Value.
        auto panel = HostPanel(40, 20);
        (*panel)->LetStyle(c.style);
        (*panel)->LetValue(c.startValue);
        // Logging starts after the set-up, so the events of setting the start value stay out of
        // the expected text.
        EventLog log;
        LogPanel(**panel, log);
        for (const std::string& action : c.actions) {
            if (action == "click") {
                click(panel->Control());
            } else if (action == "dblclick") {
                panel->Control().DblClick();
            } else if (action == "press") {
                (*panel)->Press();
            } else {
                (*panel)->LetValue(action == "let1" ? 1 : 0);
            }
        }
        EXPECT_EQ(log.Text(), c.log) << c.name;
        EXPECT_EQ((*panel)->Value(), c.endValue) << c.name;
        EXPECT_EQ((*panel)->Style(), c.style) << c.name << ": Press gives the style back";
    }
}

TEST_F(PanelBehaviourTest, OptionGroupIsTheParentsOptionPanels) {
    // Three option panels and one check box. Panels 1 and 4 are set to 1 before they have any
    // siblings, so neither can affect the others yet.
    std::vector<std::unique_ptr<Hosted<_uPanel3>>> panels;
    for (int i = 0; i < 4; ++i) {
        panels.push_back(HostPanel(40, 20));
        (*panels.back())->LetStyle(i < 3 ? p3sOption : p3sCheckBox);
    }
    auto status = std::make_unique<Hosted<_uStatus>>(NewStatus(), 40, 20);
    (*panels[0])->LetValue(1);
    (*panels[3])->LetValue(1);
    // The list given to each panel holds the panel itself and a status control too, as a
    // container's list would. The walk must pass over both, along with the check box.
    std::vector<cDrawnControl*> parent;
    for (auto& panel : panels) {
        parent.push_back(&panel->Control());
    }
    parent.push_back(&status->Control());
    for (auto& panel : panels) {
        panel->Site.Siblings = parent;
    }
    EventLog log;
    for (int i = 0; i < 4; ++i) {
        LogPanel(**panels[i], log, std::to_string(i + 1) + ".");
    }

    click(panels[1]->Control());
    // The newly chosen option is pressed before the old one is released, and Click comes last,
    // when the group is already down to one selected option.
    EXPECT_EQ(log.Text(), "2.MouseDown 2.MouseUp 2.PressedDown 1.ReleasedUp 2.Click");
    EXPECT_EQ((*panels[0])->Value(), 0);
    EXPECT_EQ((*panels[1])->Value(), 1);
    EXPECT_EQ((*panels[2])->Value(), 0);
    EXPECT_EQ((*panels[3])->Value(), 1) << "a check box is no option";

    log.Clear();
    (*panels[2])->LetValue(1);
    EXPECT_EQ(log.Text(), "3.PressedDown 2.ReleasedUp 3.Click");

    // Two selected options (the second chosen while it had no siblings); a handler of the first one's
    // release drops the second, with its host, in the middle of the walk.
    panels[1]->Site.Siblings.clear();
    (*panels[1])->LetValue(1);
    log.Clear();
    // Setting panel 1 releases panel 2, and this handler then destroys panel 3 before the walk
    // reaches it. The log must still show 3.ReleasedUp, so the walk has to hold the option panels
    // itself and cannot rely on the host's plain pointers.
    auto dropper = (*panels[1])->Events().ReleasedUp.Connect([&] { panels[2].reset(); });
    (*panels[0])->LetValue(1);
    EXPECT_EQ(log.Text(), "1.PressedDown 2.ReleasedUp 3.ReleasedUp 1.Click");
}

TEST_F(PanelBehaviourTest, HandlerErrorsAreIgnoredAndAHandlerMayDropThePanel) {
    auto object = NewPanel();
    // Both object and the host refer to the panel, so it goes away only when the two are reset.
    auto panel = std::make_unique<Hosted<_uPanel3>>(object, 40, 20);
    (*panel)->LetStyle(p3sCheckBox);
    // PressedDown comes before Click on a check box, so this error is thrown first and must not
    // keep the second handler from running.
    auto failing = object->Events().PressedDown.Connect([] { throw ComError(5, "host", "failed"); });
    int clicks = 0;
    // Drops the last references held by the test while the panel is still inside its own Click.
    // The panel has to stay alive until that call returns; click() does not touch the control
    // afterwards.
    auto counting = object->Events().Click.Connect([&] {
        ++clicks;
        panel.reset();
        object.reset();
    });
    click(panel->Control());
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(object);
}

TEST_F(PanelBehaviourTest, ColoursFollowTheRendererTheyWereChosenFrom) {
    auto panel = HostPanel(40, 20);
    auto other = HostPanel(40, 20);
    // The colour setters receive plain numbers, so a panel can recognise a renderer's colour only
    // by its value. Setting a colour equal to the renderer's text or light colour ties the
    // property to that role.
    const auto renderer = (*panel)->GraphicsRenderer();
    (*panel)->LetTextColour(renderer->TextColour());
    (*other)->LetTextColour(0x111111);
    (*panel)->LetPressedInnerColour(renderer->LightColour());
    renderer->LetTextColour(0x123456);
    EXPECT_EQ((*panel)->TextColour(), 0x123456);
    EXPECT_EQ((*other)->TextColour(), 0x111111) << "a colour of its own stops the following";

    renderer->UsePresetFactors(gcpGrey);
    // The pressed colour follows the light colour it was chosen from. The unpressed colour was not
    // set here and follows the main colour by default.
    EXPECT_EQ((*panel)->PressedInnerColour(), renderer->LightColour());
    EXPECT_EQ((*panel)->UnPressedInnerColour(), renderer->MainColour());
    EXPECT_EQ(panel->Surface().Pixel(20, 10), renderer->MainColour()) << "repainted";

    // Nothing keeps the old renderer; a second one moves the tracked colours and repaints.
    (*panel)->SetGraphicsRenderer(nullptr);
    EXPECT_TRUE(SameObject((*panel)->GraphicsRenderer(), renderer));
    const auto service = NewService();
    const auto second = service->NewGraphicsRenderer();
    second->UsePresetFactors(gcpStrawberries);
    (*panel)->SetGraphicsRenderer(second);
    // Tracked colours move by role, not by value: what followed the light colour of the first
    // renderer now has the light colour of the second.
    EXPECT_TRUE(SameObject((*panel)->GraphicsRenderer(), second));
    EXPECT_EQ((*panel)->PressedInnerColour(), second->LightColour());
    EXPECT_EQ((*panel)->UnPressedInnerColour(), second->MainColour());
    EXPECT_EQ((*panel)->TextColour(), second->TextColour());
    EXPECT_EQ(panel->Surface().Pixel(20, 10), second->MainColour());
    // The local pointer keeps the first renderer alive, so this check passes only if the panel has
    // stopped listening to it.
    renderer->UsePresetFactors(gcpBanana);
    EXPECT_EQ((*panel)->UnPressedInnerColour(), second->MainColour()) << "the old renderer is not heard";
}

TEST_F(PanelBehaviourTest, PropertyBagRoundTripAndDefaults) {
    auto panel = HostPanel(40, 20);
    // A value equal to its default is not written. Drop mode 1 adds no entry here, so 1 is the
    // default, and the 0 set further down is a value that does have to be stored.
    cPropertyBag fresh;
    (*panel)->LetOLEDropMode(1);
    panel->Control().WriteProperties(fresh);
    EXPECT_EQ(fresh.Count(), 1u) << "only the font differs from its default";

    // The values below are kept apart from each other, such as four different colours, so that two
    // properties exchanged in the bag would show up.
    TextFont font;
    font.Name = "Tahoma";
    font.Size = 10;
    (*panel)->SetFont(cStdFont::New(font));
    (*panel)->LetCaption("One\nTwo");
    (*panel)->LetTextColour(0x010203);
    (*panel)->LetInnerTextColour(0x040506);
    (*panel)->LetPressedInnerColour(0x070809);
    (*panel)->LetUnPressedInnerColour(0x0A0B0C);
    (*panel)->LetBoxType(grbtCurvedSmall);
    (*panel)->LetStyle(p3sOption);
    (*panel)->LetValue(1);
    (*panel)->LetDisplayPressedBevel(false);
    (*panel)->LetDisplayUnPressedBevel(false);
    (*panel)->LetOLEDropMode(0);
    (*panel)->LetEnabled(false);
    (*panel)->LetMaskColour(0x00FF00);
    (*panel)->LetUseMaskColour(true);
    (*panel)->SetPicture(cStdPicture::New(vbPicTypeIcon, RasterImage(3, 2, 0x112233)));
    cPropertyBag bag;
    panel->Control().WriteProperties(bag);
    // Replaces the stored caption with one that has a bare line feed. The caption setter would
    // turn it into \r\n, so reading it back unchanged shows that loading does not go through that
    // conversion.
    bag.WriteProperty("Caption", std::string("A\nB"));

    auto copy = std::make_unique<Hosted<_uPanel3>>(NewPanel(), 40, 20, false);
    copy->Control().ReadProperties(bag);
    auto& p = *copy;
    EXPECT_EQ(p->Font()->Name(), "Tahoma");
    EXPECT_EQ(p->Font()->Size(), 10);
    EXPECT_EQ(p->Caption(), "A\nB") << "stored exactly as saved";
    EXPECT_EQ(p->TextColour(), 0x010203);
    EXPECT_EQ(p->InnerTextColour(), 0x040506);
    EXPECT_EQ(p->PressedInnerColour(), 0x070809);
    EXPECT_EQ(p->UnPressedInnerColour(), 0x0A0B0C);
    EXPECT_EQ(p->BoxType(), grbtCurvedSmall);
    EXPECT_EQ(p->Style(), p3sOption);
    EXPECT_EQ(p->Value(), 1);
    EXPECT_FALSE(p->DisplayPressedBevel());
    EXPECT_FALSE(p->DisplayUnPressedBevel());
    EXPECT_EQ(p->OLEDropMode(), 0);
    EXPECT_FALSE(p->Enabled());
    EXPECT_EQ(p->MaskColour(), 0x00FF00);
    EXPECT_TRUE(p->UseMaskColour());
    // Stops here if no picture was restored, because the checks below dereference it.
    ASSERT_TRUE(p->Picture());
    EXPECT_EQ(p->Picture()->Type(), vbPicTypeIcon);
    EXPECT_EQ(p->Picture()->Pixels(), RasterImage(3, 2, 0x112233));
    EXPECT_EQ(p->Picture()->Width(), (*panel)->Picture()->Width());
}

TEST_F(PanelBehaviourTest, AccessorsKeepTheCallersObjectsAndNotifyTheContainer) {
    auto panel = HostPanel(40, 20);
    // Hosting the panel may already have reported changes; only those made from here on are
    // compared at the end.
    panel->Site.ChangedProperties.clear();
    (*panel)->LetCaption("A\rB");
    // A lone \r and a lone \n each become \r\n, while an existing \r\n is left as it is and not
    // doubled.
    EXPECT_EQ((*panel)->Caption(), "A\r\nB");
    (*panel)->LetCaption("A\nB\r\nC");
    EXPECT_EQ((*panel)->Caption(), "A\r\nB\r\nC");

    const auto font = cStdFont::New();
    (*panel)->SetFont(font);
    EXPECT_EQ((*panel)->Font().get(), font.get()) << "the setter keeps the caller's font";
    (*panel)->SetFont(nullptr);
    // A null font is ignored. It is not reported either, since "Font" appears only once in the
    // list below.
    EXPECT_EQ((*panel)->Font().get(), font.get());

    const auto icon = cStdPicture::New(vbPicTypeIcon, RasterImage(2, 2));
    (*panel)->LetMousePointer(vbCustom);
    (*panel)->SetMousePointer(icon);
    // SetMousePointer stores the icon as MouseIcon and leaves the numeric pointer at vbCustom.
    EXPECT_EQ((*panel)->MouseIcon().get(), icon.get());
    EXPECT_EQ((*panel)->MousePointer(), vbCustom);
    // 70000 does not fit in 16 bits and must be refused with an overflow error rather than cut
    // down.
    const auto overflow = ErrorOf([&] { (*panel)->LetMousePointer(70000); });
    ASSERT_TRUE(overflow);
    EXPECT_EQ(overflow->Number(), ceOverflow);

    (*panel)->LetBoxType(grbtCurvedSmall);
    (*panel)->LetDisplayPressedBevel(true);
    (*panel)->LetStyle(p3sButton);
    // The list keeps one entry per change, hence "Caption" twice. The mouse pointer and its icon
    // add none.
    EXPECT_EQ(panel->Site.ChangedProperties,
              (std::vector<std::string>{"Caption", "Caption", "Font", "Style"}))
        << "BoxType and an unchanged bevel notify nothing";
}

TEST_F(PanelBehaviourTest, DragPositionsInTwipsOnlyForATwipContainer) {
    auto panel = HostPanel(40, 40);
    std::vector<std::pair<float, float>> drops;
    // The position is recorded before x is overwritten. The effect parameter is a reference whose
    // new value must travel back to the caller of OLEDragDrop.
    auto dropped = (*panel)->Events().OLEDragDrop.Connect(
        [&](ComPtr<_DataObject>&, int32_t& effect, int16_t&, int16_t&, float& x, float& y) {
            drops.emplace_back(x, y);
            effect = vbDropEffectNone;
            x = -1;
        });
    std::vector<std::pair<float, float>> downs;
    auto down = (*panel)->Events().MouseDown.Connect(
        [&](int16_t&, int16_t&, float& x, float& y) { downs.emplace_back(x, y); });
    for (const char* units : {"Twip", "twip", "Pixel"}) {
        panel->Site.AmbientValues.ScaleUnits = units;
        int32_t effect = vbDropEffectCopy;
        panel->Control().OLEDragDrop(nullptr, effect, vbLeftButton, 0, 10, 20);
        EXPECT_EQ(effect, vbDropEffectNone) << "the effect is the surface's own";
        panel->Control().MouseDown(vbLeftButton, 0, 10, 20);
    }
    // At 15 twips to a pixel, (10, 20) becomes (150, 300). The unit's name is matched whatever its
    // case, and any other unit, such as Pixel, leaves the position alone.
    EXPECT_EQ(drops, (std::vector<std::pair<float, float>>{{150, 300}, {150, 300}, {10, 20}}));
    // MouseDown reports pixels under all three units, unlike the drop.
    EXPECT_EQ(downs, (std::vector<std::pair<float, float>>(3, {10, 20})));
}

} // namespace
