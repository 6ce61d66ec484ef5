/*
 * Drives the animated GIF control through its registered COM interface and checks loading,
 * playing, properties, persistence and drawing. GIF files are built byte by byte, written to a
 * temporary folder and loaded by path, as a host would do. The headless tests run on manual
 * timers: nothing moves until a test advances the clock, so event times are exact and pixels are
 * read from the control's surface. The window tests use a real Qt form and the real event loop and
 * read the screen instead. Both kinds meet the same two stages of a load: frame 1 can be shown at
 * once, the other frames are decoded later from a timer.
 */
#include "platform/com/ComRegistration.h"
#include "platform/controlhost/cControlHostWidget.h"
#include "platform/utility/cRegistryUtility.h"
#include "tests/support/GifBytes.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/widgets/WidgetsTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>

using namespace krWidgets3;

namespace {

// Colours are &HBBGGRR, with red in the low byte, so 0xFF0000 is blue. They stand in the order of
// palette indices 1, 2 and 3.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;
// Indexed by the one-based frame number of threeFrames(), whose frame k is painted with palette
// index k. Entry 0 only fills the place before frame 1.
constexpr int32_t kFrameColour[] = {0, kRed, kGreen, kBlue};

// Three 2 x 1 frames, red, green and blue, shown 100, 0 and 2000 ms; a loop count when loops >= 0.
std::vector<uint8_t> threeFrames(int loops = -1) {
    // Delays are given in hundredths of a second, as GIF stores them: 10 is 100 ms and 200 is 2000
    // ms. The 0 of frame 2 is there to meet the control's MinFrameDelay.
    GifBytes gif = GifBytes::FourColours(2, 1);
    if (loops >= 0) {
        // The loop count goes in before the first frame. With the default of -1 the file carries
        // no count at all, which is not the same as a count of 0.
        gif.Loop(loops);
    }
    return gif.Control(1, 10).Pixels(0, 0, 2, 1, {1, 1})
        .Control(1, 0).Pixels(0, 0, 2, 1, {2, 2})
        .Control(1, 200).Pixels(0, 0, 2, 1, {3, 3})
        .Trailer()
        .Data();
}

class AnimatedGifTest : public WidgetsTest {
public:
    using Host = Hosted<_uAnimatedGif>;

    // A control in a container of w x h. UserMode is set before InitProperties, so that the
    // control starts out knowing whether it runs (true) or is being designed (false).
    std::unique_ptr<Host> host(bool userMode = true, int32_t w = 30, int32_t h = 30) {
        auto hosted = std::make_unique<Host>(CreateObject<_uAnimatedGif>(AnimatedGifProgId), w, h, false);
        hosted->Site.AmbientValues.UserMode = userMode;
        hosted->Control().InitProperties();
        return hosted;
    }

