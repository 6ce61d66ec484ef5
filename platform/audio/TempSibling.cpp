#include "platform/audio/TempSibling.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read without changing it: the umask is process-wide, and setting it to read it races other threads.
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
        }
    }
    static std::once_flag once;
    static mode_t mask = 022;
    std::call_once(once, [] {
        mask = ::umask(022);
        ::umask(mask);
    });
    return mask;
}

} // namespace

std::string makeTempSibling(const std::string& path) {
    const std::filesystem::path p(path);
    std::filesystem::path folder = p.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string templ = (folder / (p.filename().string() + ".XXXXXX.part")).string();
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    // Exclusive create: the name is ours from the moment it is returned.
    const int fd = ::mkstemps(buffer.data(), 5);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return std::string(buffer.data());
}

void adoptReplacedMode(const std::string& temp, const std::string& path) {
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~processUmask());
    ::chmod(temp.c_str(), mode);
}

bool isTempSiblingName(const std::string& fileName, std::string* final) {
    static const std::string kEnd = ".part";
    // At least one character of the final name, a dot, six characters and ".part".
    if (fileName.size() < 1 + 1 + 6 + kEnd.size() ||
        fileName.compare(fileName.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
        return false;
    }
    const size_t dot = fileName.size() - kEnd.size() - 7;
    if (fileName[dot] != '.') {
        return false;
    }
    for (size_t i = dot + 1; i < dot + 7; ++i) {
        const char c = fileName[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    if (final) {
        *final = fileName.substr(0, dot);
    }
    return true;
}
