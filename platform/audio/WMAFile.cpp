#include "WMAFile.h"

#include "AudioDecoder.h"
#include "AudioEncoder.h"
#include "AudioError.h"
#include "AudioFormat.h"
#include "FFmpegSupport.h"

#include <charconv>
#include <filesystem>

namespace {

bool readValue(const std::string& text, const std::string& name, int32_t& out) {
    const std::string key = name + "=";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == ' ') {
            const char* begin = text.data() + at + key.size();
            const char* end = text.data() + text.size();
            return std::from_chars(begin, end, out).ec == std::errc();
        }
        at += key.size();
    }
    return false;
}

bool isWMACodec(int id) {
    return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO ||
           id == AV_CODEC_ID_WMALOSSLESS || id == AV_CODEC_ID_WMAVOICE;
}

} // namespace

WMAFile::WMAFile() = default;
WMAFile::~WMAFile() = default;

bool WMAFile::resolveProfile(int32_t& bitRate, int32_t& sampleRate, int32_t& channels) const {
    if (m_profile.find("bitrate=") != std::string::npos) {
        return readValue(m_profile, "bitrate", bitRate) && readValue(m_profile, "samplerate", sampleRate) &&
               readValue(m_profile, "channels", channels);
    }
    for (const auto& p : readWMAProfiles(m_profile)) {
        if (p.Number == m_profileNumber) {
            bitRate = p.BitRate;
            sampleRate = p.SampleRate;
            channels = p.Channels;
            return true;
        }
    }
    return false;
}

void WMAFile::SetInputFormat(int32_t sampleRate, int32_t channels) {
    if (sampleRate <= 0 || channels <= 0) {
        throw AudioError(aeInvalidCall, "Invalid input format");
    }
    m_inRate = sampleRate;
    m_inChannels = channels;
    if (m_encoder) {
        m_encoder->setInputFormat(sampleRate, channels);
    }
}

void WMAFile::Create(const std::string& path) {
    if (IsOpen()) {
        throw AudioError(aeInvalidCall, "The WMA file is already open");
    }
    int32_t bitRate = 0, sampleRate = 0, channels = 0;
    if (!resolveProfile(bitRate, sampleRate, channels)) {
        throw AudioError(aeInvalidCall,
                         "No WMA profile " + std::to_string(m_profileNumber) + " in " + m_profile);
    }
    EncoderSetup setup{"asf", "wmav2", sampleRate, channels, static_cast<int64_t>(bitRate) * 1000, 0};
    m_encoder = std::make_unique<AudioEncoder>(path, setup, m_inRate > 0 ? m_inRate : sampleRate,
                                               m_inChannels > 0 ? m_inChannels : channels);
}

void WMAFile::Open(const std::string& path) {
    if (IsOpen()) {
        throw AudioError(aeInvalidCall, "The WMA file is already open");
    }
    if (!std::filesystem::is_regular_file(path)) {
        throw AudioError(aeFileNotFound, "File not found: " + path);
    }
    auto decoder = std::make_unique<AudioDecoder>(path);
    if (std::string(decoder->format()->iformat->name) != "asf" ||
        !isWMACodec(decoder->codecParameters()->codec_id)) {
        throw AudioError(aeUnsupported, "Not a WMA file: " + path);
    }
    m_decoder = std::move(decoder);
}

std::vector<int16_t> WMAFile::ReadSamples(int32_t frames) {
    if (!m_decoder) {
        throw AudioError(aeNotOpen, "The WMA file is not open for reading");
    }
    return m_decoder->read(frames);
}

void WMAFile::WriteSamples(const std::vector<int16_t>& samples) {
    WriteSamples(samples.data(), samples.size());
}

void WMAFile::WriteSamples(const int16_t* samples, size_t count) {
    if (!m_encoder) {
        throw AudioError(aeNotOpen, "The WMA file is not open for writing");
    }
    m_encoder->write(samples, count);
}

void WMAFile::Seek(int32_t frame, int32_t origin, int32_t& value) {
    if (!m_decoder) {
        throw AudioError(aeNotOpen, "The WMA file is not open for reading");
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

int32_t WMAFile::LengthInFrames() const {
    if (m_decoder) {
        return static_cast<int32_t>(m_decoder->lengthFrames());
    }
    if (m_encoder) {
        return static_cast<int32_t>(m_encoder->inputFrames());
    }
    return 0;
}

void WMAFile::DurationMs(double& milliseconds) const {
    milliseconds = 0;
    if (m_decoder) {
        milliseconds = m_decoder->durationMs();
    } else if (m_encoder && m_encoder->inputRate() > 0) {
        milliseconds = static_cast<double>(m_encoder->inputFrames()) * 1000.0 / m_encoder->inputRate();
    }
}

int32_t WMAFile::SampleRate() const {
    if (m_decoder) {
        return m_decoder->outputRate();
    }
    if (m_encoder) {
        return m_encoder->inputRate();
    }
    return m_inRate;
}

int32_t WMAFile::Channels() const {
    if (m_decoder) {
        return m_decoder->outputChannels();
    }
    if (m_encoder) {
        return m_encoder->inputChannels();
    }
    return m_inChannels;
}

void WMAFile::Close() {
    m_decoder.reset();
    if (m_encoder) {
        auto encoder = std::move(m_encoder);
        encoder->finish();
    }
}
