/*
 * Converts interleaved 16-bit samples to an encoder's sample format, rate and channel count and
 * writes the encoded result into a container file through FFmpeg. Samples pass through a resampler
 * into a FIFO, which is cut into frames of the size the encoder wants; the resulting packets go to
 * the muxer. PCM that is already in the file's format can skip all of that and go to the muxer
 * directly, sharing the same running timestamp. Calling finish is what brings out the samples
 * still held in each stage and writes the trailer, and it has to come last.
 */
#include "platform/audio/AudioEncoder.h"

#include "platform/audio/AudioError.h"
#include "platform/audio/FFmpegSupport.h"

#include <algorithm>
#include <vector>

struct AudioEncoder::State {
    ffmpeg::OutputPtr output;
    ffmpeg::CodecPtr codec;
    ffmpeg::SwrPtr swr;
    ffmpeg::FifoPtr fifo;
    ffmpeg::FramePtr frame;
    ffmpeg::PacketPtr packet;
    AVStream* stream = nullptr;
    int frameSize = 0;
    // Start of the next frame or stored packet in output frames, which is also the codec's time
    // base of 1/sampleRate.
    int64_t pts = 0;
    // Pointers into scratch, set anew by each conversion because resizing scratch may move it.
    std::vector<uint8_t*> planes;
    std::vector<uint8_t> scratch;
};

namespace {

// Adds FFmpeg's text only for a negative rc, since 0 and positive values are not errors and have
// no message.
[[noreturn]] void fail(int32_t number, const std::string& what, int rc) {
    throw AudioError(number, what + (rc < 0 ? ": " + ffmpeg::errorText(rc) : std::string()));
}

} // namespace

