/*
 * Makes tone files in a temporary folder, runs them through one copy engine and judges the results
 * from outside by probing and decoding what was written. Whole copies go through CopyAudioFile;
 * joins go through CreateDestinationFile, then AddFile for each source, then FinishDestAudioFile
 * or AbandonDestAudioFile. Levels and switches set on the engine last from one copy to the next
 * within a test, while each test gets its own engine and folder. Counts of the files in the folder
 * show whether a copy left a temporary file behind.
 */
#include "platform/audio/AudioFormat.h"
#include "server/audio/cCopyAudioFileNCT.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace audiotest;

namespace {

// A rate or channel count of 0 is a valid argument here: the copy then takes that value from the
// source.
std::shared_ptr<AudioFormat> wavFormat(int rate, int channels, int tag = wftPCM) {
    auto f = std::make_shared<AudioFormat>();
    f->FormatType(aftWAV);
    f->SampleRate(rate);
    f->Channels(channels);
    f->FormatTag(tag);
    return f;
}

// Also builds formats meant to fail, such as type 0, and a WMA format with zeros whose values come
// from a profile instead.
std::shared_ptr<AudioFormat> codedFormat(int32_t type, int rate, int channels, int kbits) {
    auto f = std::make_shared<AudioFormat>();
    f->FormatType(type);
    f->SampleRate(rate);
    f->Channels(channels);
    f->BitRate(kbits);
    return f;
}

// The peak of the decoded audio from one time to another (seconds), in percent of full scale.
double peakPercentBetween(const Decoded& d, int rate, double from, double to) {
    // The time is cut to a whole frame before the channels are multiplied in, so the index falls
    // on a frame's first sample: 0.5 s at 44100 Hz in stereo is frame 22050, index 44100. The
    // times must not be negative, because the result is unsigned.
    const auto first = static_cast<size_t>(from * rate) * static_cast<size_t>(d.channels);
    const auto last =
        std::min(d.samples.size(), static_cast<size_t>(to * rate) * static_cast<size_t>(d.channels));
    // Stays 0 if the span is empty or starts past the end of the audio. A test that expects only
    // an upper limit would therefore also pass on audio that is too short, so the tests check the
    // frame count as well.
    int peak = 0;
    for (size_t i = first; i < last; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(d.samples[i])));
    }
    return peak * 100.0 / 32767.0;
}

