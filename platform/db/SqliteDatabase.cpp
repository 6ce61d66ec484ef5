/*
 * Runs SQL on a SQLite file, answers catalog questions from its schema, and creates or compacts
 * such files. Queries go through run, which prepares, binds, steps and copies the rows out, while
 * fail turns SQLite codes into DbError numbers. Beside the SQLite connection, an open database
 * holds a shared flock on the file for its whole life; DatabaseFileLock asks for the exclusive
 * one, so the two keep each other out.
 */
#include "platform/db/SqliteDatabase.h"

#include "platform/utility/AnsiText.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct ConnectionDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionDeleter>;

// The message is copied before the throw because it belongs to the connection, which may be closed
// during unwinding. Without a connection the text comes from the code alone.
[[noreturn]] void fail(sqlite3* db, int code) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw DbError(SqliteDatabase::errorNumber(code, message), message);
}

// Compiles just the first statement in the text; as no tail pointer is passed, anything after it
// is ignored.
Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) {
        fail(db, rc);
    }
    return statement;
}

// SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy each text, so params need not
// outlive the call. A surplus value fails with a range error, while a placeholder left without a
// value stays NULL.
void bind(sqlite3* db, sqlite3_stmt* s, const std::vector<DbValue>& params) {
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        const DbValue& v = params[i];
        if (const auto* n = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(s, index, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(s, index, *d);
        } else if (const auto* t = std::get_if<std::string>(&v)) {
            rc = sqlite3_bind_text(s, index, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(s, index);
        }
        if (rc != SQLITE_OK) {
            fail(db, rc);
        }
    }
}

DbValue columnValue(sqlite3_stmt* s, int column) {
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return static_cast<int64_t>(sqlite3_column_int64(s, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, column);
    case SQLITE_NULL:
        return std::monostate{};
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        // The byte count is asked for after sqlite3_column_text, which may convert the value and
        // change its length. Using the count keeps zero bytes inside the text; blobs come through
        // here too.
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, column)));
    }
    }
}

std::vector<DbRow> run(sqlite3* db, const std::string& sql, const std::vector<DbValue>& params,
                       size_t maxRows) {
    Statement s = prepare(db, sql);
    bind(db, s.get(), params);
    std::vector<DbRow> result;
    // A maxRows of 0 steps until SQLITE_DONE, which a writing statement needs to complete. With a
    // limit the loop stops early, and the Statement's deleter ends the query.
    while (maxRows == 0 || result.size() < maxRows) {
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(db, rc);
        }
        DbRow row;
        const int columns = sqlite3_column_count(s.get());
        for (int c = 0; c < columns; ++c) {
            row.emplace_back(sqlite3_column_name(s.get(), c), columnValue(s.get(), c));
        }
        result.push_back(std::move(row));
    }
    return result;
}

Connection openConnection(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // Ownership is taken before the result is checked, because a failed open usually still returns
    // a handle that must be closed.
    Connection db(raw);
    if (rc != SQLITE_OK) {
        fail(db.get(), rc);
    }
    sqlite3_extended_result_codes(db.get(), 0);
    // Another connection's lock is waited for up to 5000 ms before SQLITE_BUSY is reported.
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

// Reading the schema is where SQLite first looks at the file: a foreign or damaged file fails here.
void checkSchema(sqlite3* db) {
    run(db, "SELECT COUNT(*) FROM sqlite_master", {}, 1);
}

int openLockFile(const std::string& path) {
    // Without O_CREAT a missing file is an error here. O_CLOEXEC keeps the descriptor from
    // programs started later, which would otherwise hold the flock on after this process closes
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw DbError(dbErrCannotOpen, "Could not open the file " + path + ": " + std::strerror(errno));
    }
    return fd;
}

