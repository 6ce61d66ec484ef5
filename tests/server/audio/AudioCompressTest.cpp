/*
 * Converts generated tones to WMA and back and pads WAV files with silence, then checks the
 * results by probing and decoding them. The fixture writes a profile file whose numbers the
 * compress calls use, and attaches a recorder that logs events and progress and can cancel a run.
 * The record format for decompression comes from a static source, which SetUp installs and
 * TearDown removes. The recorder's lists grow from run to run, so a test that counts entries over
 * several runs has to clear them in between.
 */
#include "platform/audio/AudioFormat.h"
#include "server/audio/cAudioCompress.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace audiotest;

namespace {

// A WAV file's format chunk and data chunk.
struct WavChunks {
    std::string format;
    std::string data;
};
// Walks the chunks of a RIFF file, starting after the 12 bytes of "RIFF", size and "WAVE". Each
// chunk has an 8-byte header, a four-letter name and a size. A chunk that is absent leaves its
// string empty, one that occurs twice keeps the last body, and a size beyond the end gives what
// bytes there are.
WavChunks wavChunks(const std::string& bytes) {
    WavChunks chunks;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        // The size is little-endian: the bytes 10 B1 02 00 (hex) give 176400. The top byte is
        // widened to uint32_t before its shift, so that a large size does not turn negative on its
        // way to size_t.
        const auto size = static_cast<size_t>(
            static_cast<uint8_t>(bytes[at + 4]) | static_cast<uint8_t>(bytes[at + 5]) << 8 |
            static_cast<uint8_t>(bytes[at + 6]) << 16 |
            static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 7])) << 24);
        const std::string body = bytes.substr(at + 8, size);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            chunks.format = body;
        } else if (bytes.compare(at, 4, "data") == 0) {
            chunks.data = body;
        }
        // Chunks begin at even offsets, so an odd body has a pad byte that its size leaves out: a
        // size of 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

class Compressor : public ::testing::Test {
protected:
    // Records the events; cancels in the progress event after cancelAt earlier ones (never when negative).
    struct Recorder : cAudioCompressEvents {
        // References to the fixture's members, so a test can clear the lists or change cancelAt
        // between runs without a new recorder.
        std::vector<std::string>& events;
        std::vector<int32_t>& progress;
        int& cancelAt;
        Recorder(std::vector<std::string>& e, std::vector<int32_t>& p, int& c)
            : events(e), progress(p), cancelAt(c) {}
        // Every event comes on the thread that runs the compressor.
        std::thread::id home = std::this_thread::get_id();
        // Once set it stays set, so one check at the end of a test covers all its runs.
        bool elsewhere = false;
        void CompressStarted() override {
            events.push_back("started");
            elsewhere = elsewhere || std::this_thread::get_id() != home;
        }
        void CompressProgress(int32_t p, bool& cancel) override { record(p, cancel); }
        void CompressFinished() override {
            events.push_back("finished");
            elsewhere = elsewhere || std::this_thread::get_id() != home;
        }
        void DeCompressStarted() override { events.push_back("de started"); }
        void DeCompressProgress(int32_t p, bool& cancel) override { record(p, cancel); }
        void DeCompressFinished() override { events.push_back("de finished"); }
        void record(int32_t p, bool& cancel) {
            elsewhere = elsewhere || std::this_thread::get_id() != home;
            progress.push_back(p);
            // The entry is already in the list when it is counted: with cancelAt 0 the first event
            // makes the size 1 and cancels, with 3 the fourth does.
            cancel = cancelAt >= 0 && static_cast<int>(progress.size()) > cancelAt;
        }
    };

    void SetUp() override {
        // Each line begins with the number that the tests pass as the profile; the third and
        // fourth fields are the rate and channel count expected of the output, so profile 1 gives
        // 22050 Hz mono.
        std::ofstream(m_dir.file("hub.prx"))
            << "2 64 44100 2 Preview\n8 128 44100 2 Link\n1 32 22050 1 Voice\n";
        m_compress.WMAPrxFile = m_dir.file("hub.prx");
        m_compress.setEvents(&m_recorder);
        // The lambda reads m_record when it is called, so it may be installed before the format
        // exists, and a test can alter the format later.
        cAudioCompress::setRecordFormatSource([this] { return m_record; });
        m_record = std::make_shared<AudioFormat>();
        m_record->FormatType(aftWAV);
        m_record->SampleRate(44100);
        m_record->Channels(2);
        m_record->FormatTag(wftPCM);
    }
    // The source captures this fixture and would outlive it in the class, so it is cleared before
    // the fixture goes.
    void TearDown() override { cAudioCompress::setRecordFormatSource({}); }

