#pragma once

#include <cstdint>
#include <memory>
#include <string>

class AudioFormat;

// Describes an audio file as a format; nothing when the file is missing, empty, unreadable or of a kind that
// is not recognised. samples receives the file's sample count (all channels), or 0.
std::shared_ptr<AudioFormat> GetAudioFileFormatNCT(const std::string& file, int32_t& samples,
                                                   bool detailedWMA);
