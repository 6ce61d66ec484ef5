#pragma once

#include "platform/audio/AudioFileBase.h"

#include <cstdint>
#include <string>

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
class AudioFile : public AudioFileBase {
public:
    AudioFile();
    ~AudioFile() override;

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

    // When source is a PCM WAV file: writes a new WAV file at path of silentFrames frames of silence followed
    // by the source's samples as they are stored, in its sample format, rate and channels (not through 16
    // bits). False for any other source, with nothing written; throws AudioError when writing fails.
    static bool WriteSilenceThenStored(const std::string& source, const std::string& path,
                                       int64_t silentFrames);

    // A writer is at its end: Seek(0, 2) gives its length.
    void Seek(int32_t frame, int32_t origin, int32_t& value) override;
    // An appended file replaces the old one here.
    void Close() override;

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
    void openWriter(const std::string& path, const Target& target);

    Target m_target;
    bool m_openOption = false;
    // Appending: the file that the temporary file replaces at Close.
    std::string m_appendTarget;
    std::string m_appendTemp;
};