// Rebuilds what can be read of a damaged database: the schema, then each table's rows in order until the
// first one that cannot be read; indexes last, and only those the salvaged rows allow.
void salvageInto(const std::string& source, const std::string& target) {
    Connection in = openConnection(source, SQLITE_OPEN_READONLY);
    Connection out = openConnection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The sort key is 0 for tables and 1 for the rest, so tables come first. Entries without SQL
    // are automatic indexes, and SQLite refuses to create names starting with "sqlite_" directly.
    const auto schema = run(in.get(),
                            "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type <> 'table'",
                            {}, 0);
    // One transaction covers the whole copy; if an exception leaves the function, closing the
    // connection rolls it back.
    run(out.get(), "BEGIN", {}, 0);
    for (const auto& entry : schema) {
        const std::string type = valueText(entry[0].second);
        const std::string name = valueText(entry[1].second);
        const std::string sql = valueText(entry[2].second);
        if (type != "table") {
            // Indexes that the salvaged rows break, views and triggers are left out rather than failing it
            // all.
            sqlite3_exec(out.get(), sql.c_str(), nullptr, nullptr, nullptr);
            continue;
        }
        run(out.get(), sql, {}, 0);
        Statement read = prepare(in.get(), "SELECT * FROM " + Database::quoteIdentifier(name));
        const int columns = sqlite3_column_count(read.get());
        std::string marks;
        for (int c = 0; c < columns; ++c) {
            marks += c ? ", ?" : "?";
        }
        Statement write =
            prepare(out.get(), "INSERT INTO " + Database::quoteIdentifier(name) + " VALUES (" + marks + ")");
        // A read error ends the loop just as the end of the table does, and so does a row that
        // cannot be inserted. The rows copied until then stay.
        while (sqlite3_step(read.get()) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                sqlite3_bind_value(write.get(), c + 1, sqlite3_column_value(read.get(), c));
            }
            const int rc = sqlite3_step(write.get());
            // The statement must be reset before new values can be bound for the next row; the
            // step's result is saved first.
            sqlite3_reset(write.get());
            if (rc != SQLITE_DONE) {
                break;
            }
        }
    }
    run(out.get(), "COMMIT", {}, 0);
}

} // namespace

int32_t SqliteDatabase::errorNumber(int code, const std::string& message) {
    // The low byte is the primary code, so an extended code maps like its base: 517
    // (SQLITE_BUSY_SNAPSHOT) & 0xFF is 5, SQLITE_BUSY. SQLITE_ERROR is too broad to map by code,
    // so the start of the message decides.
    switch (code & 0xFF) {
    case SQLITE_CORRUPT:
        return dbErrDamaged;
    case SQLITE_NOTADB:
        return dbErrNotADatabase;
    case SQLITE_CANTOPEN:
        return dbErrCannotOpen;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return dbErrLocked;
    case SQLITE_READONLY:
        return dbErrReadOnly;
    case SQLITE_ERROR:
        if (message.rfind("no such table", 0) == 0) {
            return dbErrNoTable;
        }
        if (message.rfind("no such column", 0) == 0) {
            return dbErrNotInCollection;
        }
        return dbErrGeneral;
    default:
        return dbErrGeneral;
    }
}

// SQLite index names are shared by the whole schema, so the table name goes in front: "Orders" and
// "ByDate" give "Orders_ByDate". createIndex and indexField must both use this form.
std::string SqliteDatabase::storedIndexName(const std::string& table, const std::string& index) {
    return table + "_" + index;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const std::string& path) {
    const int fd = openLockFile(path);
    // The shared lock is taken before SQLite opens the file and does not wait. Several open
    // databases can hold it together, but not beside a DatabaseFileLock.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        throw DbError(dbErrInUse, "The database " + path + " is being compacted");
    }
    try {
        Connection db = openConnection(path, SQLITE_OPEN_READWRITE);
        checkSchema(db.get());
        return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db.release(), fd));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::create(const std::string& path) {
    std::error_code ec;
    // An existing file of zero length is accepted and turned into a database; one with content is
    // refused.
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0) {
        throw DbError(dbErrCannotOpen, "The file " + path + " already exists");
    }
    {
        Connection db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // An empty SQLite file is only a database once its header is written.
        run(db.get(), "PRAGMA user_version = 0", {}, 0);
        run(db.get(), "VACUUM", {}, 0);
    }
    // The creating connection has closed at the end of the block above, so open starts afresh and
    // takes the shared lock.
    return open(path);
}

