/*
 * Decodes the audio stream FFmpeg picks from a file into interleaved 16-bit samples, converted to
 * a chosen rate and channel count. A read takes from a buffer of pending samples and, while that
 * is too short, has packets demuxed, decoded and resampled onto its end. The FFmpeg objects and
 * the buffer live in one state object, so going back to the start means building a new state and
 * dropping the old one. The resampler is made from a decoded frame, not from the file header, and
 * is made again when the frame format or the output format changes. Reading stored packets draws
 * on the same demuxer.
 */
#include "platform/audio/AudioDecoder.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/FFmpegSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Replaced as a whole by open, so flags such as inputDone and flushed are not reset one by one.
struct AudioDecoder::State {
    ffmpeg::InputPtr input;
    ffmpeg::CodecPtr codec;
    ffmpeg::SwrPtr swr;
    // The frame format the resampler was made for.
    int swrChannels = 0;
    int swrFormat = -1;
    int swrRate = 0;
    ffmpeg::FramePtr frame;
    ffmpeg::PacketPtr packet;
    int stream = -1;
    bool inputDone = false;
    bool decoderDone = false;
    bool flushed = false;
    // Decoded output waiting to be read, from offset on.
    std::vector<int16_t> pending;
    // An index in samples, not frames. It stays on a frame boundary because read takes multiples
    // of the output channel count.
    size_t offset = 0;
    std::vector<SkippedPacket> skipped;
    int64_t skippedCount = 0;
};

AudioDecoder::AudioDecoder(const std::string& path) : m_path(path) {
    ffmpeg::quietLogs();
    open();
    // Set here and not in open, because seek calls open again and must keep the output format the
    // caller chose.
    m_outRate = m_fileRate;
    m_outChannels = m_fileChannels;
}

AudioDecoder::~AudioDecoder() = default;

// Builds a new state and installs it only in the last steps, so a throw on the way frees the
// unfinished one and leaves the previous m_state in place.
void AudioDecoder::open() {
    auto state = std::make_unique<State>();
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, m_path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        throw AudioError(aeOpenFailed, "Cannot open " + m_path + ": " + ffmpeg::errorText(rc));
    }
    // From here on the state owns the context, so a later throw releases it too.
    state->input.reset(raw);
    if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) {
        throw AudioError(aeOpenFailed, "Cannot read " + m_path + ": " + ffmpeg::errorText(rc));
    }
    const AVCodec* decoder = nullptr;
    state->stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->stream < 0 || !decoder) {
        throw AudioError(aeUnsupported, "No audio that can be decoded in " + m_path);
    }
    AVStream* st = raw->streams[state->stream];
    state->codec.reset(avcodec_alloc_context3(decoder));
    if (!state->codec || avcodec_parameters_to_context(state->codec.get(), st->codecpar) < 0) {
        throw AudioError(aeOpenFailed, "Cannot set up the decoder for " + m_path);
    }
    // Packet timestamps count in the stream's time base, and the copied codec parameters do not
    // carry that unit.
    state->codec->pkt_timebase = st->time_base;
    if ((rc = avcodec_open2(state->codec.get(), decoder, nullptr)) < 0) {
        throw AudioError(aeOpenFailed,
                         "Cannot open the decoder for " + m_path + ": " + ffmpeg::errorText(rc));
    }
    m_fileRate = state->codec->sample_rate;
    m_fileChannels = state->codec->ch_layout.nb_channels;
    if (m_fileRate <= 0 || m_fileChannels <= 0) {
        throw AudioError(aeUnsupported, "No audio format in " + m_path);
    }
    double seconds = 0;
    // The stream's own duration is preferred and counts in its time base: 441000 ticks of 1/44100
    // s are 10 s, so 10000 ms. The container's duration counts in AV_TIME_BASE units, that is
    // microseconds. With neither, both lengths stay 0.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    } else if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
        seconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
    }
    m_durationMs = seconds * 1000.0;
    m_fileFrames = static_cast<int64_t>(std::llround(seconds * m_fileRate));
    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    m_state = std::move(state);
    m_position = 0;
}

void AudioDecoder::setOutputFormat(int rate, int channels) {
    if (rate <= 0 || channels <= 0) {
        throw AudioError(aeInvalidCall, "Invalid output format");
    }
    // Returning early matters, because the steps below discard samples that are already decoded.
    if (rate == m_outRate && channels == m_outChannels) {
        return;
    }
    m_outRate = rate;
    m_outChannels = channels;
    // Samples already converted are dropped; callers set the format before reading.
    m_state->pending.clear();
    m_state->offset = 0;
    // takeFrame makes the new resampler at the next decoded frame, since the input side is known
    // only then.
    m_state->swr.reset();
}

