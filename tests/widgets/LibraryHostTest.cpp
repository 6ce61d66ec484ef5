/*
 * Drives the widget library as a host program would: it is registered, its objects are created by
 * ProgID, and they are then used through their interfaces, either inside real Qt windows or with
 * no window at all. The fixture registers the library afresh before each of its tests, while the
 * unload test does its own registration in a child process. Panels and the service on one thread
 * share a renderer that lasts until its last user ends, so a test that recolours it must release
 * its controls and services before another test can expect the default colours. The later tests
 * cover the renderer's full interface, the point at which the library may be unloaded, and the
 * refusal of a renderer implemented elsewhere.
 */
#include "tests/widgets/WidgetsTest.h"

#include "platform/com/ComRegistration.h"
#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/utility/cRegistryUtility.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"

#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace krWidgets3;

namespace {

using LibraryHostTest = WidgetsTest;

TEST_F(LibraryHostTest, RegistersAndCreatesItsThreeClassesByProgId) {
    // The registry is expected to hold the resolved path, so the test resolves its own path too
    // before comparing the strings.
    const std::string library = std::filesystem::canonical(libraryPath).string();
    for (const char* progId : {Panel3ProgId, StatusProgId, GraRendSvcProgId}) {
        EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, ComRegistration::ClassKey(progId),
                                             ComRegistration::ServerValue, ""),
                  library)
            << progId;
    }
    EXPECT_TRUE(NewPanel());
    EXPECT_TRUE(NewStatus());
    EXPECT_TRUE(NewService());
    EXPECT_TRUE(NewPanel().query<IDrawnControl>());
    EXPECT_FALSE(NewService().query<IDrawnControl>()) << "the service is no control";
    // The renderer's ProgID must fail with ceCannotCreateObject; a host gets its renderers from a
    // control or from the service instead.
    const auto error = ErrorOf([] { ComHost::CreateObject("krWidgets3.cGraphicsRenderer"); });
    ASSERT_TRUE(error) << "hosts cannot make renderers";
    EXPECT_EQ(error->Number(), ceCannotCreateObject);
}

// Colours carry red in the lowest byte and blue in the third, the reverse of the usual RGB hex
// order. 0x0000FF is therefore pure red, and 0xD1A8A0 becomes red 160, green 168, blue 209.
QColor qcolour(int32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

TEST_F(LibraryHostTest, TwoPanelsInRealWindowsShareOneRendererAndRepaintOnAPreset) {
    // Qt needs its application object before the first QWidget is constructed, so this call has to
    // stay ahead of the form.
    ensureQtApp(true);
    QWidget form;
    // The form is the parent of both hosts and deletes them when it leaves scope, so they are
    // allocated with new and never deleted here.
    auto* first = new cControlHostWidget(NewPanel().query<IUnknown>(), &form);
    auto* second = new cControlHostWidget(NewPanel().query<IUnknown>(), &form);
    first->InitProperties();
    second->InitProperties();
    first->setGeometry(0, 0, 120, 40);
    second->setGeometry(0, 50, 120, 40);
    form.resize(130, 100);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));

    const auto one = first->Object().query<_uPanel3>();
    const auto two = second->Object().query<_uPanel3>();
    const auto renderer = one->GraphicsRenderer();
    EXPECT_TRUE(SameObject(renderer, two->GraphicsRenderer()));
    EXPECT_TRUE(renderer->IsGlobalRenderer());
    one->LetCaption("First");
    EXPECT_EQ(first->grab().toImage().pixelColor(60, 5), qcolour(renderer->MainColour()));

    // The preset is set once, on the renderer got from the first panel, yet both windows must show
    // it. The expected colour is read from the renderer again after the change, so the check
    // doesn't depend on the preset's actual numbers.
    renderer->UsePresetFactors(gcpStrawberries);
    QApplication::processEvents();
    for (auto* host : {first, second}) {
        EXPECT_EQ(host->grab().toImage().pixelColor(60, 5), qcolour(renderer->MainColour()));
    }

    // Saved and read back through the container.
    cPropertyBag bag;
    first->WriteProperties(bag);
    // The empty default would come back if no caption had been written, so this proves the
    // property was really stored before the second panel reads the same bag.
    EXPECT_EQ(bag.Read<std::string>("Caption", ""), "First");
    second->ReadProperties(bag);
    EXPECT_EQ(two->Caption(), "First");
}

