// Whether an uploaded file is whole: real files written by the ffmpeg command, cut at many offsets.
#include "server/audio/AudioUploadCheck.h"
#include "platform/audio/AudioFile.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// Pages from to up to (not including) to, or to the end, joined.
std::string joinPages(const std::vector<std::string>& pages, size_t from = 0, size_t to = SIZE_MAX) {
    std::string bytes;
    for (size_t i = from; i < std::min(to, pages.size()); ++i) {
        bytes += pages[i];
    }
    return bytes;
}

// Where the first MPEG frame of a file starts: after its ID3v2 tag, when it has one.
size_t firstFrame(const std::string& mp3) {
    if (mp3.compare(0, 3, "ID3") != 0) {
        return 0;
    }
    const auto b = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(mp3[i]) & 0x7F); };
    return 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
}

void setLe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

class AudioUploadCheck : public ::testing::Test {
protected:
    void SetUp() override {
        writeToneWav(m_dir.file("tone.wav"), {48000, 2, 2.0, 50.0});
        writeToneWav(m_dir.file("tone24.wav"), {24000, 1, 2.0, 50.0});
        writeToneWav(m_dir.file("tone8.wav"), {8000, 1, 2.0, 50.0});
    }
    // Encodes a tone with the ffmpeg command; the file's path.
    std::string encode(const std::string& name, const std::string& source, const std::string& options) {
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(run("ffmpeg -loglevel error -y -i " + quote(m_dir.file(source)) + " " + options + " " +
                        quote(path)))
            << name;
        return path;
    }
    // Seconds of audio the reader gets from the bytes, at the rate of the file's first stream, and how many
    // packets it passed over.
    double seconds(const std::string& bytes, int64_t* skipped = nullptr) {
        const std::string path = m_dir.file("read.bin");
        writeFileBytes(path, bytes);
        AudioFile file;
        file.Open(path, 0, afmRead);
        int64_t frames = 0;
        for (auto block = file.ReadSamples(65536); !block.empty(); block = file.ReadSamples(65536)) {
            frames += static_cast<int64_t>(block.size()) / file.Channels();
        }
        if (skipped) {
            *skipped = file.SkippedPacketCount();
        }
        return static_cast<double>(frames) / file.SampleRate();
    }
    bool complete(const std::string& bytes, std::string* why = nullptr) {
        const std::string path = m_dir.file("upload.bin");
        writeFileBytes(path, bytes);
        std::string reason;
        const bool whole = IsCompleteAudioFile(path, reason);
        if (why) {
            *why = reason;
        }
        return whole;
    }
    TempFolder m_dir;
};

