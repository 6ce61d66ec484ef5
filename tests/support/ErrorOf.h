#pragma once

#include "platform/com/ComError.h"

#include <functional>
#include <optional>

// The error the action raised; nullopt when it raised none.
inline std::optional<ComError> ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ComError& error) {
        return error;
    }
    return std::nullopt;
}
