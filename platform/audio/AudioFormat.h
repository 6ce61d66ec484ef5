#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Format type codes.
constexpr int32_t aftUnknown = 1;
constexpr int32_t aftWAV = 2;
constexpr int32_t aftMP3 = 4;
constexpr int32_t aftOGG = 8;
constexpr int32_t aftWMA = 16;
constexpr int32_t aftMP2 = 32;

// WAV format tags.
constexpr int32_t wftPCM = 1;
constexpr int32_t wftIMAADPCM = 17;

// One numbered line of a WMA profiles file ("hub.prx", see docs/linux.md).
struct WMAProfile {
    int32_t Number = 0;
    int32_t BitRate = 0; // kbit/s
    int32_t SampleRate = 0;
    int32_t Channels = 0;
    std::string Description;
};

// The profiles of a file, in file order; empty when it cannot be read.
std::vector<WMAProfile> readWMAProfiles(const std::string& path);

// A description of an audio format. A WMA format either names a profile of its profiles file
// (WMAProfileNumber above 0, whose values it then takes) or carries its own values (WMAProfileNumber -1).
class AudioFormat {
public:
    int32_t FormatType() const { return m_formatType; }
    void FormatType(int32_t value) { m_formatType = value; }
    int32_t WMAProfileNumber() const { return m_profileNumber; }
    void WMAProfileNumber(int32_t value);
    int32_t SampleRate() const { return m_sampleRate; }
    void SampleRate(int32_t value) { m_sampleRate = value; }
    int32_t Channels() const { return m_channels; }
    void Channels(int32_t value) { m_channels = value; }
    // kbit/s
    int32_t BitRate() const { return m_bitRate; }
    void BitRate(int32_t value) { m_bitRate = value; }
    int32_t FormatTag() const { return m_formatTag; }
    void FormatTag(int32_t value);
    const std::string& Description() const { return m_description; }
    void Description(const std::string& value) { m_description = value; }
    const std::string& ProfileFile() const { return m_profileFile; }
    void ProfileFile(const std::string& path);

    // Bits per sample of a WAV format: 16 for PCM, 4 for IMA ADPCM (set with the format tag).
    void BitsPerSample(int32_t& bits) const { bits = m_bitsPerSample; }

    std::string DisplayText() const;
    // Shows the format's editor limited to the types in the mask; true when the user accepted a change.
    // Without an editor installed (no display) nothing is shown and the result is false.
    bool EditFormat(int32_t typeMask, int32_t flags);
    using Editor = std::function<bool(AudioFormat& format, int32_t typeMask)>;
    static void setEditor(Editor editor);

    std::shared_ptr<AudioFormat> Clone() const { return std::make_shared<AudioFormat>(*this); }

    // The whole format as one parameter text; Deserialise takes it back. Unknown or missing items keep
    // their current values.
    std::string Serialise() const;
    void Deserialise(const std::string& text);

    // "bitrate=<kbit/s> samplerate=<Hz> channels=<n>" of the profile or of the format's own WMA values; ""
    // when the format has neither.
    std::string WMAProfileText() const;
    // Gives the format its own WMA values in place of a profile; value is not used.
    void SetWMAParameters(int32_t bitRate, int32_t sampleRate, int32_t channels, int32_t& value);

    // The profile the format names, when its profiles file has it.
    std::optional<WMAProfile> profile() const;

private:
    void applyProfile();

    int32_t m_formatType = aftWAV;
    int32_t m_profileNumber = 0;
    int32_t m_sampleRate = 44100;
    int32_t m_channels = 2;
    int32_t m_bitRate = 1411;
    int32_t m_formatTag = wftPCM;
    int32_t m_bitsPerSample = 16;
    std::string m_description;
    std::string m_profileFile;
};
