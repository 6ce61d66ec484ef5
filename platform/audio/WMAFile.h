#pragma once

#include "platform/audio/AudioFileBase.h"

#include <cstdint>
#include <string>

// Reads or writes a WMA file (FFmpeg's wmav2 in ASF). Samples are 16-bit, interleaved by channel.
// A writer takes its format from Profile: either the path of a profiles file ("hub.prx", the profile chosen
// by ProfileNumber) or a profile text "bitrate=<kbit/s> samplerate=<Hz> channels=<n>". It takes samples in
// the input format (the profile's unless SetInputFormat chose another) and converts them. A reader gives the
// file's own format. Errors are thrown as AudioError.
class WMAFile : public AudioFileBase {
public:
    WMAFile();
    ~WMAFile() override;

    const std::string& Profile() const { return m_profile; }
    void Profile(const std::string& value) { m_profile = value; }
    int32_t ProfileNumber() const { return m_profileNumber; }
    void ProfileNumber(int32_t value) { m_profileNumber = value; }

    void SetInputFormat(int32_t sampleRate, int32_t channels);
    void Create(const std::string& path);
    void Open(const std::string& path);

    // Samples of one frame (the channel count).
    void FrameWidth(int32_t& samples) const { samples = Channels(); }
    // Frames of one natural read: one wmav2 frame.
    int32_t BlockFrames() const { return 2048; }

    // The profile a writer would use: bit rate (kbit/s), sample rate and channels; false when Profile names
    // none.
    bool resolveProfile(int32_t& bitRate, int32_t& sampleRate, int32_t& channels) const;

private:
    std::string m_profile;
    int32_t m_profileNumber = 0;
};
