#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Error numbers of the object model itself, with fixed descriptions (see ComError::Standard).
enum ComStandardError : int32_t {
    ceInvalidCall = 5,
    ceOverflow = 6,
    ceOutOfMemory = 7,
    ceTypeMismatch = 13,
    ceObjectNotSet = 91,
    ceCannotCreateObject = 429,
    ceWrongArguments = 450,
};

// The error that travels from an object to its caller: a number, the source ("<class>.<member>") and a
// description.
class ComError : public std::exception {
public:
    ComError(int32_t number, std::string source, std::string description);

    // One of ComStandardError with its fixed description.
    static ComError Standard(int32_t number, std::string source);

    int32_t Number() const { return m_number; }
    const std::string& Source() const { return m_source; }
    const std::string& Description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    int32_t m_number;
    std::string m_source;
    std::string m_description;
};