    // Returns the path for the loader. A second call with the same name replaces the file, so a
    // test that needs two files at once must name them.
    std::string write(const std::vector<uint8_t>& bytes, const std::string& name = "a.gif") {
        const std::string path = m_folder.file(name);
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Logs "F<frame>@<ms>" for FrameChanged and "End@<ms>" for LoopsEnded.
    void logFrames(Host& gif, EventLog& log) {
        // The handlers keep references to the log and to these timers, so both must live as long
        // as the connections. Times are those of the manual clock, not of the machine.
        auto& timers = gif.Site.ManualTimers();
        log.Connections.push_back(gif->Events().FrameChanged.Connect(
            [&log, &timers](int32_t k) { log.Add("F" + std::to_string(k) + "@" + std::to_string(timers.Now())); }));
        log.Connections.push_back(gif->Events().LoopsEnded.Connect(
            [&log, &timers] { log.Add("End@" + std::to_string(timers.Now())); }));
    }

protected:
    TempFolder m_folder;
};

TEST_F(AnimatedGifTest, LoadsDecodesLaterAndPlaysAtEachFramesTime) {
    auto gif = host();
    EventLog log;
    logFrames(*gif, log);
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
    EXPECT_EQ((*gif)->FrameCount(), 3);
    // Laid out to scale: 2 x 1 in 30 x 30 gives 30 x 15.
    EXPECT_EQ(gif->Control().ScaleWidth(), 30);
    EXPECT_EQ(gif->Control().ScaleHeight(), 15);
    EXPECT_EQ((*gif)->Action(), gfaPlay);
    gif->Control().Paint();
    // The bottom right pixel of the 30 x 15 layout: the frame is scaled over the whole area, not
    // just drawn at its own 2 x 1 size.
    EXPECT_EQ(gif->Surface().Pixel(29, 14), kRed);
    auto& timers = gif->Site.ManualTimers();
    timers.Advance(20 + 100 + 50 + 2000 + 100);
    // 100 ms, at least MinFrameDelay 50, 2000 ms; the deferred decoding took 20 ms first.
    EXPECT_EQ(log.Text(), "F1@0 F2@120 F3@170 F1@2170 F2@2270");
    // The advance adds up to 2270 ms, exactly the due time of the last F2, so a timer due at the
    // very end of an advance has fired and its frame is drawn.
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kGreen);
}

TEST_F(AnimatedGifTest, LoopsEndOnFrameOneAfterItsPaint) {
    auto gif = host();
    EventLog log;
    logFrames(*gif, log);
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
    (*gif)->LetLoops(2);
    EXPECT_EQ((*gif)->LoopsRemaining(), 2);
    gif->Site.ManualTimers().Advance(100000);
    // The clock runs without a Paint before it, so the log has no F1@0 here. The second round
    // repeats the delays of the first: 2170 + 100 = 2270, + 50 = 2320, + 2000 = 4320. The second
    // return to frame 1 uses up the two loops, and End follows the F1 of the same moment.
    EXPECT_EQ(log.Text(), "F2@120 F3@170 F1@2170 F2@2270 F3@2320 F1@4320 End@4320");
    EXPECT_EQ((*gif)->Action(), gfaStop);
    // The count is set back to Loops at the end, ready for another play.
    EXPECT_EQ((*gif)->LoopsRemaining(), 2);
    EXPECT_EQ(gif->Site.ManualTimers().ActiveTimers(), 0U);
}

TEST_F(AnimatedGifTest, Actions) {
    auto gif = host();
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
    auto& timers = gif->Site.ManualTimers();
    // Gets the deferred decoding out of the way, so that the 100 ms of frame 1 start here.
    timers.Advance(20);
    // Play while playing neither restarts nor shortens the timer.
    timers.Advance(60);
    (*gif)->LetAction(gfaPlay);
    timers.Advance(40);
    // 60 + 40 ms make up the 100 ms of frame 1. Had Play started the timer afresh, frame 2 would
    // be due only 60 ms later and the pixel would still be red.
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kGreen);

    // Forward: stopped timer, next frame, paused; from the last frame back to 1 without a loop counted.
    (*gif)->LetLoops(5);
    (*gif)->LetAction(gfaForward);
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kBlue);
    (*gif)->LetAction(gfaForward);
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kRed);
    EXPECT_EQ((*gif)->Action(), gfaPause);
    EXPECT_EQ((*gif)->LoopsRemaining(), 5);
    // Longer than the longest delay of 2000 ms, so a timer left running would have changed the
    // frame.
    timers.Advance(5000);
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kRed);

    // Hidden and shown again: a pause resumes.
    gif->Control().Show();
    EXPECT_EQ((*gif)->Action(), gfaPlay);
    gif->Control().Hide();
    EXPECT_EQ((*gif)->Action(), gfaPause);
    gif->Control().Show();
    EXPECT_EQ((*gif)->Action(), gfaPlay);

    // Stop rests on frame 1; pause while stopped stays stopped, and showing does not start it.
    timers.Advance(100);
    (*gif)->LetAction(gfaStop);
    // The 100 ms before the stop brought up frame 2, so red here means that Stop went back to
    // frame 1 and did not merely freeze the picture.
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kRed);
    (*gif)->LetAction(gfaPause);
    EXPECT_EQ((*gif)->Action(), gfaStop);
    gif->Control().Show();
    EXPECT_EQ((*gif)->Action(), gfaStop);
    (*gif)->LetAction(17);
    // A value outside the enumeration is ignored.
    EXPECT_EQ((*gif)->Action(), gfaStop);
    (*gif)->LetAction(gfaReset);
    EXPECT_EQ((*gif)->Action(), gfaPlay);
}