int64_t AudioDecoder::lengthFrames() const {
    if (m_fileRate <= 0) {
        return 0;
    }
    // Scales from file rate to output rate: 441000 frames at 44100 Hz are 220500 frames at 22050
    // Hz.
    return static_cast<int64_t>(std::llround(static_cast<double>(m_fileFrames) * m_outRate / m_fileRate));
}

void AudioDecoder::buildResampler() {
    const AVFrame* f = m_state->frame.get();
    AVChannelLayout in{};
    // A layout that gives only a channel count does not say which speaker each channel is, so the
    // default layout for that count stands in: two channels become stereo.
    if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_copy(&in, &f->ch_layout);
    } else {
        av_channel_layout_default(&in,
                                  f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : m_fileChannels);
    }
    m_state->swr = ffmpeg::makeResampler(in, static_cast<AVSampleFormat>(f->format), f->sample_rate,
                                         m_outChannels, AV_SAMPLE_FMT_S16, m_outRate);
    // Keeps the frame's raw values, even a channel count of 0 that was substituted above, because
    // takeFrame compares them with the raw values of the next frame.
    m_state->swrChannels = f->ch_layout.nb_channels;
    m_state->swrFormat = f->format;
    m_state->swrRate = f->sample_rate;
    av_channel_layout_uninit(&in);
}

// Converts the decoded frame (or, with no frame, what the resampler still holds) to pending output.
void AudioDecoder::takeFrame() {
    State& s = *m_state;
    const AVFrame* f = s.frame.get();
    // decodeMore clears the frame before the final call, which sets nb_samples to 0. It does not
    // pass on decoded frames without samples, as they would be mistaken for the flush.
    const bool flushing = f->nb_samples == 0;
    // A stream may change its format midway (chained Ogg streams, say): the resampler made for the old
    // format would read past the new frame's planes. What it holds goes out first, then it is made anew.
    if (s.swr && !flushing &&
        (f->ch_layout.nb_channels != s.swrChannels || f->format != s.swrFormat ||
         f->sample_rate != s.swrRate)) {
        convert(nullptr, 0);
        s.swr.reset();
    }
    if (!s.swr) {
        // With no resampler there are no held samples to bring out.
        if (flushing) {
            return;
        }
        buildResampler();
    }
    convert(flushing ? nullptr : const_cast<const uint8_t**>(f->extended_data), flushing ? 0 : f->nb_samples);
}

