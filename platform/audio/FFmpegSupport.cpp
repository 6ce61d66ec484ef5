/*
 * Holds the FFmpeg helpers that the audio code shares: building a ready-to-use resampler, lowering
 * the log level, and classing and naming codecs. AudioInformation takes its file kind and codec
 * name from here, SampleRateConverter its resampler. A resampler that cannot be built is reported
 * as AudioError, while the classing functions answer unknown codecs with false, afkOther or a
 * fallback name.
 */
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
    // The context holds its own copies of the layouts, so both can go before the result is
    // checked.
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&in);
    SwrPtr swr(raw);
    if (rc < 0 || !swr) {
        throw AudioError(aeUnsupported, "Cannot convert between these audio formats: " + errorText(rc));
    }
    // Mono into stereo copies the channel to both sides at full level (the default matrix lowers it by
    // 3 dB); other layouts fold with the standard matrix, normalised so that nothing clips.
    if (inLayout.nb_channels == 1 && outChannels == 2) {
        // One row per output channel and one column per input: left is 1.0 * mono and so is right.
        // It has to be set before swr_init, which fixes the mix.
        const double matrix[2] = {1.0, 1.0};
        swr_set_matrix(swr.get(), matrix, 1);
    }
    if ((rc = swr_init(swr.get())) < 0) {
        throw AudioError(aeUnsupported, "Cannot convert between these audio formats: " + errorText(rc));
    }
    return swr;
}

void quietLogs() {
    // The level applies to the whole process; call_once lets several threads get here together,
    // and a level set elsewhere afterwards stays.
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

// WAV and Ogg are decided by the container alone, whatever the codec. MPEG and WMA need a fitting
// codec too, so an ASF file with other audio is afkOther.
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
    // The names people use; FFmpeg's long names put a standard's or a maker's first ("ATSC A/52A (AC-3)",
    // "DCA (DTS Coherent Acoustics)").
    static const struct {
        AVCodecID codec;
        const char* name;
    } common[] = {
        {AV_CODEC_ID_AAC, "AAC"},
        {AV_CODEC_ID_AAC_LATM, "AAC"},
        {AV_CODEC_ID_AC3, "AC-3"},
        {AV_CODEC_ID_EAC3, "E-AC-3"},
        {AV_CODEC_ID_DTS, "DTS"},
        {AV_CODEC_ID_TRUEHD, "TrueHD"},
        {AV_CODEC_ID_FLAC, "FLAC"},
        {AV_CODEC_ID_ALAC, "ALAC"},
        {AV_CODEC_ID_OPUS, "Opus"},
        {AV_CODEC_ID_VORBIS, "Vorbis"},
        {AV_CODEC_ID_MP1, "MP1"},
        {AV_CODEC_ID_MP2, "MP2"},
        {AV_CODEC_ID_MP3, "MP3"},
        {AV_CODEC_ID_WMAV1, "WMA"},
        {AV_CODEC_ID_WMAV2, "WMA"},
        {AV_CODEC_ID_WMAPRO, "WMA Pro"},
        {AV_CODEC_ID_WMALOSSLESS, "WMA Lossless"},
        {AV_CODEC_ID_APE, "Monkey's Audio"},
        {AV_CODEC_ID_WAVPACK, "WavPack"},
        {AV_CODEC_ID_TTA, "TTA"},
        {AV_CODEC_ID_AMR_NB, "AMR"},
        {AV_CODEC_ID_AMR_WB, "AMR-WB"},
        {AV_CODEC_ID_SPEEX, "Speex"},
    };
    for (const auto& c : common) {
        if (c.codec == codec) {
            return c.name;
        }
    }
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec);
    // Others by their long name's first part: "Musepack SV7 (...)" is Musepack SV7.
    const std::string longName = desc && desc->long_name ? desc->long_name : "";
    // Without " (" find gives npos and the whole name is kept; a codec without a descriptor gives
    // "".
    return longName.substr(0, longName.find(" ("));
}

} // namespace ffmpeg
