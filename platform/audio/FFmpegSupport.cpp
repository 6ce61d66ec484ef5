#include "platform/audio/FFmpegSupport.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioInformation.h"

#include <mutex>

namespace ffmpeg {

SwrPtr makeResampler(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate, int outChannels,
                     AVSampleFormat outFormat, int outRate) {
    AVChannelLayout out{};
    av_channel_layout_default(&out, outChannels);
    AVChannelLayout in{};
    av_channel_layout_copy(&in, &inLayout);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &out, outFormat, outRate, &in, inFormat, inRate, 0, nullptr);
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&in);
    SwrPtr swr(raw);
    if (rc < 0 || !swr) {
        throw AudioError(aeUnsupported, "Cannot convert between these audio formats: " + errorText(rc));
    }
    // Mono into stereo copies the channel to both sides at full level (the default matrix lowers it by
    // 3 dB); other layouts fold with the standard matrix, normalised so that nothing clips.
    if (inLayout.nb_channels == 1 && outChannels == 2) {
        const double matrix[2] = {1.0, 1.0};
        swr_set_matrix(swr.get(), matrix, 1);
    }
    if ((rc = swr_init(swr.get())) < 0) {
        throw AudioError(aeUnsupported, "Cannot convert between these audio formats: " + errorText(rc));
    }
    return swr;
}

void quietLogs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

bool isWMACodec(AVCodecID id) {
    return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO ||
           id == AV_CODEC_ID_WMALOSSLESS || id == AV_CODEC_ID_WMAVOICE;
}

bool isMPEGAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

int16_t fileKind(const std::string& demuxer, AVCodecID codec) {
    if (demuxer == "wav") {
        return afkWAV;
    }
    if (demuxer == "mp3" && isMPEGAudio(codec)) {
        return codec == AV_CODEC_ID_MP3 ? afkMP3 : afkMPEG;
    }
    if (demuxer == "ogg") {
        return afkOGG;
    }
    if (demuxer == "asf" && isWMACodec(codec)) {
        return afkWMA;
    }
    return afkOther;
}

std::string codecName(AVCodecID codec) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec);
    // A descriptor's long name puts the common name first: "FLAC (Free Lossless Audio Codec)".
    const std::string longName = desc && desc->long_name ? desc->long_name : "";
    return longName.substr(0, longName.find(" ("));
}

} // namespace ffmpeg