TEST_F(LibraryHostTest, StatusBarInARealWindowShowsItsMessage) {
    ensureQtApp(true);
    QWidget form;
    auto* host = new cControlHostWidget(NewStatus().query<IUnknown>(), &form);
    host->InitProperties();
    host->setGeometry(0, 0, 300, 30);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    const auto bar = host->Object().query<_uStatus>();
    tyStatusMessage message{1, "Ready", false, false, cmtCritical};
    bar->AddStatusMessage(message);
    QApplication::processEvents();
    // A critical message paints the bar red, which is 0x0000FF in this byte order. Once the
    // messages are removed, the same pixel must return to the renderer's inner colour.
    EXPECT_EQ(host->grab().toImage().pixelColor(5, 5), qcolour(0x0000FF));
    bar->RemoveAllStatusMessages();
    EXPECT_EQ(host->grab().toImage().pixelColor(5, 5), qcolour(bar->GraphicsRenderer()->InnerColour()));
}

TEST_F(LibraryHostTest, ServiceKeepsTheSharedRendererAndMakesPrivateOnes) {
    auto service = NewService();
    const auto shared = service->DefaultGraphicsRenderer();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->MainColour(), 0xD1A8A0);
    auto panel = NewPanel();
    EXPECT_TRUE(SameObject(panel->GraphicsRenderer(), shared));

    // The host hears the renderer's event through the renderer's object, with its errors ignored.
    int heard = 0;
    // This handler throws on each event, and the counting handler must still be called both times:
    // once for the preset and once for the text colour.
    auto failing = shared->Events().FactorsChanged.Connect([] { throw ComError(5, "host", "failed"); });
    auto counting = shared->Events().FactorsChanged.Connect([&] { ++heard; });
    shared->UsePresetFactors(gcpMarine);
    shared->LetTextColour(0x010101);
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(SameObject(shared->DefaultGraphicsRenderer(), shared));
    // Puts the shared renderer back to its starting look, because the checks below expect 0xD1A8A0
    // from it. The numbers fit a base of 170 per channel: 0.94, 0.99 and 1.23 times 170 round to
    // 160, 168 and 209, or A0, A8 and D1 in hex.
    shared->UsePresetFactors(gcpCustom);
    shared->SetCustomFactors(0.94f, 0.99f, 1.23f);

    const auto a = service->NewGraphicsRenderer();
    const auto b = service->NewGraphicsRenderer();
    EXPECT_FALSE(SameObject(a, b));
    EXPECT_FALSE(a->IsGlobalRenderer());
    a->UsePresetFactors(gcpBanana);
    EXPECT_EQ(b->MainColour(), 0xD1A8A0);
    EXPECT_EQ(shared->MainColour(), 0xD1A8A0);

    // A control with a private renderer still gives back its use of the shared one when it ends.
    panel->SetGraphicsRenderer(a);
    panel.reset();
    EXPECT_TRUE(SameObject(a->DefaultGraphicsRenderer(), shared)) << "the service still holds it";
    // Moves the shared renderer off its defaults, so that the default colour and gcpCustom found
    // at the end can only come from a newly made renderer.
    shared->UsePresetFactors(gcpGunMetal);
    // The test's own pointer to the shared renderer doesn't count as a use: with the panel and the
    // service gone, the lookup gives null although the object is still alive. Keeping that pointer
    // also means the fresh renderer can't land at the old address and pass for the same object.
    service.reset();
    EXPECT_FALSE(a->DefaultGraphicsRenderer()) << "the last user of the thread has ended";
    const auto fresh = NewPanel()->GraphicsRenderer();
    EXPECT_FALSE(SameObject(fresh, shared));
    EXPECT_EQ(fresh->MainColour(), 0xD1A8A0);
    EXPECT_EQ(fresh->ColourSet(), gcpCustom);
}

