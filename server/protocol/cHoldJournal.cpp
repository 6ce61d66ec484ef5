#include "server/protocol/cHoldJournal.h"

#include "platform/db/Database.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/RegistryStore.h"
#include "server/general/FileHandle.h"
#include "server/general/krGeneral.h"
#include "server/protocol/modCrypt.h"
#include "server/station/DAO_DatabaseFunctions.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line per change: "+" or "-", the reference, a tab and the database's path.
std::string line(char op, const std::string& database, Date reference) {
    // Shortest text that reads back to the same value, whatever the locale.
    char number[40];
    const auto end = std::to_chars(number, number + sizeof number, reference).ptr;
    // Appended in turn: GCC 12 warns falsely (-Wrestrict) on joining temporaries with +.
    std::string text(1, op);
    text.append(number, end).append("\t").append(database).append("\n");
    return text;
}

// What an entry adds to the live entries' bytes: its "+" line.
int64_t lineBytes(const std::string& database, Date reference) {
    return static_cast<int64_t>(line('+', database, reference).size());
}

// Opens the journal, or its temporary file, only as a regular file: never through a link, and never waiting
// for a writer or reader at a pipe. -1 otherwise; size receives the file's size.
int openRegular(const std::string& path, int flags, int64_t& size) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    size = st.st_size;
    return fd;
}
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

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISLNK(mode)) {
        return "a link";
    }
    if (S_ISFIFO(mode)) {
        return "a pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return "not a regular file";
}

// Whether the hold of an entry can still be cleared in its database: 1 yes, 0 never (the entry is dropped),
// -1 not now (it stays for the next start). why says what the database is not.
int databaseState(const std::string& database, std::string& why) {
    std::error_code ec;
    const auto status = std::filesystem::status(database, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        why = "the database is gone";
        return 0;
    }
    // A folder without rights, a link loop, a failing disk: it may be back by the next start.
    if (!std::filesystem::status_known(status)) {
        why = "the database cannot be read now (" + ec.message() + ")";
        return -1;
    }
    const std::string ext = kDatabaseExtension;
    if (!std::filesystem::is_regular_file(status) || database.size() < ext.size() ||
        AnsiText::lower(database.substr(database.size() - ext.size())) != ext) {
        why = "not a station database";
        return 0;
    }
    DatabaseInfo info;
    const int16_t result = ReadDatabaseInfo(database, info, false, "");
    // An empty file, no database, or one without a station's description table never becomes one.
    if (result == -1 || result == dbErrNotADatabase || result == dbErrNoTable ||
        result == dbErrNotInCollection || (result == 0 && info.Type != StationDatabaseType)) {
        why = "not a station database";
        return 0;
    }
    if (result != 0) {
        why = "the database cannot be read now (" + std::to_string(result) + ")";
        return -1;
    }
    return 1;
}

} // namespace

cHoldJournal::cHoldJournal(std::string path) : m_path(std::move(path)) {
    load();
}

std::string cHoldJournal::defaultPath() {
    // Letters, digits, "-" and "_" stay; every other byte is "%" and its two hex digits, so that no two
    // names share a file.
    std::string profile;
    for (const unsigned char c : gProfileName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        if (plain) {
            profile += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            profile += escaped;
        }
    }
    // A file name holds at most 255 bytes; a name that escapes longer is named by its digest ("=" comes out
    // of no escaping).
    if (profile.size() > 200) {
        // Appended: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
        profile.assign("=").append(MD5Hex(gProfileName));
    }
    return RegistryStore::folder() + "/held-marks" + (profile.empty() ? "" : "." + profile) + ".journal";
}