// Counts the direct entries of the folder without going into subfolders. The empty braces become
// the end iterator. A folder that does not exist throws.
size_t filesIn(const std::string& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// GoogleTest builds a new fixture for each test, so no setting or file carries over. Members are
// destroyed in reverse order, so the engine goes before the folder and the registry it was built
// after.
class CopyEngine : public ::testing::Test {
protected:
    // Three files are in the folder before any test body runs, and every expected file count
    // starts from them. Both tones last 2 s and peak at 50 %, which is where the expected lengths
    // and levels come from.
    void SetUp() override {
        writeToneWav(m_dir.file("stereo.wav"), {44100, 2, 2.0, 50.0});
        writeToneWav(m_dir.file("mono.wav"), {22050, 1, 2.0, 50.0});
        // Each line gives a number, kbit/s, rate, channels and a name. A profile is picked by its
        // number and not by its position: 8 is the second line and gives 44100 Hz stereo.
        std::ofstream(m_dir.file("hub.prx"))
            << "2 64 44100 2 Preview\n8 128 44100 2 Link\n1 32 22050 1 Voice\n";
    }
    // Copies a whole source without its tags. The pointer is taken by value, so a format the
    // engine puts in its place stays in here, but a change to the object it points to would be
    // seen by the caller.
    int32_t copy(const std::string& src, const std::string& dst, std::shared_ptr<AudioFormat> format) {
        float start = -1, end = -1;
        return m_engine.CopyAudioFile(m_dir.file(src), m_dir.file(dst), format, start, end, false);
    }
    TempRegistry m_registry;
    TempFolder m_dir;
    cCopyAudioFileNCT m_engine;
};

// Every case writes to the same path, so each copy after the first also replaces an existing file.
// The .bin ending shows that the format object, and not the file name, decides what is written.
TEST_F(CopyEngine, CopiesIntoEveryFormatAtTheRateAndChannelsAsked) {
    struct Case {
        const char* name;
        const char* source;
        // A function and not a ready object, so that each case builds its format when its turn
        // comes and the profile case can be given the path of hub.prx.
        std::function<std::shared_ptr<AudioFormat>(const std::string& prx)> format;
        const char* codec;
        int rate;
        int channels;
    };
    const Case cases[] = {
        {"wav pcm", "stereo.wav", [](auto&) { return wavFormat(44100, 2); }, "pcm_s16le", 44100, 2},
        {"wav pcm mono to stereo", "mono.wav", [](auto&) { return wavFormat(48000, 2); }, "pcm_s16le", 48000,
         2},
        {"wav ima adpcm", "stereo.wav", [](auto&) { return wavFormat(22050, 1, wftIMAADPCM); },
         "adpcm_ima_wav", 22050, 1},
        {"mp3", "mono.wav", [](auto&) { return codedFormat(aftMP3, 44100, 2, 128); }, "mp3", 44100, 2},
        {"mp2", "stereo.wav", [](auto&) { return codedFormat(aftMP2, 48000, 2, 192); }, "mp2", 48000, 2},
        {"ogg", "stereo.wav", [](auto&) { return codedFormat(aftOGG, 44100, 1, 96); }, "vorbis", 44100, 1},
        {"wma profile", "mono.wav",
         [](auto& prx) {
             auto f = codedFormat(aftWMA, 0, 0, 0);
             f->ProfileFile(prx);
             // Must match a number in hub.prx. The zeros given for rate and channels are filled
             // from that profile, hence the 44100 and 2 expected below although the source is
             // 22050 Hz mono.
             f->WMAProfileNumber(8);
             return f;
         },
         "wmav2", 44100, 2},
        {"wma own values", "stereo.wav",
         [](auto&) {
             auto f = std::make_shared<AudioFormat>();
             int32_t spare = 0;
             f->SetWMAParameters(32, 22050, 1, spare);
             return f;
         },
         "wmav2", 22050, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dst = m_dir.file("out.bin");
        auto format = c.format(m_dir.file("hub.prx"));
        // -1 for both asks for the whole source. The call writes the range it used back into them,
        // here 0 and 2, so they have to be set again before every copy.
        float start = -1, end = -1;
        ASSERT_EQ(m_engine.CopyAudioFile(m_dir.file(c.source), dst, format, start, end, false), 0)
            << m_engine.GetLastErrorDescription();
        EXPECT_EQ(start, 0.0f);
        EXPECT_NEAR(end, 2.0f, 0.001f);
        EXPECT_EQ(m_engine.LastErrorCode(), 0);
        EXPECT_EQ(m_engine.GetLastErrorDescription(), "No problem");
        // The engine names its source and destination only while it works on them; both are empty
        // again once the copy has ended.
        EXPECT_TRUE(m_engine.SourceFilename().empty());
        EXPECT_TRUE(m_engine.DestFileName().empty());
        EXPECT_NEAR(m_engine.DestinationDuration(), 2.0, 0.05);
        const Probe p = probe(dst);
        EXPECT_EQ(p.codec, c.codec);
        EXPECT_EQ(p.rate, c.rate);
        EXPECT_EQ(p.channels, c.channels);
        const Decoded d = decode(dst, c.channels);
        // Coded formats may add or lose some audio at the ends, so 3200 frames are allowed, about
        // 73 ms at 44100 Hz. The peak may likewise move by 6 points, as lossy coding changes
        // single samples.
        EXPECT_NEAR(static_cast<double>(d.frames()), 2.0 * c.rate, 2048 + 1152);
        EXPECT_NEAR(d.peakPercent(), 50.0, 6.0);
        // The three files from SetUp and out.bin.
        EXPECT_EQ(filesIn(m_dir.path()), 4u) << "no temporary file left";
    }
}

// Eight rates with one and two channels make 16 copies, so the source is cut to 0.2 s to keep them
// quick. All start from 44100 Hz stereo, so most also convert the rate or the channels.
TEST_F(CopyEngine, WritesImaAdpcmAtEveryAllowedRate) {
    writeToneWav(m_dir.file("short.wav"), {44100, 2, 0.2, 50.0});
    for (const int rate : {8000, 11025, 22050, 32000, 33075, 44100, 48000, 96000}) {
        for (const int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            ASSERT_EQ(copy("short.wav", "ima.wav", wavFormat(rate, channels, wftIMAADPCM)), 0)
                << m_engine.GetLastErrorDescription();
            const Probe p = probe(m_dir.file("ima.wav"));
            EXPECT_EQ(p.codec, "adpcm_ima_wav");
            EXPECT_EQ(p.rate, rate);
            EXPECT_EQ(p.channels, channels);
        }
    }
}

// A refusal must give the same code from the call and from LastErrorCode, the matching text, no
// destination file and a cleared source name. The cases share one engine, so each also shows that
// the refusal before it left nothing in the way.
TEST_F(CopyEngine, RefusesWhatItCannotWriteWithItsCodeAndText) {
    struct Case {
        const char* name;
        std::string source;
        std::shared_ptr<AudioFormat> format;
        int32_t code;
        const char* text;
    };
    std::ofstream(m_dir.file("text.wav")) << "not audio";
    // Audio that can be read but is none of the six kinds.
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -i " + quote(m_dir.file("mono.wav")) + " " +
                    quote(m_dir.file("t.flac"))));
    // The order of the checks shows in the pairs. The same t.flac gives -1 with a format but -11
    // without one, because a missing format is taken from the source and this source has none to
    // give. A rate outside the allowed list is -3, whereas an allowed rate that the chosen coder
    // cannot take is -10.
    const Case cases[] = {
        {"missing source", "missing.wav", wavFormat(44100, 2), -1, "The source file was invalid"},
        {"unreadable source", "text.wav", wavFormat(44100, 2), -5, "The source file could not be opened"},
        {"unrecognised source", "t.flac", wavFormat(44100, 2), -1, "The source file was invalid"},
        {"no format", "t.flac", nullptr, -11, "No Destination Audio Format was supplied"},
        {"type 0", "stereo.wav", codedFormat(0, 44100, 2, 0), -12,
         "The Destination Audio Format Type was invalid"},
        {"33000 Hz", "stereo.wav", wavFormat(33000, 2), -3, "The sample rate was invalid"},
        {"3 channels", "stereo.wav", wavFormat(44100, 3), -4, "The number of channels was invalid"},
        {"mp3 at 33075 Hz", "stereo.wav", codedFormat(aftMP3, 33075, 2, 128), -10,
         "The destination file could not be created"},
        {"mp3 at 96000 Hz", "stereo.wav", codedFormat(aftMP3, 96000, 2, 128), -10,
         "The destination file could not be created"},
        {"mp2 at 8000 Hz", "stereo.wav", codedFormat(aftMP2, 8000, 1, 64), -10,
         "The destination file could not be created"},
        {"mp2 at 11025 Hz", "stereo.wav", codedFormat(aftMP2, 11025, 1, 64), -10,
         "The destination file could not be created"},
        {"mp2 at 33075 Hz", "stereo.wav", codedFormat(aftMP2, 33075, 2, 128), -10,
         "The destination file could not be created"},
        {"wma at 96000 Hz", "stereo.wav",
         [] {
             auto f = std::make_shared<AudioFormat>();
             int32_t spare = 0;
             f->SetWMAParameters(128, 96000, 2, spare);
             return f;
         }(),
         -10, "The destination file could not be created"},
    };
    for (const auto& c : cases) {
        // The table is const and the call needs a pointer it can replace, so each case hands over
        // its own copy.
        auto format = c.format;
        float start = -1, end = -1;
        EXPECT_EQ(
            m_engine.CopyAudioFile(m_dir.file(c.source), m_dir.file("out.bin"), format, start, end, false),
            c.code)
            << c.name;
        EXPECT_EQ(m_engine.LastErrorCode(), c.code) << c.name;
        EXPECT_EQ(m_engine.GetLastErrorDescription(), c.text) << c.name;
        EXPECT_FALSE(std::filesystem::exists(m_dir.file("out.bin"))) << c.name;
        EXPECT_TRUE(m_engine.SourceFilename().empty()) << c.name;
    }
    // The engine still works after all the refusals, and 33075 Hz is refused above for MP3 and MP2
    // only, not as a rate.
    EXPECT_EQ(copy("stereo.wav", "ok.wav", wavFormat(33075, 2)), 0) << "33075 Hz is allowed";
    EXPECT_EQ(probe(m_dir.file("ok.wav")).rate, 33075);
}

