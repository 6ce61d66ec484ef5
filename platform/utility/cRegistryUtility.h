#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum RegistryHive : int32_t {
    HKEY_CURRENT_USER = 1,
    HKEY_LOCAL_MACHINE = 2,
};

// Configuration values in two hives, kept by RegistryStore. Key paths use "\" and compare without regard to
// case; texts are ANSI (Windows-1252) bytes.
class cRegistryUtility {
public:
    int32_t ReadDWORD(RegistryHive hive, const std::string& key, const std::string& name, int32_t defaultValue);
    std::string ReadString(RegistryHive hive, const std::string& key, const std::string& name,
                           const std::string& defaultValue);
    // The default argument is the design's; a value is always stored, equal to the default or not.
    bool WriteDWORD(RegistryHive hive, const std::string& key, const std::string& name, int32_t value,
                    int32_t defaultValue = 0);
    bool WriteString(RegistryHive hive, const std::string& key, const std::string& name, const std::string& text,
                     const std::string& defaultValue = "");
    bool DeleteKey(RegistryHive hive, const std::string& key);
    // Direct sub-key names, as spelled when created, joined by "|"; "" when none or the key is missing.
    std::string EnumSubKeys(RegistryHive hive, const std::string& key);
    // The same names as a list, so that a name holding "|" stays one name.
    std::vector<std::string> SubKeyNames(RegistryHive hive, const std::string& key);
};

extern thread_local cRegistryUtility RegistryUtility;
