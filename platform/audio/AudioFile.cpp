#include "AudioFile.h"

#include "AudioDecoder.h"
#include "AudioEncoder.h"
#include "AudioError.h"
#include "FFmpegSupport.h"
#include "MP3EncoderSettings.h"
#include "TempSibling.h"
#include "WavHeader.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

const char* pcmCodec(int32_t bits) {
    switch (bits) {
    case 8:
        return "pcm_u8";
    case 16:
        return "pcm_s16le";
    case 24:
        return "pcm_s24le";
    case 32:
        return "pcm_s32le";
    default:
        return nullptr;
    }
}

const char* containerOf(int32_t fileType) {
    switch (fileType) {
    case aftcDefault:
    case aftcWAV:
        return "wav";
    case aftcMP3:
        return "mp3";
    case aftcOGG:
        return "ogg";
    case aftcMP2:
        return "mp2";
    default:
        return nullptr;
    }
}

} // namespace

AudioFile::AudioFile() = default;

AudioFile::~AudioFile() {
    m_encoder.reset();
    if (!m_appendTemp.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_appendTemp, ec);
    }
}

void AudioFile::requireClosed() const {
    if (IsOpen()) {
        throw AudioError(aeInvalidCall, "The audio file is already open");
    }
}

void AudioFile::Open(const std::string& path, int32_t /*flags*/, int32_t mode) {
    requireClosed();
    if (mode != afmRead && mode != afmAppend) {
        throw AudioError(aeInvalidCall, "Invalid open mode " + std::to_string(mode));
    }
    if (!std::filesystem::is_regular_file(path)) {
        throw AudioError(aeFileNotFound, "File not found: " + path);
    }
    auto decoder = std::make_unique<AudioDecoder>(path);
    if (mode == afmRead) {
        if (m_outRate > 0) {
            decoder->setOutputFormat(m_outRate, m_outChannels);
        }
        m_decoder = std::move(decoder);
        return;
    }

    // Appending rewrites the file's audio into a new file of the same kind, then takes the new samples.
    const std::string demuxer = decoder->format()->iformat->name;
    const AVCodecParameters* par = decoder->codecParameters();
    Target t;
    t.sampleRate = decoder->fileRate();
    t.channels = decoder->fileChannels();
    t.bitRate = static_cast<int32_t>(std::lround(par->bit_rate / 1000.0));
    t.set = true;
    if (demuxer == "wav") {
        t.container = "wav";
        if (par->codec_id == AV_CODEC_ID_ADPCM_IMA_WAV) {
            t.codec = "adpcm_ima_wav";
            t.blockAlign = par->block_align;
        } else if (par->codec_id == AV_CODEC_ID_PCM_U8) {
            t.codec = "pcm_u8";
        } else {
            t.codec = "pcm_s16le";
        }
    } else if (demuxer == "mp3" && par->codec_id == AV_CODEC_ID_MP3) {
        t.container = "mp3";
        t.codec = "libmp3lame";
    } else if (demuxer == "mp3" && par->codec_id == AV_CODEC_ID_MP2) {
        t.container = "mp2";
        t.codec = "mp2";
    } else if (demuxer == "ogg" && par->codec_id == AV_CODEC_ID_VORBIS) {
        t.container = "ogg";
        t.codec = "libvorbis";
    } else if (demuxer == "asf") {
        t.container = "asf";
        t.codec = "wmav2";
    } else {
        throw AudioError(aeUnsupported, "Cannot append to " + path);
    }
    const std::string temp = makeTempSibling(path);
    if (temp.empty()) {
        throw AudioError(aeCreateFailed, "Cannot make a temporary file beside " + path);
    }
    m_appendTemp = temp;
    try {
        openWriter(temp, t);
        while (true) {
            const auto block = decoder->read(44100);
            if (block.empty()) {
                break;
            }
            m_encoder->write(block.data(), block.size());
        }
        if (m_outRate > 0) {
            m_encoder->setInputFormat(m_outRate, m_outChannels);
        }
    } catch (...) {
        m_encoder.reset();
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        m_appendTemp.clear();
        throw;
    }
    m_appendTarget = path;
}

void AudioFile::openWriter(const std::string& path, const Target& target) {
    EncoderSetup setup;
    setup.container = target.container;
    setup.codec = target.codec;
    setup.sampleRate = target.sampleRate > 0 ? target.sampleRate : (m_outRate > 0 ? m_outRate : 44100);
    setup.channels = target.channels > 0 ? target.channels : (m_outChannels > 0 ? m_outChannels : 2);
    setup.bitRate = static_cast<int64_t>(target.bitRate) * 1000;
    setup.blockSize = target.blockAlign;
    const int inRate = m_outRate > 0 ? m_outRate : setup.sampleRate;
    const int inChannels = m_outChannels > 0 ? m_outChannels : setup.channels;
    m_encoder = std::make_unique<AudioEncoder>(path, setup, inRate, inChannels);
}

void AudioFile::Create(const std::string& path, int32_t fileType) {
    requireClosed();
    const char* container = containerOf(fileType);
    if (!container) {
        throw AudioError(aeUnsupported, "Unknown file type " + std::to_string(fileType));
    }
    Target target = m_target;
    if (!target.set || target.container != container) {
        if (std::string(container) != "wav") {
            throw AudioError(aeInvalidCall, "No format was set for the file");
        }
        target = Target{"wav", "pcm_s16le", 0, 0, 0, 0, true};
    }
    openWriter(path, target);
}

