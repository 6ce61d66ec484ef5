/*
 * Maps profile names to their registry keys and looks up which profiles are stored.
 */
#include "platform/playout/TavonaProfiles.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/RegistryKeyName.h"
#include "platform/utility/RegistryStore.h"

namespace TavonaProfiles {

// An empty sub-key adds no trailing backslash: "A" gives "...\Profiles\A", and "A" with "B" gives
// "...\Profiles\A\B".
std::string key(const std::string& name, const std::string& subKey) {
    std::string k = kRootKey + "\\Profiles\\" + name;
    if (!subKey.empty()) {
        k += "\\" + subKey;
    }
    return k;
}

bool isValidName(const std::string& name) {
    return RegistryKeyName::isValid(name);
}

std::vector<std::string> names() {
    return RegistryStore::subKeys(RegistryStore::Hive::LocalMachine, kRootKey + "\\Profiles");
}

// Reads the key list afresh on each call, so new profiles are seen at once.
std::string find(const std::string& name) {
    for (const auto& n : names()) {
        if (AnsiText::equalNoCase(n, name)) {
            return n;
        }
    }
    return "";
}

} // namespace TavonaProfiles