void cHoldJournal::load() {
    m_entries.clear();
    m_dropped.clear();
    m_fileBytes = 0;
    m_liveBytes = 0;
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) != 0) {
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        // A device is never moved: the journal's path may have been pointed at one.
        setAside(kindOf(st.st_mode), !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode));
        return;
    }
    if (st.st_size > kMaxBytes) {
        setAside("bigger than " + std::to_string(kMaxBytes) + " bytes", true);
        return;
    }
    int64_t size = 0;
    std::string text;
    {
        const FileHandle file(openRegular(m_path, O_RDONLY, size));
        if (file.get() < 0) {
            DebugLog("Unable to read the hold journal " + m_path, dbmNormal);
            return;
        }
        // The file may grow while it is read: never more than the bound.
        text.resize(static_cast<size_t>(kMaxBytes) + 1);
        text.resize(readUpTo(file.get(), text.data(), text.size()));
    }
    if (static_cast<int64_t>(text.size()) > kMaxBytes) {
        setAside("bigger than " + std::to_string(kMaxBytes) + " bytes", true);
        return;
    }
    m_fileBytes = static_cast<int64_t>(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t eol = std::min(text.find('\n', at), text.size());
        const std::string entry = text.substr(at, eol - at);
        at = eol + 1;
        const auto tab = entry.find('\t');
        Date reference = 0;
        bool readable = entry.size() >= 2 && tab != std::string::npos && (entry[0] == '+' || entry[0] == '-');
        if (readable) {
            const auto [end, error] = std::from_chars(entry.data() + 1, entry.data() + tab, reference);
            readable = error == std::errc() && end == entry.data() + tab;
        }
        if (!readable) {
            if (!entry.empty()) {
                m_dropped.push_back(entry + " (not an entry)");
            }
            continue;
        }
        const std::string database = entry.substr(tab + 1);
        if (entry[0] == '+') {
            m_entries.push_back({database, reference});
            m_liveBytes += lineBytes(database, reference);
            continue;
        }
        if (!erase(database, reference)) {
            m_dropped.push_back(entry + " (no entry to clear)");
        }
    }
}

bool cHoldJournal::erase(const std::string& database, Date reference) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.database == database && e.reference == reference;
    });
    if (it == m_entries.end()) {
        return false;
    }
    m_entries.erase(it);
    m_liveBytes -= lineBytes(database, reference);
    return true;
}

void cHoldJournal::setAside(const std::string& why, bool canMove) {
    m_problem = "The hold journal " + m_path + " is " + why;
    if (canMove) {
        for (int n = 1; n < 1000; ++n) {
            const std::string aside = m_path + ".aside-" + std::to_string(n);
            struct stat st {};
            if (::lstat(aside.c_str(), &st) == 0 || errno != ENOENT) {
                continue;
            }
            if (std::rename(m_path.c_str(), aside.c_str()) == 0) {
                m_problem += ": it was set aside as " + aside;
                DebugLog(m_problem, dbmNormal);
                return;
            }
            break;
        }
    }
    m_problem += " and cannot be used: no item can be held until it is removed";
    DebugLog(m_problem, dbmNormal);
}

std::string cHoldJournal::takeProblem() {
    return std::exchange(m_problem, std::string());
}

bool cHoldJournal::write(const std::string& lines) {
    // Changes are appended; once the file holds far more than its live entries it is written anew, and
    // before it outgrows what is read back.
    const int64_t compactAt = std::min(kMaxBytes, std::max<int64_t>(int64_t{64} << 10, 2 * m_liveBytes));
    if (m_fileBytes + static_cast<int64_t>(lines.size()) > compactAt) {
        return rewrite();
    }
    return append(lines);
}

bool cHoldJournal::append(const std::string& lines) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    int64_t size = 0;
    const FileHandle file(openRegular(m_path, O_WRONLY | O_APPEND | O_CREAT, size));
    if (file.get() < 0 || !writeAll(file.get(), lines) || ::fdatasync(file.get()) != 0) {
        return false;
    }
    m_fileBytes = size + static_cast<int64_t>(lines.size());
    return true;
}

