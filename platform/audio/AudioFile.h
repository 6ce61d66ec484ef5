#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioDecoder;
class AudioEncoder;
class MP3EncoderSettings;

// Open modes.
constexpr int32_t afmRead = 1;
constexpr int32_t afmAppend = 2;

// File type codes of Create.
constexpr int32_t aftcDefault = 0; // WAV in the format set before (16-bit PCM when none was set)
constexpr int32_t aftcWAV = 1;
constexpr int32_t aftcMP3 = 2;
constexpr int32_t aftcOGG = 6;
constexpr int32_t aftcMP2 = 12;

// Reads any audio file FFmpeg can decode, or writes a WAV (PCM or IMA ADPCM), MP3, Ogg Vorbis or MP2 file.
// Samples are 16-bit, interleaved by channel, in the "output format": the file's own rate and channels
// unless SetOutputFormat chose others, in which case the file converts. SampleRate, Channels and
// LengthInFrames speak of that output format. Errors are thrown as AudioError.
class AudioFile {
public:
    AudioFile();
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Accepted for the callers that set it; it changes nothing here.
    bool OpenOption() const { return m_openOption; }
    void OpenOption(bool value) { m_openOption = value; }

    // afmRead, or afmAppend: what is written goes after the file's audio. An appended file is rewritten
    // under a temporary name beside it and replaces the file only at Close.
    void Open(const std::string& path, int32_t flags, int32_t mode);
    void Create(const std::string& path, int32_t fileType);

    void SetOutputFormat(int32_t sampleRate, int32_t channels);
    // The format of a writer, taken from a WAV file's format chunk (PCM or IMA ADPCM).
    void SetFormatFromWAVFile(const std::string& path);
    void SetPCMFormat(int32_t sampleRate, int32_t channels, int32_t bitsPerSample);
    void SetMP3Encoder(const MP3EncoderSettings& settings);
    // Bit rates in kbit/s; the minimum and maximum (0 = none) are not used by the encoder here.
    void SetOGGFormat(int32_t sampleRate, int32_t channels, int32_t bitRate, int32_t minBitRate,
                      int32_t maxBitRate, bool averageBitRate);
    void SetMP2Format(int32_t sampleRate, int32_t bitRate, int32_t channels);

    // Up to frames frames; an empty array at the end.
    std::vector<int16_t> ReadSamples(int32_t frames);
    void WriteSamples(const std::vector<int16_t>& samples);
    void WriteSamples(const int16_t* samples, size_t count);
    // Origin 3 counts from the start, 2 from the end; value receives the new position.
    void Seek(int32_t frame, int32_t origin, int32_t& value);

    int32_t LengthInFrames() const;
    void DurationMs(double& milliseconds) const;
    int32_t SampleRate() const;
    int32_t Channels() const;
    bool IsOpen() const { return m_decoder || m_encoder; }
    // Finishes a writer (a failure to finish is thrown, after everything is released).
    void Close();

private:
    struct Target {
        std::string container;
        std::string codec;
        int32_t sampleRate = 0;
        int32_t channels = 0;
        int32_t bitRate = 0; // kbit/s
        int32_t blockAlign = 0;
        bool set = false;
    };
    void requireClosed() const;
    void openWriter(const std::string& path, const Target& target);

    std::unique_ptr<AudioDecoder> m_decoder;
    std::unique_ptr<AudioEncoder> m_encoder;
    Target m_target;
    int32_t m_outRate = 0;
    int32_t m_outChannels = 0;
    bool m_openOption = false;
    // Appending: the file that the temporary file replaces at Close.
    std::string m_appendTarget;
    std::string m_appendTemp;
    int64_t m_appendedFrames = 0;
};
