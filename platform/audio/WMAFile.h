#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioDecoder;
class AudioEncoder;

// Reads or writes a WMA file (FFmpeg's wmav2 in ASF). Samples are 16-bit, interleaved by channel.
// A writer takes its format from Profile: either the path of a profiles file ("hub.prx", the profile chosen
// by ProfileNumber) or a profile text "bitrate=<kbit/s> samplerate=<Hz> channels=<n>". It takes samples in
// the input format (the profile's unless SetInputFormat chose another) and converts them. A reader gives the
// file's own format. Errors are thrown as AudioError.
class WMAFile {
public:
    WMAFile();
    ~WMAFile();
    WMAFile(const WMAFile&) = delete;
    WMAFile& operator=(const WMAFile&) = delete;

    const std::string& Profile() const { return m_profile; }
    void Profile(const std::string& value) { m_profile = value; }
    int32_t ProfileNumber() const { return m_profileNumber; }
    void ProfileNumber(int32_t value) { m_profileNumber = value; }

    void SetInputFormat(int32_t sampleRate, int32_t channels);
    void Create(const std::string& path);
    void Open(const std::string& path);

    std::vector<int16_t> ReadSamples(int32_t frames);
    void WriteSamples(const std::vector<int16_t>& samples);
    void WriteSamples(const int16_t* samples, size_t count);
    // Readers only: origin 3 from the start, 2 from the end.
    void Seek(int32_t frame, int32_t origin, int32_t& value);

    int32_t LengthInFrames() const;
    void DurationMs(double& milliseconds) const;
    int32_t SampleRate() const;
    int32_t Channels() const;
    // Samples of one frame (the channel count).
    void FrameWidth(int32_t& samples) const { samples = Channels(); }
    // Frames of one natural read: one wmav2 frame.
    int32_t BlockFrames() const { return 2048; }
    bool IsOpen() const { return m_decoder || m_encoder; }
    void Close();

    // The profile a writer would use: bit rate (kbit/s), sample rate and channels; false when Profile names
    // none.
    bool resolveProfile(int32_t& bitRate, int32_t& sampleRate, int32_t& channels) const;

private:
    std::unique_ptr<AudioDecoder> m_decoder;
    std::unique_ptr<AudioEncoder> m_encoder;
    std::string m_profile;
    int32_t m_profileNumber = 0;
    int32_t m_inRate = 0;
    int32_t m_inChannels = 0;
};
