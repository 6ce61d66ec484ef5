/*
 * Checks the WAV header writer and the audio format reader against real files in temporary
 * folders. The first tests call CreateAudioFile, compare the bytes it wrote, let a separate probe
 * read the result, and then go through the inputs it refuses. The FileFormat fixture encodes one
 * tone with ffmpeg once for its suite, and its tests describe those shared files through
 * GetAudioFileFormatNCT. An ffmpeg with the MP3, MP2, Vorbis and WMA encoders must therefore be on
 * the path.
 */
#include "platform/audio/AudioFormat.h"
#include "server/audio/MultimediaAPI.h"
#include "server/audio/MultimediaNCTAdditions.h"
#include "server/general/krGeneral.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace audiotest;

namespace {

std::vector<uint8_t> bytesOf(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The top byte is cast before the shift because a uint8_t promotes to signed int, where a byte of
// 0x80 or more moved up by 24 bits does not fit. Bytes 0x22, 0x56, 0, 0 give 0x5622 = 22050.
// Nothing checks the range here, so the caller must know that at + 3 lies inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(CreateAudioFileTest, WritesTheImaAdpcmFormatOf22050HzMonoIn48Bytes) {
    TempFolder dir;
    const std::string path = dir.file("ima.wav");
    ASSERT_TRUE(CreateAudioFile(path, 22050, 1, 17));
    const auto b = bytesOf(path);
    // The numbers depend on each other: the RIFF size is 48 - 8 = 40, and a block holds (512 - 4)
    // * 2 + 1 = 1017 samples. The byte rate is 22050 * 512 / 1017, cut down to 11100. The data
    // chunk is still empty, so its size is 0.
    const std::vector<uint8_t> expected = {'R',  'I',  'F', 'F', 40,  0,  0, 0, 'W', 'A', 'V',
                                           'E',  'f',  'm', 't', ' ', 20, 0, 0, 0,   17,  0, // IMA ADPCM
                                           1,    0,                                          // mono
                                           0x22, 0x56, 0,   0,                               // 22050 Hz
                                           0x5C, 0x2B, 0,   0, // 11100 bytes per second
                                           0,    2,            // blocks of 512 bytes
                                           4,    0,            // 4 bits per sample
                                           2,    0,            // two extra bytes:
                                           0xF9, 0x03,         // 1017 samples per block
                                           'd',  'a',  't', 'a', 0,   0,  0, 0};
    EXPECT_EQ(b, expected);
}

TEST(CreateAudioFileTest, PcmWritesSixteenFormatBytesAndAnIndependentReaderAcceptsBoth) {
    TempFolder dir;
    ASSERT_TRUE(CreateAudioFile(dir.file("pcm.wav"), 44100, 2, 1));
    const auto b = bytesOf(dir.file("pcm.wav"));
    // Has to be an ASSERT, since le32 would otherwise read past the end of a shorter file. The 44
    // bytes are 12 for RIFF and WAVE, 8 + 16 for the format chunk and 8 for the empty data chunk.
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(le32(b, 4), 36u);
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    ASSERT_TRUE(CreateAudioFile(dir.file("ima.wav"), 44100, 2, 17));
    const Probe p = probe(dir.file("ima.wav"));
    EXPECT_EQ(p.codec, "adpcm_ima_wav");
    EXPECT_EQ(p.rate, 44100);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(probe(dir.file("pcm.wav")).codec, "pcm_s16le");
}

TEST(CreateAudioFileTest, EveryFailingStepGivesFalseAndNoFile) {
    TempRegistry registry;
    TempFolder dir;
    TraceCapture capture;
    struct Case {
        const char* name;
        std::string path;
        int32_t rate;
        int16_t channels;
        int16_t tag;
        const char* trace;
    };
    // The trace texts are searched as substrings, so the last row can stop at "(writing" and leave
    // the rest open. The rows for three channels and for 4000 Hz expect differently spelled texts,
    // which keeps the two refusals apart.
    const Case cases[] = {
        {"no name", "", 22050, 1, 17, "Exit CreateAudioFile (Filename = \"\")"},
        {"rate 0", dir.file("a.wav"), 0, 1, 17, "Exit CreateAudioFile (SampleRate = 0)"},
        {"channels 0", dir.file("b.wav"), 22050, 0, 17, "Exit CreateAudioFile (Channels = 0)"},
        {"three channels", dir.file("c.wav"), 22050, 3, 17,
         "Exit CreateAudioFile (acmFormatSuggestFailed. rc = 512)"},
        {"unknown tag", dir.file("d.wav"), 22050, 1, 85,
         "Exit CreateAudioFile (acmFormatTagDetails failed. rc = 512)"},
        {"IMA at 4000 Hz", dir.file("e.wav"), 4000, 1, 17,
         "Exit CreateAudioFile (acmFormatSuggest failed. rc = 512)"},
        {"missing folder", dir.file("none/f.wav"), 22050, 1, 17, "Exit CreateAudioFile (writing"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CreateAudioFile(c.path, c.rate, c.channels, c.tag)) << c.name;
        if (!c.path.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
        }
    }
    // Every refused call leaves early, and an indent back at 0 shows that none of them left its
    // trace level open.
    EXPECT_EQ(traceIndent(), 0);
    const std::string text = capture.Text();
    for (const auto& c : cases) {
        EXPECT_NE(text.find(c.trace), std::string::npos) << c.name;
    }
}

TEST(AudioFormatExtension, MapsTheFiveTypesAndNothingElse) {
    // The known types are the powers of two from 2 to 32. The values 1 and 64 lie just outside
    // that range and must give an empty extension, like 0 and -1.
    const std::pair<int32_t, const char*> cases[] = {
        {2, "wav"}, {4, "mp3"}, {8, "ogg"}, {16, "wma"}, {32, "mp2"}, {1, ""}, {64, ""}, {0, ""}, {-1, ""}};
    for (const auto& [type, ext] : cases) {
        EXPECT_EQ(GetAudioFormatExtension(type), ext) << type;
    }
}

class FileFormat : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share these files and must not change them.
    static void SetUpTestSuite() {
        s_dir = new TempFolder;
        writeToneWav(s_dir->file("t.wav"), {22050, 1, 0.5, 50.0});
        // ffmpeg applies output options to the next output file only, so -ar 32000 resamples t.mp2
        // alone and the other files keep 22050 Hz. The ASSERT leaves this function on failure,
        // before the copies below need t.mp2.
        ASSERT_TRUE(
            run("cd " + quote(s_dir->path()) +
                " && ffmpeg -v error -nostdin -y -i t.wav -c:a libmp3lame -b:a 64k t.mp3 -c:a mp2 -b:a 64k "
                "-ar 32000 t.mp2 -c:a libvorbis -b:a 64k t.ogg -c:a wmav2 -b:a 32k t.wma"
                " -c:a adpcm_ima_wav t_ima.wav"));
        // The same MP2 data under three other names: an upper-case extension, a wrong one and an
        // unknown one. T.MP2 beside t.mp2 needs a file system that distinguishes case.
        std::filesystem::copy_file(s_dir->file("t.mp2"), s_dir->file("T.MP2"));
        std::filesystem::copy_file(s_dir->file("t.mp2"), s_dir->file("mp2.mp3"));
        std::filesystem::copy_file(s_dir->file("t.mp2"), s_dir->file("mp2.audio"));
        std::ofstream(s_dir->file("text.wav")) << "plain text, not audio";
        std::ofstream(s_dir->file("empty.wav"));
    }
    static void TearDownTestSuite() { delete s_dir; }
    // Static because googletest builds a new fixture object for each test, while the folder has to
    // last for the suite.
    static TempFolder* s_dir;
};
TempFolder* FileFormat::s_dir = nullptr;

