#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What an encoder writes: the container (FFmpeg muxer name), the encoder and the file's format.
struct EncoderSetup {
    std::string container;
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0; // bit/s; 0 = the encoder's default
    int blockSize = 0;   // bytes of one ADPCM block; 0 = the encoder's default
};

// Private to the audio layer: takes interleaved 16-bit samples at an input rate and channel count and
// writes them, converted to the set-up, into a new file at the path (replacing what is there).
class AudioEncoder {
public:
    // Throws AudioError when the encoder or the file cannot be set up (an unsupported rate, say).
    AudioEncoder(const std::string& path, const EncoderSetup& setup, int inputRate, int inputChannels);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    void setInputFormat(int rate, int channels);
    // Throws AudioError when writing fails.
    void write(const int16_t* samples, size_t count);
    // PCM only, before any samples: bytes already in the file's own sample format and channel count, written
    // as they are (whole frames).
    void writeStored(const uint8_t* bytes, size_t count);
    // Writes what is buffered and the file's trailer, and closes the file.
    void finish();

    int inputRate() const { return m_inRate; }
    int inputChannels() const { return m_inChannels; }
    // Input frames taken so far.
    int64_t inputFrames() const { return m_inFrames; }
    const EncoderSetup& setup() const { return m_setup; }

private:
    struct State;
    void convert(const int16_t* samples, int frames);
    void encodeFrames(bool last);
    void sendFrame(int frames);
    void drainPackets();

    std::string m_path;
    EncoderSetup m_setup;
    std::unique_ptr<State> m_state;
    int m_inRate = 0;
    int m_inChannels = 0;
    int64_t m_inFrames = 0;
    bool m_finished = false;
};