TEST_F(CopyEngine, CompletesACopyOfTheCallersFormatAndHandsBackAClonedSourceFormat) {
    // Both values are 0, so the copy has to take 22050 Hz and one channel from mono.wav. It does
    // so on a copy of its own, since this object is shared with the helper and a change would show
    // here.
    auto shared = wavFormat(0, 0);
    EXPECT_EQ(copy("mono.wav", "a.wav", shared), 0);
    EXPECT_EQ(shared->SampleRate(), 0) << "the caller's object is left alone";
    EXPECT_EQ(shared->Channels(), 0);
    const Probe p = probe(m_dir.file("a.wav"));
    EXPECT_EQ(p.rate, 22050);
    EXPECT_EQ(p.channels, 1);

    // With no format at all the source's own is used, and the caller's pointer is set to it.
    std::shared_ptr<AudioFormat> none;
    float start = -1, end = -1;
    ASSERT_EQ(m_engine.CopyAudioFile(m_dir.file("mono.wav"), m_dir.file("b.wav"), none, start, end, false),
              0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->FormatType(), aftWAV);
    EXPECT_EQ(none->SampleRate(), 22050);
    EXPECT_EQ(none->Channels(), 1);
    EXPECT_EQ(none->FormatTag(), wftPCM);
}

TEST_F(CopyEngine, CopiesBetweenStartAndEndTimesAndChecksThem) {
    auto f = wavFormat(44100, 2);
    float start = 0.5f, end = 1.5f;
    ASSERT_EQ(m_engine.CopyAudioFile(m_dir.file("stereo.wav"), m_dir.file("part.wav"), f, start, end, false),
              0);
    // 0.5 s to 1.5 s is one second, which is exactly 44100 frames; PCM at an unchanged rate needs
    // no tolerance.
    EXPECT_EQ(decode(m_dir.file("part.wav"), 2).frames(), 44100);

    struct Case {
        float start, end;
        int32_t code;
    };
    // The source lasts 2 s. The start is checked first, so 10 to 5 gives -6 although its end is
    // wrong too; then an end past the source gives -7, and an end before the start -8. A start
    // equal to the length is allowed. Keep 2 to 2 last, because the check after the loop reads the
    // file that it wrote.
    const Case cases[] = {{10, 5, -6}, {-0.5f, 1, -6}, {1, 5, -7}, {1.5f, 1.0f, -8}, {2, 2, 0}};
    for (const auto& c : cases) {
        float s = c.start, e = c.end;
        EXPECT_EQ(m_engine.CopyAudioFile(m_dir.file("stereo.wav"), m_dir.file("t.wav"), f, s, e, false),
                  c.code)
            << c.start << " " << c.end;
    }
    EXPECT_EQ(decode(m_dir.file("t.wav"), 2).frames(), 0) << "start = end copies nothing";
}

