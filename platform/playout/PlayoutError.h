#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The one error the playout objects let travel: a damaged or unreadable store file, a full disk, a misuse
// such as adding past a list's bound. Expected outcomes (no item, wrong password) are results, never errors.
class PlayoutError : public std::runtime_error {
public:
    PlayoutError(int32_t number, std::string source, const std::string& description)
        : std::runtime_error(description), Number(number), Source(std::move(source)) {}

    int32_t Number;
    std::string Source;
    std::string Description() const { return what(); }
};

// Error numbers of PlayoutError.
constexpr int32_t perStoreFailed = 3000; // a SQLite call on one of the stand-in's files failed
constexpr int32_t perOutOfRange = 9;     // an index or count outside its bound
