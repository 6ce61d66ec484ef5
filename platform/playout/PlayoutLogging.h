#pragma once

#include <cstdint>

// The logging view of the playout object.
class PlayoutLogging {
public:
    virtual ~PlayoutLogging() = default;

    int32_t DebugLevel = 0;
};