TEST_F(CopyEngine, RaisesEachPercentageOnceAndCancelLeavesTheOlderFile) {
    // Notes each event in order. It asks to cancel only from the progress of the writing pass, and
    // cancelAt can be changed between copies. The engine keeps its address, so it has to live as
    // long as copies are made.
    struct Recorder : cCopyAudioFileNCTEvents {
        std::vector<std::string> events;
        std::function<bool(int16_t)> cancelAt = [](int16_t) { return false; };
        void ScanAudioStart(bool&) override { events.push_back("scan start"); }
        void ScanAudioProgress(int16_t p, bool&) override { events.push_back("scan " + std::to_string(p)); }
        void ScanAudioEnd() override { events.push_back("scan end"); }
        void AddAudioStart(bool&) override { events.push_back("add start"); }
        void AddAudioProgress(int16_t p, bool& cancel) override {
            events.push_back("add " + std::to_string(p));
            cancel = cancelAt(p);
        }
        void AddAudioEnd() override { events.push_back("add end"); }
    } recorder;
    auto& events = recorder.events;
    m_engine.setEvents(&recorder);
    // Normalising needs the source's peak before anything is written, so it adds the scan pass and
    // its events ahead of the writing pass. The 2 s source is handled a second at a time, which
    // gives 0, 50 and 100.
    m_engine.Normalise(true);
    m_engine.NormalisePercentage(75);
    ASSERT_EQ(copy("stereo.wav", "n.wav", wavFormat(44100, 2)), 0);
    const std::vector<std::string> expected = {"scan start", "scan 0", "scan 50", "scan 100", "scan end",
                                               "add start",  "add 0",  "add 50",  "add 100",  "add end"};
    EXPECT_EQ(events, expected);

    // Made unlike anything the copy would write (8000 Hz, mono, 0.25 s, 10 %), so that a replaced
    // or half-written file could not pass for the older one.
    writeToneWav(m_dir.file("old.wav"), {8000, 1, 0.25, 10.0});
    const auto before = decode(m_dir.file("old.wav"), 1).samples;
    // Cancels at the first progress event, 0 %. The code -14 has no text of its own, so the
    // description falls back to naming the number.
    recorder.cancelAt = [](int16_t) { return true; };
    EXPECT_EQ(copy("stereo.wav", "old.wav", wavFormat(44100, 2)), -14);
    EXPECT_EQ(m_engine.GetLastErrorDescription(), "Unknown problem, the code was -14");
    EXPECT_EQ(decode(m_dir.file("old.wav"), 1).samples, before) << "the older file is kept";
    EXPECT_EQ(copy("stereo.wav", "new.wav", wavFormat(44100, 2)), -14);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("new.wav")));
    // The three files from SetUp, n.wav and old.wav.
    EXPECT_EQ(filesIn(m_dir.path()), 5u) << "no temporary file left";

    // Cancel in the closing event turns a complete copy into -14.
    recorder.cancelAt = [](int16_t p) { return p == 100; };
    EXPECT_EQ(copy("stereo.wav", "late.wav", wavFormat(44100, 2)), -14);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("late.wav")));
}

