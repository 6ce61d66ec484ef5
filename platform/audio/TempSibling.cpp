#include "TempSibling.h"

#include <filesystem>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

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
