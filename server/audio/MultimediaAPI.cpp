/*
 * Builds a WAV file of 44 or 48 bytes without audio, as a carrier for a format chunk, and maps
 * format type codes to file extensions. CreateAudioFile checks its arguments, has suggest complete
 * a 16-bit PCM description and then one for the requested tag, and writeFile stores the second.
 * Only tags 1 and 17 get through. Each return from CreateAudioFile logs a line with krOutdent, to
 * match the krIndent at its start.
 */
#include "server/audio/MultimediaAPI.h"

#include "server/general/krGeneral.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// Return codes of the format suggestion, as the platform's audio compression manager gives them.
constexpr int32_t kNotPossible = 512;

// The 18-byte head of a WAVEFORMATEX.
struct WaveFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t avgBytes = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    uint16_t extraSize = 0;
};

// Little-endian, as RIFF wants it, whatever the machine's own byte order. b must already hold the
// bytes at `at` and `at + 1`.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

void writeHead(std::vector<uint8_t>& b, const WaveFormat& f) {
    put16(b, 0, f.tag);
    put16(b, 2, f.channels);
    put32(b, 4, f.rate);
    put32(b, 8, f.avgBytes);
    put16(b, 12, f.blockAlign);
    put16(b, 14, f.bits);
    put16(b, 16, f.extraSize);
}

// The largest format structure of a tag; nothing for a tag no converter here handles.
std::optional<uint32_t> maxFormatSize(int32_t tag) {
    switch (tag) {
    case 1:
        return 16; // PCM: the head without its extra size
    case 17:
        return 20; // IMA ADPCM: the head and the samples per block
    default:
        return std::nullopt;
    }
}

// Tag, channels and rate stay as requested; the rest is suggested. 0 or the failure code.
int32_t suggest(const WaveFormat& source, int32_t tag, std::vector<uint8_t>& out) {
    if (source.channels < 1 || source.channels > 2 || source.rate < 1 || source.rate > 384000) {
        return kNotPossible;
    }
    if (tag == 1) {
        WaveFormat pcm = source;
        pcm.bits = 16;
        pcm.blockAlign = static_cast<uint16_t>(pcm.channels * 2);
        // 44100 Hz stereo gives blocks of 4 bytes and 176400 bytes per second.
        pcm.avgBytes = pcm.rate * pcm.blockAlign;
        pcm.extraSize = 0;
        writeHead(out, pcm);
        return 0;
    }
    if (tag == 17) {
        // 20 bytes are needed because the samples per block go to bytes 18 and 19, behind the
        // head.
        if (source.rate < 8000 || source.rate > 96000 || out.size() < 20) {
            return kNotPossible;
        }
        // 256 bytes per channel for each 11025 Hz of rate, as the usual IMA ADPCM converters choose, kept to a
        // power of two so that the writers can encode every rate (768 bytes at 33075 Hz could not be).
        uint32_t steps = 1;
        // 44100 / 11025 is 4, so steps goes 1, 2, 4 and a channel gets 1024 bytes; at 33075 Hz the
        // quotient 3 stops it at 2, which gives 512.
        while (steps * 2 <= source.rate / 11025) {
            steps *= 2;
        }
        const uint32_t perChannel = 256 * steps;
        WaveFormat ima;
        ima.tag = 17;
        ima.channels = source.channels;
        ima.rate = source.rate;
        ima.blockAlign = static_cast<uint16_t>(perChannel * source.channels);
        ima.bits = 4;
        ima.extraSize = 2;
        // Each channel's 4-byte block header holds one sample itself, the + 1, and every further
        // byte holds two. 2048 bytes in stereo give (2048 - 8) * 8 / 8 + 1 = 2041 samples per
        // channel.
        const uint32_t samplesPerBlock = (ima.blockAlign - 4u * ima.channels) * 8u / (4u * ima.channels) + 1u;
        // The product fits 32 bits: it is at most 96000 * 4096, about 393 million.
        ima.avgBytes = ima.rate * ima.blockAlign / samplesPerBlock;
        writeHead(out, ima);
        put16(out, 18, samplesPerBlock);
        return 0;
    }
    return kNotPossible;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& format, uint32_t n) {
    const uint32_t pad = n & 1;
    std::vector<uint8_t> bytes;
    const auto text = [&](const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); };
    const auto number = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    text("RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 8 for each of the two chunk heads, and the
    // format. That is 36 for n = 16 and 40 for n = 20.
    number(20 + n + pad);
    text("WAVE");
    text("fmt ");
    number(n);
    bytes.insert(bytes.end(), format.begin(), format.begin() + n);
    if (pad) {
        bytes.push_back(0);
    }
    text("data");
    number(0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out &&
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size())) &&
            out.flush()) {
            return true;
        }
    }
    // The scope above has closed the stream by now, so what was written of the file can be
    // deleted.
    std::remove(path.c_str());
    return false;
}

} // namespace

