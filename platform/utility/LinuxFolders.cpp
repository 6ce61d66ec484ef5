/*
 * Works out per-user folders from environment variables and creates them when asked for.
 */
#include "platform/utility/LinuxFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace LinuxFolders {
namespace {

// A variable set to "" counts as unset.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

// The error code overload keeps a failed creation from throwing; the path is returned either way.
std::string ensured(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace

std::string dataFolder() {
    const std::string home = envOr("HOME", "/tmp");
    const std::string xdg = envOr("XDG_DATA_HOME", home + "/.local/share");
    return ensured(envOr("TAVONA_DATA_DIR", xdg + "/tavona"));
}

std::string logFolder() {
    return ensured(dataFolder() + "/logs");
}

std::string privateTempFolder() {
    std::string base = envOr("TMPDIR", "/tmp");
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // The result of mkdir is not needed, as the check below judges whatever now stands there, new
    // or old. lstat does not follow a link, so a link fails S_ISDIR.
    const std::string folder = base + "/tavona-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0) {
        return {};
    }
    return folder;
}

} // namespace LinuxFolders