TEST_F(AudioUploadCheck, CompleteFilesOfEveryKindAreWhole) {
    std::string wav = readFileBytes(m_dir.file("tone.wav"));
    // Odd chunks, each with its pad byte: one before the data, the data of 8-bit mono, a LIST after it.
    std::string odd = wav.substr(0, 36) + "JUNK" + std::string("\x03\0\0\0abc\0", 8);
    odd += "data" + std::string("\xE9\x03\0\0", 4) + std::string(1001, '\x80') + std::string(1, '\0');
    odd += "LIST" + std::string("\x11\0\0\0INFOINAM\x05\0\0\0hello\0", 22);
    setLe32(odd, 4, static_cast<uint32_t>(odd.size() - 8));
    // fmt of 8-bit mono: tag 1, 1 channel, 48000 Hz, 48000 bytes/s, align 1, 8 bits.
    odd.replace(20, 16, std::string("\x01\0\x01\0\x80\xBB\0\0\x80\xBB\0\0\x01\0\x08\0", 16));
    std::string streamed = wav;
    setLe32(streamed, 40, 0xFFFFFFFFu);
    std::string sizeless = wav;
    setLe32(sizeless, 40, 0);
    const std::string ogg = readFileBytes(encode("a.ogg", "tone.wav", "-c:a libvorbis -q:a 3"));
    const std::string other = readFileBytes(encode("b.ogg", "tone24.wav", "-c:a libvorbis -q:a 1"));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"16-bit WAV", wav},
        {"WAV with odd chunks", odd},
        {"8-bit WAV", readFileBytes(encode("u8.wav", "tone.wav", "-c:a pcm_u8"))},
        {"24-bit WAV", readFileBytes(encode("s24.wav", "tone.wav", "-c:a pcm_s24le"))},
        {"32-bit float WAV", readFileBytes(encode("f32.wav", "tone.wav", "-c:a pcm_f32le"))},
        {"WAV with data size FFFFFFFF", streamed},
        {"WAV with data size 0", sizeless},
        {"MP3 without a length header",
         readFileBytes(encode("cbr.mp3", "tone.wav", "-c:a libmp3lame -b:a 128k -write_xing 0"))},
        {"MP3 with a Xing header", readFileBytes(encode("vbr.mp3", "tone.wav", "-c:a libmp3lame -q:a 4"))},
        {"MP3 with padded frames and an ID3v1 tag",
         readFileBytes(encode(
             "pad.mp3", "tone.wav",
             "-ar 44100 -c:a libmp3lame -b:a 128k -write_xing 0 -write_id3v1 1 -metadata title=Link"))},
        {"MPEG-2.5 MP3", readFileBytes(encode("low.mp3", "tone8.wav", "-c:a libmp3lame -b:a 16k"))},
        {"MP2", readFileBytes(encode("a.mp2", "tone.wav", "-c:a mp2 -b:a 192k"))},
        {"MPEG-2 MP2", readFileBytes(encode("b.mp2", "tone24.wav", "-c:a mp2 -b:a 48k"))},
        {"Ogg Vorbis", ogg},
        {"two chained Ogg streams", ogg + other},
        {"WMA", readFileBytes(encode("a.wma", "tone.wav", "-c:a wmav2 -b:a 64k"))},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_TRUE(complete(c.bytes, &why)) << c.name << ": " << why;
    }
}

// Cuts near the start, in the middle and within two frames (pages) of the end. A cut exactly on a frame
// boundary passes only where nothing declares the length: an MPEG stream without a length header.
TEST_F(AudioUploadCheck, CutOffFilesAreRefusedAtEveryOffset) {
    struct File {
        const char* name;
        std::string bytes;
        size_t frame;    // bytes per frame, none for a format without fixed frames
        size_t tail = 0; // bytes of tags after the last frame
        bool boundaryPasses = false;
    };
    const std::string ogg = readFileBytes(encode("a.ogg", "tone.wav", "-c:a libvorbis -q:a 3"));
    const File files[] = {
        // 144 x 128000 / 48000 = 384 bytes a frame, no padding.
        {"MP3 without a length header",
         readFileBytes(encode("cbr.mp3", "tone.wav", "-c:a libmp3lame -b:a 128k -write_xing 0")), 384, 0,
         true},
        {"MP3 with an Info header",
         readFileBytes(encode("info.mp3", "tone.wav", "-c:a libmp3lame -b:a 128k")), 384},
        // 72 x 16000 / 8000 = 144 bytes.
        {"MPEG-2.5 MP3 with an ID3v1 tag",
         readFileBytes(encode("low.mp3", "tone8.wav",
                              "-c:a libmp3lame -b:a 16k -write_xing 0 -write_id3v1 1 -metadata title=Link")),
         144, 128, true},
        // 144 x 192000 / 48000 = 576 bytes.
        {"MP2", readFileBytes(encode("a.mp2", "tone.wav", "-c:a mp2 -b:a 192k")), 576, 0, true},
        // MPEG-2 layer II: 144 x 48000 / 24000 = 288 bytes.
        {"MPEG-2 MP2", readFileBytes(encode("b.mp2", "tone24.wav", "-c:a mp2 -b:a 48k")), 288, 0, true},
        {"Ogg Vorbis", ogg, 0},
        {"WAV", readFileBytes(m_dir.file("tone.wav")), 4},
        {"WMA", readFileBytes(encode("a.wma", "tone.wav", "-c:a wmav2 -b:a 64k")), 0},
    };
    for (const auto& f : files) {
        const size_t size = f.bytes.size();
        const size_t end = size - f.tail;
        // Off every frame boundary of these files.
        std::vector<size_t> cuts = {20, size / 4 + 3, size / 2 + 5, size * 99 / 100 + 1, size - 1};
        std::vector<size_t> boundaries;
        if (f.frame > 0) {
            cuts.insert(cuts.end(),
                        {end - f.frame / 2, end - f.frame - 1, end - f.frame - f.frame / 2, end - 1});
            boundaries = {end - f.frame, end - 2 * f.frame};
        } else if (f.bytes.compare(0, 4, "OggS") == 0) {
            // The last page holds the end of the stream; a cut before it is on a page boundary.
            const size_t lastPage = f.bytes.rfind("OggS");
            cuts.insert(cuts.end(),
                        {lastPage, lastPage + 10, lastPage + 40, f.bytes.rfind("OggS", lastPage - 1)});
        }
        for (const size_t cut : cuts) {
            std::string why;
            EXPECT_FALSE(complete(f.bytes.substr(0, cut), &why))
                << f.name << " cut at " << cut << " of " << size;
        }
        for (const size_t cut : boundaries) {
            EXPECT_EQ(complete(f.bytes.substr(0, cut)), f.boundaryPasses)
                << f.name << " cut on the frame boundary " << cut << " of " << size;
        }
        EXPECT_TRUE(complete(f.bytes)) << f.name;
    }
}

