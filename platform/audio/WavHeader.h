#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The head of a WAV file's format chunk (little-endian WAVEFORMATEX without its extra bytes).
struct WavFormat {
    int32_t FormatTag = 0;
    int32_t Channels = 0;
    int32_t SampleRate = 0;
    int32_t AvgBytesPerSec = 0;
    int32_t BlockAlign = 0;
    int32_t BitsPerSample = 0;
};

// True when the file starts as a RIFF WAVE file.
bool isRiffWave(const std::string& path);
// The format chunk of a RIFF WAVE file; nothing when there is none (the data chunk may be empty).
std::optional<WavFormat> readWavFormat(const std::string& path);
