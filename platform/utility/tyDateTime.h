#pragma once

#include <cstdint>

// A point in time as the design keeps it: days since 30 December 1899, the fraction being the time of day.
using Date = double;

// Day serial and seconds into the day, laid out as the common-controls record.
struct tyDateTime {
    int32_t Day = 0;
    float Seconds = 0.0f;
};

// 100-nanosecond intervals since 1 January 1601 UTC; 0 means "no time" (missing file, or leave unchanged).
using FileTime = uint64_t;

struct tyFileTimes {
    FileTime Creation = 0;
    FileTime Write = 0;
    FileTime Access = 0;
};
