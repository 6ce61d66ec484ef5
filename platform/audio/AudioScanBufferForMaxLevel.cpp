/*
 * Finds the largest magnitude in a block of 16-bit samples and scales it to percent.
 */
#include "platform/audio/AudioScanBufferForMaxLevel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

float AudioScanBufferForMaxLevel(const void* buffer, int32_t byteCount, int16_t, int32_t& reserved1,
                                 int32_t& reserved2, int32_t) {
    reserved1 = 0;
    reserved2 = 0;
    if (!buffer || byteCount < 2) {
        return 0.0f;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    int32_t peak = 0;
    const int32_t count = byteCount / 2;
    for (int32_t i = 0; i < count; ++i) {
        int16_t s;
        std::memcpy(&s, bytes + 2 * i, 2);
        peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    }
    // The cap matters for -32768, whose magnitude of 32768 would come out just above 100.
    return std::min(100.0f, static_cast<float>(peak) * 100.0f / 32767.0f);
}
