#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioDecoder;
class AudioEncoder;

// A packet of a file's audio that the reader could not decode and passed over, as players do: where its
// bytes lie in the file (offset -1 when the container does not say).
struct SkippedPacket {
    int64_t offset = -1;
    int64_t bytes = 0;
};

// What an audio file reader or writer does alike whatever its format: a file is open as a reader (decoder)
// or a writer (encoder), never both. Samples are 16-bit, interleaved by channel. Errors are thrown as
// AudioError.
class AudioFileBase {
public:
    virtual ~AudioFileBase();
    AudioFileBase(const AudioFileBase&) = delete;
    AudioFileBase& operator=(const AudioFileBase&) = delete;

    // Up to frames frames; an empty array at the end.
    std::vector<int16_t> ReadSamples(int32_t frames);
    void WriteSamples(const std::vector<int16_t>& samples);
    void WriteSamples(const int16_t* samples, size_t count);
    // Readers: origin 3 counts from the start, 2 from the end; value receives the new position.
    virtual void Seek(int32_t frame, int32_t origin, int32_t& value);

    int32_t LengthInFrames() const;
    void DurationMs(double& milliseconds) const;
    int32_t SampleRate() const;
    int32_t Channels() const;
    bool IsOpen() const { return m_decoder || m_encoder; }
    // Readers: the kind of file (afkWAV and the others of AudioInformation) and its audio's codec by its
    // common name ("FLAC"); afkOther and "" for a writer.
    int16_t FileKind() const;
    std::string CodecName() const;
    // Readers: the packets passed over so far (the first 256 of them) and how many there were in all.
    const std::vector<SkippedPacket>& SkippedPackets() const;
    int64_t SkippedPacketCount() const;
    // Finishes a writer (a failure to finish is thrown, after everything is released).
    virtual void Close();

protected:
    // kind names the file in error texts ("audio file").
    explicit AudioFileBase(const char* kind);

    void requireClosed() const;
    // A reader of the file at path; throws when there is no such file.
    static std::unique_ptr<AudioDecoder> openDecoder(const std::string& path);
    // The format the caller's samples are in when it differs from the file's; invalidText is thrown for a
    // rate or channel count not above 0.
    void setCallerFormat(int32_t sampleRate, int32_t channels, const char* invalidText);

    std::unique_ptr<AudioDecoder> m_decoder;
    std::unique_ptr<AudioEncoder> m_encoder;
    // 0 = the file's own.
    int32_t m_callerRate = 0;
    int32_t m_callerChannels = 0;

private:
    std::string m_kind;
};
