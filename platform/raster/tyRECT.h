#pragma once

#include <cstdint>

// A rectangle in device pixels; Right and Bottom are exclusive.
struct tyRECT {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};
