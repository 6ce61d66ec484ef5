#pragma once

#include "platform/db/SqliteDatabase.h"
#include "server/station/DAO_DatabaseFunctions.h"

#include <fstream>
#include <optional>
#include <string>

// Builds station database files for the tests (tests/support/FixtureStation builds a whole demo station).
namespace station {

// A database prepared as the setup wizard does, then given a Version and LastAccessed as the playout system
// writes them.
inline void make(const std::string& path, int32_t type, std::optional<double> version,
                 const std::string& description = "Studio", const std::string& lastAccessed = "") {
    std::string text = description;
    PrepareDatabase(path, type, true, text, "");
    auto db = SqliteDatabase::open(path);
    if (version) {
        db->execute("UPDATE \"Description\" SET \"Version\" = ?", {*version});
    }
    if (!lastAccessed.empty()) {
        db->execute("UPDATE \"Description\" SET \"LastAccessed\" = ?", {lastAccessed});
    }
}

inline void writeForeign(const std::string& path) {
    std::ofstream(path) << "Standard Jet DB? No: just text in a file named like a database.";
}

// Overwrites the first page of the Description table, as a damaged file has it.
inline void damage(const std::string& path) {
    int64_t page = 0;
    {
        auto db = SqliteDatabase::open(path);
        page = std::get<int64_t>(
            db->query("SELECT rootpage FROM sqlite_master WHERE name = 'Description'")[0][0].second);
    }
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * 4096);
    const std::string junk(4096, '\xEE');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

} // namespace station
