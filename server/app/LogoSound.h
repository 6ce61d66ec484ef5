#pragma once

#include <memory>
#include <string>

class QSoundEffect;

// The About box's logo sound: a WAV file played asynchronously; silent where there is no audio output.
class LogoSound {
public:
    explicit LogoSound(std::string path);
    ~LogoSound();
    LogoSound(const LogoSound&) = delete;
    LogoSound& operator=(const LogoSound&) = delete;

    // The file has content.
    bool available() const;
    // Starts the sound (never a default sound in its place); nothing without a file or an output.
    void play();
    void stop();
    bool playing() const;

private:
    std::string m_path;
    std::unique_ptr<QSoundEffect> m_effect;
};