TEST_F(AnimatedGifTest, StopDuringDeferredDecodingThenPlayShowsDecodedFrames) {
    auto gif = host();
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
    (*gif)->LetAction(gfaStop);
    // Far past the 20 ms of the decoding, which goes on after the stop but must not start the
    // animation.
    gif->Site.ManualTimers().Advance(1000);
    EXPECT_EQ((*gif)->Action(), gfaStop);
    (*gif)->LetAction(gfaPlay);
    gif->Site.ManualTimers().Advance(100);
    // Frame 2 comes exactly 100 ms after Play, so no second decoding delay is added, and green
    // shows that the frame really was decoded while the control was stopped.
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kGreen);
}

TEST_F(AnimatedGifTest, StartUpByDelayMode) {
    // Action expected right after the load and again once the deferred decoding has run at 20 ms.
    // Every mode reports gfaPlay at first; only then do the modes part.
    struct Case {
        int32_t mode;
        AnimationActions atLoad;
        AnimationActions after20;
    };
    for (const Case& c : {Case{gfdNone, gfaPlay, gfaPlay}, Case{gfdDelayStartup, gfaPlay, gfaPlay},
                          Case{gfdDoNotAnimate, gfaPlay, gfaStop}, Case{3, gfaPlay, gfaStop}}) {
        auto gif = host();
        (*gif)->LetDelayAnimation(c.mode);
        // The unknown mode 3 is kept as given, yet behaves like gfdDoNotAnimate.
        EXPECT_EQ((*gif)->DelayAnimation(), c.mode);
        ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
        EXPECT_EQ((*gif)->Action(), c.atLoad) << c.mode;
        gif->Site.ManualTimers().Advance(20);
        EXPECT_EQ((*gif)->Action(), c.after20) << c.mode;
    }
}

TEST_F(AnimatedGifTest, NoAnimationWithoutTimersOneFrameOrDesigner) {
    auto refused = host();
    // Set before the load, so that it covers each timer the control asks for from then on.
    refused->Site.ManualTimers().RefuseTimers = true;
    ASSERT_TRUE((*refused)->LoadAnimatedGIF(write(threeFrames())));
    (*refused)->LetAction(gfaPlay);
    EXPECT_EQ((*refused)->Action(), gfaStop);

    auto single = host();
    EventLog log;
    logFrames(*single, log);
    ASSERT_TRUE((*single)->LoadAnimatedGIF(
        write(GifBytes::FourColours(1, 1).Pixels(0, 0, 1, 1, {2}).Trailer().Data())));
    (*single)->LetAction(gfaPlay);
    EXPECT_EQ((*single)->Action(), gfaStop);
    single->Site.ManualTimers().Advance(10000);
    // Shown at once by the load, never animated.
    EXPECT_EQ(log.Text(), "F1@0");

    // In the designer the GIF loads, but even an explicit Play is turned down and no timer stays
    // behind.
    auto designer = host(false);
    ASSERT_TRUE((*designer)->LoadAnimatedGIF(write(threeFrames())));
    (*designer)->LetAction(gfaPlay);
    EXPECT_EQ((*designer)->Action(), gfaStop);
    EXPECT_EQ(designer->Site.ManualTimers().ActiveTimers(), 0U);
}