// A host holding only the renderer's interface reaches every member of it: the box pair follows the box type
// it sets (which raises nothing), the tab box leaves the last column and row, the factor lets clamp and write
// back (an equal value raises nothing) and the picture tint needs both pictures.
TEST_F(LibraryHostTest, AHostReachesEveryMemberOfTheRendererInterface) {
    const auto service = NewService();
    const ComPtr<_cGraphicsRenderer> renderer = service->NewGraphicsRenderer();
    int changes = 0;
    auto counted = renderer->Events().FactorsChanged.Connect([&] { ++changes; });
    constexpr int32_t kUntouched = 0x0F0F0F;
    constexpr int32_t kFill = 0xFF0000;
    const tyRECT box{5, 5, 80, 40};
    // Runs one drawing call on a new image filled with kUntouched. Results can then be compared as
    // whole images, and a pixel still holding that colour was not painted.
    auto drawn = [&](auto draw) {
        RasterImage image(100, 60, kUntouched);
        draw(image);
        return image;
    };
    const RasterImage nothing(100, 60, kUntouched);
    const RasterImage largeOuter = drawn([&](RasterImage& i) { renderer->DrawLargeOuterBox(i, box, kFill); });
    const RasterImage largeInner = drawn([&](RasterImage& i) { renderer->DrawLargeInnerBox(i, box, kFill); });
    const RasterImage curvedOuter =
        drawn([&](RasterImage& i) { renderer->DrawCurvedOuterBox(i, box, kFill); });
    const RasterImage smallInner = drawn([&](RasterImage& i) { renderer->DrawSmallInnerBox(i, box, kFill); });
    // If the two styles drew alike, the comparisons below could not tell which one the box type
    // had selected.
    ASSERT_FALSE(largeOuter == curvedOuter);
    ASSERT_FALSE(largeInner == smallInner);
    EXPECT_EQ(renderer->BoxType(), grbtNormal);
    // Each row gives a box type and the images that the outer and inner calls must then reproduce.
    // The value 5 is no known type: it is still stored and read back, but both calls leave the
    // image untouched.
    const struct {
        enGraRenBoxType type;
        const RasterImage& outer;
        const RasterImage& inner;
    } pairs[] = {{grbtCurvedSmall, curvedOuter, smallInner},
                 {grbtNormal, largeOuter, largeInner},
                 {static_cast<enGraRenBoxType>(5), nothing, nothing}};
    for (const auto& pair : pairs) {
        renderer->LetBoxType(pair.type);
        EXPECT_EQ(renderer->BoxType(), pair.type);
        EXPECT_TRUE(drawn([&](RasterImage& i) { renderer->DrawOuterBox(i, box, kFill); }) == pair.outer)
            << pair.type;
        EXPECT_TRUE(drawn([&](RasterImage& i) { renderer->DrawInnerBox(i, box, kFill); }) == pair.inner)
            << pair.type;
    }
    EXPECT_EQ(changes, 0) << "the box type is a plain stored value";

    const RasterImage tab = drawn([&](RasterImage& i) { renderer->DrawTabBox(i, {0, 0, 100, 60}); });
    EXPECT_NE(tab.Pixel(98, 58), kUntouched);
    EXPECT_EQ(tab.Pixel(99, 30), kUntouched);
    EXPECT_EQ(tab.Pixel(50, 59), kUntouched);

    // The setters take a float reference and write the accepted value back, hence the named
    // variables. Factors are held between 0 and 2, so 2.5 comes back as 2.0 and -1.0 as 0.0.
    float red = 2.5f;
    float green = -1.0f;
    float blue = 1.0f;
    renderer->LetRedCustomFactor(red);
    renderer->LetGreenCustomFactor(green);
    renderer->LetBlueCustomFactor(blue);
    EXPECT_EQ(red, 2.0f);
    EXPECT_EQ(green, 0.0f);
    EXPECT_EQ(renderer->RedCustomFactor(), 2.0f);
    EXPECT_EQ(renderer->GreenCustomFactor(), 0.0f);
    EXPECT_EQ(renderer->BlueCustomFactor(), 1.0f);
    // With the same base of 170, red is 340 and capped at 255, green is 0 and blue is 170, which
    // gives 0xAA00FF.
    EXPECT_EQ(renderer->MainColour(), 0xAA00FF);
    EXPECT_EQ(renderer->ColourSet(), gcpCustom);
    EXPECT_EQ(changes, 3);
    // The variable now holds the clamped 2.0, not 2.5, so it equals the stored factor and no event
    // follows.
    renderer->LetRedCustomFactor(red);
    EXPECT_EQ(changes, 3) << "an equal factor changes nothing";

    renderer->UsePresetFactors(gcpBanana);
    // Each source channel is 100 (0x64). The preset turns red and green into 135 (0x87) and blue
    // into 0, giving 0x008787. The target is larger than the 4 by 3 area asked for, so pixel (3,
    // 2) is the last one tinted and (4, 0) lies just outside.
    const RasterImage source(4, 3, 0x646464);
    RasterImage picture(6, 5, kUntouched);
    renderer->ProcessPicture(nullptr, &picture, 4, 3);
    renderer->ProcessPicture(&source, nullptr, 4, 3);
    EXPECT_TRUE(picture == RasterImage(6, 5, kUntouched));
    renderer->ProcessPicture(&source, &picture, 4, 3);
    EXPECT_EQ(picture.Pixel(3, 2), 0x008787);
    EXPECT_EQ(picture.Pixel(4, 0), kUntouched);
}

TEST_F(LibraryHostTest, LibraryUnloadsAfterItsLastObject) {
    // Clears out libraries left idle by earlier tests, so that the counts below concern only this
    // test's objects.
    ComHost::FreeUnusedLibraries();
    auto status = NewStatus();
    auto renderer = status->GraphicsRenderer();
    int shown = 0;
    auto connection = status->Events().Show.Connect([&] { ++shown; });
    status.reset();
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 0) << "a renderer object keeps the library";
    EXPECT_EQ(renderer->MainColour(), 0xD1A8A0);
    renderer.reset();
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 1);
    // The connection outlives both the status bar and the unloaded library, so disconnecting has
    // to work without either of them.
    connection.Disconnect();
    EXPECT_EQ(shown, 0);
}