    // The rate must be the real rate of the file, as it is not read from there: 220500 frames
    // divided by 44100 are 5 s.
    double seconds(const std::string& file, int channels, int rate) {
        return static_cast<double>(decode(m_dir.file(file), channels).frames()) / rate;
    }
    // A WMA file of a tone made by the ffmpeg command.
    void makeWma(const std::string& name, int rate, int channels, double length, double peak = 50.0) {
        // The source tone stays in the folder, which matters to a test that counts the files
        // there.
        writeToneWav(m_dir.file("wma-src.wav"), {rate, channels, length, peak});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -i " + quote(m_dir.file("wma-src.wav")) +
                        " -c:a wmav2 -b:a 64k " + quote(m_dir.file(name))));
    }

    TempRegistry m_registry;
    TempFolder m_dir;
    cAudioCompress m_compress;
    std::shared_ptr<AudioFormat> m_record;
    std::vector<std::string> m_events;
    std::vector<int32_t> m_progress;
    int m_cancelAt = -1;
    // Declared last because it binds references to the three members above it.
    Recorder m_recorder{m_events, m_progress, m_cancelAt};
};

TEST_F(Compressor, WritesTheWholeItemAndItsPartsForStereoAndMono) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        int profile;
        // Also sets the expected number of progress events: 5 s are 220500 frames or five blocks
        // at 44100 Hz, but 110250 frames at 22050 Hz, which round up to three blocks.
        int outRate;
        int outChannels;
    };
    // The last case shows that the output follows the profile, not the source: 22050 Hz mono comes
    // out as 44100 Hz stereo.
    const Case cases[] = {{"stereo", 44100, 2, 2, 44100, 2},
                          {"mono", 22050, 1, 1, 22050, 1},
                          {"mono into stereo", 22050, 1, 2, 44100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeToneWav(m_dir.file("item.wav"), {c.rate, c.channels, 5.0, 50.0});
        m_events.clear();
        m_progress.clear();
        // Intro 0 and extro 23: the intro part holds the blocks that start before 20 s, the extro part those
        // after 3 s.
        ASSERT_TRUE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("cache/item.wma"), c.profile,
                                            true, 0, 23));
        EXPECT_EQ(m_events, (std::vector<std::string>{"started", "finished"}));
        // One progress per block of 44100 frames.
        ASSERT_EQ(m_progress.size(), static_cast<size_t>((5 * c.outRate + 44099) / 44100));
        EXPECT_TRUE(std::is_sorted(m_progress.begin(), m_progress.end()));
        EXPECT_EQ(m_progress.back(), 100);
        for (const char* file : {"cache/item.wma", "cache/item_intro.wma", "cache/item_extro.wma"}) {
            const Probe p = probe(m_dir.file(file));
            EXPECT_EQ(p.codec, "wmav2") << file;
            EXPECT_EQ(p.rate, c.outRate) << file;
            EXPECT_EQ(p.channels, c.outChannels) << file;
        }
        EXPECT_NEAR(seconds("cache/item.wma", c.outChannels, c.outRate), 5.0, 0.1);
        // The intro limit of 20 s lies beyond the end of the item, so this part is as long as the
        // whole.
        EXPECT_NEAR(seconds("cache/item_intro.wma", c.outChannels, c.outRate), 5.0, 0.1);
        // Blocks of 44100 frames that start after 3 s: the last second, or the last block of two seconds at
        // 22050 Hz. Frame positions count the stream's own channels.
        EXPECT_NEAR(seconds("cache/item_extro.wma", c.outChannels, c.outRate), 1.0, 0.1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("cache")), {}), 3);
    }
}

