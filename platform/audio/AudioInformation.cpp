/*
 * Reads an audio file's properties through FFmpeg's demuxers and copies tags from one file into
 * another without re-encoding the audio. Open fills the members behind the getters and keeps the
 * path but no open handle; WriteTagsTo reopens that path as its source of tags, so an Open has to
 * come first. The content tests leave those members alone. Except for the WAV test they go through
 * probe, which uses the same openInput as Open but turns its AudioError into an empty result.
 */
#include "platform/audio/AudioInformation.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/FFmpegSupport.h"
#include "platform/audio/TempSibling.h"
#include "platform/audio/WavHeader.h"
#include "platform/utility/ReplacedFile.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace {

// Both values are needed: the "mp3" demuxer reads MPEG layers 1 to 3, and "asf" can carry audio
// that is not WMA.
struct Probe {
    std::string demuxer;
    AVCodecID codec = AV_CODEC_ID_NONE;
};

// Sets stream to the index of the audio stream FFmpeg rates best; throws when there is none, so a
// returned input has a valid index.
ffmpeg::InputPtr openInput(const std::string& path, int& stream) {
    ffmpeg::quietLogs();
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        throw AudioError(aeOpenFailed, "Cannot open " + path + ": " + ffmpeg::errorText(rc));
    }
    // Owned from here on, so the throws below close it. A failed avformat_open_input has already
    // freed the context itself.
    ffmpeg::InputPtr input(raw);
    if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) {
        throw AudioError(aeOpenFailed, "Cannot read " + path + ": " + ffmpeg::errorText(rc));
    }
    stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        throw AudioError(aeUnsupported, "No audio in " + path);
    }
    return input;
}

// Empty for a missing file, a folder, an unreadable file and one without audio alike; callers
// cannot tell these apart.
std::optional<Probe> probe(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    try {
        int stream = -1;
        auto input = openInput(path, stream);
        return Probe{input->iformat->name, input->streams[stream]->codecpar->codec_id};
    } catch (const AudioError&) {
        return std::nullopt;
    }
}

std::string channelText(int channels) {
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " channels";
}

// The muxer that writes what a demuxer read; "" for none.
std::string muxerFor(const std::string& demuxer, AVCodecID codec) {
    if (demuxer == "wav" || demuxer == "ogg" || demuxer == "asf") {
        return demuxer;
    }
    if (demuxer == "mp3") {
        // Layers 1 and 2 both go to the "mp2" muxer.
        return codec == AV_CODEC_ID_MP3 ? "mp3" : "mp2";
    }
    return {};
}

} // namespace

void AudioInformation::Open(const std::string& path) {
    // Cleared before the checks, so a failed Open leaves the object empty and not describing the
    // previous file.
    CloseFile();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw AudioError(aeFileNotFound, "File not found: " + path);
    }
    int stream = -1;
    auto input = openInput(path, stream);
    const AVStream* st = input->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    const std::string demuxer = input->iformat->name;

    m_path = path;
    m_channels = par->ch_layout.nb_channels;
    m_sampleRate = par->sample_rate;
    // The stream's own rate comes first, because the container's figure covers other streams too.
    // With neither known it stays 0 and the description omits it.
    const int64_t bitRate = par->bit_rate > 0 ? par->bit_rate : input->bit_rate;
    m_bitRate = static_cast<int32_t>(bitRate > 0 ? bitRate : 0);
    m_fileKind = ffmpeg::fileKind(demuxer, par->codec_id);
    if (m_fileKind == afkWAV) {
        const auto wav = readWavFormat(path);
        m_formatTag = wav ? wav->FormatTag : static_cast<int32_t>(par->codec_tag);
    }
    // A stream's duration counts in its time base, a container's in microseconds: 441000 ticks of
    // 1/44100 are 10 seconds. With neither, the length is 0.
    double seconds = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    } else if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    // Rounds to whole frames before multiplying, so the total is a multiple of the channel count:
    // 10 s at 44100 Hz in stereo gives 441000 * 2 = 882000.
    m_samples = static_cast<int32_t>(std::llround(seconds * m_sampleRate) * m_channels);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    m_codecName = ffmpeg::codecName(par->codec_id);
    m_description = std::string(desc ? desc->long_name : "audio") + ", " + std::to_string(m_sampleRate) +
                    " Hz, " + channelText(m_channels);
    if (m_bitRate > 0) {
        // Rounds to the nearest thousand: 127999 shows as 128.
        m_description += ", " + std::to_string((m_bitRate + 500) / 1000) + " kbit/s";
    }
}

void AudioInformation::CloseFile() {
    m_path.clear();
    m_fileKind = afkOther;
    m_channels = m_sampleRate = m_bitRate = m_formatTag = m_samples = 0;
    m_description.clear();
    m_codecName.clear();
}

bool AudioInformation::IsWMAFile(const std::string& path) {
    const auto p = probe(path);
    return p && p->demuxer == "asf" && ffmpeg::isWMACodec(p->codec);
}