bool CreateAudioFile(const std::string& path, int32_t sampleRate, int16_t channels, int16_t formatTag) {
    DebugLog("Start CreateAudioFile", dbmNormal, krIndent);
    const auto exitWith = [](const std::string& reason) {
        DebugLog("Exit CreateAudioFile (" + reason + ")", dbmNormal, krOutdent);
        return false;
    };
    if (path.empty()) {
        return exitWith("Filename = \"\"");
    }
    if (sampleRate == 0) {
        return exitWith("SampleRate = 0");
    }
    if (channels == 0) {
        return exitWith("Channels = 0");
    }
    WaveFormat source;
    source.tag = 1;
    source.channels = static_cast<uint16_t>(channels);
    source.rate = static_cast<uint32_t>(sampleRate);
    source.avgBytes = static_cast<uint32_t>(sampleRate) * static_cast<uint16_t>(channels) * 2;
    source.blockAlign = static_cast<uint16_t>(channels * 2);
    source.bits = 16;
    // The casts above have turned a negative value into a large positive one, so the sign is
    // tested on the arguments themselves.
    if (channels < 0 || sampleRate < 0) {
        return exitWith("acmFormatSuggestFailed. rc = " + std::to_string(kNotPossible));
    }
    std::vector<uint8_t> pcm(18, 0);
    int32_t rc = suggest(source, 1, pcm);
    if (rc != 0) {
        return exitWith("acmFormatSuggestFailed. rc = " + std::to_string(rc));
    }
    // The cast keeps a negative tag from being sign-extended: -1 is looked up as 65535.
    const auto n = maxFormatSize(static_cast<uint16_t>(formatTag));
    if (!n) {
        return exitWith("acmFormatTagDetails failed. rc = " + std::to_string(kNotPossible));
    }
    // writeHead fills 18 bytes for any tag, so the buffer has at least that many; for PCM only the
    // first 16 reach the file.
    std::vector<uint8_t> buffer(std::max<uint32_t>(*n, 18), 0);
    WaveFormat suggestedPcm = source; // the first suggestion keeps tag, channels and rate
    WaveFormat request;
    request.tag = static_cast<uint16_t>(formatTag);
    request.channels = suggestedPcm.channels;
    request.rate = suggestedPcm.rate;
    writeHead(buffer, request);
    rc = suggest(suggestedPcm, static_cast<uint16_t>(formatTag), buffer);
    if (rc != 0) {
        return exitWith("acmFormatSuggest failed. rc = " + std::to_string(rc));
    }
    if (!writeFile(path, buffer, *n)) {
        return exitWith("writing " + path + " failed");
    }
    DebugLog("Finish CreateAudioFile", dbmNormal, krOutdent);
    return true;
}

std::string GetAudioFormatExtension(int32_t formatType) {
    switch (formatType) {
    case 2:
        return "wav";
    case 4:
        return "mp3";
    case 8:
        return "ogg";
    case 16:
        return "wma";
    case 32:
        return "mp2";
    default:
        return "";
    }
}
