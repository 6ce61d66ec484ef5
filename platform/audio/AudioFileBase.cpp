#include "platform/audio/AudioFileBase.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEncoder.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioInformation.h"
#include "platform/audio/FFmpegSupport.h"

#include <filesystem>

AudioFileBase::AudioFileBase(const char* kind) : m_kind(kind) {}

AudioFileBase::~AudioFileBase() = default;

void AudioFileBase::requireClosed() const {
    if (IsOpen()) {
        throw AudioError(aeInvalidCall, "The " + m_kind + " is already open");
    }
}

std::unique_ptr<AudioDecoder> AudioFileBase::openDecoder(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) {
        throw AudioError(aeFileNotFound, "File not found: " + path);
    }
    return std::make_unique<AudioDecoder>(path);
}

void AudioFileBase::setCallerFormat(int32_t sampleRate, int32_t channels, const char* invalidText) {
    if (sampleRate <= 0 || channels <= 0) {
        throw AudioError(aeInvalidCall, invalidText);
    }
    m_callerRate = sampleRate;
    m_callerChannels = channels;
    if (m_encoder) {
        m_encoder->setInputFormat(sampleRate, channels);
    }
}

std::vector<int16_t> AudioFileBase::ReadSamples(int32_t frames) {
    if (!m_decoder) {
        throw AudioError(aeNotOpen, "The " + m_kind + " is not open for reading");
    }
    return m_decoder->read(frames);
}

int16_t AudioFileBase::FileKind() const {
    return m_decoder
               ? ffmpeg::fileKind(m_decoder->format()->iformat->name, m_decoder->codecParameters()->codec_id)
               : afkOther;
}

std::string AudioFileBase::CodecName() const {
    return m_decoder ? ffmpeg::codecName(m_decoder->codecParameters()->codec_id) : std::string();
}

const std::vector<SkippedPacket>& AudioFileBase::SkippedPackets() const {
    static const std::vector<SkippedPacket> none;
    return m_decoder ? m_decoder->skippedPackets() : none;
}

int64_t AudioFileBase::SkippedPacketCount() const {
    return m_decoder ? m_decoder->skippedPacketCount() : 0;
}

void AudioFileBase::WriteSamples(const std::vector<int16_t>& samples) {
    WriteSamples(samples.data(), samples.size());
}

void AudioFileBase::WriteSamples(const int16_t* samples, size_t count) {
    if (!m_encoder) {
        throw AudioError(aeNotOpen, "The " + m_kind + " is not open for writing");
    }
    m_encoder->write(samples, count);
}

void AudioFileBase::Seek(int32_t frame, int32_t origin, int32_t& value) {
    if (!m_decoder) {
        throw AudioError(aeNotOpen, "The " + m_kind + " is not open for reading");
    }
    int64_t target = frame;
    if (origin == 2) {
        target = m_decoder->lengthFrames() - frame;
    } else if (origin != 3) {
        throw AudioError(aeInvalidCall, "Invalid seek origin " + std::to_string(origin));
    }
    m_decoder->seek(target);
    value = static_cast<int32_t>(m_decoder->position());
}

int32_t AudioFileBase::LengthInFrames() const {
    if (m_decoder) {
        return static_cast<int32_t>(m_decoder->lengthFrames());
    }
    if (m_encoder) {
        return static_cast<int32_t>(m_encoder->inputFrames());
    }
    return 0;
}

void AudioFileBase::DurationMs(double& milliseconds) const {
    milliseconds = 0;
    if (m_decoder) {
        milliseconds = m_decoder->durationMs();
    } else if (m_encoder && m_encoder->inputRate() > 0) {
        milliseconds = static_cast<double>(m_encoder->inputFrames()) * 1000.0 / m_encoder->inputRate();
    }
}

int32_t AudioFileBase::SampleRate() const {
    if (m_decoder) {
        return m_decoder->outputRate();
    }
    if (m_encoder) {
        return m_encoder->inputRate();
    }
    return m_callerRate;
}

int32_t AudioFileBase::Channels() const {
    if (m_decoder) {
        return m_decoder->outputChannels();
    }
    if (m_encoder) {
        return m_encoder->inputChannels();
    }
    return m_callerChannels;
}

void AudioFileBase::Close() {
    m_decoder.reset();
    if (m_encoder) {
        auto encoder = std::move(m_encoder);
        encoder->finish();
    }
}
