/*
 * Makes audio files for tests and reads files back through the ffmpeg command line tools.
 * writeToneWav puts a WAV header before the samples that toneSamples computes. probe and decode
 * build a shell command with quote, run it through capture and turn its output into values; a
 * failed tool run shows as an ok flag that stays false. The Ogg functions work on bytes in memory:
 * one splits them into pages, the other renumbers a page and renews its checksum.
 */
#include "tests/platform/audio/AudioTestTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

namespace audiotest {

// Inside single quotes a POSIX shell takes characters literally, but a single quote cannot stand
// there. Each one therefore closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::vector<std::string> oggPages(const std::string& bytes) {
    std::vector<std::string> pages;
    size_t at = 0;
    while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0) {
        const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
        size_t length = 27 + segments;
        // A page is its 27 byte header, a table of one byte per segment, and the sum of that
        // table: two segments of 255 and 10 give 27 + 2 + 265 = 294 bytes. The bound on i keeps
        // the read inside a table that is cut off; the length check below then rejects the page.
        for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i) {
            length += static_cast<uint8_t>(bytes[at + 27 + i]);
        }
        if (at + length > bytes.size()) {
            return {};
        }
        pages.push_back(bytes.substr(at, length));
        at += length;
    }
    // Left-over bytes that begin no page also empty the result, so a caller does not mistake part
    // of a file for the whole.
    return at == bytes.size() ? pages : std::vector<std::string>{};
}

// Bytes 18 to 21 hold the sequence number and 22 to 25 the checksum, lowest byte first, so the
// page must have at least 26 bytes.
std::string withOggPageNumber(std::string page, uint32_t number) {
    for (int i = 0; i < 4; ++i) {
        page[18 + i] = static_cast<char>(number >> (8 * i));
        page[22 + i] = 0;
    }
    // CRC-32 of the whole page, polynomial 0x04C11DB7, no reflection, computed with the checksum as zeros.
    uint32_t crc = 0;
    for (const char c : page) {
        // A byte enters at the top of the register and leaves through eight shifts, highest bit
        // first.
        crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    for (int i = 0; i < 4; ++i) {
        page[22 + i] = static_cast<char>(crc >> (8 * i));
    }
    return page;
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The samples are interleaved by channel. seconds counts the leading silence too: 1 second at
// 44100 Hz with 0.25 of silence gives 44100 frames, the first 11025 of them zero. A lead as long
// as the whole gives silence alone.
std::vector<int16_t> toneSamples(const Tone& tone) {
    const auto lead = static_cast<int64_t>(std::llround(tone.leadingSilence * tone.rate));
    const auto frames = static_cast<int64_t>(std::llround(tone.seconds * tone.rate));
    std::vector<int16_t> samples(static_cast<size_t>(frames * tone.channels), 0);
    const double amplitude = tone.peakPercent / 100.0 * 32767.0;
    for (int64_t i = lead; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * tone.frequency * (i - lead) / tone.rate);
        for (int c = 0; c < tone.channels; ++c) {
            // The value fits 16 bits as long as peakPercent is at most 100.
            samples[static_cast<size_t>(i * tone.channels + c)] = static_cast<int16_t>(std::lrint(v));
        }
    }
    return samples;
}

void writeToneWav(const std::string& path, const Tone& tone) {
    const auto samples = toneSamples(tone);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    // Numbers go out as they lie in memory, which gives the little-endian fields of RIFF on a
    // little-endian machine.
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of header plus the data, so 176436
    // for one second of 44100 Hz stereo.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(tone.channels));
    u32(static_cast<uint32_t>(tone.rate));
    u32(static_cast<uint32_t>(tone.rate * tone.channels * 2));
    u16(static_cast<uint16_t>(tone.channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

namespace {

// Appends by byte count, so zero bytes in raw samples survive. The exit code is dropped; a command
// that cannot be started gives an empty string.
std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, n);
        }
        pclose(p);
    }
    return out;
}

} // namespace

Probe probe(const std::string& path) {
    Probe p;
    const std::string text = capture("ffprobe -v error -select_streams a:0 -show_entries "
                                     "stream=codec_name,sample_rate,channels:format=format_name,duration:"
                                     "format_tags=title:stream_tags=title -of default=nw=1 " +
                                     quote(path) + " 2>/dev/null");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first equals sign, so a title that contains one stays whole.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "codec_name") {
            p.codec = value;
            // The codec name decides: a file without an audio stream leaves ok false even when its
            // container is recognised.
            p.ok = true;
        } else if (key == "sample_rate") {
            p.rate = std::atoi(value.c_str());
        } else if (key == "channels") {
            p.channels = std::atoi(value.c_str());
        } else if (key == "format_name") {
            p.container = value;
        } else if (key == "duration" && value != "N/A") {
            p.duration = std::atof(value.c_str());
        } else if (key == "TAG:title") {
            p.title = value;
        }
    }
    return p;
}

double Decoded::peakPercent() const {
    int peak = 0;
    for (int16_t s : samples) {
        // Widened to int first, as 32768 has no place in int16_t; a sample of -32768 therefore
        // reads slightly above 100 percent.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak * 100.0 / 32767.0;
}

// The -ac option makes ffmpeg convert to the given channel count, while the sample rate stays the
// file's own. The output is raw samples without a header, so its bytes can be copied straight into
// the vector; an odd last byte is dropped.
Decoded decode(const std::string& path, int channels) {
    Decoded d;
    d.channels = channels;
    const std::string text =
        capture("ffmpeg -v error -nostdin -i " + quote(path) + " -f s16le -acodec pcm_s16le -ac " +
                std::to_string(channels) + " - 2>/dev/null");
    d.samples.resize(text.size() / 2);
    if (!d.samples.empty()) {
        std::memcpy(d.samples.data(), text.data(), d.samples.size() * 2);
    }
    d.ok = !text.empty();
    return d;
}

} // namespace audiotest
