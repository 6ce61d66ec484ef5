/*
 * Keeps the module's count of live objects, starting at 0.
 */
#include "platform/com/ComObject.h"

std::atomic<int32_t>& ModuleObjectCount() {
    static std::atomic<int32_t> count{0};
    return count;
}
