#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

// Converts 16-bit interleaved samples between sample rates and channel counts, keeping its filter state
// from one call to the next so that consecutive blocks join without a seam.
class SampleRateConverter {
public:
    SampleRateConverter();
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    void SetSourceFormat(int32_t sampleRate, int32_t channels);
    // Only 16 bits per sample are made.
    void SetTargetFormat(int32_t sampleRate, int32_t channels, int32_t bitsPerSample);
    // Starts a new conversion with the formats set (quality is not used); value is 0.
    void Start(int32_t quality, int32_t& value);
    // The converted samples as bytes: 16-bit little-endian samples in the target format.
    std::vector<uint8_t> Convert(const std::vector<int16_t>& samples);
    // What the filter still holds at the end of the audio, in the same form; the converter then starts anew.
    std::vector<uint8_t> Flush();
    // Bytes of Convert or Flush as the 16-bit samples they hold.
    static std::vector<int16_t> toSamples(const std::vector<uint8_t>& bytes);

private:
    struct SwrFree {
        void operator()(SwrContext* s) const;
    };
    std::vector<uint8_t> run(const int16_t* samples, int frames);

    std::unique_ptr<SwrContext, SwrFree> m_swr;
    int32_t m_srcRate = 0, m_srcChannels = 0, m_dstRate = 0, m_dstChannels = 0;
};
