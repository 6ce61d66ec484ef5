/*
 * Writes short tones in several audio formats and checks them twice: with an independent probe and
 * decoder, and with the library's own reader. The table kWriters feeds both parameterized tests,
 * so an entry added there gets both checks. The remaining tests cover refused sample rates,
 * seeking, appending, file information and tags, and the sample arithmetic for gain, trimming,
 * mixing, peaks and rate conversion. Each test that needs files works in its own TempFolder, and
 * some call the ffmpeg program to make their input.
 */
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/AudioInformation.h"
#include "platform/audio/AudioScanBufferForMaxLevel.h"
#include "platform/audio/MP3EncoderSettings.h"
#include "platform/audio/SampleProcessor.h"
#include "platform/audio/SampleRateConverter.h"
#include "platform/audio/WMAFile.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace audiotest;

namespace {

// An empty IMA ADPCM WAV file whose format chunk a writer copies.
void writeImaTemplate(const std::string& path, int rate, int channels) {
    // The block grows with the rate in whole steps of 11025: 22050 mono gives 256 * 1 * 2 = 512
    // bytes.
    const uint16_t blockAlign = static_cast<uint16_t>(256 * channels * std::max(1, rate / 11025));
    // Each block opens with four bytes per channel that already carry one sample, hence the + 1;
    // the rest is four bits per sample. For 512 bytes mono: 508 * 8 / 4 + 1 = 1017.
    const uint16_t perBlock = static_cast<uint16_t>((blockAlign - 4 * channels) * 8 / (4 * channels) + 1);
    std::ofstream out(path, std::ios::binary);
    // The bytes are written as they lie in memory, which matches the little-endian order of WAV
    // only on a little-endian machine.
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // Size of all that follows: 4 for WAVE, 8 + 20 for the format chunk and 8 for the empty data
    // chunk's header.
    u32(40);
    out.write("WAVEfmt ", 8);
    // The 16 common bytes, two for the size of the extension and two for the extension itself.
    u32(20);
    // Format tag of IMA ADPCM.
    u16(17);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    // Average bytes per second, rounded down: 22050 * 512 / 1017 gives 11100.
    u32(static_cast<uint32_t>(rate) * blockAlign / perBlock);
    u16(blockAlign);
    u16(4);
    // Two extra bytes follow, namely the number of samples per block.
    u16(2);
    u16(perBlock);
    out.write("data", 4);
    u32(0);
}

// One way of writing a file, with what an independent probe must then report about it. The folder
// passed to write is for helper files such as a format template or a profiles file.
struct WriterCase {
    const char* name;
    const char* codec;     // as ffprobe names it
    const char* container; // part of ffprobe's format name
    int rate;
    int channels;
    // Writes samples (at rate and channels) into path.
    std::function<void(const std::string& path, const TempFolder& dir, const std::vector<int16_t>& samples,
                       int rate, int channels)>
        write;
};

// The caller must have set the format on f beforehand, since only the path and the file type are
// passed on here.
void writeWith(AudioFile& f, const std::string& path, int32_t type, const std::vector<int16_t>& samples) {
    f.Create(path, type);
    // In blocks, as the engines write.
    const size_t block = 44100;
    // The block counts single values, not frames. It is even, so a stereo frame is never split
    // between two calls; the last block may be shorter.
    for (size_t at = 0; at < samples.size(); at += block) {
        f.WriteSamples(samples.data() + at, std::min(block, samples.size() - at));
    }
    f.Close();
}

// The names become test names, so they must be unique and made of letters and digits. The MP2
// entry expects the container mp3 because ffprobe reports bare MPEG audio streams under that name.
const WriterCase kWriters[] = {
    {"WavPcmStereo", "pcm_s16le", "wav", 44100, 2,
     [](auto& path, auto&, auto& s, int rate, int ch) {
         AudioFile f;
         f.SetPCMFormat(rate, ch, 16);
         writeWith(f, path, aftcWAV, s);
     }},
    {"WavImaAdpcmMono", "adpcm_ima_wav", "wav", 22050, 1,
     [](auto& path, auto& dir, auto& s, int rate, int ch) {
         // The template must be on disk before SetFormatFromWAVFile reads it.
         writeImaTemplate(dir.file("ima.wav"), rate, ch);
         AudioFile f;
         f.SetFormatFromWAVFile(dir.file("ima.wav"));
         writeWith(f, path, aftcWAV, s);
     }},
    {"Mp3Stereo", "mp3", "mp3", 44100, 2,
     [](auto& path, auto&, auto& s, int rate, int ch) {
         AudioFile f;
         MP3EncoderSettings m;
         m.BitRate(128);
         m.Channels(ch);
         m.SampleRate(rate);
         f.SetMP3Encoder(m);
         writeWith(f, path, aftcMP3, s);
     }},
    {"Mp2Mono", "mp2", "mp3", 32000, 1,
     [](auto& path, auto&, auto& s, int rate, int ch) {
         AudioFile f;
         f.SetMP2Format(rate, 96, ch);
         writeWith(f, path, aftcMP2, s);
     }},
    {"OggStereo", "vorbis", "ogg", 48000, 2,
     [](auto& path, auto&, auto& s, int rate, int ch) {
         AudioFile f;
         f.SetOGGFormat(rate, ch, 128, 0, 0, true);
         writeWith(f, path, aftcOGG, s);
     }},
    {"WmaMono", "wmav2", "asf", 22050, 1,
     [](auto& path, auto&, auto& s, int rate, int ch) {
         WMAFile f;
         f.Profile("bitrate=32 samplerate=" + std::to_string(rate) + " channels=" + std::to_string(ch));
         f.Create(path);
         f.WriteSamples(s);
         f.Close();
     }},
    {"WmaStereoFromProfilesFile", "wmav2", "asf", 44100, 2,
     [](auto& path, auto& dir, auto& s, int, int) {
         // The temporary stream closes at the end of this statement, so the line is on disk before
         // Profile is given the path. Its leading 2 is the number chosen below, and its 44100 and
         // 2 must agree with this entry's rate and channels, which the function itself ignores.
         std::ofstream(dir.file("hub.prx")) << "2 64 44100 2 Preview\n";
         WMAFile f;
         f.Profile(dir.file("hub.prx"));
         f.ProfileNumber(2);
         f.Create(path);
         f.WriteSamples(s);
         f.Close();
     }},
};

class Writers : public ::testing::TestWithParam<WriterCase> {};

TEST_P(Writers, WriteAFileThatAnIndependentReaderDecodesWhole) {
    const WriterCase& c = GetParam();
    TempFolder dir;
    const Tone tone{c.rate, c.channels, 1.5, 50.0};
    // The extension says nothing about the format, so readers have to go by the content.
    const std::string path = dir.file("out.bin");
    c.write(path, dir, toneSamples(tone), c.rate, c.channels);

    const Probe p = probe(path);
    // Without a readable file the checks below would mean nothing, so the test stops here.
    ASSERT_TRUE(p.ok) << c.name;
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_NE(p.container.find(c.container), std::string::npos) << p.container;
    EXPECT_EQ(p.rate, c.rate);
    EXPECT_EQ(p.channels, c.channels);
    const Decoded d = decode(path, c.channels);
    // Encoder delay and padding: within one encoder block (2048 frames is wmav2's, the largest).
    EXPECT_NEAR(static_cast<double>(d.frames()), 1.5 * c.rate, 2048 + 1152) << c.name;
    // Lossy encoders shift the peak a little, hence six points of leeway around the 50 percent
    // written.
    EXPECT_NEAR(d.peakPercent(), 50.0, 6.0) << c.name;
}

TEST_P(Writers, ReadBackEveryFormatInItsOwnAndInAnotherFormat) {
    const WriterCase& c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("out.bin");
    c.write(path, dir, toneSamples({c.rate, c.channels, 1.5, 50.0}), c.rate, c.channels);

    AudioFile own;
    own.Open(path, 0, afmRead);
    EXPECT_EQ(own.SampleRate(), c.rate);
    EXPECT_EQ(own.Channels(), c.channels);
    int64_t frames = 0;
    while (true) {
        const auto block = own.ReadSamples(44100);
        // An empty block is the only sign of the end; a short one is not taken as such.
        if (block.empty()) {
            break;
        }
        EXPECT_EQ(block.size() % static_cast<size_t>(c.channels), 0u);
        // ReadSamples returns interleaved values, so dividing by the channels gives frames.
        frames += static_cast<int64_t>(block.size()) / c.channels;
    }
    EXPECT_NEAR(static_cast<double>(frames), 1.5 * c.rate, 2048 + 1152) << c.name;

    AudioFile other;
    other.Open(path, 0, afmRead);
    // The output format is set before the first read. From then on rate, channels and length are
    // those of the output, not of the file.
    other.SetOutputFormat(44100, 2);
    EXPECT_EQ(other.SampleRate(), 44100);
    EXPECT_EQ(other.Channels(), 2);
    // 1.5 seconds are 66150 frames at the output rate, whatever the file's own rate; a tenth of a
    // second either way is allowed.
    EXPECT_NEAR(other.LengthInFrames(), 1.5 * 44100, 4410);
    frames = 0;
    while (true) {
        const auto block = other.ReadSamples(10000);
        if (block.empty()) {
            break;
        }
        // The output is stereo for mono files too, so the divisor is 2 and not c.channels.
        frames += static_cast<int64_t>(block.size()) / 2;
    }
    EXPECT_NEAR(static_cast<double>(frames), 1.5 * 44100, 4410) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AllFormats, Writers, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioFileRefusal, EncodersRefuseRatesTheyCannotWriteWithoutLeavingAFile) {
    struct Case {
        const char* name;
        int rate;
        std::function<void(const std::string&)> create;
    };
    const auto mp3 = [](int rate) {
        // The rate is captured by value because the returned function runs long after this call
        // has ended.
        return [rate](const std::string& path) {
            AudioFile f;
            MP3EncoderSettings m;
            m.SampleRate(rate);
            m.Channels(2);
            m.BitRate(128);
            f.SetMP3Encoder(m);
            f.Create(path, aftcMP3);
        };
    };
    const auto mp2 = [](int rate) {
        return [rate](const std::string& path) {
            AudioFile f;
            f.SetMP2Format(rate, 128, 2);
            f.Create(path, aftcMP2);
        };
    };
    // None of these rates suits its encoder. 8000 and 11025 stand only under MP2, as MP3 also
    // exists at those low rates while Layer II does not.
    const Case cases[] = {
        {"mp3 33075", 33075, mp3(33075)},
        {"mp3 96000", 96000, mp3(96000)},
        {"mp2 8000", 8000, mp2(8000)},
        {"mp2 11025", 11025, mp2(11025)},
        {"mp2 33075", 33075, mp2(33075)},
        {"mp2 96000", 96000, mp2(96000)},
        {"wma 96000", 96000,
         [](const std::string& path) {
             WMAFile f;
             f.Profile("bitrate=128 samplerate=96000 channels=2");
             f.Create(path);
         }},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that a file left by one cannot be blamed on the next.
        TempFolder dir;
        const std::string path = dir.file("refused");
        EXPECT_THROW(c.create(path), AudioError) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
}

TEST(AudioFileRead, SeekingGivesTheSamplesThatASequentialReadGives) {
    TempFolder dir;
    // Two seconds at 22050 make 44100 frames, or 88200 values in stereo.
    writeToneWav(dir.file("t.wav"), {22050, 2, 2.0, 50.0, 331.0});
    AudioFile a;
    a.Open(dir.file("t.wav"), 0, afmRead);
    const auto all = a.ReadSamples(44100);
    ASSERT_EQ(all.size(), 44100u * 2);
    int32_t at = 0;
    // Positions count frames while the vector holds single values, so frame 30000 begins at index
    // 60000. The third argument receives the position reached.
    a.Seek(30000, 3, at);
    EXPECT_EQ(at, 30000);
    const auto tail = a.ReadSamples(100);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.begin() + 60000));
    a.Seek(1000, 3, at); // backwards
    const auto early = a.ReadSamples(100);
    EXPECT_TRUE(std::equal(early.begin(), early.end(), all.begin() + 2000));
    a.Seek(100, 2, at); // from the end
    // Only 100 frames are left, so a request for 1000 returns those, which is 200 values.
    EXPECT_EQ(a.ReadSamples(1000).size(), 200u);
}