bool cHoldJournal::rewrite() {
    for (const auto& dropped : m_dropped) {
        DebugLog("Dropped from the hold journal " + m_path + ": " + dropped, dbmNormal);
    }
    m_dropped.clear();
    std::string text;
    for (const auto& e : m_entries) {
        text += line('+', e.database, e.reference);
    }
    int64_t size = 0;
    if (text.empty()) {
        const FileHandle file(openRegular(m_path, O_WRONLY | O_TRUNC, size));
        if (file.get() < 0) {
            // Nothing there is nothing to empty.
            struct stat st {};
            const bool none = ::lstat(m_path.c_str(), &st) != 0 && errno == ENOENT;
            m_fileBytes = none ? 0 : m_fileBytes;
            return none;
        }
        m_fileBytes = 0;
        return ::fdatasync(file.get()) == 0;
    }
    const std::string temp = m_path + ".new";
    {
        const FileHandle file(openRegular(temp, O_WRONLY | O_TRUNC | O_CREAT, size));
        if (file.get() < 0 || !writeAll(file.get(), text) || ::fdatasync(file.get()) != 0) {
            return false;
        }
    }
    if (std::rename(temp.c_str(), m_path.c_str()) != 0) {
        return false;
    }
    m_fileBytes = static_cast<int64_t>(text.size());
    return true;
}

bool cHoldJournal::record(const std::string& database, Date reference) {
    const std::string text = line('+', database, reference);
    const auto bytes = static_cast<int64_t>(text.size());
    if (m_liveBytes + bytes > kMaxBytes) {
        DebugLog("The hold journal " + m_path + " is full", dbmNormal);
        return false;
    }
    m_entries.push_back({database, reference});
    m_liveBytes += bytes;
    if (!write(text)) {
        m_entries.pop_back();
        m_liveBytes -= bytes;
        DebugLog("Unable to write the hold journal " + m_path, dbmNormal);
        return false;
    }
    return true;
}

void cHoldJournal::forget(const std::string& database, const std::vector<Date>& references) {
    std::string lines;
    for (const Date reference : references) {
        if (erase(database, reference)) {
            lines += line('-', database, reference);
        }
    }
    if (lines.empty()) {
        return;
    }
    // An empty journal is kept empty rather than growing with every hold of a long run.
    if (m_entries.empty() ? !rewrite() : !write(lines)) {
        DebugLog("Unable to write the hold journal " + m_path, dbmNormal);
    }
}

int32_t cHoldJournal::recover() {
    if (m_entries.empty() && m_dropped.empty() && m_fileBytes == 0) {
        return 0;
    }
    std::map<std::string, std::vector<Date>> byDatabase;
    for (const auto& e : m_entries) {
        byDatabase[e.database].push_back(e.reference);
    }
    int32_t cleared = 0;
    std::vector<Entry> left;
    int64_t leftBytes = 0;
    for (const auto& [database, references] : byDatabase) {
        std::string why;
        const int state = databaseState(database, why);
        bool done = false;
        if (state > 0) {
            StationDatabase db;
            const int32_t opened = db.Open(database, "");
            if (opened == 0) {
                try {
                    cleared += db.clearHeldMarks(references);
                    done = true;
                } catch (const std::exception& e) {
                    DebugLog(std::string("Unable to clear held marks: ") + e.what(), dbmNormal);
                }
            } else {
                DebugLog("Unable to open " + database + " to clear held marks (" + std::to_string(opened) +
                             ")",
                         dbmNormal);
            }
        } else if (state == 0) {
            for (const Date reference : references) {
                std::string text = line('+', database, reference);
                text.pop_back();
                m_dropped.push_back(text + " (" + why + ")");
            }
            done = true;
        } else {
            DebugLog("Held marks in " + database + " stay recorded: " + why, dbmNormal);
        }
        if (!done) {
            for (const Date reference : references) {
                left.push_back({database, reference});
                leftBytes += lineBytes(database, reference);
            }
        }
    }
    m_entries = std::move(left);
    m_liveBytes = leftBytes;
    if (!rewrite()) {
        DebugLog("Unable to write the hold journal " + m_path, dbmNormal);
    }
    return cleared;
}
