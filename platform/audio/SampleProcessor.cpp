/*
 * Trims, scales and mixes blocks of 16-bit samples in memory. The operations keep nothing between
 * calls, and only TrimLeading depends on the channel count. Gain and mixing pass their results
 * through clip, so loud values saturate where a plain cast could wrap round.
 */
#include "platform/audio/SampleProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int16_t clip(double value) {
    return static_cast<int16_t>(std::clamp(std::lrint(value), -32768L, 32767L));
}

} // namespace

void SampleProcessor::LevelFromPercent(double percent, int32_t& level) const {
    // 10 percent gives 3276.7, so level 3277; percentages outside 0 to 100 are clamped first.
    level = static_cast<int32_t>(std::lrint(std::clamp(percent, 0.0, 100.0) / 100.0 * 32767.0));
}

void SampleProcessor::TrimLeading(std::vector<int16_t>& samples, int32_t level, int32_t) const {
    const size_t width = static_cast<size_t>(std::max(1, m_channels));
    size_t frame = 0;
    const size_t frames = samples.size() / width;
    for (; frame < frames; ++frame) {
        bool loud = false;
        for (size_t c = 0; c < width; ++c) {
            // Widened first because the magnitude of -32768 does not fit 16 bits. A level of 0
            // stops at the first frame.
            if (std::abs(static_cast<int32_t>(samples[frame * width + c])) >= level) {
                loud = true;
            }
        }
        if (loud) {
            break;
        }
    }
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frame * width));
    // Also drops an incomplete last frame, which the erase leaves behind.
    if (frame == frames) {
        samples.clear();
    }
}

void SampleProcessor::ApplyGain(std::vector<int16_t>& samples, double gainPercent) const {
    const double factor = gainPercent / 100.0;
    for (auto& s : samples) {
        s = clip(s * factor);
    }
}

std::vector<int16_t> SampleProcessor::Mix(const std::vector<int16_t>& samples, double volume,
                                          const std::vector<int16_t>& other, double otherVolume) const {
    std::vector<int16_t> out(samples.size());
    const double a = volume / 100.0;
    const double b = otherVolume / 100.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Past the end of other, silence is mixed in.
        const double under = i < other.size() ? other[i] * b : 0.0;
        out[i] = clip(samples[i] * a + under);
    }
    return out;
}

std::vector<int16_t> SampleProcessor::ProcessTail(const std::vector<int16_t>& samples) const {
    return samples;
}
