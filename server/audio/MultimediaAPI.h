#pragma once

#include <cstdint>
#include <string>

// Writes an empty WAV file whose format chunk holds the format suggested for a format tag, sample rate and
// channel count (the suggestion table is in docs/linux.md). False when any step fails; no file is left then.
bool CreateAudioFile(const std::string& path, int32_t sampleRate, int16_t channels, int16_t formatTag);

// "wav", "mp3", "ogg", "wma" or "mp2" for the format type codes 2, 4, 8, 16 and 32; "" for any other value.
std::string GetAudioFormatExtension(int32_t formatType);
