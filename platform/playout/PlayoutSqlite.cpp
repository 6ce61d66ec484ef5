/*
 * Runs SQL over one SQLite connection: the database object opens and tests the file, prepare hands
 * out statements, and each is bound, stepped and then read by column. Columns hold a row only
 * after step returned true. Statements keep the raw connection pointer for their error messages,
 * so the database object must outlive them.
 */
#include "platform/playout/PlayoutSqlite.h"

#include "platform/playout/PlayoutError.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw PlayoutError(perStoreFailed, "Playout", what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

PlayoutStatement::PlayoutStatement(sqlite3* db, const std::string& sql) : m_db(db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        fail(db, "preparing a statement");
    }
    m_stmt.reset(stmt);
}

void PlayoutStatement::check(int rc) const {
    if (rc != SQLITE_OK) {
        fail(m_db, "binding a value");
    }
}

PlayoutStatement& PlayoutStatement::bind(int index, int64_t value) {
    check(sqlite3_bind_int64(m_stmt.get(), index, value));
    return *this;
}

PlayoutStatement& PlayoutStatement::bind(int index, double value) {
    check(sqlite3_bind_double(m_stmt.get(), index, value));
    return *this;
}

PlayoutStatement& PlayoutStatement::bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone before step
    // runs.
    check(sqlite3_bind_text(m_stmt.get(), index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

PlayoutStatement& PlayoutStatement::bindBlob(int index, const std::string& bytes) {
    check(sqlite3_bind_blob(m_stmt.get(), index, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

bool PlayoutStatement::step() {
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        fail(m_db, "running a statement");
    }
    return false;
}

void PlayoutStatement::run() {
    while (step()) {
    }
}

// Resetting alone keeps the old bindings; clearing them makes a parameter that is not bound again
// NULL instead of its previous value.
void PlayoutStatement::reset() {
    sqlite3_reset(m_stmt.get());
    sqlite3_clear_bindings(m_stmt.get());
}

std::string PlayoutStatement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(m_stmt.get(), column));
    // The length is asked for after the pointer and used for the copy, so embedded zero bytes
    // survive. NULL comes back as an empty string; isNull tells them apart.
    const int n = sqlite3_column_bytes(m_stmt.get(), column);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

PlayoutDatabase::PlayoutDatabase(const std::string& path, bool create) : m_path(path) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // SQLite can hand back a handle even when opening fails. Owning it before the check lets fail
    // read its message and still closes it when the constructor throws.
    m_db.reset(db);
    if (rc != SQLITE_OK) {
        fail(db, "opening " + path);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Reading the schema proves the file is a database at all; a foreign file fails here, not later.
    exec("PRAGMA foreign_keys = ON");
    prepare("SELECT count(*) FROM sqlite_master").run();
}

void PlayoutDatabase::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw PlayoutError(perStoreFailed, "Playout", "running SQL on " + m_path + ": " + text);
    }
}

bool PlayoutDatabase::hasTable(const std::string& name) {
    auto stmt = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    stmt.bind(1, name);
    return stmt.step();
}

PlayoutDatabase::Transaction::Transaction(PlayoutDatabase& db) : m_db(db) {
    // IMMEDIATE takes the write lock now, so a busy database fails here after the timeout and not
    // halfway through the changes.
    m_db.exec("BEGIN IMMEDIATE");
}

PlayoutDatabase::Transaction::~Transaction() {
    if (!m_done) {
        // Calls SQLite directly because exec can throw, which in a destructor would end the
        // program.
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void PlayoutDatabase::Transaction::commit() {
    m_db.exec("COMMIT");
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    m_done = true;
}
