/*
 * Fills a version record from uname; when that fails, the record is still reset and has platform
 * id 2.
 */
#include "platform/utility/cSystemInfoUtility.h"


#include <sys/utsname.h>

thread_local cSystemInfoUtility SystemInfoUtility;

bool cSystemInfoUtility::GetVersionInfo(tyVersionInfo& info) {
    info = {};
    info.PlatformId = 2;
    utsname name{};
    if (::uname(&name) != 0) {
        return false;
    }
    info.ServicePack = std::string(name.sysname) + " " + name.release;
    return true;
}