bool AudioInformation::IsWAVFile(const std::string& path) {
    return isRiffWave(path);
}

// Layer 1 fails here although IsMPEGFile accepts it.
bool AudioInformation::IsMP2File(const std::string& path) {
    const auto p = probe(path);
    return p && p->demuxer == "mp3" && p->codec == AV_CODEC_ID_MP2;
}

bool AudioInformation::IsMP3File(const std::string& path) {
    const auto p = probe(path);
    return p && p->demuxer == "mp3" && p->codec == AV_CODEC_ID_MP3;
}

// Wider than afkMPEG, since layer 3 passes as well.
bool AudioInformation::IsMPEGFile(const std::string& path) {
    const auto p = probe(path);
    return p && p->demuxer == "mp3" && ffmpeg::isMPEGAudio(p->codec);
}

bool AudioInformation::IsOGGFile(const std::string& path) {
    const auto p = probe(path);
    return p && p->demuxer == "ogg";
}

// Copies the packets of the target's audio stream unchanged into a temporary file carrying the
// source's tags, then renames it over the target. The target's own tags and its other streams are
// not carried over.
void AudioInformation::WriteTagsTo(const std::string& path) {
    if (m_path.empty()) {
        throw AudioError(aeNotOpen, "No file is open");
    }
    int srcStream = -1;
    auto source = openInput(m_path, srcStream);
    AVDictionary* tags = nullptr;
    av_dict_copy(&tags, source->metadata, 0);
    // File-level tags win; stream-level ones fill the gaps. Ogg, for one, keeps its tags on the
    // stream.
    av_dict_copy(&tags, source->streams[srcStream]->metadata, AV_DICT_DONT_OVERWRITE);

    int stream = -1;
    auto input = openInput(path, stream);
    const std::string muxer = muxerFor(input->iformat->name, input->streams[stream]->codecpar->codec_id);
    if (muxer.empty()) {
        av_dict_free(&tags);
        throw AudioError(aeUnsupported, "Cannot write tags into " + path);
    }
    const std::string temp = makeTempSibling(path);
    if (temp.empty()) {
        av_dict_free(&tags);
        throw AudioError(aeCreateFailed, "Cannot make a temporary file beside " + path);
    }
    int rc = 0;
    try {
        AVFormatContext* raw = nullptr;
        rc = avformat_alloc_output_context2(&raw, nullptr, muxer.c_str(), temp.c_str());
        if (rc < 0 || !raw) {
            throw AudioError(aeCreateFailed, "Cannot rewrite " + path);
        }
        ffmpeg::OutputPtr output(raw);
        raw->flags |= AVFMT_FLAG_BITEXACT;
        AVStream* in = input->streams[stream];
        AVStream* out = avformat_new_stream(raw, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            throw AudioError(aeCreateFailed, "Cannot rewrite " + path);
        }
        // Zero lets the muxer pick its own tag for the codec; one copied from the input could be
        // refused.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        av_dict_copy(&raw->metadata, tags, 0);
        // Set at both levels because muxers differ in which one they write.
        av_dict_copy(&out->metadata, tags, 0);
        if ((rc = avio_open(&raw->pb, temp.c_str(), AVIO_FLAG_WRITE)) < 0 ||
            (rc = avformat_write_header(raw, nullptr)) < 0) {
            throw AudioError(aeCreateFailed, "Cannot rewrite " + path + ": " + ffmpeg::errorText(rc));
        }
        ffmpeg::PacketPtr packet(av_packet_alloc());
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream) {
                packet->stream_index = 0;
                // avformat_write_header may have replaced the time base requested above, so the
                // timestamps are converted to the one now in force.
                av_packet_rescale_ts(packet.get(), in->time_base, out->time_base);
                packet->pos = -1;
                if ((rc = av_interleaved_write_frame(raw, packet.get())) < 0) {
                    av_packet_unref(packet.get());
                    throw AudioError(aeWriteFailed, "Cannot rewrite " + path + ": " + ffmpeg::errorText(rc));
                }
            }
            av_packet_unref(packet.get());
        }
        // The close flushes buffered data, so a full disk may show up only here; it has to succeed
        // before the rename.
        if ((rc = av_write_trailer(raw)) < 0 || (rc = avio_closep(&raw->pb)) < 0) {
            throw AudioError(aeWriteFailed, "Cannot rewrite " + path + ": " + ffmpeg::errorText(rc));
        }
        input.reset();
        // The platform keeps no trace: an owner the file could not keep shows on the file itself.
        std::string ownerProblem;
        // Has to run while path still names the old file.
        adoptReplacedFile(temp, path, ownerProblem);
        // Both names are in one folder, so the rename swaps the file in a single step.
        std::filesystem::rename(temp, path);
    } catch (...) {
        av_dict_free(&tags);
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
    av_dict_free(&tags);
}