TEST_F(AnimatedGifTest, FailedLoadClearsAndLeavesNoTimer) {
    auto gif = host();
    // -1 stands for no GIF loaded; the failed load below must bring it back.
    EXPECT_EQ((*gif)->LoopsRemaining(), -1);
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
    EXPECT_FALSE((*gif)->LoadAnimatedGIF(m_folder.file("missing.gif")));
    EXPECT_EQ((*gif)->FrameCount(), 0);
    EXPECT_EQ((*gif)->LoopsRemaining(), -1);
    // The good load had its decoding still pending, as the clock never moved. The failed load has
    // to drop that timer too.
    EXPECT_EQ(gif->Site.ManualTimers().ActiveTimers(), 0U);
    EXPECT_FALSE((*gif)->LoadAnimatedGIF(m_folder.path()));
    EXPECT_FALSE((*gif)->LoadAnimatedGIF(write({}, "empty.gif")));
    // Eight bytes: the signature and the width. A GIF needs 13 before its first block, so this one
    // ends inside its header.
    EXPECT_FALSE((*gif)->LoadAnimatedGIF(write({'G', 'I', 'F', '8', '9', 'a', 1, 0}, "short.gif")));
    EXPECT_FALSE((*gif)->AnimatedGIF());
}

// One 1 x 1 frame at (12000, 12000) in 43 bytes: sizing the control to its overall size would take gigabytes.
TEST_F(AnimatedGifTest, AFarFrameOffsetFailsTheLoadBeforeTheControlSizesItselfUnlessFramesCameBefore) {
    // The frame itself is a single pixel, but an area that holds it would have to be 12001 pixels
    // wide and high.
    const auto far = GifBytes::Header().Tiny(12000, 12000, 1, 1).Trailer().Data();
    auto gif = host();
    (*gif)->LetStretch(gfsActualSize);
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
    // The container measures in units of 15 to the pixel, so 2 pixels are 30.
    EXPECT_EQ(gif->Site.ExtenderValues.Width, 30) << "2 pixels";
    EXPECT_FALSE((*gif)->LoadAnimatedGIF(write(far, "far.gif")));
    EXPECT_EQ((*gif)->FrameCount(), 0);
    EXPECT_EQ((*gif)->ActualWidth(), 0);
    // Still the width from the good load: the failure comes before the control asks its container
    // for another size.
    EXPECT_EQ(gif->Site.ExtenderValues.Width, 30);
    EXPECT_LE(gif->Surface().Width(), 30);
    // A form's stored bytes fail the same way.
    cPropertyBag form;
    form.WriteProperty("GIF", PropertyBytes(far));
    form.WriteProperty("Stretch", int32_t{gfsActualSize});
    // A fresh control, so that only the stored bytes and not the earlier loads decide the result.
    auto read = host();
    read->Control().ReadProperties(form);
    EXPECT_EQ((*read)->FrameCount(), 0);
    EXPECT_LE(read->Surface().Width(), 30);
    // The same far frame after good ones ends the frames there; the control sizes itself to the good ones.
    const auto late = GifBytes::FourColours(2, 1)
                          .Control(1, 10).Pixels(0, 0, 2, 1, {1, 1})
                          .Control(1, 20).Pixels(0, 0, 2, 1, {2, 2})
                          .Control(1, 30).Tiny(12000, 12000, 1, 1)
                          .Trailer()
                          .Data();
    // Loaded into the control that has just failed, which shows that a failure does not spoil
    // later loads. The third frame is the far one and is dropped with all that follows it.
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(late, "late.gif")));
    EXPECT_EQ((*gif)->FrameCount(), 2);
    EXPECT_EQ((*gif)->ActualWidth(), 30) << "2 pixels";
    EXPECT_EQ((*gif)->ActualHeight(), 15) << "1 pixel";
}

TEST_F(AnimatedGifTest, HandlerErrorsInTicksStayInside) {
    auto gif = host();
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames())));
    auto connection = (*gif)->Events().FrameChanged.Connect([](int32_t) { throw ComError::Standard(ceOverflow, "host"); });
    // 200 ms cover the decoding and two frame changes, at 120 and 170 ms, so the handler throws
    // more than once and the ticks must go on after the first error.
    EXPECT_NO_THROW(gif->Site.ManualTimers().Advance(200));
    EXPECT_NO_THROW(gif->Control().Paint());
}