// Converts input samples (none: what the resampler still holds) to pending output.
void AudioDecoder::convert(const uint8_t** in, int inSamples) {
    State& s = *m_state;
    // An upper bound that covers the new input and what the resampler still holds. The real number
    // is known only after the conversion.
    const int64_t room = swr_get_out_samples(s.swr.get(), inSamples);
    if (room <= 0) {
        return;
    }
    if (s.offset > 0 && s.offset == s.pending.size()) {
        s.pending.clear();
        s.offset = 0;
    }
    const size_t used = s.pending.size();
    s.pending.resize(used + static_cast<size_t>(room) * m_outChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(s.pending.data() + used);
    const int got = swr_convert(s.swr.get(), &out, static_cast<int>(room), in, inSamples);
    if (got < 0) {
        s.pending.resize(used);
        throw AudioError(aeReadFailed, "Cannot convert the audio of " + m_path);
    }
    // Cuts the buffer back to what was produced: with room for 1200 stereo frames it grew by 2400
    // samples, and 1152 converted frames leave 2304 of them.
    s.pending.resize(used + static_cast<size_t>(got) * m_outChannels);
}

// Decodes one more piece; false at the end of the audio.
bool AudioDecoder::decodeMore() {
    State& s = *m_state;
    // Asks the decoder first and feeds it a packet only on EAGAIN, because one packet may give
    // several frames. A true result does not promise new samples, since the resampler may hold
    // them back, so read checks the buffer size itself.
    while (true) {
        int rc = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (rc == 0) {
            if (s.frame->nb_samples > 0) {
                takeFrame();
            }
            av_frame_unref(s.frame.get());
            return true;
        }
        if (rc == AVERROR_EOF) {
            // Lets the flush happen once: the first end of the decoder empties the resampler and
            // returns true, the next one returns false.
            if (!s.flushed) {
                s.flushed = true;
                av_frame_unref(s.frame.get());
                takeFrame();
                return true;
            }
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            throw AudioError(aeReadFailed, "Cannot decode " + m_path + ": " + ffmpeg::errorText(rc));
        }
        if (s.inputDone) {
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        rc = av_read_frame(s.input.get(), s.packet.get());
        // Only the true end of the input ends the audio: a part the reader cannot take (a chained Ogg stream
        // whose codec changes, or that lacks its first page) would otherwise cut the audio short unnoticed.
        if (rc < 0 && rc != AVERROR_EOF) {
            throw AudioError(aeReadFailed, "Cannot read " + m_path + ": " + ffmpeg::errorText(rc));
        }
        if (rc < 0) {
            s.inputDone = true;
            // A null packet starts draining, so frames the decoder still holds come out before it
            // reports AVERROR_EOF.
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            rc = avcodec_send_packet(s.codec.get(), s.packet.get());
            // A damaged packet is skipped, as players do; the rest of the file still plays. It is noted, so
            // that a reader who needs every sample can tell.
            if (rc == AVERROR_INVALIDDATA) {
                // Limits the list but not the count: after 300 damaged packets there are 256
                // entries and a count of 300.
                if (s.skipped.size() < kMaxSkippedPackets) {
                    s.skipped.push_back({s.packet->pos, s.packet->size});
                }
                ++s.skippedCount;
            } else if (rc < 0 && rc != AVERROR(EAGAIN)) {
                av_packet_unref(s.packet.get());
                throw AudioError(aeReadFailed, "Cannot decode " + m_path + ": " + ffmpeg::errorText(rc));
            }
        }
        av_packet_unref(s.packet.get());
    }
}

std::vector<int16_t> AudioDecoder::read(int64_t frames) {
    State& s = *m_state;
    if (frames <= 0) {
        return {};
    }
    const size_t wanted = static_cast<size_t>(frames) * m_outChannels;
    // Stops early at the end of the audio, and the minimum below then hands out the shorter rest.
    while (s.pending.size() - s.offset < wanted && decodeMore()) {
    }
    const size_t count = std::min(wanted, s.pending.size() - s.offset);
    std::vector<int16_t> out(s.pending.begin() + static_cast<std::ptrdiff_t>(s.offset),
                             s.pending.begin() + static_cast<std::ptrdiff_t>(s.offset + count));
    s.offset += count;
    if (s.offset == s.pending.size()) {
        s.pending.clear();
        s.offset = 0;
    } else if (s.offset > (1u << 20)) {
        // The unread rest moves to the front only once more than 1048576 samples before it are
        // used up, so small reads from a large buffer do not shift it every time.
        s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(s.offset));
        s.offset = 0;
    }
    m_position += static_cast<int64_t>(count / m_outChannels);
    return out;
}

void AudioDecoder::seek(int64_t frame) {
    if (frame < 0) {
        frame = 0;
    }
    if (frame < m_position) {
        // Starting again is exact for every format, where container seeking is not.
        open();
    }
    // Decodes and discards in bounded steps: from 100000 to 200000 it reads 65536 and then 34464
    // frames. An empty read means the end, so a target beyond it leaves the position at the end.
    while (m_position < frame) {
        const int64_t step = std::min<int64_t>(frame - m_position, 65536);
        if (read(step).empty()) {
            break;
        }
    }
}

// Takes packets straight from the demuxer, so neither the decoder nor m_position moves. Packets of
// other streams are dropped, and at the end bytes keeps its previous content.
bool AudioDecoder::readStoredPacket(std::vector<uint8_t>& bytes) {
    State& s = *m_state;
    while (true) {
        const int rc = av_read_frame(s.input.get(), s.packet.get());
        if (rc == AVERROR_EOF) {
            return false;
        }
        if (rc < 0) {
            throw AudioError(aeReadFailed, "Cannot read " + m_path + ": " + ffmpeg::errorText(rc));
        }
        if (s.packet->stream_index == s.stream) {
            bytes.assign(s.packet->data, s.packet->data + s.packet->size);
            av_packet_unref(s.packet.get());
            return true;
        }
        av_packet_unref(s.packet.get());
    }
}

// The reference points into the current state, so it does not outlive a backward seek, which
// replaces that state and starts the list afresh.
const std::vector<SkippedPacket>& AudioDecoder::skippedPackets() const {
    return m_state->skipped;
}

int64_t AudioDecoder::skippedPacketCount() const {
    return m_state->skippedCount;
}

// The context belongs to the state, so this pointer too becomes invalid when a backward seek
// reopens the file.
const AVFormatContext* AudioDecoder::format() const {
    return m_state->input.get();
}

const AVCodecParameters* AudioDecoder::codecParameters() const {
    return m_state->input->streams[m_state->stream]->codecpar;
}
