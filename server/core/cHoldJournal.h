#pragma once

#include "tyDateTime.h"

#include <cstdint>
#include <string>
#include <vector>

// The held marks the server has set, kept in a small file so that a server that ended without releasing
// them (killed, crashed) clears them at its next start, and only them. Each entry reaches the disk before
// its mark is set; an entry is dropped once its mark is cleared.
class cHoldJournal {
public:
    explicit cHoldJournal(std::string path);

    // Beside the configuration store, one file per playout profile.
    static std::string defaultPath();
    const std::string& path() const { return m_path; }

    // False when the entry could not be made durable; the mark must not be set then.
    bool record(const std::string& database, Date reference);
    void forget(const std::string& database, const std::vector<Date>& references);
    // Clears every recorded mark in the database it was set in, then empties the journal; the number of
    // marks cleared. An entry whose database cannot be opened stays for the next start.
    int32_t recover();

    struct Entry {
        std::string database;
        Date reference = 0;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    void load();
    bool append(const std::string& lines);
    bool rewrite();

    std::string m_path;
    std::vector<Entry> m_entries;
};