TEST_F(AnimatedGifTest, PropertyRules) {
    auto gif = host();
    (*gif)->LetMinFrameDelay(5);
    // Delays are held within 10 to 32700 ms.
    EXPECT_EQ((*gif)->MinFrameDelay(), 10);
    (*gif)->LetMinFrameDelay(40000);
    EXPECT_EQ((*gif)->MinFrameDelay(), 32700);
    (*gif)->LetLoops(-3);
    // A negative count loses its sign.
    EXPECT_EQ((*gif)->Loops(), 3);
    (*gif)->LetStretch(7);
    // Stretch and Mirrored replace unknown values by a fixed one, whereas DelayAnimation below
    // keeps what it is given.
    EXPECT_EQ((*gif)->Stretch(), gfsScaleAlways);
    (*gif)->LetMirrored(4);
    EXPECT_EQ((*gif)->Mirrored(), gfmNone);
    (*gif)->LetDelayAnimation(3);
    EXPECT_EQ((*gif)->DelayAnimation(), 3);
    EXPECT_EQ((*gif)->ActualWidth(), 0);
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(write(threeFrames(4))));
    // The count stored in the file replaces the 3 set before the load.
    EXPECT_EQ((*gif)->Loops(), 4);
    EXPECT_EQ((*gif)->ActualWidth(), 30);
    gif->Site.AmbientValues.ScaleUnits = "Pixel";
    // ActualWidth and ActualHeight follow the container's unit when asked: the height of 1 pixel
    // is 1 here and would be 15 in the default unit.
    EXPECT_EQ((*gif)->ActualHeight(), 1);
}

TEST_F(AnimatedGifTest, PersistsAndReadsLoopsWithTheFilesCount) {
    // Designed: a picture assigned in the designer sizes the control to the GIF and is kept.
    auto source = host();
    ASSERT_TRUE((*source)->LoadAnimatedGIF(write(threeFrames(7))));
    const ComPtr<_StdPicture> picture = (*source)->AnimatedGIF();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Pixels().Pixel(1, 0), kRed);

    auto designer = host(false);
    (*designer)->SetAnimatedGIF(picture);
    // The picture brings over only the frame that was showing, not the three frames of its source.
    EXPECT_EQ((*designer)->FrameCount(), 1);
    EXPECT_EQ(designer->Site.ExtenderValues.Width, 30);
    EXPECT_EQ(designer->Site.ExtenderValues.Height, 15);
    cPropertyBag bag;
    designer->Control().WriteProperties(bag);
    EXPECT_TRUE(bag.Contains("GIF"));
    // The source file's count of 7 does not end up in the designed form.
    EXPECT_FALSE(bag.Contains("Loops"));

    // At run time the form's bytes load and play; a picture assigned now changes nothing.
    auto gif = host();
    (*gif)->LetStretch(gfsActualSize);
    cPropertyBag full;
    (*gif)->LetMinFrameDelay(60);
    full.WriteProperty("GIF", PropertyBytes(threeFrames(7)));
    full.WriteProperty("Stretch", int32_t{gfsActualSize});
    gif->Control().ReadProperties(full);
    EXPECT_EQ((*gif)->FrameCount(), 3);
    EXPECT_EQ((*gif)->Loops(), 7);
    // The bag has no entry for the delay, so reading it leaves the value set beforehand.
    EXPECT_EQ((*gif)->MinFrameDelay(), 60);
    EXPECT_EQ((*gif)->Action(), gfaPlay);
    (*gif)->SetAnimatedGIF(picture);
    // Had the picture been taken, there would be one frame, as in the designer above.
    EXPECT_EQ((*gif)->FrameCount(), 3);
    gif->Site.ManualTimers().Advance(20 + 100);
    gif->Control().Paint();
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kGreen);

    cPropertyBag saved;
    (*gif)->LetLoops(0);
    gif->Control().WriteProperties(saved);
    auto again = host();
    again->Control().ReadProperties(saved);
    // Loops 0 is not written, so it reads back as the file's own count... but the bytes went at run time.
    EXPECT_EQ((*again)->FrameCount(), 0);
    auto reread = host();
    // The same bag with the bytes put back. Since the 0 was never written, the 7 from the file
    // applies.
    saved.WriteProperty("GIF", PropertyBytes(threeFrames(7)));
    reread->Control().ReadProperties(saved);
    EXPECT_EQ((*reread)->Loops(), 7);
}