TEST(AudioFileAppend, AppendingKeepsTheAudioAndReplacesTheFileOnlyAtClose) {
    TempFolder dir;
    const std::string path = dir.file("a.wav");
    writeToneWav(path, {44100, 1, 1.0, 50.0});
    {
        AudioFile f;
        f.Open(path, 0, afmAppend);
        int32_t at = 0;
        // Moves to the end, since writing is meant to go on after the existing second of audio.
        f.Seek(0, 2, at);
        EXPECT_EQ(at, 44100);
        f.WriteSamples(std::vector<int16_t>(22050, 0));
        // Until Close the file is what it was.
        EXPECT_NEAR(decode(path, 1).frames(), 44100, 1);
        f.Close();
    }
    // The count can be exact because PCM has no encoder padding.
    EXPECT_EQ(decode(path, 1).frames(), 44100 + 22050);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file left";
}

TEST(AudioInformationTest, KnowsEachKindOfFile) {
    TempFolder dir;
    writeToneWav(dir.file("t.wav"), {44100, 2, 0.5, 50.0});
    // One ffmpeg run encodes the same tone into all four files. The title puts a tag into the MP3,
    // so its kind must be recognised despite the tag.
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -i " + quote(dir.file("t.wav")) +
                    " -c:a libmp3lame -b:a 128k -metadata title=Tune " + quote(dir.file("t.mp3")) +
                    " -c:a mp2 " + quote(dir.file("t.mp2")) + " -c:a libvorbis " + quote(dir.file("t.ogg")) +
                    " -c:a wmav2 " + quote(dir.file("t.wma"))));
    std::ofstream(dir.file("t.txt")) << "not audio at all";
    struct Case {
        const char* file;
        int16_t kind;
        bool wma, wav, mp2, mp3, mpeg, ogg;
    };
    // IsMPEGFile holds for both MP2 and MP3, while FileKind reports the general MPEG kind for MP2
    // only and a kind of its own for MP3.
    const Case cases[] = {
        {"t.wav", afkWAV, false, true, false, false, false, false},
        {"t.mp3", afkMP3, false, false, false, true, true, false},
        {"t.mp2", afkMPEG, false, false, true, false, true, false},
        {"t.ogg", afkOGG, false, false, false, false, false, true},
        {"t.wma", afkWMA, true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        AudioInformation info;
        const std::string path = dir.file(c.file);
        info.Open(path);
        EXPECT_EQ(info.FileKind(), c.kind) << c.file;
        EXPECT_EQ(info.SampleRate(), 44100) << c.file;
        EXPECT_EQ(info.Channels(), 2) << c.file;
        EXPECT_FALSE(info.Description().empty());
        EXPECT_EQ(info.IsWMAFile(path), c.wma) << c.file;
        EXPECT_EQ(info.IsWAVFile(path), c.wav) << c.file;
        EXPECT_EQ(info.IsMP2File(path), c.mp2) << c.file;
        EXPECT_EQ(info.IsMP3File(path), c.mp3) << c.file;
        EXPECT_EQ(info.IsMPEGFile(path), c.mpeg) << c.file;
        EXPECT_EQ(info.IsOGGFile(path), c.ogg) << c.file;
    }
    AudioInformation wav;
    wav.Open(dir.file("t.wav"));
    EXPECT_EQ(wav.WAVFormatTag(), 1);
    EXPECT_EQ(wav.BitRate(), 44100 * 2 * 16);
    // Samples counts both channels: half a second is 22050 frames, so 44100 values.
    EXPECT_NEAR(wav.Samples(), 22050 * 2, 2);
    AudioInformation text;
    EXPECT_THROW(text.Open(dir.file("t.txt")), AudioError);
    // Asking about the kind of an unsuitable file gives false, where opening it throws.
    EXPECT_FALSE(text.IsWAVFile(dir.file("t.txt")));
    EXPECT_THROW(text.Open(dir.file("missing.wav")), AudioError);
}

