/*
 * Reads and writes the profile settings in the registry store and derives from them what the
 * dialogs show. Key names are built from the profile name, values are read with surrounding spaces
 * removed, and a blank value counts as missing, so that a fallback or the next candidate takes
 * over. Apart from the store, the one piece of state is the remote-drive probe, which is kept per
 * thread.
 */
#include "widgets/dialogs/ProfileRegistry.h"

#include "platform/com/ComError.h"
#include "platform/utility/RegistryKeyName.h"
#include "platform/utility/cRegistryUtility.h"

#include <algorithm>
#include <cctype>

namespace ProfileRegistry {

namespace {

// A probe installed on one thread is not seen by others; where it is empty, IconKey() skips the
// drive test.
thread_local RemoteDriveProbe t_probe;

std::string lower(std::string text) {
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which ANSI bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string readTrimmed(const std::string& key, const std::string& value) {
    return TrimSpaces(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, value, ""));
}

} // namespace

std::string TrimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    // The second search cannot fail, since a non-space was found above. For "  ab " first is 2 and
    // the last non-space 3, so the length is 3 - 2 + 1 = 2. Tabs are kept.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool MultipleProfilesEnabled() {
    return RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kProfilesKey, "EnableMultipleProfiles", 0) != 0;
}

void SetMultipleProfilesEnabled(bool enabled) {
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, kProfilesKey, "EnableMultipleProfiles", enabled ? 1 : 0,
                               0);
}

std::string ProfileKey(const std::string& name) {
    if (!RegistryKeyName::isValid(name)) {
        throw ComError(ceInvalidCall, "ProfileRegistry.ProfileKey", "Invalid procedure call or argument");
    }
    return kProfilesKey + "\\" + name;
}

std::vector<std::string> Names() {
    auto names = RegistryUtility.SubKeyNames(HKEY_LOCAL_MACHINE, kProfilesKey);
    // Drops names ProfileKey() would throw for, so callers can pass a listed name on to it.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return !RegistryKeyName::isValid(n); }),
                names.end());
    return names;
}

std::vector<std::string> NamesCreatingFirst() {
    auto names = Names();
    // Also taken when the sub-keys that exist all have invalid names, as Names() has left those
    // out.
    if (names.empty()) {
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, ProfileKey(kFirstProfile), "ProfileDescription",
                                    "Standard Profile");
        names = {kFirstProfile};
    }
    return names;
}

std::string Description(const std::string& name, const std::string& fallback) {
    // A name that addresses no profile key (an empty one among them) has nothing stored.
    if (!RegistryKeyName::isValid(name)) {
        return fallback;
    }
    const auto text = readTrimmed(ProfileKey(name), "ProfileDescription");
    return text.empty() ? fallback : text;
}

std::string DisplayedDescription(const std::string& name) {
    return Description(name, name + " Profile");
}

std::string DataLocation(const std::string& root, const std::string& name, bool withAudioLocation) {
    // The name is joined without the check that ProfileKey() makes, because root may be another
    // tree than the profiles key.
    const std::string key = root + "\\" + name;
    const std::string files = key + "\\FileLocations";
    struct Step {
        const std::string& key;
        const char* value;
        bool audio;
    };
    // The order is the priority: a connect string under FileLocations wins over one in the profile
    // key itself, and "Data" is the last resort. The key references in Step point to the two
    // locals above.
    const Step steps[] = {{files, "DatabaseConnect", false},
                          {key, "DatabaseConnect", false},
                          {key, "DatabasePath", false},
                          {key, "AudioLocation1", true},
                          {files, "Data", false}};
    for (const auto& step : steps) {
        if (step.audio && !withAudioLocation) {
            continue;
        }
        auto text = readTrimmed(step.key, step.value);
        if (!text.empty()) {
            return text;
        }
    }
    return "";
}

std::string IconKey(const std::string& location) {
    if (location.empty()) {
        return "localdrive";
    }
    // Tested before the connect-string search, so a path starting with two backslashes is
    // "network" even if "server=" occurs in it.
    if (location.rfind("\\\\", 0) == 0) {
        return "network";
    }
    // Folded so that "Driver={SQL Server};Server=X" matches both search texts.
    const auto folded = lower(location);
    if (folded.find("{sql") != std::string::npos || folded.find("server=") != std::string::npos) {
        return "server";
    }
    // For "X:\data" the probe is asked about "X:". The location is not empty here, and substr
    // copes with a single character.
    if (t_probe && t_probe(location.substr(0, 2))) {
        return "networkdrive";
    }
    return "localdrive";
}

void SetRemoteDriveProbe(RemoteDriveProbe probe) {
    t_probe = std::move(probe);
}

} // namespace ProfileRegistry
