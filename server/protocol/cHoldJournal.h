#pragma once

#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <string>
#include <vector>

// The held marks the server has set, kept in a small file so that a server that ended without releasing
// them (killed, crashed) clears them at its next start, and only them. Each entry reaches the disk before
// its mark is set; an entry is dropped once its mark is cleared.
class cHoldJournal {
public:
    explicit cHoldJournal(std::string path);

    // Beside the configuration store, one file per playout profile: no two profile names share a file.
    static std::string defaultPath();
    const std::string& path() const { return m_path; }

    // The largest journal that is read or written; anything bigger, or anything but a regular file, is set
    // aside when it is found.
    static constexpr int64_t kMaxBytes = int64_t{16} << 20;

    // False when the entry could not be made durable; the mark must not be set then.
    bool record(const std::string& database, Date reference);
    void forget(const std::string& database, const std::vector<Date>& references);
    // Clears every recorded mark in the database it was set in, then compacts the journal; the number of
    // marks cleared. An entry whose database cannot be read now stays for the next start; one that names no
    // station database is dropped.
    int32_t recover();

    // Why the journal found at the start could not be used (it was set aside, or is unusable), once; empty
    // when it was fine.
    std::string takeProblem();

    struct Entry {
        std::string database;
        Date reference = 0;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    void load();
    // Drops the entry and its line from the live bytes; false when there is none.
    bool erase(const std::string& database, Date reference);
    void setAside(const std::string& why, bool canMove);
    bool write(const std::string& lines);
    bool append(const std::string& lines);
    bool rewrite();

    std::string m_path;
    std::vector<Entry> m_entries;
    // Lines read that change nothing (or name no station database), traced when the journal is compacted.
    std::vector<std::string> m_dropped;
    int64_t m_fileBytes = 0;
    // Bytes of the live entries' lines: what a compacted journal holds.
    int64_t m_liveBytes = 0;
    std::string m_problem;
};
