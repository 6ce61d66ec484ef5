#pragma once

#include <cstdint>
#include <string>

// File kinds that Open reports.
constexpr int16_t afkOther = 0;
constexpr int16_t afkWAV = 1;
constexpr int16_t afkMPEG = 2; // MPEG audio of layer 1 or 2
constexpr int16_t afkOGG = 3;
constexpr int16_t afkMP3 = 4;
constexpr int16_t afkWMA = 6;

// What an audio file holds. Open examines a file and fills the properties; the Is... tests look at any file
// by its content. Errors are thrown as AudioError.
class AudioInformation {
public:
    // Accepted for the callers that set it; it changes nothing here.
    bool OpenOption() const { return m_openOption; }
    void OpenOption(bool value) { m_openOption = value; }

    void Open(const std::string& path);
    void CloseFile();

    int16_t FileKind() const { return m_fileKind; }
    int32_t Channels() const { return m_channels; }
    int32_t SampleRate() const { return m_sampleRate; }
    // bit/s
    int32_t BitRate() const { return m_bitRate; }
    // The WAV format tag of a WAV file; 0 for others.
    int32_t WAVFormatTag() const { return m_formatTag; }
    const std::string& Description() const { return m_description; }
    // The audio's codec by its common name ("FLAC", "AAC", "Opus"); "" when it has none.
    const std::string& CodecName() const { return m_codecName; }
    // Samples of all channels together (frames times channels), from the length the file reports.
    int32_t Samples() const { return m_samples; }

    bool IsWMAFile(const std::string& path);
    bool IsWAVFile(const std::string& path);
    bool IsMP2File(const std::string& path);
    bool IsMP3File(const std::string& path);
    bool IsMPEGFile(const std::string& path);
    bool IsOGGFile(const std::string& path);

    // Copies the tags of the open file into another audio file (rewritten beside it, then renamed over it).
    void WriteTagsTo(const std::string& path);

private:
    bool m_openOption = false;
    std::string m_path;
    int16_t m_fileKind = afkOther;
    int32_t m_channels = 0;
    int32_t m_sampleRate = 0;
    int32_t m_bitRate = 0;
    int32_t m_formatTag = 0;
    int32_t m_samples = 0;
    std::string m_description;
    std::string m_codecName;
};
