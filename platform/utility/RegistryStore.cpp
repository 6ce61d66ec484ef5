#include "platform/utility/RegistryStore.h"

#include "platform/utility/AnsiText.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kRetryMs = 10;
constexpr int64_t kRootKeyId = 0;
// Registry type codes, so the file reads naturally to anyone who knows the Windows ones.
constexpr int kTypeString = 1;
constexpr int kTypeDWORD = 4;

// A connection inherited through fork() must be neither used nor closed by the child (SQLite's locks are
// per process), so the child abandons it; keeping it reachable stops leak checkers from flagging it.
void abandon(sqlite3* db) {
    static std::mutex mutex;
    static auto* abandoned = new std::vector<sqlite3*>();
    std::lock_guard lock(mutex);
    abandoned->push_back(db);
}

struct DbCloser {
    pid_t owner = 0;
    void operator()(sqlite3* db) const {
        if (getpid() == owner) {
            sqlite3_close_v2(db);
        } else {
            abandon(db);
        }
    }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) {
        sqlite3_stmt* raw = nullptr;
        m_ok = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) == SQLITE_OK;
        m_stmt.reset(raw);
        m_ok = m_ok && m_stmt;
    }

    // A non-null pointer even for "" so an empty text stays an empty blob rather than NULL.
    Statement& bind(int index, const std::string& bytes) {
        if (m_ok) {
            m_ok = sqlite3_bind_blob64(m_stmt.get(), index, bytes.c_str(), bytes.size(), SQLITE_TRANSIENT) ==
                   SQLITE_OK;
        }
        return *this;
    }
    Statement& bind(int index, int64_t number) {
        if (m_ok) {
            m_ok = sqlite3_bind_int64(m_stmt.get(), index, number) == SQLITE_OK;
        }
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE, or an error code (also when preparing or binding failed).
    int step() { return m_ok ? sqlite3_step(m_stmt.get()) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    void rewind() {
        if (m_stmt) {
            sqlite3_reset(m_stmt.get());
            sqlite3_clear_bindings(m_stmt.get());
            m_ok = true;
        }
    }

    int64_t integer(int column) const { return sqlite3_column_int64(m_stmt.get(), column); }
    int type(int column) const { return sqlite3_column_type(m_stmt.get(), column); }
    std::string bytes(int column) const {
        const void* data = sqlite3_column_blob(m_stmt.get(), column);
        const int size = sqlite3_column_bytes(m_stmt.get(), column);
        return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
    }

private:
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> m_stmt;
    bool m_ok = false;
};

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row as text ("" on failure); the statement ends before returning, so it
// holds no lock past the call.
std::string singleText(sqlite3* db, std::string_view sql) {
    Statement statement(db, sql);
    return statement.step() == SQLITE_ROW ? statement.bytes(0) : std::string();
}

// Rolls back unless committed, so an early return never leaves a write lock behind.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db), m_open(exec(db, "BEGIN IMMEDIATE")) {}
    ~Transaction() {
        if (m_open) {
            exec(m_db, "ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool open() const { return m_open; }
    bool commit() {
        if (m_open && exec(m_db, "COMMIT")) {
            m_open = false;
            return true;
        }
        return false;
    }

private:
    sqlite3* m_db;
    bool m_open;
};

// Texts are UTF-8: folding only ASCII letters keeps multi-byte sequences intact.
std::string fold(std::string_view text) {
    return AnsiText::lower(text);
}

std::vector<std::string> segments(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            out.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

std::string foldedPath(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += '\\';
        }
        out += fold(part);
    }
    return out;
}

std::optional<int32_t> parseDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string envVar(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = envVar("HOME");
    if (!home.empty()) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

// What stopped the calling thread's last attempt to open a hive.
thread_local RegistryStore::Failure t_failure;

bool failed(const std::string& path, const std::string& reason) {
    t_failure = {path, reason};
    return false;
}

bool makeFolders(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') {
            continue;
        }
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return failed(part, std::strerror(errno));
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return failed(path, std::strerror(errno));
    }
    return S_ISDIR(info.st_mode) || failed(path, std::strerror(ENOTDIR));
}

// Why the hive or its folder cannot be written, "" when both can. A store that cannot be written is the
// commonest reason, and SQLite's own last error then belongs to a side file it probed (a journal that is not
// there), not to the hive.
std::string notWritable(const std::string& file) {
    const std::string folder = file.substr(0, file.find_last_of('/') + 1);
    if ((access(file.c_str(), F_OK) == 0 && access(file.c_str(), W_OK) != 0) ||
        access(folder.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}

// The system's reason: why the store cannot be written, else SQLite's system error, else SQLite's own text.
std::string reasonOf(sqlite3* db, const std::string& file) {
    if (!db) {
        return std::strerror(ENOMEM);
    }
    if (std::string reason = notWritable(file); !reason.empty()) {
        return reason;
    }
    if (const int code = sqlite3_system_errno(db); code != 0) {
        return std::strerror(code);
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        return std::strerror(EROFS);
    }
    return sqlite3_errmsg(db);
}

bool createSchema(sqlite3* db, const std::string& file) {
    Transaction tx(db);
    if (!tx.open()) {
        return failed(file, reasonOf(db, file));
    }
    const auto found = singleText(db, "PRAGMA user_version");
    if (found == std::to_string(kSchemaVersion)) {
        return true;
    }
    // Written by a newer program, or unreadable; better untouched than misread.
    if (found.empty()) {
        return failed(file, reasonOf(db, file));
    }
    if (found != "0") {
        return failed(file, "it was written by a newer program (schema " + found + ")");
    }
    // Keys hold their folded full path for lookups and their last segment as first spelled.
    const bool created =
        exec(db, "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, "
                 "path BLOB NOT NULL UNIQUE, name BLOB NOT NULL)") &&
        exec(db, "CREATE INDEX keys_parent ON keys(parent)") &&
        exec(db, "CREATE TABLE vals(key INTEGER NOT NULL, fold BLOB NOT NULL, name BLOB NOT NULL, "
                 "type INTEGER NOT NULL, data NOT NULL, PRIMARY KEY(key, fold)) WITHOUT ROWID") &&
        exec(db, "INSERT INTO keys(id, parent, path, name) VALUES(0, 0, x'', x'')") &&
        exec(db, "PRAGMA user_version = 1");
    static_assert(kSchemaVersion == 1 && kRootKeyId == 0, "keep the schema text in step");
    return (created && tx.commit()) || failed(file, reasonOf(db, file));
}

// Switching a new file to WAL fails at once, without the busy handler, while another connection holds a
// lock on it; retry for as long as the busy timeout would have waited.
bool enableWal(sqlite3* db) {
    for (int waited = 0;; waited += kRetryMs) {
        {
            Statement wal(db, "PRAGMA journal_mode = WAL");
            const int rc = wal.step();
            // A switch that loses to another connection's lock answers with the old mode instead of an error.
            if (rc == SQLITE_ROW && fold(wal.bytes(0)) == "wal") {
                return true;
            }
            if ((rc != SQLITE_ROW && (rc & 0xff) != SQLITE_BUSY) || waited >= kBusyTimeoutMs) {
                return false;
            }
        }
        sqlite3_sleep(kRetryMs);
    }
}

DbPtr openHive(const std::string& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DbPtr db(raw, DbCloser{getpid()});
    if (rc != SQLITE_OK || !db) {
        failed(file, reasonOf(db.get(), file));
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (!enableWal(db.get())) {
        failed(file, reasonOf(db.get(), file));
        return nullptr;
    }
    if (!createSchema(db.get(), file)) {
        return nullptr;
    }
    return db;
}

struct CachedHive {
    std::string file;
    DbPtr db;
};
thread_local std::array<CachedHive, 2> t_hives;

sqlite3* connection(RegistryStore::Hive hive) {
    const std::string folder = RegistryStore::folder();
    if (folder.empty()) {
        failed("", "there is no home folder");
        return nullptr;
    }
    const std::string file =
        folder + (hive == RegistryStore::Hive::LocalMachine ? "/machine.db" : "/user.db");
    CachedHive& cached = t_hives[hive == RegistryStore::Hive::LocalMachine ? 0 : 1];
    if (cached.db && cached.file == file && cached.db.get_deleter().owner == getpid()) {
        return cached.db.get();
    }
    cached.db.reset();
    if (!makeFolders(folder)) {
        return nullptr;
    }
    cached.db = openHive(file);
    cached.file = file;
    return cached.db.get();
}

struct Value {
    int type = 0;
    int64_t number = 0;
    std::string text;
};

std::optional<Value> readValue(RegistryStore::Hive hive, const std::string& key, const std::string& name) {
    sqlite3* db = connection(hive);
    if (!db) {
        return std::nullopt;
    }
    Statement query(db, "SELECT v.type, v.data FROM keys k JOIN vals v ON v.key = k.id "
                        "WHERE k.path = ?1 AND v.fold = ?2");
    query.bind(1, foldedPath(segments(key))).bind(2, fold(name));
    if (query.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    Value value;
    value.type = static_cast<int>(query.integer(0));
    if (value.type == kTypeDWORD && query.type(1) == SQLITE_INTEGER) {
        value.number = query.integer(1);
    } else if (value.type == kTypeString && query.type(1) == SQLITE_BLOB) {
        value.text = query.bytes(1);
    } else {
        return std::nullopt;
    }
    return value;
}

// Returns the key's id, creating it and its missing parents; inside the caller's transaction.
std::optional<int64_t> ensureKey(sqlite3* db, const std::vector<std::string>& parts) {
    Statement insert(db,
                     "INSERT INTO keys(parent, path, name) VALUES(?1, ?2, ?3) ON CONFLICT(path) DO NOTHING");
    Statement lookup(db, "SELECT id FROM keys WHERE path = ?1");
    int64_t id = kRootKeyId;
    std::string path;
    for (const auto& part : parts) {
        if (!path.empty()) {
            path += '\\';
        }
        path += fold(part);
        insert.rewind();
        if (!insert.bind(1, id).bind(2, path).bind(3, part).run()) {
            return std::nullopt;
        }
        lookup.rewind();
        if (lookup.bind(1, path).step() != SQLITE_ROW) {
            return std::nullopt;
        }
        id = lookup.integer(0);
    }
    return id;
}

// Runs `change` on the hive's connection inside a write transaction, committed only when the change gives
// true; false when the hive or the transaction cannot be had.
template <typename Change> bool changeHive(RegistryStore::Hive hive, Change change) {
    sqlite3* db = connection(hive);
    if (!db) {
        return false;
    }
    Transaction tx(db);
    return tx.open() && change(db) && tx.commit();
}

template <typename Data>
bool writeValue(RegistryStore::Hive hive, const std::string& key, const std::string& name, int type,
                const Data& data) {
    return changeHive(hive, [&](sqlite3* db) {
        const auto id = ensureKey(db, segments(key));
        if (!id) {
            return false;
        }
        // The name keeps its first spelling, as keys do.
        Statement upsert(db,
                         "INSERT INTO vals(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                         "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        upsert.bind(1, *id).bind(2, fold(name)).bind(3, name).bind(4, int64_t{type}).bind(5, data);
        return upsert.run();
    });
}

// The store throws nothing: what does throw in a call (memory, mostly) gives the answer `fallback` makes,
// else the call's empty answer.
template <typename Body, typename Fallback> auto noThrow(Body body, Fallback fallback) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return fallback();
    }
}
template <typename Body> auto noThrow(Body body) -> decltype(body()) {
    return noThrow(body, [] { return decltype(body()){}; });
}

} // namespace

std::optional<int32_t> RegistryStore::readDWORD(Hive hive, const std::string& key, const std::string& name) {
    return noThrow([&]() -> std::optional<int32_t> {
        const auto value = readValue(hive, key, name);
        if (!value) {
            return std::nullopt;
        }
        if (value->type == kTypeDWORD) {
            return static_cast<int32_t>(value->number);
        }
        return parseDecimal(value->text);
    });
}

std::optional<std::string> RegistryStore::readString(Hive hive, const std::string& key,
                                                     const std::string& name) {
    return noThrow([&]() -> std::optional<std::string> {
        auto value = readValue(hive, key, name);
        if (!value) {
            return std::nullopt;
        }
        if (value->type == kTypeDWORD) {
            return std::to_string(static_cast<int32_t>(value->number));
        }
        return std::move(value->text);
    });
}

bool RegistryStore::writeDWORD(Hive hive, const std::string& key, const std::string& name, int32_t value) {
    return noThrow([&] { return writeValue(hive, key, name, kTypeDWORD, int64_t{value}); });
}

bool RegistryStore::writeString(Hive hive, const std::string& key, const std::string& name,
                                const std::string& text) {
    return noThrow([&] { return writeValue(hive, key, name, kTypeString, text); });
}

bool RegistryStore::deleteKey(Hive hive, const std::string& key) {
    return noThrow([&] {
        const std::string path = foldedPath(segments(key));
        if (path.empty()) {
            return false;
        }
        return changeHive(hive, [&](sqlite3* db) {
            // Everything below "p" sorts in ["p\", "p]"), as "]" follows "\"; "pX" siblings fall outside.
            const std::string below = path + '\\';
            const std::string beyond = path + ']';
            Statement values(db, "DELETE FROM vals WHERE key IN (SELECT id FROM keys "
                                 "WHERE path = ?1 OR (path >= ?2 AND path < ?3))");
            Statement keys(db, "DELETE FROM keys WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
            return values.bind(1, path).bind(2, below).bind(3, beyond).run() &&
                   keys.bind(1, path).bind(2, below).bind(3, beyond).run();
        });
    });
}

std::vector<std::string> RegistryStore::subKeys(Hive hive, const std::string& key) {
    return noThrow([&]() -> std::vector<std::string> {
        sqlite3* db = connection(hive);
        if (!db) {
            return {};
        }
        Statement query(db, "SELECT c.name FROM keys p JOIN keys c ON c.parent = p.id "
                            "WHERE p.path = ?1 AND c.id <> p.id ORDER BY c.id");
        query.bind(1, foldedPath(segments(key)));
        std::vector<std::string> names;
        int rc;
        while ((rc = query.step()) == SQLITE_ROW) {
            names.push_back(query.bytes(0));
        }
        return rc == SQLITE_DONE ? names : std::vector<std::string>();
    });
}

std::string RegistryStore::folder() {
    return noThrow([]() -> std::string {
        std::string dir = envVar("TAVONA_REGISTRY_DIR");
        if (!dir.empty()) {
            return dir;
        }
        // One variable gives a private instance: the store then lives in its program data folder.
        dir = envVar("TAVONA_DATA_DIR");
        if (!dir.empty()) {
            return dir + "/registry";
        }
        // Relative XDG paths are to be ignored.
        const std::string data = envVar("XDG_DATA_HOME");
        if (!data.empty() && data.front() == '/') {
            return data + "/tavona/registry";
        }
        const std::string home = homeFolder();
        return home.empty() ? std::string() : home + "/.local/share/tavona/registry";
    });
}

std::optional<RegistryStore::Failure> RegistryStore::openFailure() {
    return noThrow(
        []() -> std::optional<Failure> {
            for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
                if (!connection(hive)) {
                    return t_failure;
                }
            }
            return std::nullopt;
        },
        [] {
            return std::optional<Failure>(Failure{folder(), std::strerror(ENOMEM)});
        });
}

void RegistryStore::reset() {
    for (auto& cached : t_hives) {
        cached.db.reset();
        cached.file.clear();
    }
}
