#include "platform/audio/FFmpegSupport.h"

#include "platform/audio/AudioError.h"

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

} // namespace ffmpeg