void SqliteDatabase::compactInto(const std::string& source, const std::string& target) {
    Connection db = openConnection(source, SQLITE_OPEN_READONLY);
    try {
        checkSchema(db.get());
        run(db.get(), "VACUUM INTO ?", {std::string(target)}, 0);
        return;
    } catch (const DbError& e) {
        // Only damage leads on to the salvage; a locked file or one that is no database is
        // reported to the caller. The schema check sits inside the try so that damage found there
        // counts as well.
        if (e.number() != dbErrDamaged) {
            throw;
        }
    }
    db.reset();
    std::error_code ec;
    // VACUUM INTO may have left part of its output, which would clash with the tables that
    // salvageInto creates. A missing target is no error, hence the ignored code.
    std::filesystem::resize_file(target, 0, ec);
    salvageInto(source, target);
}

SqliteDatabase::SqliteDatabase(sqlite3* db, int lockFd) : m_db(db), m_lockFd(lockFd) {}

SqliteDatabase::~SqliteDatabase() {
    // SQLite is closed before the descriptor, so the shared lock lasts until the connection is
    // done with the file.
    sqlite3_close_v2(m_db);
    ::close(m_lockFd);
}

std::string SqliteDatabase::Version() {
    return sqlite3_libversion();
}

bool SqliteDatabase::tableExists(const std::string& table) {
    // Views count as tables here, and letter case is ignored for ASCII letters.
    return !query("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE",
                  {table}, 1)
                .empty();
}

DbField SqliteDatabase::field(const std::string& table, const std::string& name) {
    const auto found =
        query("SELECT name, type FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", {table, name}, 1);
    if (found.empty()) {
        throw DbError(dbErrNotInCollection, "Item not found in this collection: " + name);
    }
    DbField f;
    f.Name = valueText(found[0][0].second);
    const std::string type = AnsiText::upper(valueText(found[0][1].second));
    // SQLite keeps the declared type as free text, so parts of it are matched: "BIGINT" gives
    // dbLong. For "VARCHAR(30)" atoi starts after the bracket and stops at the closing one, giving
    // a Size of 30.
    if (type.find("INT") != std::string::npos) {
        f.Type = dbLong;
    } else if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
               type.find("DOUB") != std::string::npos) {
        f.Type = dbSingle;
    } else {
        f.Type = dbText;
        const size_t open = type.find('(');
        if (open != std::string::npos) {
            f.Size = std::atoi(type.c_str() + open + 1);
        }
    }
    return f;
}

std::string SqliteDatabase::indexField(const std::string& table, const std::string& index) {
    const auto found =
        query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE "
              "AND name = ? COLLATE NOCASE",
              {table, storedIndexName(table, index)}, 1);
    if (!found.empty()) {
        // seqno orders the index's fields, so the single row asked for is the leading one.
        const auto fields =
            query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {valueText(found[0][0].second)}, 1);
        if (!fields.empty()) {
            return valueText(fields[0][0].second);
        }
    }
    throw DbError(dbErrNotInCollection, "Item not found in this collection: " + index);
}

void SqliteDatabase::createIndex(const std::string& table, const std::string& index, const std::string& field,
                                 bool unique) {
    Database::createIndex(table, storedIndexName(table, index), field, unique);
}

std::vector<DbRow> SqliteDatabase::query(const std::string& sql, const std::vector<DbValue>& params,
                                         size_t maxRows) {
    return run(m_db, sql, params, maxRows);
}

void SqliteDatabase::execute(const std::string& sql, const std::vector<DbValue>& params) {
    run(m_db, sql, params, 0);
}

// The exclusive lock fails at once while a SqliteDatabase has the file open, even in this process,
// since each open call has its own flock. When the constructor throws, the destructor does not
// run, so the descriptor is closed by hand.
DatabaseFileLock::DatabaseFileLock(const std::string& path) : m_fd(openLockFile(path)) {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        throw DbError(dbErrInUse, "The database " + path + " is in use");
    }
}

DatabaseFileLock::~DatabaseFileLock() {
    ::close(m_fd);
}