TEST_F(AnimatedGifTest, MirroredFramesAndPicture) {
    auto gif = host(true, 4, 1);
    (*gif)->LetDelayAnimation(gfdDoNotAnimate);
    (*gif)->LetStretch(gfsActualSize);
    // Frame 1 is four pixels of index 0, black; frame 2 covers just the left two with red and
    // blue. The lopsided picture makes a mirrored result differ at every pixel checked.
    ASSERT_TRUE((*gif)->LoadAnimatedGIF(
        write(GifBytes::FourColours(4, 1).Control(1).Pixels(0, 0, 4, 1, {0, 0, 0, 0})
                  .Control(1).Pixels(0, 0, 2, 1, {1, 3}).Trailer().Data())));
    gif->Site.ManualTimers().Advance(20);
    (*gif)->LetAction(gfaForward);
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kRed);
    EXPECT_EQ(gif->Surface().Pixel(1, 0), kBlue);
    (*gif)->LetMirrored(gfmHorizontal);
    // The row red, blue, black, black becomes black, black, blue, red: the whole picture is turned
    // over, so the small frame moves to the right edge.
    EXPECT_EQ(gif->Surface().Pixel(3, 0), kRed);
    EXPECT_EQ(gif->Surface().Pixel(2, 0), kBlue);
    EXPECT_EQ(gif->Surface().Pixel(0, 0), 0);
    const ComPtr<_StdPicture> picture = (*gif)->AnimatedGIF();
    ASSERT_TRUE(picture);
    // The picture holds the frame's own 2 pixels and not the 4 of the whole GIF, and they are
    // mirrored within that width.
    EXPECT_EQ(picture->Pixels().Width(), 2);
    EXPECT_EQ(picture->Pixels().Pixel(0, 0), kBlue);
    (*gif)->LetMirrored(gfmNone);
    EXPECT_EQ(gif->Surface().Pixel(0, 0), kRed);
}

TEST_F(AnimatedGifTest, PlaysInARealWindow) {
    // CreateObject finds the control through its registration, so this first makes sure that the
    // registered server is the library under test. The path is made canonical because links could
    // give the same file another name.
    EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, ComRegistration::ClassKey(AnimatedGifProgId),
                                         ComRegistration::ServerValue, ""),
              std::filesystem::canonical(libraryPath).string());
    // Qt needs its application object before the first widget is made.
    ensureQtApp(true);
    QWidget form;
    // The form is the parent and deletes the host, hence the plain pointer.
    auto* host = new cControlHostWidget(CreateObject<_uAnimatedGif>(AnimatedGifProgId).query<IUnknown>(), &form);
    host->InitProperties();
    host->setGeometry(0, 0, 20, 20);
    form.resize(40, 40);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    const auto gif = host->Object().query<_uAnimatedGif>();
    std::vector<int32_t> shown;
    auto connection = gif->Events().FrameChanged.Connect([&shown](int32_t k) { shown.push_back(k); });
    ASSERT_TRUE(gif->LoadAnimatedGIF(write(threeFrames())));
    // Scaled to the window: 2 x 1 in 20 x 20 gives 20 x 10.
    EXPECT_EQ(host->height(), 10);
    // Lowers the floor for the 0 ms of frame 2, so that frame 3 follows it almost at once.
    gif->LetMinFrameDelay(10);
    QElapsedTimer clock;
    clock.start();
    // Waits for the event, not for a fixed time, so a slow machine only takes longer. Frame 3 then
    // stays for 2000 ms, which leaves time to pause on it.
    while (clock.elapsed() < kPatienceMs && std::find(shown.begin(), shown.end(), 3) == shown.end()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_NE(std::find(shown.begin(), shown.end(), 3), shown.end());
    gif->LetAction(gfaPause);
    QApplication::processEvents();
    // Takes the last frame reported instead of assuming 3, so the check holds even if the
    // animation moved on before the pause.
    const int32_t frame = shown.back();
    // QColor wants red, green and blue apart, so the &HBBGGRR value is split from its low byte
    // upwards. Point (5, 5) is the middle row of the 10 pixel high control.
    EXPECT_EQ(ScreenPixels(host).pixelColor(5, 5),
              QColor(kFrameColour[frame] & 0xFF, (kFrameColour[frame] >> 8) & 0xFF, kFrameColour[frame] >> 16));
    const auto picture = gif->AnimatedGIF();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Pixels().Pixel(0, 0), kFrameColour[frame]);
    cPropertyBag bag;
    host->WriteProperties(bag);
    // MinFrameDelay is stored under the name Delay.
    EXPECT_EQ(bag.Read<int32_t>("Delay", 0), 10);
}