TEST(AudioInformationTest, WritesTheTagsOfOneFileIntoAnother) {
    TempFolder dir;
    writeToneWav(dir.file("t.wav"), {44100, 2, 0.5, 50.0});
    // Only the source gets a title, so a title found in the target later must have been copied.
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -i " + quote(dir.file("t.wav")) +
                    " -c:a libmp3lame -metadata title=Morning " + quote(dir.file("src.mp3")) +
                    " -c:a libmp3lame " + quote(dir.file("dst.mp3"))));
    AudioInformation info;
    info.Open(dir.file("src.mp3"));
    info.WriteTagsTo(dir.file("dst.mp3"));
    EXPECT_EQ(probe(dir.file("dst.mp3")).title, "Morning");
    // Writing tags must leave the audio in place: still half a second, give or take the encoder's
    // padding.
    EXPECT_NEAR(static_cast<double>(decode(dir.file("dst.mp3"), 2).frames()), 22050, 2048);
}

TEST(SampleProcessing, LevelsGainTrimMixAndTail) {
    SampleProcessor p;
    // Trimming and mixing work on whole frames, so the channels are set first.
    p.Channels(2);
    int32_t level = 0;
    p.LevelFromPercent(50, level);
    // 50 percent of 32768.
    EXPECT_EQ(level, 16384);

    std::vector<int16_t> s = {0, 10, -20, 5, 3000, -100, 20000, 0};
    // The first value beyond 2000 is 3000 at index 4, which begins the third frame, so the two
    // frames before it go.
    p.TrimLeading(s, 2000, 0);
    EXPECT_EQ(s, (std::vector<int16_t>{3000, -100, 20000, 0})) << "whole frames from the first loud one";
    std::vector<int16_t> quiet = {1, 2, 3, 4};
    // No value reaches the threshold, so everything is removed.
    p.TrimLeading(quiet, 2000, 0);
    EXPECT_TRUE(quiet.empty());

    std::vector<int16_t> g = {1000, -1000, 30000, -30000};
    p.ApplyGain(g, 150);
    // 30000 * 1.5 is 45000, which is held at the 16-bit limits instead of wrapping round.
    EXPECT_EQ(g, (std::vector<int16_t>{1500, -1500, 32767, -32768}));

    // The first frame is 500 + 1000 and 500 - 1000. The second input then runs out, and the rest
    // of the first goes on at half its level.
    const auto mixed = p.Mix({1000, 1000, 1000, 1000}, 50, {2000, -2000}, 50);
    EXPECT_EQ(mixed, (std::vector<int16_t>{1500, -500, 500, 500}));
    EXPECT_EQ(p.ProcessTail({1, 2, 3}), (std::vector<int16_t>{1, 2, 3}));
}

