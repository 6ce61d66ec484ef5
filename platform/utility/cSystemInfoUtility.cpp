#include "cSystemInfoUtility.h"

#include <cstdio>

#include <sys/utsname.h>

thread_local cSystemInfoUtility SystemInfoUtility;

bool cSystemInfoUtility::GetVersionInfo(tyVersionInfo& info) {
    info = {};
    info.PlatformId = 2;
    utsname name{};
    if (::uname(&name) != 0) {
        return false;
    }
    std::sscanf(name.release, "%d.%d", &info.MajorVersion, &info.MinorVersion);
    info.ServicePack = name.version;
    return true;
}
