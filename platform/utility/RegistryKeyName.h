#pragma once

#include <string>

// The rule for a name that is used as one segment of a key path: it addresses exactly one key below its
// parent, never the parent itself nor another tree.
namespace RegistryKeyName {

// Not empty, no "\", no control characters, at most 100 bytes.
bool isValid(const std::string& name);

} // namespace RegistryKeyName
