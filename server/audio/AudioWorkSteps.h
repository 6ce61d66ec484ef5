#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// Small steps the compressor and the copier share.

// Rounding to a whole number is to the nearest, halves to even.
inline int32_t roundEven(double value) {
    return static_cast<int32_t>(std::lrint(value));
}

// Removes the file when there is one; a file that cannot be removed is left.
inline void removeQuietly(const std::string& path) {
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

// Runs one call into the outside objects; the first error is remembered and the work goes on.
template <typename F> void absorb(std::optional<std::string>& error, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        if (!error) {
            error = e.what();
        }
    }
}