void AudioFile::SetOutputFormat(int32_t sampleRate, int32_t channels) {
    if (sampleRate <= 0 || channels <= 0) {
        throw AudioError(aeInvalidCall, "Invalid output format");
    }
    m_outRate = sampleRate;
    m_outChannels = channels;
    if (m_decoder) {
        m_decoder->setOutputFormat(sampleRate, channels);
    }
    if (m_encoder) {
        m_encoder->setInputFormat(sampleRate, channels);
    }
}

void AudioFile::SetFormatFromWAVFile(const std::string& path) {
    const auto f = readWavFormat(path);
    if (!f) {
        throw AudioError(aeUnsupported, "No WAV format in " + path);
    }
    Target t{"wav", "", f->SampleRate, f->Channels, 0, 0, true};
    if (f->FormatTag == 17) {
        t.codec = "adpcm_ima_wav";
        t.blockAlign = f->BlockAlign;
    } else if (f->FormatTag == 1 && pcmCodec(f->BitsPerSample)) {
        t.codec = pcmCodec(f->BitsPerSample);
    } else {
        throw AudioError(aeUnsupported,
                         "WAV format tag " + std::to_string(f->FormatTag) + " cannot be written");
    }
    m_target = t;
}

void AudioFile::SetPCMFormat(int32_t sampleRate, int32_t channels, int32_t bitsPerSample) {
    const char* codec = pcmCodec(bitsPerSample);
    if (!codec) {
        throw AudioError(aeUnsupported, std::to_string(bitsPerSample) + "-bit PCM cannot be written");
    }
    m_target = Target{"wav", codec, sampleRate, channels, 0, 0, true};
}

void AudioFile::SetMP3Encoder(const MP3EncoderSettings& settings) {
    m_target =
        Target{"mp3", "libmp3lame", settings.SampleRate(), settings.Channels(), settings.BitRate(), 0, true};
}

void AudioFile::SetOGGFormat(int32_t sampleRate, int32_t channels, int32_t bitRate, int32_t, int32_t, bool) {
    m_target = Target{"ogg", "libvorbis", sampleRate, channels, bitRate, 0, true};
}

void AudioFile::SetMP2Format(int32_t sampleRate, int32_t bitRate, int32_t channels) {
    m_target = Target{"mp2", "mp2", sampleRate, channels, bitRate, 0, true};
}

std::vector<int16_t> AudioFile::ReadSamples(int32_t frames) {
    if (!m_decoder) {
        throw AudioError(aeNotOpen, "The audio file is not open for reading");
    }
    return m_decoder->read(frames);
}

void AudioFile::WriteSamples(const std::vector<int16_t>& samples) {
    WriteSamples(samples.data(), samples.size());
}

void AudioFile::WriteSamples(const int16_t* samples, size_t count) {
    if (!m_encoder) {
        throw AudioError(aeNotOpen, "The audio file is not open for writing");
    }
    m_encoder->write(samples, count);
}

void AudioFile::Seek(int32_t frame, int32_t origin, int32_t& value) {
    if (m_encoder) {
        // A writer is always at its end.
        if (origin != 2 || frame != 0) {
            throw AudioError(aeInvalidCall, "A file being written can only be at its end");
        }
        value = LengthInFrames();
        return;
    }
    if (!m_decoder) {
        throw AudioError(aeNotOpen, "The audio file is not open");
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

int32_t AudioFile::LengthInFrames() const {
    if (m_decoder) {
        return static_cast<int32_t>(m_decoder->lengthFrames());
    }
    if (m_encoder) {
        return static_cast<int32_t>(m_encoder->inputFrames());
    }
    return 0;
}

void AudioFile::DurationMs(double& milliseconds) const {
    milliseconds = 0;
    if (m_decoder) {
        milliseconds = m_decoder->durationMs();
    } else if (m_encoder && m_encoder->inputRate() > 0) {
        milliseconds = static_cast<double>(m_encoder->inputFrames()) * 1000.0 / m_encoder->inputRate();
    }
}

int32_t AudioFile::SampleRate() const {
    if (m_decoder) {
        return m_decoder->outputRate();
    }
    if (m_encoder) {
        return m_encoder->inputRate();
    }
    return m_outRate;
}

int32_t AudioFile::Channels() const {
    if (m_decoder) {
        return m_decoder->outputChannels();
    }
    if (m_encoder) {
        return m_encoder->inputChannels();
    }
    return m_outChannels;
}

void AudioFile::Close() {
    m_decoder.reset();
    if (!m_encoder) {
        return;
    }
    auto encoder = std::move(m_encoder);
    const std::string temp = std::exchange(m_appendTemp, {});
    const std::string target = std::exchange(m_appendTarget, {});
    try {
        encoder->finish();
    } catch (...) {
        encoder.reset();
        if (!temp.empty()) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
        }
        throw;
    }
    encoder.reset();
    if (!temp.empty()) {
        std::error_code ec;
        adoptReplacedMode(temp, target);
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            std::filesystem::remove(temp, ec);
            throw AudioError(aeWriteFailed, "Cannot replace " + target);
        }
    }
}
