#pragma once

#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Files and folders. Paths use "/"; the name-part helpers look at the last "/" only.
class cFileUtility {
public:
    bool FileExists(const std::string& path);
    bool FolderExists(const std::string& path);
    // Creates the folder with its missing parents; true when it exists afterwards.
    bool CreateFolder(const std::string& path, int32_t flags = 0);
    bool CreateFolder(const std::string& path, int32_t flags, bool& ok);

    // Bytes of a file: above 0 with content, 0 when empty, -1 when there is no such file.
    double FileLength(const std::string& path);

    // Lists the entries of a folder whose names match the pattern's last part ("*" and "?"; "*.*" is every
    // name). Returns false and handle 0 when nothing matches; "." and ".." are never listed.
    bool FindFirst(const std::string& pattern, int32_t attributes, int32_t& handle, std::string& firstName);
    // Next name, "" at the end.
    std::string FindNext(int32_t handle);
    void FindClose(int32_t handle);

    std::string FileExtension(const std::string& path);
    std::string FileNameOf(const std::string& path);
    // Folder of the path without a final "/" (with it when withSeparator is not 0); "" for a bare name.
    std::string FolderOf(const std::string& path, int32_t withSeparator = 0);
    std::string FileTitleOf(const std::string& path);
    std::string PathWithoutExtension(const std::string& path);
    // Where a file dialog for this path opens: the path when it is a folder, else its folder when that exists,
    // else the user's home folder.
    std::string DialogStartFolder(const std::string& path);

    // Times of an existing file; all zero for a missing one. Creation is the status-change time here.
    bool GetFileTimes(const std::string& path, tyFileTimes& times);
    // Sets the write and access times; a zero time is left as it is, and creation cannot be set.
    bool SetFileTimes(const std::string& path, const tyFileTimes& times, bool& ok);

    // Free bytes available to the program on the file system that holds the folder.
    bool DiskFreeSpace(const std::string& folder, int32_t units, int64_t& count);
    // The drive the design's default folders sit on; see docs/linux.md for where they map.
    std::string DefaultDrive() { return "C"; }

private:
    struct Search {
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::map<int32_t, Search> m_searches;
    int32_t m_nextHandle = 1;
};

extern thread_local cFileUtility FileUtility;
