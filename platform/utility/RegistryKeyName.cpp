/*
 * Checks a key name byte by byte.
 */
#include "platform/utility/RegistryKeyName.h"

namespace RegistryKeyName {

bool isValid(const std::string& name) {
    if (name.empty() || name.size() > 100) {
        return false;
    }
    for (const char c : name) {
        // Unsigned, so UTF-8 bytes from 128 up are not taken for controls.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || u < 32 || u == 127) {
            return false;
        }
    }
    return true;
}

} // namespace RegistryKeyName