TEST_F(Compressor, CutsPartsAtBlockBoundsAndAnEarlyExtroTakesTheWholeItem) {
    // Appending keeps the fixture's profiles. This one has the source's own rate and channel
    // count, which makes a block exactly one second of the item.
    std::ofstream(m_dir.file("hub.prx"), std::ios::app) << "5 64 44100 1 Voice\n";
    writeToneWav(m_dir.file("item.wav"), {44100, 1, 26.0, 50.0});
    // The limits lie 20 s from the points. Intro 2 takes the blocks starting at 0 to 21 s, which
    // is 22 s of audio; extro 24 gives a limit of 4 s, and as the block at exactly 4 s is left
    // out, those at 5 to 25 s make 21 s.
    ASSERT_TRUE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("a.wma"), 5, true, 2, 24));
    EXPECT_NEAR(seconds("a_intro.wma", 1, 44100), 22.0, 0.1) << "blocks starting before 22 s";
    EXPECT_NEAR(seconds("a_extro.wma", 1, 44100), 21.0, 0.1) << "blocks starting after 4 s";
    // Extro 10 less 20 s falls before the start of the item, so no block is cut and the part must
    // match the whole sample for sample.
    ASSERT_TRUE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("b.wma"), 5, true, 2, 10));
    EXPECT_EQ(decode(m_dir.file("b_extro.wma"), 1).samples, decode(m_dir.file("b.wma"), 1).samples);
}

TEST_F(Compressor, CancelInTheFirstProgressLeavesNoFilesAndKeepsOlderOnes) {
    writeToneWav(m_dir.file("item.wav"), {44100, 2, 3.0, 50.0});
    std::ofstream(m_dir.file("old.wma")) << "older cache file";
    m_cancelAt = 0;
    // The target already exists, and a cancelled run must leave its content as it was, so the new
    // audio may not go into it before the run has succeeded.
    EXPECT_FALSE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("old.wma"), 2, true, 0, 0));
    EXPECT_EQ(m_progress.size(), 1u);
    // The finished event comes after a cancel too, so whoever reacts to "started" can rely on the
    // pair.
    EXPECT_EQ(m_events, (std::vector<std::string>{"started", "finished"}));
    std::ifstream old(m_dir.file("old.wma"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "older cache file");
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("old_intro.wma")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("old_extro.wma")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 3)
        << "hub.prx, item, old";
}

// The parts are encoded beside the whole item: a cancel while they still have blocks to write leaves no file
// of the three (nor a temporary one), and a run after it writes all three whole; every event on this thread.
TEST_F(Compressor, PartsEncodedBesideTheWholeItemCancelCleanlyMidway) {
    writeToneWav(m_dir.file("item.wav"), {44100, 2, 30.0, 50.0});
    // Both parts take nearly every block: intro up to 28 s, extro from 2 s.
    for (const int cancelAt : {3, 15}) {
        SCOPED_TRACE(cancelAt);
        m_cancelAt = cancelAt;
        // Without this the four entries of the first pass would count in the second, which would
        // then cancel after 12 blocks, not 16.
        m_progress.clear();
        EXPECT_FALSE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("c/item.wma"), 2, true, 8, 22));
        EXPECT_EQ(m_progress.size(), static_cast<size_t>(cancelAt + 1));
        // The target folder itself must be there, since directory_iterator throws on a missing
        // one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("c")), {}), 0);
    }
    m_cancelAt = -1;
    m_progress.clear();
    ASSERT_TRUE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("c/item.wma"), 2, true, 8, 22));
    EXPECT_EQ(m_progress.size(), 30u);
    EXPECT_NEAR(seconds("c/item.wma", 2, 44100), 30.0, 0.1);
    // 30 blocks of one second: the intro part takes those starting at 0 to 27 s, the extro part
    // those at 3 to 29 s.
    EXPECT_NEAR(seconds("c/item_intro.wma", 2, 44100), 28.0, 0.1);
    EXPECT_NEAR(seconds("c/item_extro.wma", 2, 44100), 27.0, 0.1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("c")), {}), 3);
    EXPECT_FALSE(m_recorder.elsewhere);
}