// Looks for the library's file name, without its folder, among the files Linux lists as mapped
// into this process.
bool libraryMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(std::filesystem::path(KRWIDGETS3_PATH).filename().string()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Runs in a fresh process. The library keeps state per thread (shared renderer, localisation, utility
// objects), which lives until its thread ends: controls used on a thread of their own leave nothing that
// keeps the library mapped once that thread and the last object have ended.
TEST(LibraryUnloadTest, LibraryLeavesTheProcessAfterItsThreadsAndObjectsHaveEnded) {
    // This style runs the test program again for the child instead of only forking, so the child
    // doesn't inherit a library that earlier tests had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed expectation inside the child would not reach the parent, so the outcome travels as
    // the exit code: 0 for success, 2 for failure.
    EXPECT_EXIT(
        {
            // The registry folder goes before the exit, which runs no destructor of this scope.
            bool passed = false;
            {
                TempRegistry registry;
                int shown = 0;
                EventConnection connection;
                std::thread([&] {
                    ComHost::RegisterServer(KRWIDGETS3_PATH);
                    // Declared before the bar so that it is destroyed after it; the control is
                    // also detached from the site before either one goes.
                    cHeadlessSite site;
                    const auto bar = CreateObject<_uStatus>(StatusProgId);
                    cDrawnControl& control = bar.query<IDrawnControl>()->DrawnControl();
                    control.SetSite(&site);
                    control.InitProperties();
                    control.SetSize(100, 20);
                    // The connection and the counter belong to the outer thread and are read only
                    // after the join, so they need no lock. The connection also outlives the
                    // library.
                    connection = bar->Events().Show.Connect([&shown] { ++shown; });
                    tyStatusMessage message{1, "Ready"};
                    bar->AddStatusMessage(message);
                    control.SetSite(nullptr);
                }).join();
                const bool unloaded = ComHost::FreeUnusedLibraries() == 1 && !libraryMapped();
                connection.Disconnect();
                passed = shown == 1 && unloaded;
            }
            std::exit(passed ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LibraryHostTest, ARendererOfAnotherKindIsRefused) {
    // Implements the whole interface with inert bodies, so a refusal can't be due to a missing
    // member; only the object's kind is left as the reason.
    class Foreign : public ComObject<_cGraphicsRenderer> {
    public:
        void DrawLargeOuterBox(RasterImage&, const tyRECT&, int32_t) override {}
        void DrawLargeInnerBox(RasterImage&, const tyRECT&, int32_t) override {}
        void DrawCurvedOuterBox(RasterImage&, const tyRECT&, int32_t) override {}
        void DrawSmallInnerBox(RasterImage&, const tyRECT&, int32_t) override {}
        void DrawOuterBox(RasterImage&, const tyRECT&, int32_t) override {}
        void DrawInnerBox(RasterImage&, const tyRECT&, int32_t) override {}
        enGraRenBoxType BoxType() override { return grbtNormal; }
        void LetBoxType(enGraRenBoxType) override {}
        void DrawTabBox(RasterImage&, const tyRECT&) override {}
        int32_t MainColour() override { return 0; }
        int32_t InnerColour() override { return 0; }
        int32_t LightColour() override { return 0; }
        void SetCustomFactors(float, float, float) override {}
        void SetToColour(int32_t) override {}
        float RedCustomFactor() override { return 0; }
        void LetRedCustomFactor(float&) override {}
        float GreenCustomFactor() override { return 0; }
        void LetGreenCustomFactor(float&) override {}
        float BlueCustomFactor() override { return 0; }
        void LetBlueCustomFactor(float&) override {}
        void UsePresetFactors(int32_t) override {}
        enGraCtlPresetCols ColourSet() override { return gcpCustom; }
        void ProcessPicture(const RasterImage*, RasterImage*, int32_t, int32_t) override {}
        bool RaiseEvents() override { return true; }
        void LetRaiseEvents(bool) override {}
        ComPtr<_cGraphicsRenderer> DefaultGraphicsRenderer() override { return {}; }
        bool IsGlobalRenderer() override { return false; }
        int32_t TextColour() override { return 0; }
        void LetTextColour(int32_t) override {}
        int32_t InnerTextColour() override { return 0; }
        void LetInnerTextColour(int32_t) override {}
        __cGraphicsRenderer& Events() override { return m_events; }

    private:
        __cGraphicsRenderer m_events;
    };
    const auto panel = NewPanel();
    const auto error = ErrorOf([&] { panel->SetGraphicsRenderer(MakeObject<Foreign>()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), ceTypeMismatch);
}

} // namespace