TEST_F(CopyEngine, NormalisesToThePercentageAndAutoTopDropsLeadingSilence) {
    m_engine.Normalise(true);
    m_engine.NormalisePercentage(75);
    ASSERT_EQ(copy("stereo.wav", "loud.mp3", codedFormat(aftMP3, 44100, 2, 192)), 0);
    // The 50 % tone is raised by half to reach 75 %. MP3 is given 5 points for its coding loss,
    // while the PCM copy below has to come within 1, even with its rate and channels halved.
    EXPECT_NEAR(decode(m_dir.file("loud.mp3"), 2).peakPercent(), 75.0, 5.0);
    ASSERT_EQ(copy("stereo.wav", "loud.wav", wavFormat(22050, 1)), 0);
    EXPECT_NEAR(decode(m_dir.file("loud.wav"), 1).peakPercent(), 75.0, 1.0);
    // The setting would otherwise stay on for the copies that follow.
    m_engine.Normalise(false);

    // 3 s in all, of which the first 1.5 s are silent. Audio is dropped until it passes the
    // threshold of 10, so 1.5 s remain, 66150 frames; the 200 frames allowed are under 5 ms.
    writeToneWav(m_dir.file("late.wav"), {44100, 2, 3.0, 50.0, 440.0, 1.5});
    m_engine.AutoTop(true);
    m_engine.AutoTopThreshold(10);
    ASSERT_EQ(copy("late.wav", "topped.wav", wavFormat(44100, 2)), 0);
    EXPECT_NEAR(static_cast<double>(decode(m_dir.file("topped.wav"), 2).frames()), 1.5 * 44100, 200);

    // Nothing here ever passes the threshold, so everything is dropped. That still counts as
    // success and leaves a readable file with no frames.
    writeToneWav(m_dir.file("silent.wav"), {44100, 2, 1.0, 0.0});
    ASSERT_EQ(copy("silent.wav", "nothing.wav", wavFormat(44100, 2)), 0);
    EXPECT_EQ(decode(m_dir.file("nothing.wav"), 2).frames(), 0);
}

