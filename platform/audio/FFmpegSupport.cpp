#include "FFmpegSupport.h"

#include "AudioError.h"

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
    // More than two source channels fold down with the standard matrix; mono to stereo copies the channel.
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
