/*
 * Opens audio files for reading, creates them in a chosen format and appends to them, on top of
 * the decoder and encoder classes. The format setters only record a target; the encoder is built
 * from it when the file is created. Appending does not touch the original at first: its audio goes
 * into a temporary file, and closing renames that over the original, so an append that is not
 * closed leaves the old file in place. Stored PCM is copied packet by packet without conversion,
 * also when silence is put in front of an existing recording.
 */
#include "platform/audio/AudioFile.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioEncoder.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/FFmpegSupport.h"
#include "platform/audio/MP3EncoderSettings.h"
#include "platform/audio/TempSibling.h"
#include "platform/audio/WavHeader.h"
#include "platform/utility/ReplacedFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// Maps a bit depth to FFmpeg's encoder name. Null marks a depth that cannot be written, and
// callers have to test for it before making a string of it.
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

// The encoder of a WAV file's PCM samples that can be copied as they are stored; none for other codecs.
const char* storedPcmCodec(AVCodecID codec) {
    // Goes by codec and not by bit depth, because 32 bits may be integer or float, and copied
    // bytes must be labelled as exactly what they are.
    switch (codec) {
    case AV_CODEC_ID_PCM_U8:
        return "pcm_u8";
    case AV_CODEC_ID_PCM_S16LE:
        return "pcm_s16le";
    case AV_CODEC_ID_PCM_S24LE:
        return "pcm_s24le";
    case AV_CODEC_ID_PCM_S32LE:
        return "pcm_s32le";
    case AV_CODEC_ID_PCM_F32LE:
        return "pcm_f32le";
    case AV_CODEC_ID_PCM_F64LE:
        return "pcm_f64le";
    default:
        return nullptr;
    }
}

// The names match the container field of the format targets, which Create compares with them. Null
// means a file type that cannot be created.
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

AudioFile::AudioFile() : AudioFileBase("audio file") {}

AudioFile::~AudioFile() {
    // The encoder goes before the temporary file it writes to is removed. A path is left here only
    // when an append was not closed, and its original file has not been replaced.
    m_encoder.reset();
    if (!m_appendTemp.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_appendTemp, ec);
    }
}

