#pragma once

#include <cstdint>

// The peak level of a buffer of 16-bit samples, in percent of full scale (0 ... 100). channels, the two
// by-reference values (set to 0) and options are accepted for the callers; the peak is over every sample.
float AudioScanBufferForMaxLevel(const void* buffer, int32_t byteCount, int16_t channels, int32_t& reserved1,
                                 int32_t& reserved2, int32_t options);
