#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

// A sine tone written straight as 16-bit PCM WAV: seconds long, peak in percent of full scale.
struct Tone {
    int rate = 44100;
    int channels = 2;
    double seconds = 1.0;
    double peakPercent = 50.0;
    double frequency = 440.0;
    double leadingSilence = 0.0; // seconds of silence before the tone
};
void writeToneWav(const std::string& path, const Tone& tone);
std::vector<int16_t> toneSamples(const Tone& tone);

// What the ffmpeg tools, as an independent reader, find in a file.
struct Probe {
    bool ok = false;
    std::string container; // ffprobe's format_name
    std::string codec;
    int rate = 0;
    int channels = 0;
    double duration = 0; // as the container reports it
    std::string title;   // the "title" tag, if any
};
Probe probe(const std::string& path);

// The file decoded by the ffmpeg command into 16-bit samples, in its own rate and channels.
struct Decoded {
    bool ok = false;
    int channels = 0;
    std::vector<int16_t> samples;
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
    double peakPercent() const;
};
Decoded decode(const std::string& path, int channels);

// The pages of an Ogg file, in order, each whole: a page is found by "OggS" and the lengths its header
// gives. Empty when the bytes are not whole pages.
std::vector<std::string> oggPages(const std::string& bytes);
// The page with another sequence number, its checksum made anew.
std::string withOggPageNumber(std::string page, uint32_t number);

// Runs a shell command; true on exit code 0.
bool run(const std::string& command);
std::string quote(const std::string& text);

} // namespace audiotest
