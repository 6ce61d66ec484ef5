/*
 * Keeps a journal on disk of the held marks set in station databases, so that a later run can
 * clear those left behind. The constructor replays the file into m_entries; record adds an entry,
 * forget removes entries, and recover clears the marks of all entries still in memory. Because
 * recover makes no difference between old and new entries, it belongs before the first record of a
 * run.
 */
#include "cHoldJournal.h"

#include "FileHandle.h"
#include "PlayoutGlobals.h"
#include "RegistryStore.h"
#include "StationDatabase.h"
#include "krGeneral.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One line per change: "+" or "-", the reference, a tab and the database's path.
std::string line(char op, const std::string& database, Date reference) {
    // Shortest text that reads back to the same value, whatever the locale.
    char number[40];
    const auto end = std::to_chars(number, number + sizeof number, reference).ptr;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on joining temporaries with +.
    std::string text(1, op);
    // A reference of 45000 gives "+45000", a tab, the path and a newline. The path comes last so
    // that it may itself contain tabs: load cuts at the first one.
    text.append(number, end).append("\t").append(database).append("\n");
    return text;
}

// A write may take only part of the text, so it goes on from where the last one stopped.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

cHoldJournal::cHoldJournal(std::string path) : m_path(std::move(path)) {
    load();
}

std::string cHoldJournal::defaultPath() {
    std::string profile;
    for (const char c : gProfileName) {
        // Other characters become "_", so a profile "Studio 1/a" gives
        // "held-marks.Studio_1_a.journal" and a slash cannot lead into another folder.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        profile += plain ? c : '_';
    }
    return RegistryStore::folder() + "/held-marks" + (profile.empty() ? "" : "." + profile) + ".journal";
}

// Replays the lines in order. A missing file gives no entries, and a line that does not parse is
// skipped without losing the rest.
void cHoldJournal::load() {
    m_entries.clear();
    std::ifstream in(m_path, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        const auto tab = text.find('\t');
        if (text.size() < 2 || tab == std::string::npos || (text[0] != '+' && text[0] != '-')) {
            continue;
        }
        Date reference = 0;
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + tab, reference);
        // The number must reach exactly to the tab, so "+12x" is refused rather than read as 12.
        if (error != std::errc() || end != text.data() + tab) {
            continue;
        }
        const std::string database = text.substr(tab + 1);
        if (text[0] == '+') {
            m_entries.push_back({database, reference});
        } else {
            // One "-" cancels one "+": the same mark recorded twice and forgotten once stays in
            // the list. Exact comparison works because the written text reads back to the same
            // value.
            const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
                return e.database == database && e.reference == reference;
            });
            if (it != m_entries.end()) {
                m_entries.erase(it);
            }
        }
    }
}

// True only once the data has been synced to disk. A folder that could not be made shows up as a
// failed open.
bool cHoldJournal::append(const std::string& lines) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    const FileHandle file(::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    return file.get() >= 0 && writeAll(file.get(), lines) && ::fdatasync(file.get()) == 0;
}

bool cHoldJournal::rewrite() {
    std::string text;
    for (const auto& e : m_entries) {
        text += line('+', e.database, e.reference);
    }
    if (text.empty()) {
        // Opened without O_CREAT: when there is no journal there is nothing to empty, and that
        // counts as success.
        const FileHandle file(::open(m_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        return file.get() < 0 || ::fdatasync(file.get()) == 0;
    }
    // The new content is written and synced beside the journal, then renamed over it, so a failure
    // part way leaves the old journal intact.
    const std::string temp = m_path + ".new";
    {
        const FileHandle file(::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600));
        if (file.get() < 0 || !writeAll(file.get(), text) || ::fdatasync(file.get()) != 0) {
            return false;
        }
    }
    return std::rename(temp.c_str(), m_path.c_str()) == 0;
}

// The disk comes first: on false the entry is not in memory either, and the caller must not count
// on the mark being recovered.
bool cHoldJournal::record(const std::string& database, Date reference) {
    if (!append(line('+', database, reference))) {
        DebugLog("Unable to write the hold journal " + m_path, dbmNormal);
        return false;
    }
    m_entries.push_back({database, reference});
    return true;
}

void cHoldJournal::forget(const std::string& database, const std::vector<Date>& references) {
    std::string lines;
    for (const Date reference : references) {
        // References that are not in the journal are passed over, and when none match the file is
        // not touched.
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.database == database && e.reference == reference;
        });
        if (it != m_entries.end()) {
            m_entries.erase(it);
            lines += line('-', database, reference);
        }
    }
    if (lines.empty()) {
        return;
    }
    // An empty journal is kept empty rather than growing with every hold of a long run.
    if (m_entries.empty() ? !rewrite() : !append(lines)) {
        // Memory has already dropped the entries, but the file may still list them; the next load
        // then brings them back for recover.
        DebugLog("Unable to write the hold journal " + m_path, dbmNormal);
    }
}

int32_t cHoldJournal::recover() {
    if (m_entries.empty()) {
        return 0;
    }
    // Grouped so that each database is opened once for all its references.
    std::map<std::string, std::vector<Date>> byDatabase;
    for (const auto& e : m_entries) {
        byDatabase[e.database].push_back(e.reference);
    }
    int32_t cleared = 0;
    std::vector<Entry> left;
    for (const auto& [database, references] : byDatabase) {
        StationDatabase db;
        bool done = false;
        // A database that exists but cannot be opened, or whose clearing throws, keeps its entries
        // for a later attempt; the other databases are still handled.
        if (db.Open(database, "") == 0) {
            try {
                cleared += db.clearHeldMarks(references);
                done = true;
            } catch (const std::exception& e) {
                DebugLog(std::string("Unable to clear held marks: ") + e.what(), dbmNormal);
            }
        } else if (!std::filesystem::exists(database)) {
            // A database that is gone holds no marks any more.
            done = true;
        }
        if (!done) {
            for (const Date reference : references) {
                left.push_back({database, reference});
            }
        }
    }
    // Must precede rewrite, which writes out whatever m_entries holds.
    m_entries = std::move(left);
    if (!rewrite()) {
        DebugLog("Unable to write the hold journal " + m_path, dbmNormal);
    }
    return cleared;
}