// A recorder writing to a pipe cannot go back to fill in its sizes, and leaves the largest it could write
// (espeak-ng --stdout: RIFF 7FFFF024, data 7FFFF000): the file runs to its end. A size below such ends is
// a real one, and a file shorter than it is cut. Every case holds the same 2 s of audio.
TEST_F(AudioUploadCheck, WavSizesThatDeclareNoLengthRunToTheEndOfTheFile) {
    const std::string wav = readFileBytes(m_dir.file("tone.wav"));
    ASSERT_EQ(wav.compare(36, 4, "data"), 0);
    const struct Case {
        const char* name;
        uint32_t riff;
        uint32_t data;
        bool whole;
    } cases[] = {
        {"espeak-ng through a pipe", 0x7FFFF024u, 0x7FFFF000u, true},
        {"data running to 2 GiB", 0x7FFFFFFFu, 0x7FFFFFFFu - 36, true},
        {"data 7FFFFFFF", 0xFFFFFFFFu, 0x7FFFFFFFu, true},
        {"data ending a byte before 7FFFF000", 0x7FFFEFFFu, 0x7FFFF000u - 44 - 1, false},
        {"data one byte longer than the file", static_cast<uint32_t>(wav.size() - 7),
         static_cast<uint32_t>(wav.size() - 43), false},
    };
    for (const Case& c : cases) {
        std::string bytes = wav;
        setLe32(bytes, 4, c.riff);
        setLe32(bytes, 40, c.data);
        std::string why;
        EXPECT_EQ(complete(bytes, &why), c.whole) << c.name << ": " << why;
        if (!c.whole) {
            EXPECT_NE(why.find("The file ends after"), std::string::npos) << c.name << ": " << why;
        } else {
            EXPECT_DOUBLE_EQ(seconds(bytes), 2.0) << c.name;
        }
    }
}

