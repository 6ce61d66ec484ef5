/*
 * Writes and reads WMA files through an AudioEncoder or an AudioDecoder. Create first settles bit
 * rate, sample rate and channels with resolveProfile, then sets up the encoder; Open accepts a
 * file only after checking both container and codec.
 */
#include "platform/audio/WMAFile.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEncoder.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/FFmpegSupport.h"

#include <charconv>

namespace {

bool readValue(const std::string& text, const std::string& name, int32_t& out) {
    const std::string key = name + "=";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        // The name has to start the text or follow a space, so "bitrate=" inside "maxbitrate=" is
        // passed over.
        if (at == 0 || text[at - 1] == ' ') {
            const char* begin = text.data() + at + key.size();
            const char* end = text.data() + text.size();
            // Reading stops at the first character that is no digit, so "bitrate=64 channels=2"
            // gives 64. Without a number the result is false.
            return std::from_chars(begin, end, out).ec == std::errc();
        }
        at += key.size();
    }
    return false;
}

} // namespace

WMAFile::WMAFile() : AudioFileBase("WMA file") {}
WMAFile::~WMAFile() = default;

bool WMAFile::resolveProfile(int32_t& bitRate, int32_t& sampleRate, int32_t& channels) const {
    // A text with its own values has to hold all three; if one is missing this fails without
    // trying the profile list.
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
    setCallerFormat(sampleRate, channels, "Invalid input format");
}

void WMAFile::Create(const std::string& path) {
    requireClosed();
    int32_t bitRate = 0, sampleRate = 0, channels = 0;
    if (!resolveProfile(bitRate, sampleRate, channels)) {
        throw AudioError(aeInvalidCall,
                         "No WMA profile " + std::to_string(m_profileNumber) + " in " + m_profile);
    }
    // The profile's kbit/s become bit/s, 64 giving 64000, multiplied in 64 bits.
    EncoderSetup setup{"asf", "wmav2", sampleRate, channels, static_cast<int64_t>(bitRate) * 1000, 0};
    m_encoder = std::make_unique<AudioEncoder>(path, setup, m_callerRate > 0 ? m_callerRate : sampleRate,
                                               m_callerChannels > 0 ? m_callerChannels : channels);
}

void WMAFile::Open(const std::string& path) {
    requireClosed();
    auto decoder = openDecoder(path);
    // Checked on the local decoder, so a refused file does not reach m_decoder.
    if (std::string(decoder->format()->iformat->name) != "asf" ||
        !ffmpeg::isWMACodec(decoder->codecParameters()->codec_id)) {
        throw AudioError(aeUnsupported, "Not a WMA file: " + path);
    }
    m_decoder = std::move(decoder);
}