TEST_F(CopyEngine, JoinsSourcesMixingTheRetainedTailUnderTheNext) {
    float s = -1, e = -1, retain = 0;
    EXPECT_EQ(m_engine.AddFile(m_dir.file("stereo.wav"), s, e, retain), -2) << "no destination open";
    m_engine.AbandonDestAudioFile(); // nothing open: nothing happens

    auto f = wavFormat(44100, 2);
    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("joined.wav"), f), 0);
    EXPECT_EQ(m_engine.DestFileName(), m_dir.file("joined.wav"));
    // The last 0.5 s of this source is held back and not written yet; the next source is mixed
    // onto it. That makes 2 + 2 - 0.5 = 3.5 s.
    s = -1, e = -1, retain = 0.5f;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("stereo.wav"), s, e, retain), 0);
    s = -1, e = -1, retain = 0;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("mono.wav"), s, e, retain), 0);
    m_engine.FinishDestAudioFile();
    EXPECT_TRUE(m_engine.DestFileName().empty());
    // 2 s and 2 s with the last half second of the first under the start of the second.
    EXPECT_NEAR(static_cast<double>(decode(m_dir.file("joined.wav"), 2).frames()), 3.5 * 44100, 50);

    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("tail.wav"), f), 0);
    // More than the 2 s source holds, so all of it is kept back and nothing is written until the
    // finish. It must then come out at its own 50 %; 37.5 % would mean it had been lowered to
    // MixVolume with nothing to mix it with.
    s = -1, e = -1, retain = 5;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("stereo.wav"), s, e, retain), 0);
    m_engine.FinishDestAudioFile();
    const Decoded tail = decode(m_dir.file("tail.wav"), 2);
    EXPECT_NEAR(static_cast<double>(tail.frames()), 2.0 * 44100, 50)
        << "the retained tail is written at the end";
    EXPECT_NEAR(tail.peakPercent(), 50.0, 1.0);

    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("next.wav"), f), 0);
    s = -1, e = -1, retain = 0;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("mono.wav"), s, e, retain), 0);
    m_engine.FinishDestAudioFile();
    EXPECT_NEAR(static_cast<double>(decode(m_dir.file("next.wav"), 2).frames()), 2.0 * 44100, 50)
        << "nothing pending from the destination before";

    // Opening a destination while another is still open abandons the first, so only dropped.wav is
    // left to be abandoned below.
    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("forgotten.wav"), f), 0);
    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("dropped.wav"), f), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("forgotten.wav"))) << "an unfinished destination goes";
    s = -1, e = -1;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("mono.wav"), s, e, retain), 0);
    m_engine.AbandonDestAudioFile();
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("dropped.wav")));
    // The three files from SetUp, then joined.wav, tail.wav and next.wav.
    EXPECT_EQ(filesIn(m_dir.path()), 6u) << "no temporary file left";
}

// Sources at half the destination's rate: a one-second chunk becomes two seconds of destination audio,
// longer than the 0.6 s pending. Only those 0.6 s are mixed (both signals at MixVolume); the rest of the
// chunk keeps its level.
TEST_F(CopyEngine, MixesOnlyTheAudioThatHasThePendingTailUnderIt) {
    writeToneWav(m_dir.file("first.wav"), {22050, 1, 2.0, 50.0});
    writeToneWav(m_dir.file("second.wav"), {22050, 1, 2.0, 50.0, 660.0});
    auto f = wavFormat(44100, 1);
    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("joined.wav"), f), 0);
    // The mix runs from 1.4 s (2 - 0.6) to 2.0 s, the second source's first chunk ends at 2.4 s
    // and the whole at 3.4 s. The spans measured below keep 0.05 s away from each of these points.
    float s = -1, e = -1, retain = 0.6f;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("first.wav"), s, e, retain), 0);
    s = -1, e = -1, retain = 0;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("second.wav"), s, e, retain), 0);
    m_engine.FinishDestAudioFile();
    const Decoded d = decode(m_dir.file("joined.wav"), 1);
    EXPECT_NEAR(static_cast<double>(d.frames()), 3.4 * 44100, 50);
    EXPECT_NEAR(peakPercentBetween(d, 44100, 0.05, 1.35), 50.0, 0.5) << "the first source alone";
    // Each tone is lowered to 37.5 %, so together they reach at most 75 %. Only a limit is
    // checked, as the two peaks need not meet. Just after the mix, a level of 37.5 % would mean
    // that the whole chunk had been lowered.
    EXPECT_LE(peakPercentBetween(d, 44100, 1.45, 1.95), 75.5) << "both at 75 %";
    EXPECT_NEAR(peakPercentBetween(d, 44100, 2.05, 2.35), 50.0, 0.5) << "the second source after the mix";
    EXPECT_NEAR(peakPercentBetween(d, 44100, 2.45, 3.35), 50.0, 0.5);
}

