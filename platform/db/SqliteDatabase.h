#pragma once

#include "platform/db/Database.h"

#include <memory>
#include <string>

struct sqlite3;

// A station database in an SQLite file. While it is open the file carries a shared lock (flock), so that
// compaction, which needs the file to itself, can tell that someone is using it.
class SqliteDatabase : public Database {
public:
    // Opens an existing database file for reading and writing. Throws dbErrCannotOpen for a missing file,
    // dbErrNotADatabase for a file that is no SQLite database, dbErrDamaged for a damaged one, dbErrInUse
    // while the file is being compacted.
    static std::unique_ptr<SqliteDatabase> open(const std::string& path);
    // Makes a new empty database; a file of that name must not exist or be empty.
    static std::unique_ptr<SqliteDatabase> create(const std::string& path);

    // Writes a compacted copy of the database at source into target (an empty or missing file). A damaged
    // database is rebuilt from what can still be read: every table's rows up to the first unreadable one.
    // Throws DbError when nothing can be read (a file that is no SQLite database is never rebuilt).
    static void compactInto(const std::string& source, const std::string& target);

    ~SqliteDatabase() override;

    std::string Version() override;
    bool tableExists(const std::string& table) override;
    DbField field(const std::string& table, const std::string& name) override;
    std::string indexField(const std::string& table, const std::string& index) override;
    void createIndex(const std::string& table, const std::string& index, const std::string& field,
                     bool unique) override;

    std::vector<DbRow> query(const std::string& sql, const std::vector<DbValue>& params = {},
                             size_t maxRows = 0) override;
    void execute(const std::string& sql, const std::vector<DbValue>& params = {}) override;

    // SQLite keeps index names per database, not per table, so a table's index is stored as
    // "<table>_<index>".
    static std::string storedIndexName(const std::string& table, const std::string& index);

    // Maps an SQLite result code (and its message) to the error numbers of Database.h.
    static int32_t errorNumber(int code, const std::string& message);

protected:
    std::string noCaseSuffix() const override { return " COLLATE NOCASE"; }

private:
    SqliteDatabase(sqlite3* db, int lockFd);

    sqlite3* m_db;
    int m_lockFd;
};

// The whole-file lock that compaction takes: refused while any process has the database open through
// SqliteDatabase.
class DatabaseFileLock {
public:
    // Throws dbErrInUse when the file is in use, dbErrCannotOpen when it cannot be opened.
    explicit DatabaseFileLock(const std::string& path);
    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock&) = delete;
    DatabaseFileLock& operator=(const DatabaseFileLock&) = delete;

private:
    int m_fd;
};
