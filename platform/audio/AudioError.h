#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The error an audio component raises; callers that absorb errors read its number.
class AudioError : public std::runtime_error {
public:
    AudioError(int32_t number, const std::string& description)
        : std::runtime_error(description), m_number(number) {}
    int32_t number() const { return m_number; }

private:
    int32_t m_number;
};

// Error numbers of the audio components.
constexpr int32_t aeFileNotFound = 53;
constexpr int32_t aeInvalidCall = 5;
constexpr int32_t aeNotOpen = 3001;
constexpr int32_t aeUnsupported = 3002;
constexpr int32_t aeOpenFailed = 3003;
constexpr int32_t aeReadFailed = 3004;
constexpr int32_t aeWriteFailed = 3005;
constexpr int32_t aeCreateFailed = 3006;
