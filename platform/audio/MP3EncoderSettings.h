/*
 * A plain holder of three encoder values, starting at 128 kbit/s, stereo and 44100 Hz. The setters
 * store what they get, without a range check.
 */
#pragma once

#include <cstdint>

// The settings an MP3 writer is given (AudioFile::SetMP3Encoder).
class MP3EncoderSettings {
public:
    // kbit/s
    int32_t BitRate() const { return m_bitRate; }
    void BitRate(int32_t value) { m_bitRate = value; }
    int32_t Channels() const { return m_channels; }
    void Channels(int32_t value) { m_channels = value; }
    int32_t SampleRate() const { return m_sampleRate; }
    void SampleRate(int32_t value) { m_sampleRate = value; }

private:
    int32_t m_bitRate = 128;
    int32_t m_channels = 2;
    int32_t m_sampleRate = 44100;
};
