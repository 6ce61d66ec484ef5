/*
 * Creates temporary files beside their final name and recognises such names again. Both functions
 * depend on the same pattern, so a change to one needs the other changed too.
 */
#include "platform/audio/TempSibling.h"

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
    // Staying in the target's folder keeps the later rename within one file system.
    const std::string templ = (folder / (p.filename().string() + ".XXXXXX.part")).string();
    // mkstemps writes the six characters in place, so it needs a writable, terminated copy; its 5
    // is the length of ".part".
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

bool isTempSiblingName(const std::string& fileName, std::string* final) {
    static const std::string kEnd = ".part";
    // At least one character of the final name, a dot, six characters and ".part".
    if (fileName.size() < 1 + 1 + 6 + kEnd.size() ||
        fileName.compare(fileName.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
        return false;
    }
    // For "a.wav.Ab3xY9.part", 17 characters, this is 17 - 5 - 7 = 5, the dot after "a.wav".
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
