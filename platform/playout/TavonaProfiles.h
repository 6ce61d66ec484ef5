#pragma once

#include <string>
#include <vector>

// The playout profiles in the registry store (HKEY_LOCAL_MACHINE): one key per profile under
// "Software\Korrin\Tavona v3\Profiles", with sub-keys for the directory, audio settings and audio store.
namespace TavonaProfiles {

inline const std::string kRootKey = "Software\\Korrin\\Tavona v3";

// "Software\Korrin\Tavona v3\Profiles\<name>", with "\" and the sub-key appended when one is given.
std::string key(const std::string& name, const std::string& subKey = "");
// A name that addresses exactly one profile key: not empty, no "\", no control characters, at most 100 bytes.
bool isValidName(const std::string& name);
// Names of the stored profiles, in order of creation.
std::vector<std::string> names();
// The stored spelling of a profile (names compare without regard to case); "" when there is none.
std::string find(const std::string& name);

} // namespace TavonaProfiles