void AudioFile::Open(const std::string& path, int32_t /*flags*/, int32_t mode) {
    requireClosed();
    if (mode != afmRead && mode != afmAppend) {
        throw AudioError(aeInvalidCall, "Invalid open mode " + std::to_string(mode));
    }
    auto decoder = openDecoder(path);
    // A caller's format set before opening is applied to the new decoder here; otherwise the
    // decoder delivers the file's own format.
    if (mode == afmRead) {
        if (m_callerRate > 0) {
            decoder->setOutputFormat(m_callerRate, m_callerChannels);
        }
        m_decoder = std::move(decoder);
        return;
    }

    // Appending rewrites the file's audio into a new file of the same kind, then takes the new samples.
    const std::string demuxer = decoder->format()->iformat->name;
    // Belongs to the decoder, which therefore has to stay alive while the target is worked out.
    const AVCodecParameters* par = decoder->codecParameters();
    Target t;
    t.sampleRate = decoder->fileRate();
    t.channels = decoder->fileChannels();
    // FFmpeg counts in bit/s and the target in kbit/s, so 127999 becomes 128, and openWriter turns
    // that into 128000.
    t.bitRate = static_cast<int32_t>(std::lround(par->bit_rate / 1000.0));
    t.set = true;
    bool copyStored = false;
    if (demuxer == "wav") {
        t.container = "wav";
        if (par->codec_id == AV_CODEC_ID_ADPCM_IMA_WAV) {
            t.codec = "adpcm_ima_wav";
            // Keeps the block size of the existing file, as it would otherwise fall to the
            // encoder's default.
            t.blockAlign = par->block_align;
        } else if (const char* pcm = storedPcmCodec(par->codec_id)) {
            // PCM keeps its sample format and its samples as they are: only what is appended passes
            // through 16 bits.
            t.codec = pcm;
            copyStored = true;
        } else {
            // WAV codecs that are neither IMA ADPCM nor copyable PCM are decoded and stored anew
            // as 16-bit PCM.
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
    // The file lies beside the original because a rename cannot cross file systems, and Close
    // relies on a rename.
    const std::string temp = makeTempSibling(path);
    if (temp.empty()) {
        throw AudioError(aeCreateFailed, "Cannot make a temporary file beside " + path);
    }
    m_appendTemp = temp;
    try {
        openWriter(temp, t);
        if (copyStored) {
            // Packets go from demuxer to muxer undecoded, so 24-bit or float samples are not cut
            // down to 16 bits.
            for (std::vector<uint8_t> bytes; decoder->readStoredPacket(bytes);) {
                m_encoder->writeStored(bytes.data(), bytes.size());
            }
        }
        while (!copyStored) {
            const auto block = decoder->read(44100);
            if (block.empty()) {
                break;
            }
            m_encoder->write(block.data(), block.size());
        }
        if (m_callerRate > 0) {
            m_encoder->setInputFormat(m_callerRate, m_callerChannels);
        }
    } catch (...) {
        // Drops the encoder before the file it was writing, then clears the member so that neither
        // the destructor nor Close deals with that path again. The original file is still as it
        // was.
        m_encoder.reset();
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        m_appendTemp.clear();
        throw;
    }
    // Set only after the existing audio has been carried over, so a failed append leaves no target
    // behind.
    m_appendTarget = path;
}

// Returns false, before path is created, when the source cannot be opened or is not a WAV file
// with copyable PCM. Failures after that point are thrown, not returned.
bool AudioFile::WriteSilenceThenStored(const std::string& source, const std::string& path,
                                       int64_t silentFrames) {
    std::unique_ptr<AudioDecoder> decoder;
    try {
        decoder = openDecoder(source);
    } catch (const AudioError&) {
        return false;
    }
    const AVCodecID codec = decoder->codecParameters()->codec_id;
    const char* pcm = storedPcmCodec(codec);
    if (std::string(decoder->format()->iformat->name) != "wav" || !pcm) {
        return false;
    }
    const EncoderSetup setup{"wav", pcm, decoder->fileRate(), decoder->fileChannels(), 0, 0};
    AudioEncoder encoder(path, setup, setup.sampleRate, setup.channels);
    // For 16-bit stereo this is 16 / 8 * 2 = 4 bytes, so the silence block below holds 16384
    // bytes.
    const int frameBytes = av_get_bits_per_sample(codec) / 8 * setup.channels;
    // Unsigned 8-bit samples are silent at their middle, every other format at 0.
    const std::vector<uint8_t> silence(static_cast<size_t>(frameBytes) * 4096,
                                       codec == AV_CODEC_ID_PCM_U8 ? uint8_t{0x80} : uint8_t{0});
    // A negative length counts as none. Longer ones go out in blocks: 10000 frames are written as
    // 4096, 4096 and 1808.
    for (int64_t left = std::max<int64_t>(silentFrames, 0); left > 0;) {
        const int64_t frames = std::min<int64_t>(left, 4096);
        encoder.writeStored(silence.data(), static_cast<size_t>(frames * frameBytes));
        left -= frames;
    }
    for (std::vector<uint8_t> bytes; decoder->readStoredPacket(bytes);) {
        encoder.writeStored(bytes.data(), bytes.size());
    }
    // Needed for a complete file, since the encoder's destructor does not write the trailer.
    encoder.finish();
    return true;
}

void AudioFile::openWriter(const std::string& path, const Target& target) {
    EncoderSetup setup;
    setup.container = target.container;
    setup.codec = target.codec;
    // A rate or channel count of 0 in the target means not specified: the caller's format is used
    // then, and 44100 Hz stereo if there is none either.
    setup.sampleRate = target.sampleRate > 0 ? target.sampleRate : (m_callerRate > 0 ? m_callerRate : 44100);
    setup.channels = target.channels > 0 ? target.channels : (m_callerChannels > 0 ? m_callerChannels : 2);
    // The target holds kbit/s and the encoder takes bit/s. A rate of 0 stays 0, which leaves the
    // choice to the encoder.
    setup.bitRate = static_cast<int64_t>(target.bitRate) * 1000;
    setup.blockSize = target.blockAlign;
    const int inRate = m_callerRate > 0 ? m_callerRate : setup.sampleRate;
    const int inChannels = m_callerChannels > 0 ? m_callerChannels : setup.channels;
    m_encoder = std::make_unique<AudioEncoder>(path, setup, inRate, inChannels);
}

void AudioFile::Create(const std::string& path, int32_t fileType) {
    requireClosed();
    const char* container = containerOf(fileType);
    if (!container) {
        throw AudioError(aeUnsupported, "Unknown file type " + std::to_string(fileType));
    }
    Target target = m_target;
    // A target for another container does not count: after SetMP3Encoder, creating a WAV file
    // falls back to 16-bit PCM. Only WAV has such a fallback, as the other types cannot be created
    // without a format. The zeros leave rate and channels to openWriter.
    if (!target.set || target.container != container) {
        if (std::string(container) != "wav") {
            throw AudioError(aeInvalidCall, "No format was set for the file");
        }
        target = Target{"wav", "pcm_s16le", 0, 0, 0, 0, true};
    }
    openWriter(path, target);
}

void AudioFile::SetOutputFormat(int32_t sampleRate, int32_t channels) {
    setCallerFormat(sampleRate, channels, "Invalid output format");
    // An open decoder takes the new format at once; without one the stored format waits for the
    // next Open.
    if (m_decoder) {
        m_decoder->setOutputFormat(sampleRate, channels);
    }
}

void AudioFile::SetFormatFromWAVFile(const std::string& path) {
    const auto f = readWavFormat(path);
    if (!f) {
        throw AudioError(aeUnsupported, "No WAV format in " + path);
    }
    Target t{"wav", "", f->SampleRate, f->Channels, 0, 0, true};
    // The tag decides the encoder: 17 gives IMA ADPCM and also carries over the block size, 1
    // gives PCM if the bit depth has an encoder. The member is assigned only at the end, so a
    // refused file leaves the earlier target valid.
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
    // Checked before m_target is assigned, so an unsupported depth such as 12 bits keeps the
    // previous target.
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

void AudioFile::Seek(int32_t frame, int32_t origin, int32_t& value) {
    // Encoded output cannot be repositioned, so the only request accepted while writing is origin
    // 2 with offset 0, which reports the current length.
    if (m_encoder) {
        if (origin != 2 || frame != 0) {
            throw AudioError(aeInvalidCall, "A file being written can only be at its end");
        }
        value = LengthInFrames();
        return;
    }
    if (!m_decoder) {
        throw AudioError(aeNotOpen, "The audio file is not open");
    }
    AudioFileBase::Seek(frame, origin, value);
}

void AudioFile::Close() {
    // Both paths leave the members before anything can throw, so after a failed Close neither a
    // second call nor the destructor handles the same temporary file again.
    const std::string temp = std::exchange(m_appendTemp, {});
    const std::string target = std::exchange(m_appendTarget, {});
    try {
        // Must come before the rename, and if it throws, the temporary file is removed and the
        // original stays in place.
        AudioFileBase::Close();
    } catch (...) {
        if (!temp.empty()) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
        }
        throw;
    }
    if (!temp.empty()) {
        std::error_code ec;
        // The platform keeps no trace: an owner the file could not keep shows on the file itself.
        std::string ownerProblem;
        adoptReplacedFile(temp, target, ownerProblem);
        // Replaces the existing file under its own name. If that fails, the temporary file is
        // removed and the appended audio goes with it, which the error tells the caller.
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            std::filesystem::remove(temp, ec);
            throw AudioError(aeWriteFailed, "Cannot replace " + target);
        }
    }
}