AudioEncoder::AudioEncoder(const std::string& path, const EncoderSetup& setup, int inputRate, int inputChannels)
    : m_path(path), m_setup(setup), m_state(std::make_unique<State>()) {
    ffmpeg::quietLogs();
    State& s = *m_state;
    if (setup.sampleRate <= 0 || setup.channels < 1 || setup.channels > 2) {
        throw AudioError(aeUnsupported, "Invalid audio format for " + path);
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(setup.codec.c_str());
    if (!encoder) {
        throw AudioError(aeUnsupported, "No " + setup.codec + " encoder");
    }
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, setup.container.c_str(), path.c_str());
    if (rc < 0 || !raw) {
        fail(aeCreateFailed, "Cannot make a " + setup.container + " file", rc);
    }
    s.output.reset(raw);
    // No encoder name in the headers: the files stay the same from one FFmpeg build to the next.
    raw->flags |= AVFMT_FLAG_BITEXACT;

    s.codec.reset(avcodec_alloc_context3(encoder));
    AVCodecContext* c = s.codec.get();
    c->sample_rate = setup.sampleRate;
    av_channel_layout_default(&c->ch_layout, setup.channels);
    // Takes the first sample format the encoder lists, and the resampler is later made to deliver
    // exactly that one.
    c->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->bit_rate = setup.bitRate;
    c->time_base = AVRational{1, setup.sampleRate};
    // Has to be set before avcodec_open2, because the encoder makes its header data while opening.
    // Such containers keep that data in the file header instead of in the packets.
    if (raw->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (setup.blockSize > 0) {
        av_dict_set_int(&options, "block_size", setup.blockSize, 0);
    }
    rc = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    if (rc < 0) {
        fail(aeUnsupported,
             "The " + setup.codec + " encoder refuses " + std::to_string(setup.sampleRate) + " Hz, " +
                 std::to_string(setup.channels) + " channels, " + std::to_string(setup.bitRate / 1000) +
                 " kbit/s",
             rc);
    }
    // Encoders with a fixed frame length get exactly that, for example 1152 samples per channel
    // for MP3 at 44100 Hz. The others, such as PCM, take any length and are fed 4096 at a time.
    s.frameSize = (c->frame_size > 0 && !(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                      ? c->frame_size
                      : 4096;

    s.stream = avformat_new_stream(raw, nullptr);
    // Copied after the encoder is open, so that values it settles while opening reach the file
    // header.
    if (!s.stream || avcodec_parameters_from_context(s.stream->codecpar, c) < 0) {
        throw AudioError(aeCreateFailed, "Cannot add the audio stream to " + path);
    }
    s.stream->time_base = c->time_base;
    if ((rc = avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        fail(aeCreateFailed, "Cannot create " + path, rc);
    }
    if ((rc = avformat_write_header(raw, nullptr)) < 0) {
        fail(aeCreateFailed, "Cannot write the header of " + path, rc);
    }
    // Only a starting size, as av_audio_fifo_write enlarges the FIFO when needed.
    s.fifo.reset(av_audio_fifo_alloc(c->sample_fmt, setup.channels, s.frameSize * 2));
    s.frame.reset(av_frame_alloc());
    s.packet.reset(av_packet_alloc());
    if (!s.fifo || !s.frame || !s.packet) {
        throw AudioError(aeCreateFailed, "Out of memory");
    }
    setInputFormat(inputRate, inputChannels);
}

// Does not call finish, so dropping an unfinished encoder abandons the file and the samples still
// buffered.
AudioEncoder::~AudioEncoder() = default;

void AudioEncoder::setInputFormat(int rate, int channels) {
    if (rate <= 0 || channels < 1) {
        throw AudioError(aeInvalidCall, "Invalid input format");
    }
    // The check for a resampler lets the constructor's call through, when none exists yet.
    if (rate == m_inRate && channels == m_inChannels && m_state->swr) {
        return;
    }
    // The old resampler is emptied before it is replaced, or the last samples in the old format
    // would be lost. The FIFO holds samples in the encoder's format, so a change of input does not
    // affect it.
    if (m_state->swr) {
        convert(nullptr, 0); // what the old conversion still holds
    }
    AVChannelLayout in{};
    av_channel_layout_default(&in, channels);
    m_state->swr = ffmpeg::makeResampler(in, AV_SAMPLE_FMT_S16, rate, m_setup.channels,
                                         m_state->codec->sample_fmt, m_setup.sampleRate);
    av_channel_layout_uninit(&in);
    m_inRate = rate;
    m_inChannels = channels;
}

// Null samples with 0 frames bring out what the resampler holds back. The output only reaches the
// FIFO here; encoding is left to encodeFrames.
void AudioEncoder::convert(const int16_t* samples, int frames) {
    State& s = *m_state;
    const int room = swr_get_out_samples(s.swr.get(), frames);
    if (room <= 0) {
        return;
    }
    const int planes = av_sample_fmt_is_planar(s.codec->sample_fmt) ? m_setup.channels : 1;
    // The size of all channels together without padding: 1000 stereo frames of 32-bit float take
    // 8000 bytes. In a planar format the second channel's pointer is then set to byte 4000, in a
    // packed one a single pointer covers both.
    const int lineSize = av_samples_get_buffer_size(nullptr, m_setup.channels, room, s.codec->sample_fmt, 1);
    s.scratch.resize(static_cast<size_t>(lineSize));
    s.planes.assign(static_cast<size_t>(planes), nullptr);
    av_samples_fill_arrays(s.planes.data(), nullptr, s.scratch.data(), m_setup.channels, room,
                           s.codec->sample_fmt, 1);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(samples);
    const int got = swr_convert(s.swr.get(), s.planes.data(), room, samples ? &in : nullptr, frames);
    if (got < 0) {
        fail(aeWriteFailed, "Cannot convert audio for " + m_path, got);
    }
    if (got > 0 && av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(s.planes.data()), got) < got) {
        throw AudioError(aeWriteFailed, "Out of memory");
    }
}

void AudioEncoder::write(const int16_t* samples, size_t count) {
    if (m_finished) {
        throw AudioError(aeNotOpen, "The file is closed");
    }
    // count is in samples over all channels, and an incomplete last frame is left out: 7 stereo
    // samples make 3 frames.
    const int frames = static_cast<int>(count / static_cast<size_t>(m_inChannels));
    if (frames <= 0) {
        return;
    }
    convert(samples, frames);
    m_inFrames += frames;
    encodeFrames(false);
}

void AudioEncoder::writeStored(const uint8_t* bytes, size_t count) {
    State& s = *m_state;
    // Bytes per frame, 6 for 24-bit stereo. The whole-number division gives 0 for codecs under 8
    // bits per sample, such as 4-bit ADPCM, and so refuses them below along with compressed
    // formats.
    const int frameBytes = av_get_bits_per_sample(s.codec->codec_id) / 8 * m_setup.channels;
    // Samples waiting in the FIFO would be overtaken by this packet and end up behind it in the
    // file.
    if (m_finished || frameBytes <= 0 || av_audio_fifo_size(s.fifo.get()) > 0) {
        throw AudioError(aeInvalidCall, "Stored audio cannot be written to " + m_path);
    }
    const int frames = static_cast<int>(count / static_cast<size_t>(frameBytes));
    if (frames <= 0) {
        return;
    }
    if (av_new_packet(s.packet.get(), frames * frameBytes) < 0) {
        throw AudioError(aeWriteFailed, "Out of memory");
    }
    std::copy(bytes, bytes + static_cast<size_t>(frames) * static_cast<size_t>(frameBytes), s.packet->data);
    s.packet->pts = s.packet->dts = s.pts;
    s.packet->duration = frames;
    s.packet->stream_index = s.stream->index;
    // Advances the counter that sendFrame also uses, so samples encoded afterwards follow on
    // without a gap or overlap.
    s.pts += frames;
    m_inFrames += frames;
    av_packet_rescale_ts(s.packet.get(), s.codec->time_base, s.stream->time_base);
    const int rc = av_interleaved_write_frame(s.output.get(), s.packet.get());
    av_packet_unref(s.packet.get());
    if (rc < 0) {
        fail(aeWriteFailed, "Cannot write " + m_path, rc);
    }
}

void AudioEncoder::encodeFrames(bool last) {
    State& s = *m_state;
    // A remainder waits for the next write or for finish: 10000 samples per channel with a frame
    // size of 4096 give two frames and leave 1808.
    while (av_audio_fifo_size(s.fifo.get()) >= s.frameSize) {
        sendFrame(s.frameSize);
    }
    // Only the last frame may be short (wmav2 and the MPEG encoders want whole frames).
    if (last && av_audio_fifo_size(s.fifo.get()) > 0) {
        sendFrame(av_audio_fifo_size(s.fifo.get()));
    }
}

void AudioEncoder::sendFrame(int frames) {
    State& s = *m_state;
    AVFrame* f = s.frame.get();
    // The encoder may still hold a reference to the last frame's buffer, so each frame gets a new
    // one. The format, layout and sample count must be set before av_frame_get_buffer, which sizes
    // the buffer by them.
    av_frame_unref(f);
    f->nb_samples = frames;
    f->format = s.codec->sample_fmt;
    f->sample_rate = m_setup.sampleRate;
    av_channel_layout_copy(&f->ch_layout, &s.codec->ch_layout);
    if (av_frame_get_buffer(f, 0) < 0) {
        throw AudioError(aeWriteFailed, "Out of memory");
    }
    if (av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(f->extended_data), frames) < frames) {
        throw AudioError(aeWriteFailed, "Cannot buffer audio for " + m_path);
    }
    f->pts = s.pts;
    s.pts += frames;
    const int rc = avcodec_send_frame(s.codec.get(), f);
    if (rc < 0) {
        fail(aeWriteFailed, "Cannot encode audio for " + m_path, rc);
    }
    // Emptying the encoder after every frame keeps the next avcodec_send_frame from answering
    // EAGAIN, which would count as a failure there.
    drainPackets();
}

void AudioEncoder::drainPackets() {
    State& s = *m_state;
    while (true) {
        int rc = avcodec_receive_packet(s.codec.get(), s.packet.get());
        // EAGAIN means the encoder wants more input, AVERROR_EOF that it is fully drained after
        // finish; both end the loop normally.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return;
        }
        if (rc < 0) {
            fail(aeWriteFailed, "Cannot encode audio for " + m_path, rc);
        }
        s.packet->stream_index = s.stream->index;
        // The muxer may have changed the stream's time base (ASF does).
        av_packet_rescale_ts(s.packet.get(), s.codec->time_base, s.stream->time_base);
        rc = av_interleaved_write_frame(s.output.get(), s.packet.get());
        av_packet_unref(s.packet.get());
        if (rc < 0) {
            fail(aeWriteFailed, "Cannot write " + m_path, rc);
        }
    }
}

void AudioEncoder::finish() {
    if (m_finished) {
        return;
    }
    // Set before the work starts, so a finish that failed is not repeated and later writes are
    // refused.
    m_finished = true;
    State& s = *m_state;
    convert(nullptr, 0); // the resampler's delay line
    encodeFrames(true);
    // A null frame tells the encoder that no more input comes, so the drain below also gets the
    // packets it was holding back. The trailer must wait until those are written.
    int rc = avcodec_send_frame(s.codec.get(), nullptr);
    if (rc < 0 && rc != AVERROR_EOF) {
        fail(aeWriteFailed, "Cannot finish encoding " + m_path, rc);
    }
    drainPackets();
    if ((rc = av_write_trailer(s.output.get())) < 0) {
        fail(aeWriteFailed, "Cannot finish " + m_path, rc);
    }
    // Closing writes out what the I/O layer still buffers, so a late write error such as a full
    // disk can show up here.
    if ((rc = avio_closep(&s.output->pb)) < 0) {
        fail(aeWriteFailed, "Cannot close " + m_path, rc);
    }
}
