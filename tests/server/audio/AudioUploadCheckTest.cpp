// Whether an uploaded file is whole: real files written by the ffmpeg command, cut at many offsets.
#include "server/audio/AudioUploadCheck.h"
#include "platform/audio/AudioFile.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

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

TEST_F(AudioUploadCheck, AnOggPageThatFailsItsChecksumIsRefused) {
    std::string ogg = readFileBytes(encode("a.ogg", "tone.wav", "-c:a libvorbis -q:a 3"));
    ogg[ogg.size() / 2] ^= 0x10;
    std::string why;
    EXPECT_FALSE(complete(ogg, &why));
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
}

} // namespace
