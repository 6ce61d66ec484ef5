#pragma once

#include <cstdint>
#include <vector>

// Level, gain, trim and mix operations on 16-bit samples interleaved by channel.
class SampleProcessor {
public:
    int32_t SampleRate() const { return m_sampleRate; }
    void SampleRate(int32_t value) { m_sampleRate = value; }
    int32_t Channels() const { return m_channels; }
    void Channels(int32_t value) { m_channels = value; }
    // Accepted for the callers that set them; they change nothing here.
    void OptionA(int32_t value) { m_options[0] = value; }
    void OptionB(int32_t value) { m_options[1] = value; }
    void OptionC(int32_t value) { m_options[2] = value; }

    // The sample magnitude of a level in percent of full scale.
    void LevelFromPercent(double percent, int32_t& level) const;
    // Removes the leading frames in which no channel reaches the level; whole frames only.
    void TrimLeading(std::vector<int16_t>& samples, int32_t level, int32_t flags) const;
    // Multiplies by gain percent (100 leaves the samples as they are), clipping at full scale.
    void ApplyGain(std::vector<int16_t>& samples, double gainPercent) const;
    // samples at volume mixed with the beginning of other at its volume (percent); as many samples as the
    // first argument has, clipping at full scale.
    std::vector<int16_t> Mix(const std::vector<int16_t>& samples, double volume,
                             const std::vector<int16_t>& other, double otherVolume) const;
    // The samples to retain at the end of a source for mixing under the next: the tail as it is.
    std::vector<int16_t> ProcessTail(const std::vector<int16_t>& samples) const;

private:
    int32_t m_sampleRate = 44100;
    int32_t m_channels = 2;
    int32_t m_options[3] = {0, 0, 0};
};