// A VBR MP3 without a Xing header is timed by its first frame: loud noise first, a long quiet tail after,
// and its header says a small part of its length. The progress (the keep-alive line's percentage) still
// stays within 0..100 and rises to 100.
TEST_F(Compressor, ProgressOfAStreamWhoseHeaderUnderstatesItsLengthStaysWithinAHundred) {
    const std::string mp3 = m_dir.file("understated.mp3");
    // Ten seconds of noise followed by 150 s of quiet tone, 160 s in all; "-write_xing 0" leaves
    // out the header that would state the true length.
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -f lavfi -i anoisesrc=d=10:c=white:r=44100:a=0.5 "
                    "-f lavfi -i sine=f=200:r=44100:d=150 -filter_complex "
                    "\"[1]volume=0.02[q];[0][q]concat=n=2:v=0:a=1,aformat=channel_layouts=stereo\" "
                    "-c:a libmp3lame -q:a 6 -write_xing 0 " +
                    quote(mp3)));
    // The header's length is well short of the audio's: the case the bound is for.
    ASSERT_LT(probe(mp3).duration, 100.0);
    ASSERT_TRUE(m_compress.CompressFile(mp3, m_dir.file("out.wma"), 2, false, 0, 0));
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.back(), 100);
    for (size_t i = 0; i < m_progress.size(); ++i) {
        // Equal neighbours are allowed, since the percentage may stand still for many blocks once
        // it has reached its bound.
        EXPECT_GE(m_progress[i], i == 0 ? 0 : m_progress[i - 1]) << i;
        EXPECT_LE(m_progress[i], 100) << i;
    }
    // The whole stream must be encoded, not just the length that the header claims.
    EXPECT_NEAR(seconds("out.wma", 2, 44100), 160.0, 1.0);
}

TEST_F(Compressor, RefusesWithoutEventsWhatItCannotStart) {
    EXPECT_FALSE(m_compress.CompressFile(m_dir.file("missing.wav"), m_dir.file("x.wma"), 2, false, 0, 0));
    writeToneWav(m_dir.file("item.wav"), {44100, 2, 1.0, 50.0});
    // A folder in the target's place must be noticed before the started event, just like a missing
    // source.
    std::filesystem::create_directory(m_dir.file("folder.wma"));
    EXPECT_FALSE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("folder.wma"), 2, false, 0, 0));
    EXPECT_TRUE(m_events.empty());
    // A profile that the file lacks fails in the set-up, with events.
    EXPECT_FALSE(m_compress.CompressFile(m_dir.file("item.wav"), m_dir.file("y.wma"), 9, false, 0, 0));
    // The lists were empty up to here, so this one pair belongs to the run with profile 9, which
    // hub.prx does not have.
    EXPECT_EQ(m_events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("y.wma")));
}

TEST_F(Compressor, DecompressesIntoTheRecordFormatAtTheRightSpeed) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        int recordRate;
        int recordChannels;
        int tag;
        const char* codec;
    };
    const Case cases[] = {
        {"stereo to pcm", 44100, 2, 44100, 2, wftPCM, "pcm_s16le"},
        {"mono 22050 converted", 22050, 1, 44100, 2, wftPCM, "pcm_s16le"},
        {"stereo to mono ima adpcm", 44100, 2, 22050, 1, wftIMAADPCM, "adpcm_ima_wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeWma("in.wma", c.rate, c.channels, 3.0);
        // Changes the shared format object in place; the installed source hands out the same
        // object, so the next run uses the new values. Each case sets all three, as they carry
        // over from the case before.
        m_record->SampleRate(c.recordRate);
        m_record->Channels(c.recordChannels);
        m_record->FormatTag(c.tag);
        m_progress.clear();
        // Part -1 stands for the whole item, and a required length of 0 asks for no filler.
        ASSERT_TRUE(m_compress.DeCompressFile(m_dir.file("in.wma"), m_dir.file("out.wav"), -1, 0));
        const Probe p = probe(m_dir.file("out.wav"));
        EXPECT_EQ(p.codec, c.codec);
        EXPECT_EQ(p.rate, c.recordRate);
        EXPECT_EQ(p.channels, c.recordChannels);
        // Catches a rate that is relabelled but not converted: the 66150 frames of a 22050 Hz
        // source would last only 1.5 s at 44100 Hz.
        EXPECT_NEAR(seconds("out.wav", c.recordChannels, c.recordRate), 3.0, 0.1);
        EXPECT_FALSE(m_progress.empty());
        EXPECT_LE(m_progress.back(), 100);
    }
}

