#pragma once

#include <cstdint>
#include <memory>
#include <string>

class AudioFormat;

// The audio settings of a profile: the number of players and the format of the audio store's files.
class AudioSettings {
public:
    AudioSettings();

    int32_t DebugLevel = 0;
    int16_t NumberPlayers = 2;

    // The format every audio file of the store is written in (uploads are converted into it).
    std::shared_ptr<AudioFormat> UploadFormat() const { return m_uploadFormat; }
    void UploadFormat(std::shared_ptr<AudioFormat> format);

    // ok is false when the profile has no audio settings; the defaults then stand.
    void LoadProfile(const std::string& name, bool& ok);
    void SaveProfile(const std::string& name, bool& ok);

private:
    std::shared_ptr<AudioFormat> m_uploadFormat;
};
