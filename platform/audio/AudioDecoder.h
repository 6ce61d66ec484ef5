#pragma once

#include "platform/audio/AudioFileBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecParameters;

// Private to the audio layer: decodes the first audio stream of a file into interleaved 16-bit samples at
// an output rate and channel count (the file's own unless set). Positions count output frames.
class AudioDecoder {
public:
    // Throws AudioError when the file cannot be opened or has no audio that can be decoded.
    explicit AudioDecoder(const std::string& path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int fileRate() const { return m_fileRate; }
    int fileChannels() const { return m_fileChannels; }
    int outputRate() const { return m_outRate; }
    int outputChannels() const { return m_outChannels; }
    // Takes effect for the samples not read yet.
    void setOutputFormat(int rate, int channels);

    // Length as the container reports it, in output frames; 0 when unknown.
    int64_t lengthFrames() const;
    double durationMs() const { return m_durationMs; }
    int64_t position() const { return m_position; }

    // Up to frames output frames; fewer at the end, none after it. Throws AudioError on a decoding failure.
    std::vector<int16_t> read(int64_t frames);
    // Moves to an output frame counted from the start (decodes forward; going back starts again).
    void seek(int64_t frame);

    // The next packet of the audio stream as the file stores it, undecoded, for copying PCM as it is; false
    // at the end. Not to be mixed with read on one decoder.
    bool readStoredPacket(std::vector<uint8_t>& bytes);

    // Packets of the stream that did not decode and were passed over since the file was opened or read
    // again from its start; the first kMaxSkippedPackets are kept.
    static constexpr size_t kMaxSkippedPackets = 256;
    const std::vector<SkippedPacket>& skippedPackets() const;
    int64_t skippedPacketCount() const;

    const AVFormatContext* format() const;
    const AVCodecParameters* codecParameters() const;
    const std::string& path() const { return m_path; }

private:
    struct State;
    void open();
    bool decodeMore();
    void takeFrame();
    void convert(const uint8_t** in, int inSamples);
    void buildResampler();

    std::string m_path;
    std::unique_ptr<State> m_state;
    int m_fileRate = 0;
    int m_fileChannels = 0;
    int m_outRate = 0;
    int m_outChannels = 0;
    double m_durationMs = 0;
    int64_t m_fileFrames = 0;
    int64_t m_position = 0;
};
