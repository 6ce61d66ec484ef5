#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Thin RAII owners of a SQLite connection and statement for the stand-in's files. Values are always bound,
// never pasted into SQL. Every failure throws PlayoutError with SQLite's message.
class PlayoutStatement {
public:
    PlayoutStatement(sqlite3* db, const std::string& sql);

    PlayoutStatement& bind(int index, int64_t value);
    PlayoutStatement& bind(int index, int32_t value) { return bind(index, static_cast<int64_t>(value)); }
    PlayoutStatement& bind(int index, double value);
    PlayoutStatement& bind(int index, const std::string& value);
    PlayoutStatement& bindBlob(int index, const std::string& bytes);

    // True while a row is there.
    bool step();
    // Runs to the end; for statements without rows.
    void run();
    void reset();

    int64_t integer(int column) const { return sqlite3_column_int64(m_stmt.get(), column); }
    double real(int column) const { return sqlite3_column_double(m_stmt.get(), column); }
    std::string text(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL; }

private:
    struct Finaliser {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    void check(int rc) const;

    sqlite3* m_db;
    std::unique_ptr<sqlite3_stmt, Finaliser> m_stmt;
};

class PlayoutDatabase {
public:
    // create: make the file when it is missing; otherwise a missing file is an error.
    PlayoutDatabase(const std::string& path, bool create);

    const std::string& path() const { return m_path; }
    sqlite3* handle() const { return m_db.get(); }
    void exec(const std::string& sql);
    PlayoutStatement prepare(const std::string& sql) { return PlayoutStatement(m_db.get(), sql); }
    bool hasTable(const std::string& name);
    int64_t changes() const { return sqlite3_changes64(m_db.get()); }

    // A transaction that rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(PlayoutDatabase& db);
        ~Transaction();
        void commit();

    private:
        PlayoutDatabase& m_db;
        bool m_done = false;
    };

private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::string m_path;
    std::unique_ptr<sqlite3, Closer> m_db;
};