TEST_F(Compressor, FillsAPartToTheRequiredLengthWithTheNoAudioClip) {
    makeWma("extro.wma", 44100, 2, 3.0);
    // Differs from the part in rate, channels and level, so the filler has to be converted and can
    // be told from the part by its peak.
    writeToneWav(m_dir.file("filler.wav"), {22050, 1, 0.5, 10.0, 100.0});
    m_compress.NoAudioClip = m_dir.file("filler.wav");
    // Part 4 is an extro, which gets its filler in front; part 1 below is an intro, which gets it
    // behind.
    ASSERT_TRUE(m_compress.DeCompressFile(m_dir.file("extro.wma"), m_dir.file("extro.wav"), 4, 5.5));
    const Decoded d = decode(m_dir.file("extro.wav"), 2);
    // Filler first, in whole blocks of the clip (0.5 s here) until the missing time is covered, then the
    // part.
    const double total = static_cast<double>(d.frames()) / 44100;
    // The part lacks 2.5 s of the required 5.5 s, which five clips cover. If it decodes slightly
    // short of 3 s, a sixth clip is needed and the total comes near 6 s, hence the upper bound.
    EXPECT_GT(total, 5.4);
    EXPECT_LT(total, 6.1);
    // Peak between two times, as a percentage of full scale. The factor 2 is for interleaved
    // stereo, so 0.1 s is sample 8820; the end is clamped to the audio there is.
    const auto peakOf = [&](double from, double to) {
        int peak = 0;
        const auto end =
            std::min<int64_t>(static_cast<int64_t>(to * 44100) * 2, static_cast<int64_t>(d.samples.size()));
        for (auto i = static_cast<int64_t>(from * 44100) * 2; i < end; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(d.samples[static_cast<size_t>(i)])));
        }
        return peak * 100.0 / 32767.0;
    };
    EXPECT_NEAR(peakOf(0.1, 2.4), 10.0, 1.0) << "filler, a mono clip at full level on both sides";
    // Measured back from the end, because the length of the filler in front can vary by a clip.
    // Both windows stay 0.1 s clear of the join.
    EXPECT_NEAR(peakOf(total - 2.8, total - 0.1), 50.0, 3.0) << "the part";
    // Has to come before the next run, whose progress would be added to the same list and start
    // low again.
    EXPECT_TRUE(std::is_sorted(m_progress.begin(), m_progress.end()));

    ASSERT_TRUE(m_compress.DeCompressFile(m_dir.file("extro.wma"), m_dir.file("intro.wav"), 1, 5.5));
    EXPECT_NEAR(seconds("intro.wav", 2, 44100), total, 0.01) << "filler after an intro part";
    ASSERT_TRUE(m_compress.DeCompressFile(m_dir.file("extro.wma"), m_dir.file("whole.wav"), -1, 5.5));
    EXPECT_NEAR(seconds("whole.wav", 2, 44100), 3.0, 0.1) << "no filler for the whole item";
}

TEST_F(Compressor, NormalisesTheDecompressedAudio) {
    makeWma("in.wma", 44100, 2, 2.0, 50.0);
    m_compress.Normalise = true;
    m_compress.NormalisePercent = 75;
    ASSERT_TRUE(m_compress.DeCompressFile(m_dir.file("in.wma"), m_dir.file("out.wav"), -1, 0));
    const Decoded d = decode(m_dir.file("out.wav"), 2);
    // The source peaks at about 50, so this needs a real gain of about 1.5; the tolerance allows
    // for the lossy WMA step.
    EXPECT_NEAR(d.peakPercent(), 75.0, 3.0);
    EXPECT_NEAR(static_cast<double>(d.frames()) / 44100, 2.0, 0.1);
}

TEST_F(Compressor, DecompressRefusesAndCancelsCleanly) {
    // WAV content under a .wma name: the refusal has to go by what the file holds.
    writeToneWav(m_dir.file("not.wma"), {44100, 2, 1.0, 50.0});
    EXPECT_FALSE(m_compress.DeCompressFile(m_dir.file("not.wma"), m_dir.file("out.wav"), -1, 0));
    EXPECT_TRUE(m_events.empty()) << "a source that is not WMA raises nothing";
    makeWma("in.wma", 44100, 2, 3.0);
    std::ofstream(m_dir.file("old.wav")) << "older file";
    m_cancelAt = 0;
    EXPECT_FALSE(m_compress.DeCompressFile(m_dir.file("in.wma"), m_dir.file("old.wav"), -1, 0));
    EXPECT_EQ(m_events, (std::vector<std::string>{"de started", "de finished"}));
    std::ifstream old(m_dir.file("old.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "older file");
    // Cancelling is switched off again, so that the failure below can come only from the lack of a
    // record format.
    m_cancelAt = -1;
    cAudioCompress::setRecordFormatSource({});
    EXPECT_FALSE(m_compress.DeCompressFile(m_dir.file("in.wma"), m_dir.file("new.wav"), -1, 0))
        << "no record format";
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("new.wav")));
}