TEST_F(CopyEngine, JoinsIntoAWmaDestinationAndWritesItsPendingTailAtFinish) {
    auto f = std::make_shared<AudioFormat>();
    int32_t spare = 0;
    f->SetWMAParameters(32, 22050, 1, spare);
    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("joined.wma"), f), 0);
    for (const char* source : {"stereo.wav", "mono.wav"}) {
        float s = -1, e = -1, retain = 0.5f;
        ASSERT_EQ(m_engine.AddFile(m_dir.file(source), s, e, retain), 0) << source;
    }
    // The duration counts only what has been written. The first source gives 1.5 s; the second
    // brings the joined length to 3.5 s, of which its own last 0.5 s waits. The finish writes that
    // too, hence 3.5 s afterwards.
    EXPECT_NEAR(m_engine.DestinationDuration(), 3.0, 0.01) << "each source's last half second is held back";
    m_engine.FinishDestAudioFile();
    EXPECT_NEAR(m_engine.DestinationDuration(), 3.5, 0.01);
    const Decoded d = decode(m_dir.file("joined.wma"), 1);
    EXPECT_NEAR(static_cast<double>(d.frames()), 3.5 * 22050, 2048 + 1152);
    // The tone's own level before the overlap; where the two tones meet, both play at MixVolume (75 %).
    EXPECT_NEAR(peakPercentBetween(d, 22050, 0.2, 1.2), 50.0, 6.0);
    EXPECT_LE(d.peakPercent(), 75.0 + 6.0);
    EXPECT_EQ(filesIn(m_dir.path()), 4u) << "no temporary file left";
}

TEST_F(CopyEngine, CopiesTagsOnRequest) {
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -i " + quote(m_dir.file("stereo.wav")) +
                    " -c:a libmp3lame -metadata title=Evening " + quote(m_dir.file("tagged.mp3"))));
    float start = -1, end = -1;
    auto format = codedFormat(aftOGG, 44100, 2, 128);
    ASSERT_EQ(m_engine.CopyAudioFile(m_dir.file("tagged.mp3"), m_dir.file("t.ogg"), format, start, end, true),
              0);
    EXPECT_EQ(probe(m_dir.file("t.ogg")).title, "Evening");
    // The first copy wrote its range into both. Source and format stay the same, so the last
    // argument alone decides whether the title arrives.
    start = -1, end = -1;
    ASSERT_EQ(
        m_engine.CopyAudioFile(m_dir.file("tagged.mp3"), m_dir.file("u.ogg"), format, start, end, false), 0);
    EXPECT_EQ(probe(m_dir.file("u.ogg")).title, "");
}

TEST_F(CopyEngine, LimitsItsLevels) {
    // Values out of range are moved to the nearest limit and not refused: 1000 becomes 500, 0
    // becomes 0.00001 and 150 becomes 100.
    m_engine.NormalisePercentage(1000);
    EXPECT_EQ(m_engine.NormalisePercentage(), 500.0f);
    m_engine.MixVolume(0);
    EXPECT_FLOAT_EQ(m_engine.MixVolume(), 0.00001f);
    m_engine.AutoTopThreshold(150);
    EXPECT_EQ(m_engine.AutoTopThreshold(), 100.0f);
    // A new engine is needed because MixVolume was changed above. The joining tests rely on this
    // starting value of 75.
    cCopyAudioFileNCT fresh;
    EXPECT_EQ(fresh.MixVolume(), 75.0f);
}

