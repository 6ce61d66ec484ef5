/*
 * Answers questions about files and folders through std::filesystem and POSIX calls, and reports
 * failure by return value. A search is a snapshot: FindFirst reads and sorts the matching names
 * and hands out a handle, FindNext walks the stored names, and FindClose drops them. Searches live
 * in the object and FileUtility is one per thread, so a handle is good only on the thread that got
 * it. The name-part helpers work on the text alone and do not touch the disk.
 */
#include "platform/utility/cFileUtility.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

thread_local cFileUtility FileUtility;

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochIn1601 = 11644473600ULL;

// Counts steps of 100 nanoseconds from 1601, so 1970-01-01 00:00 gives 116444736000000000. Earlier
// times than 1601 do not fit the unsigned count and become 0.
FileTime fileTimeOf(const timespec& ts) {
    if (ts.tv_sec < -static_cast<int64_t>(kUnixEpochIn1601)) {
        return 0;
    }
    return (static_cast<uint64_t>(ts.tv_sec + static_cast<int64_t>(kUnixEpochIn1601))) * 10000000ULL +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

timespec timespecOf(FileTime ft) {
    timespec ts{};
    // Zero stands for no time given; UTIME_OMIT makes utimensat leave that time alone, where
    // converting it would set the year 1601.
    if (ft == 0) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    ts.tv_sec = static_cast<time_t>(ft / 10000000ULL) - static_cast<time_t>(kUnixEpochIn1601);
    ts.tv_nsec = static_cast<long>((ft % 10000000ULL) * 100);
    return ts;
}

} // namespace

bool cFileUtility::FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool cFileUtility::FolderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool cFileUtility::CreateFolder(const std::string& path, int32_t flags) {
    bool ok = false;
    return CreateFolder(path, flags, ok);
}

bool cFileUtility::CreateFolder(const std::string& path, int32_t /*flags*/, bool& ok) {
    std::error_code ec;
    if (!path.empty()) {
        fs::create_directories(path, ec);
    }
    // The folder being there decides, not the result of create_directories, which is false for a
    // folder that already existed.
    ok = FolderExists(path);
    return ok;
}

double cFileUtility::FileLength(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1.0;
    }
    return static_cast<double>(st.st_size);
}

bool cFileUtility::FindFirst(const std::string& pattern, int32_t /*attributes*/, int32_t& handle,
                             std::string& firstName) {
    handle = 0;
    firstName.clear();
    const std::string folder = FolderOf(pattern, 0);
    std::string mask = FileNameOf(pattern);
    // An empty mask, as in "/data/", lists the whole folder. "*.*" is widened because fnmatch
    // takes the dot literally and would miss "Makefile".
    if (mask.empty() || mask == "*.*") {
        mask.assign(1, '*'); // not = "*": GCC 12 warns falsely (-Wrestrict) on that inlined assignment
    }
    Search search;
    std::error_code ec;
    // The error_code forms end the loop on a missing or unreadable folder instead of throwing.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            search.names.push_back(name);
        }
    }
    if (search.names.empty()) {
        return false;
    }
    // Directory order is arbitrary; sorting gives a repeatable sequence by byte value, capitals
    // before small letters.
    std::sort(search.names.begin(), search.names.end());
    firstName = search.names[0];
    // Name 0 goes back through firstName, so FindNext carries on at 1.
    search.next = 1;
    handle = m_nextHandle++;
    m_searches[handle] = std::move(search);
    return true;
}

std::string cFileUtility::FindNext(int32_t handle) {
    auto it = m_searches.find(handle);
    // An unknown or closed handle reads like a finished search.
    if (it == m_searches.end() || it->second.next >= it->second.names.size()) {
        return {};
    }
    return it->second.names[it->second.next++];
}

void cFileUtility::FindClose(int32_t handle) {
    m_searches.erase(handle);
}

std::string cFileUtility::FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cFileUtility::FileExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    // The last dot counts: "a.tar.gz" gives "gz", and ".profile" gives "profile".
    const auto dot = name.rfind('.');
    return (dot == std::string::npos) ? std::string() : name.substr(dot + 1);
}

std::string cFileUtility::FolderOf(const std::string& path, int32_t withSeparator) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, withSeparator != 0 ? slash + 1 : slash);
}

std::string cFileUtility::FileTitleOf(const std::string& path) {
    const std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string cFileUtility::PathWithoutExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name, so "/a.d/file" comes back whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path;
    }
    return path.substr(0, dot);
}

std::string cFileUtility::DialogStartFolder(const std::string& path) {
    if (FolderExists(path)) {
        return path;
    }
    const std::string folder = FolderOf(path, 0);
    if (FolderExists(folder)) {
        return folder;
    }
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

bool cFileUtility::GetFileTimes(const std::string& path, tyFileTimes& times) {
    times = {};
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    times.Creation = fileTimeOf(st.st_ctim);
    times.Write = fileTimeOf(st.st_mtim);
    times.Access = fileTimeOf(st.st_atim);
    return true;
}

bool cFileUtility::SetFileTimes(const std::string& path, const tyFileTimes& times, bool& ok) {
    // utimensat expects the access time first and the write time second.
    const timespec ts[2] = {timespecOf(times.Access), timespecOf(times.Write)};
    ok = !path.empty() && ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
    return ok;
}

bool cFileUtility::DiskFreeSpace(const std::string& folder, int32_t /*units*/, int64_t& count) {
    struct statvfs st {};
    count = 0;
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0) {
        return false;
    }
    // f_bavail counts blocks of f_frsize bytes and leaves out those reserved for the superuser.
    count = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    return true;
}