TEST(SampleProcessing, PeakScanGivesPercentOfFullScale) {
    const auto samples = toneSamples({44100, 2, 0.1, 50.0});
    int32_t a = 7, b = 7;
    const float peak =
        AudioScanBufferForMaxLevel(samples.data(), static_cast<int32_t>(samples.size() * 2), 2, a, b, 24);
    EXPECT_NEAR(peak, 50.0, 0.01);
    // An empty buffer gives zero without its pointer being needed.
    EXPECT_EQ(AudioScanBufferForMaxLevel(nullptr, 0, 2, a, b, 24), 0.0f);
    // The lowest 16-bit value is exactly full scale; its magnitude, 32768, does not fit into 16
    // bits. The length passed below is in bytes, so 4 covers both samples.
    const int16_t loud[] = {-32768, 0};
    EXPECT_EQ(AudioScanBufferForMaxLevel(loud, 4, 1, a, b, 24), 100.0f);
}

TEST(SampleRateConversion, ConvertsRateAndChannelsWithoutLosingTheEnd) {
    SampleRateConverter c;
    c.SetSourceFormat(22050, 1);
    c.SetTargetFormat(44100, 2, 16);
    int32_t spare = 0;
    c.Start(1, spare);
    const auto tone = toneSamples({22050, 1, 1.0, 50.0});
    size_t bytes = 0;
    // 22050 samples make four blocks of 5000 and one of 2050, so the converter has to carry its
    // state across uneven calls.
    for (size_t at = 0; at < tone.size(); at += 5000) {
        std::vector<int16_t> block(tone.begin() + static_cast<std::ptrdiff_t>(at),
                                   tone.begin() +
                                       static_cast<std::ptrdiff_t>(std::min(at + 5000, tone.size())));
        bytes += c.Convert(block).size();
    }
    // Flush hands over what the converter still holds back; without it the end of the tone would
    // be missing from the count.
    bytes += c.Flush().size();
    EXPECT_EQ(bytes % 4, 0u) << "whole stereo frames";
    EXPECT_NEAR(static_cast<double>(bytes / 4), 44100.0, 2.0);
    // The target must be 16-bit; another depth is refused with an exception.
    EXPECT_THROW(c.SetTargetFormat(44100, 2, 24), AudioError);
}

} // namespace