TEST_F(FileFormat, DescribesEachKindOfFile) {
    struct Case {
        const char* file;
        int32_t type;
        int32_t rate;
        int32_t tag;
    };
    // In mp2.mp3 the extension decides the type, yet the rate of 32000 comes from the content.
    // With the unknown extension of mp2.audio the type is found as MP2 all the same. A tag of -1
    // means that the row checks the bit rate instead.
    const Case cases[] = {
        {"t.wav", aftWAV, 22050, 1},      {"t_ima.wav", aftWAV, 22050, 17}, {"t.mp3", aftMP3, 22050, -1},
        {"t.mp2", aftMP2, 32000, -1},     {"T.MP2", aftMP2, 32000, -1},     {"mp2.mp3", aftMP3, 32000, -1},
        {"mp2.audio", aftMP2, 32000, -1}, {"t.ogg", aftOGG, 22050, -1},     {"t.wma", aftWMA, 22050, -1},
    };
    for (const auto& c : cases) {
        // Starts negative so that the check for more than 0 passes only if the call has set it.
        int32_t samples = -5;
        const auto f = GetAudioFileFormatNCT(s_dir->file(c.file), samples, false);
        ASSERT_TRUE(f) << c.file;
        EXPECT_EQ(f->FormatType(), c.type) << c.file;
        EXPECT_EQ(f->SampleRate(), c.rate) << c.file;
        EXPECT_EQ(f->Channels(), 1) << c.file;
        EXPECT_FALSE(f->Description().empty()) << c.file;
        EXPECT_GT(samples, 0) << c.file;
        if (c.tag > 0) {
            EXPECT_EQ(f->FormatTag(), c.tag) << c.file;
        } else if (c.type != aftWAV) {
            EXPECT_GT(f->BitRate(), 0) << c.file;
        }
    }
    int32_t samples = 0;
    const auto wma = GetAudioFileFormatNCT(s_dir->file("t.wma"), samples, false);
    EXPECT_EQ(wma->WMAProfileNumber(), -1);
    EXPECT_EQ(wma->BitRate(), 32);
    const auto detailed = GetAudioFileFormatNCT(s_dir->file("t.wma"), samples, true);
    EXPECT_EQ(detailed->FormatType(), aftWMA);
    EXPECT_EQ(detailed->WMAProfileText(), "bitrate=32 samplerate=22050 channels=1");
    const auto wav = GetAudioFileFormatNCT(s_dir->file("t.wav"), samples, false);
    // Half a second at 22050 Hz is 11025 samples.
    EXPECT_EQ(samples, 11025);
}

TEST_F(FileFormat, GivesNothingForMissingEmptyAndUnknownFiles) {
    int32_t samples = 77;
    EXPECT_FALSE(GetAudioFileFormatNCT(s_dir->file("missing.wav"), samples, false));
    EXPECT_EQ(samples, 77) << "left as it was";
    EXPECT_FALSE(GetAudioFileFormatNCT(s_dir->file("empty.wav"), samples, false));
    EXPECT_EQ(samples, 77);
    EXPECT_FALSE(GetAudioFileFormatNCT(s_dir->file("text.wav"), samples, false));
    // Unlike a missing or empty file, one with unreadable content does overwrite the count, here
    // from 77 to 0.
    EXPECT_EQ(samples, 0);
}

} // namespace