// The display on screen, 20 x 10 pixels in its form: a 2 x 1 GIF fills it at scale 10 without resizing it,
// so no paint comes of a new size. The Qt application is made first.
class GifWindow {
public:
    // Has the form exposed before anything is loaded, because Shown() reads the screen and would
    // find nothing of a window not yet there.
    GifWindow() {
        Host = new cControlHostWidget(CreateObject<IUnknown>(AnimatedGifProgId), &Form);
        Host->InitProperties();
        Host->setGeometry(0, 0, 20, 10);
        Gif = Host->Object().query<_uAnimatedGif>();
        Form.resize(40, 40);
        Form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form, kPatienceMs));
    }

    // What the screen shows at the left and right halves of the picture: "red green", "back" for the
    // container's background.
    std::string Shown() {
        const QImage pixels = ScreenPixels(Host);
        std::string text;
        // The middles of the two 10 x 10 squares that the pixels of a 2 x 1 GIF become, well away
        // from the edge between them.
        for (const QPoint at : {QPoint(5, 5), QPoint(15, 5)}) {
            const QColor colour = pixels.pixelColor(at);
            // Packs the colour as &HBBGGRR to match the constants: pure blue gives 255 << 16 =
            // 0xFF0000. A colour that matches none of the three counts as background.
            const int32_t ole = colour.red() | colour.green() << 8 | colour.blue() << 16;
            const char* name = ole == kRed ? "red" : ole == kGreen ? "green" : ole == kBlue ? "blue" : "back";
            text.append(text.empty() ? "" : " ").append(name);
        }
        return text;
    }

    // Declared before Gif, so it is destroyed after it: the reference to the control is released
    // first, then the form deletes the host.
    QWidget Form;
    cControlHostWidget* Host;
    ComPtr<_uAnimatedGif> Gif;
};

// Frame 1 red and green for 10 s, frame 2 blue and green, frame 3 all blue.
std::vector<uint8_t> slowStart() {
    // The 10 s keep frame 1 in place while a test looks at it. Its halves differ, as do those of
    // frame 2, so that mirroring can be seen.
    return GifBytes::FourColours(2, 1).Control(1, 1000).Pixels(0, 0, 2, 1, {1, 2})
        .Control(1, 5).Pixels(0, 0, 2, 1, {3, 2})
        .Control(1, 5).Pixels(0, 0, 2, 1, {3, 3})
        .Trailer()
        .Data();
}

