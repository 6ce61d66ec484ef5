#pragma once

#include <cstdint>
#include <string>

struct tyVersionInfo {
    int32_t PlatformId = 0;
    int32_t MajorVersion = 0;
    int32_t MinorVersion = 0;
    std::string ServicePack;
};

// What the system is. The platform id is 2 (the one that has process memory counters); there is no Windows
// version, so major and minor are 0 and the service-pack text names the kernel ("Linux 6.1.0-...").
class cSystemInfoUtility {
public:
    bool GetVersionInfo(tyVersionInfo& info);
};

extern thread_local cSystemInfoUtility SystemInfoUtility;