TEST_F(CopyEngine, ReadsToTheRealEndWhenTheHeaderUnderstatesTheLength) {
    // A VBR MP3 without a Xing header: the length is estimated from its loud first frames, at about half the
    // real length.
    ASSERT_TRUE(
        run("ffmpeg -v error -nostdin -y -f lavfi -i anoisesrc=d=1:a=0.9 -f lavfi -i "
            "anullsrc=r=44100:cl=stereo:d=3 -filter_complex '[0][1]concat=n=2:v=0:a=1' -ar 44100 -ac 2 "
            "-c:a libmp3lame -q:a 0 -write_xing 0 " +
            quote(m_dir.file("vbr.mp3"))));
    const int64_t real = decode(m_dir.file("vbr.mp3"), 2).frames();
    // Makes sure the file really has the misleading length; without it the copy below would prove
    // nothing. The real length is about 4 s, so the header must claim less than about 3 s.
    ASSERT_LT(probe(m_dir.file("vbr.mp3")).duration * 44100, real * 0.75)
        << "the header understates the length";
    ASSERT_EQ(copy("vbr.mp3", "whole.wav", wavFormat(44100, 2)), 0);
    EXPECT_NEAR(static_cast<double>(decode(m_dir.file("whole.wav"), 2).frames()), static_cast<double>(real),
                2);
}

// The tail retained for the next source is the source's real last seconds, not the last seconds of the
// length its header gives: 2 s of overlap, not all that lies past the header's end.
TEST_F(CopyEngine, RetainsTheRealLastSecondsWhenTheHeaderUnderstatesTheLength) {
    // Loud noise, then silence: the length is estimated from the loud first frames.
    ASSERT_TRUE(
        run("ffmpeg -v error -nostdin -y -f lavfi -i anoisesrc=d=1:a=0.9 -f lavfi -i "
            "anullsrc=r=44100:cl=stereo:d=9 -filter_complex '[0][1]concat=n=2:v=0:a=1' -ar 44100 -ac 2 "
            "-c:a libmp3lame -q:a 0 -write_xing 0 " +
            quote(m_dir.file("vbr.mp3"))));
    const double real = static_cast<double>(decode(m_dir.file("vbr.mp3"), 2).frames()) / 44100;
    ASSERT_LT(probe(m_dir.file("vbr.mp3")).duration, real - 4) << "the header understates the length";
    writeToneWav(m_dir.file("ten.wav"), {44100, 2, 10.0, 50.0});
    auto f = wavFormat(44100, 2);
    ASSERT_EQ(m_engine.CreateDestinationFile(m_dir.file("joined.wav"), f), 0);
    // Taking the real length as 10 s, 8 s are written now and 2 s wait. The 10 s tone then starts
    // at 8 s and the result ends at 18 s, which is real + 10 - 2.
    float s = -1, e = -1, retain = 2;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("vbr.mp3"), s, e, retain), 0);
    EXPECT_NEAR(m_engine.DestinationDuration(), real - 2, 0.01);
    s = -1, e = -1, retain = 0;
    ASSERT_EQ(m_engine.AddFile(m_dir.file("ten.wav"), s, e, retain), 0);
    m_engine.FinishDestAudioFile();
    const Decoded d = decode(m_dir.file("joined.wav"), 2);
    EXPECT_NEAR(static_cast<double>(d.frames()) / 44100, real + 10 - 2, 0.01);
    // The tone at MixVolume over the silent tail for 2 s, then at its own level.
    EXPECT_NEAR(peakPercentBetween(d, 44100, real - 1.95, real - 0.05), 37.5, 0.5);
    // The tail under the tone is silent, so the mix shows the tone alone at 75 % of 50, which is
    // 37.5 %. From the source's real end onwards it must be back at 50 %; a longer tail would keep
    // it low beyond that point.
    EXPECT_NEAR(peakPercentBetween(d, 44100, real + 0.05, real + 7.95), 50.0, 0.5);
}

} // namespace