TEST_F(Compressor, PadsTheStartAndTheEndWithSilence) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        bool atStart;
    };
    const Case cases[] = {{"end stereo", 44100, 2, false},
                          {"end mono", 22050, 1, false},
                          {"start stereo", 44100, 2, true},
                          {"start mono", 22050, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeToneWav(m_dir.file("p.wav"), {c.rate, c.channels, 9.5, 50.0});
        if (c.atStart) {
            m_compress.PadStart(m_dir.file("p.wav"), 10);
        } else {
            m_compress.PadEnd(m_dir.file("p.wav"), 10);
        }
        const Decoded d = decode(m_dir.file("p.wav"), c.channels);
        ASSERT_EQ(d.frames(), 10 * c.rate);
        // The half second of padding in samples: 44100 for 44100 Hz stereo, 11025 for 22050 Hz
        // mono.
        const size_t half = static_cast<size_t>(c.rate / 2 * c.channels);
        // Leaves out the two samples next to the tone, so the check does not depend on the exact
        // sample at the join.
        const auto silentPart = c.atStart
                                    ? std::vector<int16_t>(d.samples.begin(), d.samples.begin() + half - 2)
                                    : std::vector<int16_t>(d.samples.end() - half + 2, d.samples.end());
        EXPECT_TRUE(std::all_of(silentPart.begin(), silentPart.end(), [](int16_t s) { return s == 0; }));
        EXPECT_EQ(probe(m_dir.file("p.wav")).rate, c.rate);
        // The two are hub.prx and p.wav itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2)
            << "no temporary file";
    }
    // Padding a file that does not exist must not create one.
    m_compress.PadEnd(m_dir.file("missing.wav"), 10);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("missing.wav")));
}

// Padding adds silence and nothing else, at either end: the file keeps its sample format, its format chunk
// and every byte of its samples, where 16-bit reading would drop the low bits of the deeper formats.
TEST_F(Compressor, PaddingKeepsTheSampleFormatAndEverySample) {
    struct Case {
        const char* codec;
        // The byte that silence consists of: 8-bit WAV samples are unsigned with their midpoint at
        // 80 hex, while zero bytes are silence in the other formats.
        char silence;
    } cases[] = {
        {"pcm_u8", '\x80'}, {"pcm_s16le", 0}, {"pcm_s24le", 0},
        {"pcm_s32le", 0},   {"pcm_f32le", 0}, {"pcm_f64le", 0},
    };
    for (const bool atStart : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.codec) + (atStart ? " at the start" : " at the end"));
            // Both ends use the same path; ffmpeg's -y writes it anew, so the second pass starts
            // from 9.5 s again, not from a padded file.
            const std::string path = m_dir.file(std::string(c.codec) + ".wav");
            ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:d=9.5:r=22050 -ac 2 -c:a " +
                            std::string(c.codec) + " " + quote(path)));
            const WavChunks before = wavChunks(readFileBytes(path));
            ASSERT_GT(before.data.size(), 0u);
            if (atStart) {
                m_compress.PadStart(path, 10);
            } else {
                m_compress.PadEnd(path, 10);
            }
            const WavChunks after = wavChunks(readFileBytes(path));
            EXPECT_EQ(after.format, before.format);
            // Byte 12 of the format chunk is the low byte of the block align, the bytes per frame:
            // 2 for 8-bit stereo, 16 for 64-bit float stereo.
            const size_t frameBytes = static_cast<uint8_t>(before.format[12]);
            ASSERT_EQ(after.data.size(), 10 * 22050 * frameBytes);
            // Half a second is 11025 frames, so the 24-bit stereo case, at 6 bytes a frame, gains
            // 66150 bytes.
            const size_t addedBytes = after.data.size() - before.data.size();
            const std::string kept = after.data.substr(atStart ? addedBytes : 0, before.data.size());
            // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both sample strings on a
            // failure.
            EXPECT_TRUE(kept == before.data) << "samples changed";
            const std::string added = after.data.substr(atStart ? 0 : before.data.size(), addedBytes);
            EXPECT_TRUE(std::all_of(added.begin(), added.end(), [&](char b) { return b == c.silence; }));
        }
    }
}

} // namespace