TEST_F(AnimatedGifTest, InAWindowEveryLoadShowsAtOnce) {
    ensureQtApp(true);
    for (const int32_t mode : {gfdNone, gfdDelayStartup, gfdDoNotAnimate}) {
        GifWindow window;
        window.Gif->LetDelayAnimation(mode);
        // One frame is shown at once in every case: the old picture.
        ASSERT_TRUE(window.Gif->LoadAnimatedGIF(
            write(GifBytes::FourColours(2, 1).Pixels(0, 0, 2, 1, {3, 3}).Trailer().Data())));
        EXPECT_EQ(window.Shown(), "blue blue") << mode;
        ASSERT_TRUE(window.Gif->LoadAnimatedGIF(write(slowStart())));
        // There is no wait between the load and this reading, so the load itself has to bring
        // frame 1 to the screen in place of the blue picture.
        EXPECT_EQ(window.Shown(), "red green") << "frame 1 of several, mode " << mode;
        EXPECT_FALSE(window.Gif->LoadAnimatedGIF(m_folder.file("missing.gif")));
        EXPECT_EQ(window.Shown(), "back back") << "a failed load shows nothing, mode " << mode;
    }
}

TEST_F(AnimatedGifTest, InAWindowForwardWhileTheRestWaitsForDecodingShowsThemMirrored) {
    ensureQtApp(true);
    GifWindow window;
    window.Gif->LetMirrored(gfmHorizontal);
    ASSERT_TRUE(window.Gif->LoadAnimatedGIF(write(slowStart())));
    // Before the event loop runs: the rest of the frames still wait for their decoding.
    window.Gif->LetAction(gfaForward);
    // Frame 2 is blue and green, so mirrored it reads green, blue. Forward cannot wait for the
    // timer and needs that frame decoded on the spot.
    EXPECT_EQ(window.Shown(), "green blue");
    window.Gif->LetAction(gfaForward);
    window.Gif->LetAction(gfaForward);
    // Two steps lead over frame 3 back to frame 1. Turned over a second time, it would read "red
    // green" again.
    EXPECT_EQ(window.Shown(), "green red") << "frame 1 again, mirrored once";
}

TEST_F(AnimatedGifTest, InAWindowDoNotAnimateStaysStillThroughChangesWhileTheRestWaitsForDecoding) {
    ensureQtApp(true);
    // A change made between the load and the decoding, and what the screen must show afterwards.
    struct Case {
        const char* name;
        std::function<void(GifWindow&)> change;
        std::string shown;
    };
    const Case cases[] = {
        {"Mirrored", [](GifWindow& w) { w.Gif->LetMirrored(gfmHorizontal); }, "green red"},
        {"Stretch", [](GifWindow& w) { w.Gif->LetStretch(gfsStretch); }, "red green"},
        {"hidden and shown", [](GifWindow& w) { w.Host->hide(); w.Host->show(); }, "red green"},
        {"paused", [](GifWindow& w) { w.Gif->LetAction(gfaPause); }, "red green"},
    };
    for (const Case& c : cases) {
        GifWindow window;
        window.Gif->LetDelayAnimation(gfdDoNotAnimate);
        window.Gif->LetMinFrameDelay(10);
        // Both frames last 10 ms and frame 2 is all blue, so 200 ms would be enough for many
        // changes if the animation started by mistake.
        ASSERT_TRUE(window.Gif->LoadAnimatedGIF(write(GifBytes::FourColours(2, 1)
                                                          .Control(1, 1)
                                                          .Pixels(0, 0, 2, 1, {1, 2})
                                                          .Control(1, 1)
                                                          .Pixels(0, 0, 2, 1, {3, 3})
                                                          .Trailer()
                                                          .Data())));
        c.change(window);
        // Short on purpose: it does not start playing.
        QTest::qWait(200);
        // The pause also ends as gfaStop, not gfaPause, since the mode never let the animation
        // start.
        EXPECT_EQ(window.Gif->Action(), gfaStop) << c.name;
        EXPECT_EQ(window.Shown(), c.shown) << c.name;
        // The host's own word plays it.
        window.Gif->LetAction(gfaPlay);
        // Shows that the control was held still by its mode and has not lost the ability to play
        // through the change.
        EXPECT_EQ(window.Gif->Action(), gfaPlay) << c.name;
    }
}

} // namespace
