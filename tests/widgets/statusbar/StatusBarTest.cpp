#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdFont.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"

#include <QTest>
#include <QWidget>

using namespace krWidgets3;

namespace {

class StatusBarTest : public WidgetsTest {
public:
    std::unique_ptr<Hosted<_uStatus>> HostBar(int32_t width = 200, int32_t height = 30) {
        auto bar = std::make_unique<Hosted<_uStatus>>(NewStatus(), width, height);
        m_log = std::make_unique<EventLog>();
        auto& events = (*bar)->Events();
        m_log->Connections.push_back(events.Show.Connect([this] { m_log->Add("Show"); }));
        m_log->Connections.push_back(events.Hide.Connect([this] { m_log->Add("Hide"); }));
        return bar;
    }

    // What the bar shows: its inner panel, pressed, with the message's colours, covering the whole bar.
    RasterImage Expected(int32_t width, int32_t height, const std::string& text, int32_t fill, int32_t ink) {
        auto panel = HostPanel(width, height);
        (*panel)->LetValue(1);
        (*panel)->LetPressedInnerColour(fill);
        (*panel)->LetInnerTextColour(ink);
        (*panel)->LetCaption(text);
        return panel->Surface();
    }

    std::unique_ptr<EventLog> m_log;
};

enum class Look { None, Empty, Normal, Caution, Critical };

struct Shown {
    Look look;
    std::string text;
};

using Step = std::function<std::string(_uStatus&, cDrawnControl&)>;

Step add(int32_t reference, const std::string& text, bool interim = false, bool clickable = false,
         int32_t status = cmtNormal) {
    return [=](_uStatus& bar, cDrawnControl&) {
        tyStatusMessage message{reference, text, interim, clickable, status};
        const bool stored = bar.AddStatusMessage(message);
        EXPECT_EQ(message.Message, text) << "the record is not changed";
        return stored ? "T" : "F";
    };
}

Step remove(int32_t reference, const std::string& text) {
    return
        [=](_uStatus& bar, cDrawnControl&) { return bar.RemoveStatusMessages(reference, text) ? "T" : "F"; };
}

Step removeAll() {
    return [](_uStatus& bar, cDrawnControl&) { return bar.RemoveAllStatusMessages() ? "T" : "F"; };
}

Step clickBar() {
    return [](_uStatus&, cDrawnControl& control) {
        control.MouseDown(vbLeftButton, 0, 10, 10);
        control.MouseUp(vbLeftButton, 0, 10, 10);
        control.Click();
        return std::string();
    };
}

struct StatusCase {
    const char* name;
    std::vector<Step> steps;
    // Events and results ("T", "F") in the order they came.
    std::string log;
    Shown shown;
};

TEST_F(StatusBarTest, MessageStackEdgeCases) {
    const std::vector<StatusCase> cases = {
        {"an empty text is refused without an event", {add(1, "")}, "F", {Look::None, ""}},
        {"two normal messages of one reference both stay",
         {add(1, "one"), add(1, "two"), remove(0, "two")},
         "Show T Show T Show T",
         {Look::Normal, "one"}},
        {"an interim message replaces the interim of its reference in place",
         {add(1, "10%", true), add(1, "normal"), add(1, "20%", true)},
         "Show T Show T Show T",
         {Look::Normal, "normal"}},
        {"the replaced interim keeps its place below the newer message",
         {add(1, "10%", true), add(1, "normal"), add(1, "20%", true), remove(0, "normal")},
         "Show T Show T Show T Show T",
         {Look::Normal, "20%"}},
        {"an interim whose reference has only a normal message goes on top",
         {add(2, "N"), add(2, "I", true), remove(0, "I")},
         "Show T Show T Show T",
         {Look::Normal, "N"}},
        {"removals that cannot search return False and raise nothing",
         {remove(0, ""), remove(3, "x"), add(1, "a"), remove(0, "")},
         "F F Show T F",
         {Look::Normal, "a"}},
        {"a text removes only the oldest match, whatever its reference, ignoring case and blanks",
         {add(1, "Hello"), add(2, "HELLO", false, false, cmtCaution), remove(0, "  hello ")},
         "Show T Show T Show T",
         {Look::Caution, "HELLO"}},
        {"a reference alone removes all its messages",
         {add(7, "a"), add(8, "b"), add(7, "c"), remove(7, "")},
         "Show T Show T Show T Show T",
         {Look::Normal, "b"}},
        {"a reference and a text remove the oldest message with both",
         {add(7, "a"), add(8, "a", false, false, cmtCaution), add(7, "a", false, false, cmtCritical),
          remove(7, "a"), remove(7, "a")},
         "Show T Show T Show T Show T Show T",
         {Look::Caution, "a"}},
        {"a removal that matches nothing still returns True and raises Show",
         {add(1, "a"), remove(2, "zzz")},
         "Show T Show T",
         {Look::Normal, "a"}},
        {"removing the last message shows the empty bar and raises Hide",
         {add(1, "a"), remove(1, "")},
         "Show T Hide T",
         {Look::Empty, ""}},
        {"removing all empties the stack",
         {add(1, "a"), add(2, "b"), removeAll()},
         "Show T Show T Hide T",
         {Look::Empty, ""}},
        {"a click on a message that is not clickable does nothing",
         {add(1, "a"), clickBar()},
         "Show T",
         {Look::Normal, "a"}},
        {"a click on a clickable newest message shows the next older",
         {add(1, "old"), add(1, "new", false, true), clickBar(), clickBar()},
         "Show T Show T Show",
         {Look::Normal, "old"}},
        {"clicking the only clickable message hides the bar",
         {add(1, "x", false, true), clickBar()},
         "Show T Hide",
         {Look::Empty, ""}},
        {"a critical message is white on red",
         {add(1, "down", false, false, cmtCritical)},
         "Show T",
         {Look::Critical, "down"}},
        {"status 5 draws like a normal message",
         {add(1, "five", false, false, 5)},
         "Show T",
         {Look::Normal, "five"}},
    };
    for (const StatusCase& c : cases) {
        auto bar = HostBar();
        std::string results;
        for (const Step& step : c.steps) {
            const std::string result = step(**bar, bar->Control());
            if (!result.empty()) {
                m_log->Add(result);
            }
        }
        EXPECT_EQ(m_log->Text(), c.log) << c.name;
        const auto renderer = (*bar)->GraphicsRenderer();
        RasterImage expected;
        switch (c.shown.look) {
        case Look::None:
            continue;
        case Look::Empty:
        case Look::Normal:
            expected = Expected(200, 30, c.shown.text, renderer->InnerColour(), renderer->InnerTextColour());
            break;
        case Look::Caution:
            expected = Expected(200, 30, c.shown.text, 0x00FFFF, 0x000000);
            break;
        case Look::Critical:
            expected = Expected(200, 30, c.shown.text, 0x0000FF, 0xFFFFFF);
            break;
        }
        EXPECT_EQ(bar->Surface(), expected) << c.name;
    }
}

TEST_F(StatusBarTest, RepaintsOnlyWhenWhatItShowsChanges) {
    auto bar = HostBar();
    const auto renderer = (*bar)->GraphicsRenderer();
    cPropertyBag tahoma;
    TextFont face;
    face.Name = "Tahoma";
    tahoma.WriteProperty("StatusFont", face);
    struct Case {
        const char* name;
        Step step;
        bool repaints;
    };
    const Case cases[] = {
        {"a first progress text", add(1, "10%", true), true},
        {"the same text again", add(1, "10%", true), false},
        {"a message on top", add(2, "Copying"), true},
        {"progress below the shown message", add(1, "20%", true), false},
        {"a removal that matches nothing", remove(3, ""), false},
        {"the message on top removed", remove(2, ""), true},
        {"a new face for the panel, then the same message",
         [&](_uStatus& status, cDrawnControl& control) {
             control.ReadProperties(tahoma);
             status.UpdateDisplay();
             return std::string();
         },
         true},
        {"a caution over the progress", add(3, "Low disk", false, false, cmtCaution), true},
    };
    for (const Case& c : cases) {
        const int before = bar->Site.RefreshCount;
        c.step(**bar, bar->Control());
        EXPECT_EQ(bar->Site.RefreshCount > before, c.repaints) << c.name;
    }
    EXPECT_EQ(m_log->Text(), "Show Show Show Show Show Show Show Show") << "every update raises its event";
    // The caution's colours stay, but the panel's box follows the renderer by itself.
    renderer->UsePresetFactors(gcpChocolate);
    EXPECT_EQ(bar->Surface(), Expected(200, 30, "Low disk", 0x00FFFF, 0x000000));
}

TEST_F(StatusBarTest, TheStackHasNoSixteenBitLimit) {
    auto bar = HostBar(1, 1);
    for (int32_t i = 1; i <= 40000; ++i) {
        tyStatusMessage message{
            i, std::string("m").append(std::to_string(i))}; // not "m" + ...: a GCC 12 false -Wrestrict
        ASSERT_TRUE((*bar)->AddStatusMessage(message));
    }
    tyStatusMessage first{99999, "i1", true}, second{99999, "i2", true};
    (*bar)->AddStatusMessage(first);
    (*bar)->AddStatusMessage(second);
    EXPECT_TRUE((*bar)->RemoveStatusMessages(0, "I2")) << "the interim replaced in place, above 32,767";
    EXPECT_TRUE((*bar)->RemoveStatusMessages(40000, ""));
    const auto renderer = (*bar)->GraphicsRenderer();
    EXPECT_EQ(bar->Surface(), Expected(1, 1, "m39999", renderer->InnerColour(), renderer->InnerTextColour()));
}

TEST_F(StatusBarTest, AShowHandlerMayAddAMessage) {
    auto bar = HostBar();
    int added = 0;
    auto adding = (*bar)->Events().Show.Connect([&] {
        if (added++ == 0) {
            tyStatusMessage nested{2, "nested", false, true};
            (*bar)->AddStatusMessage(nested);
        }
    });
    tyStatusMessage outer{1, "outer", false, true};
    EXPECT_TRUE((*bar)->AddStatusMessage(outer));
    const auto renderer = (*bar)->GraphicsRenderer();
    EXPECT_EQ(bar->Surface(),
              Expected(200, 30, "nested", renderer->InnerColour(), renderer->InnerTextColour()));
    clickBar()(**bar, bar->Control());
    EXPECT_EQ(bar->Surface(),
              Expected(200, 30, "outer", renderer->InnerColour(), renderer->InnerTextColour()));
}

TEST_F(StatusBarTest, StatusFontGivesOnlyItsFaceToThePanelWhenPropertiesAreRead) {
    auto bar = HostBar();
    auto& events = bar->Site.ChangedProperties;
    const auto own = (*bar)->StatusFont();
    EXPECT_EQ((*bar)->StatusFont().get(), own.get()) << "the bar's own object";
    EXPECT_EQ(own->Name(), "Arial");
    EXPECT_TRUE(own->Bold());

    TextFont large;
    large.Name = "Tahoma";
    large.Size = 20;
    large.Charset = 77;
    const auto given = cStdFont::New(large);
    (*bar)->SetStatusFont(given);
    EXPECT_EQ((*bar)->StatusFont().get(), given.get());
    EXPECT_NE(given->Charset(), 77) << "the character set is the locale's";
    EXPECT_EQ(events, (std::vector<std::string>{"StatusFont"}));

    cPropertyBag bag;
    bar->Control().WriteProperties(bag);
    EXPECT_EQ(bag.Read<TextFont>("StatusFont", TextFont{}).Name, "Tahoma");
    auto read = std::make_unique<Hosted<_uStatus>>(NewStatus(), 200, 30, false);
    read->Control().ReadProperties(bag);
    EXPECT_EQ((*read)->StatusFont()->Name(), "Tahoma");
    EXPECT_EQ((*read)->StatusFont()->Size(), 20);
    tyStatusMessage message{1, "AB"};
    (*read)->AddStatusMessage(message);
    const auto renderer = (*read)->GraphicsRenderer();
    EXPECT_EQ(read->Surface(), Expected(200, 30, "AB", renderer->InnerColour(), renderer->InnerTextColour()))
        << "a 20-point status font shows at the panel's own size";

    const auto error = ErrorOf([&] { (*bar)->SetStatusFont(nullptr); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), ceObjectNotSet);
}

TEST_F(StatusBarTest, RendererGivesTheColoursAndRepaintsTheBar) {
    auto bar = HostBar();
    const auto shared = (*bar)->GraphicsRenderer();
    (*bar)->SetGraphicsRenderer(nullptr);
    EXPECT_TRUE(SameObject((*bar)->GraphicsRenderer(), shared));
    EXPECT_EQ(m_log->Text(), "") << "nothing changes";

    tyStatusMessage message{1, "AB"};
    (*bar)->AddStatusMessage(message);
    shared->UsePresetFactors(gcpGreenLeaf);
    EXPECT_EQ(m_log->Text(), "Show Show");
    EXPECT_EQ(bar->Surface(), Expected(200, 30, "AB", shared->InnerColour(), shared->InnerTextColour()));

    const auto service = NewService();
    const auto own = service->NewGraphicsRenderer();
    own->UsePresetFactors(gcpChocolate);
    (*bar)->SetGraphicsRenderer(own);
    EXPECT_EQ(m_log->Text(), "Show Show Show");
    EXPECT_EQ(bar->Surface(), Expected(200, 30, "AB", own->InnerColour(), own->InnerTextColour()))
        << "the bar's renderer gives the colours; the panel's box stays the shared renderer's";
}

TEST_F(StatusBarTest, ShownInUserModeTheLayoutCaptionGoes) {
    auto designed = HostBar();
    designed->Site.AmbientValues.UserMode = false;
    designed->Control().Show();
    const auto renderer = (*designed)->GraphicsRenderer();
    EXPECT_EQ(designed->Surface(), Expected(200, 30, "Status", renderer->InnerColour(), 0xFFFFFF));
    auto running = HostBar();
    running->Control().Show();
    EXPECT_EQ(running->Surface(), Expected(200, 30, "", renderer->InnerColour(), 0xFFFFFF));
    running->Control().SetSize(300, 40);
    EXPECT_EQ(running->Surface(), Expected(300, 40, "", renderer->InnerColour(), 0xFFFFFF))
        << "panel covers the bar";
    EXPECT_EQ(m_log->Text(), "") << "neither showing nor sizing updates the messages";

    // A message that reads as the layout caption goes as well when shown, and the next update brings it back.
    tyStatusMessage message{1, "Status"};
    (*running)->AddStatusMessage(message);
    running->Control().Show();
    EXPECT_EQ(running->Surface(),
              Expected(300, 40, "", renderer->InnerColour(), renderer->InnerTextColour()));
    (*running)->UpdateDisplay();
    EXPECT_EQ(running->Surface(),
              Expected(300, 40, "Status", renderer->InnerColour(), renderer->InnerTextColour()));
}

// A message far wider than a 30-pixel bar, in a real window: one line, whole in height, from its first letter
// to "..." at its end (the texts have no descenders, so the three dots sit on the ink's bottom row). A
// right-to-left message reads from the right: its first letter at the right, the dots at its left end.
TEST_F(StatusBarTest, ALongMessageShowsOnOneLineEndedWithDots) {
    ensureQtApp(true);
    const struct {
        const char* name;
        std::string text;
        bool rightToLeft;
    } cases[] = {
        {"left to right", "ALL SIX HUBS ON THE NORTH LINK HAVE LOST THEIR CONNECTION TO THE SERVER", false},
        {"right to left",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA8\xD7\x91 \xD7\x9C\xD7\x9B\xD7\x9C "
         "\xD7\x94\xD7\xAA\xD7\x97\xD7\xA0\xD7\x95\xD7\xAA \xD7\x90\xD7\xA9\xD7\xA8 "
         "\xD7\x9E\xD7\x97\xD7\x95\xD7\x91\xD7\xA8\xD7\x95\xD7\xAA \xD7\x9C\xD7\xA9\xD7\xA8\xD7\xAA "
         "\xD7\x94\xD7\xA8\xD7\x90\xD7\xA9\xD7\x99 \xD7\xA9\xD7\x9C \xD7\x94\xD7\xA8\xD7\xA9\xD7\xAA "
         "\xD7\x94\xD7\x96\xD7\x90\xD7\xAA",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto* host = new cControlHostWidget(CreateObject<IUnknown>(StatusProgId), &form);
        host->setGeometry(10, 10, 300, 30);
        host->InitProperties();
        const auto bar = host->Object().query<_uStatus>();
        tyStatusMessage message{1, c.text, false, false, cmtCaution};
        ASSERT_TRUE(bar->AddStatusMessage(message));
        form.resize(320, 50);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
        const QImage image = ScreenPixels(host);
        ASSERT_EQ(image.size(), QSize(300, 30));
        // Black text on the caution yellow, inside the bevel.
        constexpr int kBevel = 3;
        const QImage inside = image.copy(kBevel, kBevel, 300 - 2 * kBevel, 30 - 2 * kBevel);
        const QRect ink = InkBox(inside);
        ASSERT_FALSE(ink.isEmpty()) << "the message shows";
        EXPECT_GT(ink.top(), 0) << "nothing cut at the top";
        EXPECT_LT(ink.bottom(), inside.height() - 1) << "nothing cut at the bottom";
        EXPECT_LE(ink.height(), 16) << "one line of 12-point letters";
        EXPECT_LE(ink.left(), 8) << "over the bar's width";
        EXPECT_GE(ink.right(), inside.width() - 12) << "over the bar's width";
        // Read from its end: the dots stand at the reading end, never at the first letter.
        const QImage mirrored = inside.mirrored(true, false);
        EXPECT_EQ(EndsInThreeDots(inside), !c.rightToLeft);
        EXPECT_EQ(EndsInThreeDots(mirrored), c.rightToLeft);
    }
}

} // namespace