// The ASF reader passes over a damaged data packet without a decoder error, and the audio comes out short
// of the play length the file states: refused. Whole files of every rate, whose decoded length falls a codec
// frame or two short of that length, pass.
TEST_F(AudioUploadCheck, AWmaFileShortOfItsStatedPlayLengthIsRefused) {
    for (const int rate : {8000, 22050, 32000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        writeToneWav(m_dir.file("long.wav"), {rate, 2, 10.0, 50.0});
        const std::string wma = readFileBytes(
            encode("long.wma", "long.wav", "-c:a wmav2 -b:a " + std::string(rate < 22050 ? "32k" : "64k")));
        std::string why;
        EXPECT_TRUE(complete(wma, &why)) << why;
        // The data object's packets follow its 50-byte header; all are as long as the file says (ffmpeg's).
        const size_t packets = wma.find(std::string("\x36\x26\xB2\x75\x8E\x66\xCF\x11", 8)) + 50;
        const size_t properties = wma.find(std::string("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11", 8));
        ASSERT_NE(properties, std::string::npos);
        ASSERT_NE(packets, std::string::npos + 50);
        const size_t packetSize = static_cast<uint8_t>(wma[properties + 92]) |
                                  static_cast<size_t>(static_cast<uint8_t>(wma[properties + 93])) << 8;
        // A broken header of the fourth packet: the reader drops the packet, the decoder never sees it.
        std::string damaged = wma;
        damaged[packets + 3 * packetSize] = '\xFF';
        EXPECT_FALSE(complete(damaged, &why)) << seconds(damaged) << " s decoded";
        EXPECT_EQ(why.rfind("The audio ends after ", 0), 0u) << why;
    }
}

TEST_F(AudioUploadCheck, AMissingFileIsNamedAsMissingAndAnEmptyOneAsEmpty) {
    std::string reason;
    EXPECT_FALSE(IsCompleteAudioFile(m_dir.file("never-written.wav"), reason));
    EXPECT_EQ(reason, "The file does not exist");
    writeFileBytes(m_dir.file("empty.wav"), "");
    EXPECT_FALSE(IsCompleteAudioFile(m_dir.file("empty.wav"), reason));
    EXPECT_EQ(reason, "The file is empty");
}

// What the check found names the audio only where the server does not take its kind: by its codec, whole or
// cut; a kind it takes (Ogg whatever its codec, a RIFF WAVE file) and what holds no audio name nothing.
TEST_F(AudioUploadCheck, WhatItFoundNamesOnlyAudioOfAKindTheServerDoesNotTake) {
    const std::string flac = readFileBytes(encode("a.flac", "tone.wav", "-c:a flac"));
    const struct {
        const char* name;
        std::string bytes;
        std::string unaccepted;
    } cases[] = {
        {"FLAC", flac, "FLAC"},
        {"FLAC cut short", flac.substr(0, flac.size() / 2), "FLAC"},
        {"AAC in an .m4a file", readFileBytes(encode("a.m4a", "tone.wav", "-c:a aac -b:a 64k")), "AAC"},
        {"FLAC in Ogg", readFileBytes(encode("flac.ogg", "tone.wav", "-c:a flac")), ""},
        {"WAV", readFileBytes(m_dir.file("tone.wav")), ""},
        {"MP3 cut short", readFileBytes(encode("a.mp3", "tone.wav", "-c:a libmp3lame")).substr(0, 3000), ""},
        {"text", "no audio at all", ""},
    };
    for (const auto& c : cases) {
        const std::string path = m_dir.file("upload.bin");
        writeFileBytes(path, c.bytes);
        std::string reason;
        std::string unaccepted = "left over";
        IsCompleteAudioFile(path, reason, &unaccepted);
        EXPECT_EQ(unaccepted, c.unaccepted) << c.name;
    }
}

// Chained Ogg streams the reader cannot go on into: the audio would end with the first part. A chain of one
// codec is read whole.
TEST_F(AudioUploadCheck, AChainedOggThatCannotBeReadToItsEndIsRefused) {
    writeToneWav(m_dir.file("three.wav"), {44100, 1, 3.0, 50.0});
    writeToneWav(m_dir.file("two.wav"), {48000, 1, 2.0, 50.0});
    const std::string vorbis = readFileBytes(encode("a.ogg", "three.wav", "-c:a libvorbis"));
    const std::string second = readFileBytes(encode("c.ogg", "three.wav", "-c:a libvorbis"));
    const std::string opus = readFileBytes(encode("b.opus", "two.wav", "-c:a libopus -f ogg"));
    // The first page of a stream is its own: the next page begins with the next capture pattern.
    const std::string headless = second.substr(second.find("OggS", 4));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Vorbis, Opus, Vorbis", vorbis + opus + vorbis},
        {"a second part without its first page", vorbis + headless + vorbis},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(complete(c.bytes, &why)) << c.name;
        EXPECT_NE(why.find("Cannot read"), std::string::npos) << c.name << ": " << why;
    }
    std::string why;
    ASSERT_TRUE(complete(vorbis + second + vorbis, &why)) << why;
    AudioFile file;
    file.Open(m_dir.file("upload.bin"), 0, afmRead);
    int64_t frames = 0;
    for (auto block = file.ReadSamples(65536); !block.empty(); block = file.ReadSamples(65536)) {
        frames += static_cast<int64_t>(block.size());
    }
    EXPECT_NEAR(static_cast<double>(frames) / 44100, 9.0, 0.05);
}

