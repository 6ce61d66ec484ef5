/*
 * Wraps a libswresample context that converts interleaved 16-bit samples. The format setters only
 * store numbers; Start builds the context from them and so has to follow them. Convert and Flush
 * both go through run, which throws when nothing has been started.
 */
#include "platform/audio/SampleRateConverter.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/FFmpegSupport.h"

#include <cstring>

void SampleRateConverter::SwrFree::operator()(SwrContext* s) const {
    swr_free(&s);
}

SampleRateConverter::SampleRateConverter() = default;
SampleRateConverter::~SampleRateConverter() = default;

void SampleRateConverter::SetSourceFormat(int32_t sampleRate, int32_t channels) {
    m_srcRate = sampleRate;
    m_srcChannels = channels;
}

void SampleRateConverter::SetTargetFormat(int32_t sampleRate, int32_t channels, int32_t bitsPerSample) {
    if (bitsPerSample != 16) {
        throw AudioError(aeUnsupported, "Only 16-bit samples are made");
    }
    m_dstRate = sampleRate;
    m_dstChannels = channels;
}

void SampleRateConverter::Start(int32_t, int32_t& value) {
    value = 0;
    if (m_srcRate <= 0 || m_srcChannels <= 0 || m_dstRate <= 0 || m_dstChannels <= 0) {
        throw AudioError(aeInvalidCall, "The conversion formats are not set");
    }
    AVChannelLayout in{};
    av_channel_layout_default(&in, m_srcChannels);
    auto swr =
        ffmpeg::makeResampler(in, AV_SAMPLE_FMT_S16, m_srcRate, m_dstChannels, AV_SAMPLE_FMT_S16, m_dstRate);
    av_channel_layout_uninit(&in);
    // The two owners have different deleter types, so the pointer is handed over by release; reset
    // frees the context of an earlier Start.
    m_swr.reset(swr.release());
}

std::vector<uint8_t> SampleRateConverter::run(const int16_t* samples, int frames) {
    if (!m_swr) {
        throw AudioError(aeInvalidCall, "The converter has not been started");
    }
    // An upper bound that includes samples still held in the filter, so the output fits in one
    // call.
    const int room = swr_get_out_samples(m_swr.get(), frames);
    std::vector<uint8_t> out(static_cast<size_t>(room > 0 ? room : 0) * m_dstChannels * 2);
    if (room <= 0) {
        return out;
    }
    uint8_t* dst = out.data();
    const uint8_t* src = reinterpret_cast<const uint8_t*>(samples);
    // A null input tells swr_convert to drain what it holds.
    const int got = swr_convert(m_swr.get(), &dst, room, samples ? &src : nullptr, frames);
    if (got < 0) {
        throw AudioError(aeInvalidCall, "Cannot convert: " + ffmpeg::errorText(got));
    }
    // Cuts the buffer to what was made: 480 stereo frames are 480 * 2 * 2 = 1920 bytes.
    out.resize(static_cast<size_t>(got) * m_dstChannels * 2);
    return out;
}

std::vector<uint8_t> SampleRateConverter::Convert(const std::vector<int16_t>& samples) {
    return run(samples.data(), static_cast<int>(samples.size() / static_cast<size_t>(m_srcChannels)));
}

std::vector<uint8_t> SampleRateConverter::Flush() {
    // Has to come before Start, which replaces the context and the samples held in it.
    auto out = run(nullptr, 0);
    int32_t spare = 0;
    Start(1, spare);
    return out;
}

std::vector<int16_t> SampleRateConverter::toSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    }
    return out;
}
