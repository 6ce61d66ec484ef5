#pragma once

#include <cstdint>
#include <string>

struct tyVersionInfo {
    int32_t PlatformId = 0;
    int32_t MajorVersion = 0;
    int32_t MinorVersion = 0;
    std::string ServicePack;
};

// What the system is. The platform id is 2 (the one that has process memory counters), the version the
// kernel's release numbers.
class cSystemInfoUtility {
public:
    bool GetVersionInfo(tyVersionInfo& info);
};

extern thread_local cSystemInfoUtility SystemInfoUtility;