// Pages cut out of an Ogg file, each page still whole and sound: the header page of a chained stream (the
// reader could not decode that stream at all and would store only the other), a page from the middle (a
// hole of its length). Each is refused by its page numbers; with the pages after the cut renumbered, so
// that the numbers show nothing, the stream without its header page is still refused by decoding.
TEST_F(AudioUploadCheck, OggStreamsMissingAPageAreRefused) {
    writeToneWav(m_dir.file("three.wav"), {44100, 1, 3.0, 50.0});
    writeToneWav(m_dir.file("five.wav"), {44100, 1, 5.0, 50.0, 660.0});
    const auto three = oggPages(readFileBytes(encode("three.ogg", "three.wav", "-c:a libvorbis")));
    const auto five = oggPages(readFileBytes(encode("five.ogg", "five.wav", "-c:a libvorbis")));
    const auto opus = oggPages(readFileBytes(encode("five.opus", "five.wav", "-c:a libopus -f ogg")));
    ASSERT_GE(three.size(), 4u);
    ASSERT_GE(five.size(), 6u);
    ASSERT_GE(opus.size(), 6u);
    // Page 0 holds a Vorbis stream's identification header, page 1 its comment and set-up headers.
    std::string renumbered = joinPages(three) + five[0];
    for (size_t i = 2; i < five.size(); ++i) {
        renumbered += withOggPageNumber(five[i], static_cast<uint32_t>(i - 1));
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"3 s and 5 s, the second without its header page", joinPages(three) + five[0] + joinPages(five, 2),
         "pages are missing"},
        {"5 s and 3 s, the second without its header page", joinPages(five) + three[0] + joinPages(three, 2),
         "pages are missing"},
        {"3 s and 5 s, the second without its header page, renumbered", renumbered, "cannot be decoded"},
        {"Vorbis without a middle page", joinPages(five, 0, 4) + joinPages(five, 5), "pages are missing"},
        {"Opus without a middle page", joinPages(opus, 0, 4) + joinPages(opus, 5), "pages are missing"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(complete(c.bytes, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    // What the reader makes of the first: the first stream alone, the second passed over.
    int64_t skipped = 0;
    EXPECT_NEAR(seconds(joinPages(three) + five[0] + joinPages(five, 2), &skipped), 3.0, 0.01);
    EXPECT_GT(skipped, 0);
}

// Chains the reader follows whole: streams of one codec at other rates and channel counts, Opus, FLAC, and
// one file twice (the same serial number begins again after its end).
TEST_F(AudioUploadCheck, SoundOggChainsAreWholeAndReadToTheirEnd) {
    writeToneWav(m_dir.file("a.wav"), {44100, 1, 3.0, 50.0});
    writeToneWav(m_dir.file("b.wav"), {22050, 1, 2.0, 50.0});
    writeToneWav(m_dir.file("c.wav"), {48000, 2, 2.0, 50.0});
    const auto vorbis = [&](const char* source) {
        return readFileBytes(encode(std::string(source) + ".ogg", source, "-c:a libvorbis"));
    };
    const auto opus = [&](const char* source) {
        return readFileBytes(encode(std::string(source) + ".opus", source, "-c:a libopus -f ogg"));
    };
    const auto flac = [&](const char* source) {
        return readFileBytes(encode(std::string(source) + ".flac.ogg", source, "-c:a flac -f ogg"));
    };
    struct Case {
        const char* name;
        std::string bytes;
        double seconds;
    } cases[] = {
        {"Vorbis at 44,100, 22,050 and 48,000 Hz", vorbis("a.wav") + vorbis("b.wav") + vorbis("c.wav"), 7.0},
        {"Opus and Opus", opus("a.wav") + opus("b.wav"), 5.0},
        {"FLAC and FLAC", flac("a.wav") + flac("b.wav"), 5.0},
        {"one Vorbis file twice", vorbis("a.wav") + vorbis("a.wav"), 6.0},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_TRUE(complete(c.bytes, &why)) << c.name << ": " << why;
        int64_t skipped = 0;
        EXPECT_NEAR(seconds(c.bytes, &skipped), c.seconds, 0.03) << c.name;
        EXPECT_EQ(skipped, 0) << c.name;
    }
}

// The MPEG reader passes over bytes it cannot decode. Where they held no audio (a tag after the last frame,
// the ID3v2 tag and Info header of a second file joined on) the file is whole; where they held an audio
// frame, that frame would be missing from what is stored.
TEST_F(AudioUploadCheck, UndecodableMpegDataIsRefusedWhereItHeldAudio) {
    writeToneWav(m_dir.file("three.wav"), {48000, 2, 3.0, 50.0, 660.0});
    // 144 x 128000 / 48000 = 384 bytes a frame, no padding; 576 for MP2 at 192 kbit/s.
    const std::string mp3 =
        readFileBytes(encode("cbr.mp3", "tone.wav", "-c:a libmp3lame -b:a 128k -write_xing 0"));
    const std::string mp2 = readFileBytes(encode("a.mp2", "tone.wav", "-c:a mp2 -b:a 192k"));
    const std::string one =
        readFileBytes(encode("one.mp3", "tone.wav", "-c:a libmp3lame -b:a 128k -metadata title=One"));
    const std::string two =
        readFileBytes(encode("two.mp3", "three.wav", "-c:a libmp3lame -b:a 128k -metadata title=Two"));
    const size_t f = firstFrame(mp3);
    const auto frame = [&](size_t k) { return f + 384 * k; };
    std::string lyrics = "LYRICSBEGININD0000210LYR00005hello";
    lyrics += std::string(6 - std::to_string(lyrics.size()).size(), '0') + std::to_string(lyrics.size()) +
              "LYRICS200";
    std::string brokenHeader = mp3;
    brokenHeader.replace(frame(20), 4, std::string(4, '\0'));
    std::string brokenAudio = mp3;
    brokenAudio.replace(frame(20) + 4, 380, std::string(380, '\xFF'));
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
        double seconds; // what the reader gets; 0: not measured
    } cases[] = {
        {"an MP3 with a Lyrics3 tag after its last frame", mp3 + lyrics, true, 0},
        {"two MP3 files joined, each with its ID3v2 tag and Info header", one + two, true, 5.0},
        {"an MP3 with bytes between two frames",
         mp3.substr(0, frame(10)) + std::string(40, 'j') + mp3.substr(frame(10)), false, 0},
        {"an MP3 frame whose header is broken", brokenHeader, false, 0},
        {"an MP3 frame whose audio cannot be decoded", brokenAudio, false, 0},
        {"an MP2 with bytes between two frames",
         mp2.substr(0, 576 * 10) + std::string(40, 'j') + mp2.substr(576 * 10), false, 0},
    };
    for (const auto& c : cases) {
        int64_t skipped = 0;
        const double read = seconds(c.bytes, &skipped);
        EXPECT_GT(skipped, 0) << c.name << ": the reader passed nothing over, so this case tests nothing";
        if (c.seconds > 0) {
            EXPECT_NEAR(read, c.seconds, 0.06) << c.name;
        }
        std::string why;
        EXPECT_EQ(complete(c.bytes, &why), c.whole) << c.name << ": " << why;
        if (!c.whole) {
            EXPECT_NE(why.find("cannot be decoded"), std::string::npos) << c.name << ": " << why;
        }
    }
}

TEST_F(AudioUploadCheck, AnOggPageThatFailsItsChecksumIsRefused) {
    std::string ogg = readFileBytes(encode("a.ogg", "tone.wav", "-c:a libvorbis -q:a 3"));
    ogg[ogg.size() / 2] ^= 0x10;
    std::string why;
    EXPECT_FALSE(complete(ogg, &why));
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
}

} // namespace
