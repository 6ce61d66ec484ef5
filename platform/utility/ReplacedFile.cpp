#include "platform/utility/ReplacedFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include <fcntl.h>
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

std::string ids(uid_t uid, gid_t gid) {
    return std::to_string(uid) + ":" + std::to_string(gid);
}

} // namespace

bool adoptReplacedFile(const std::string& temp, const std::string& path, std::string& ownerProblem) {
    ownerProblem.clear();
    struct stat replaced {};
    const bool replacing = ::stat(path.c_str(), &replaced) == 0;
    const mode_t mode = replacing ? (replaced.st_mode & 07777) : (0666 & ~processUmask());
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat own {};
    if (replacing && ::fstat(fd, &own) == 0 &&
        (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid)) {
        // Owner first: a change of owner may clear the set-id bits that the mode then gives back.
        if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
            const int error = errno;
            // Without the right to give the file away, the group alone may still be ours to give.
            if (own.st_gid != replaced.st_gid) {
                [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
            }
            struct stat now {};
            ::fstat(fd, &now);
            ownerProblem = "the new " + path + " could not take the owner and group " +
                           ids(replaced.st_uid, replaced.st_gid) + " of the file it replaces (" +
                           std::strerror(error) + "); it has " + ids(now.st_uid, now.st_gid);
        }
    }
    const bool moded = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return moded;
}
