#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Station databases keep the file extension of the engine they replace; every name and pattern uses this.
inline constexpr const char* kDatabaseExtension = ".mdb";

// Error numbers of the replaced engine that callers test, mapped from SQLite's and the ODBC driver's results
// (docs/linux.md, "Station databases").
constexpr int32_t dbErrGeneral = 3000;
constexpr int32_t dbErrInvalidArgument = 3001;
constexpr int32_t dbErrReadOnly = 3027;
constexpr int32_t dbErrInUse = 3045;
constexpr int32_t dbErrNotADatabase = 3049;
constexpr int32_t dbErrCannotOpen = 3051;
constexpr int32_t dbErrNoTable = 3078;
constexpr int32_t dbErrOdbcCallFailed = 3146;
constexpr int32_t dbErrOdbcConnectFailed = 3151;
constexpr int32_t dbErrLocked = 3218;
constexpr int32_t dbErrNoCurrentRecord = 3021;
constexpr int32_t dbErrOwnerRequired = 3228;
constexpr int32_t dbErrNotSupported = 3251;
constexpr int32_t dbErrNotInCollection = 3265;
constexpr int32_t dbErrDamaged = 3343;

// A failed database step: the number above and the engine's own text.
class DbError : public std::runtime_error {
public:
    DbError(int32_t number, const std::string& text) : std::runtime_error(text), m_number(number) {}
    int32_t number() const { return m_number; }

private:
    int32_t m_number;
};

// A field value; monostate is Null.
using DbValue = std::variant<std::monostate, int64_t, double, std::string>;
// One row: field names with their values, in column order.
using DbRow = std::vector<std::pair<std::string, DbValue>>;

// The value of a field by name (letter case ignored); nullptr when the row has no such field.
const DbValue* fieldOf(const DbRow& row, const std::string& name);
bool isNull(const DbValue& value);
// Numbers and texts as text; "" for Null.
std::string valueText(const DbValue& value);

// Field types, numbered as the replaced engine numbers them.
constexpr int32_t dbLong = 4;
constexpr int32_t dbSingle = 6;
constexpr int32_t dbText = 10;

struct DbField {
    std::string Name;
    int32_t Type = dbText;
    int32_t Size = 0; // characters of a text field; 0 when not known
};

// An open database. Tables, fields and indexes are named by the caller's constants; values always travel as
// bound parameters, never inside the SQL text. Failures throw DbError.
class Database {
public:
    virtual ~Database() = default;

    // The engine's version text.
    virtual std::string Version() = 0;

    virtual bool tableExists(const std::string& table) = 0;
    // Throws dbErrNotInCollection when the table has no such field.
    virtual DbField field(const std::string& table, const std::string& name) = 0;
    // The first field of a table's index; throws dbErrNotInCollection when the table has no such index.
    virtual std::string indexField(const std::string& table, const std::string& index) = 0;
    bool indexExists(const std::string& table, const std::string& index);

    void createTable(const std::string& table, const DbField& first);
    void appendField(const std::string& table, const DbField& field);
    virtual void createIndex(const std::string& table, const std::string& index, const std::string& field,
                             bool unique);

    // Rows of a table in stored order; maxRows 0 = all. A table name may carry its owner ("dbo.Description").
    std::vector<DbRow> rows(const std::string& table, size_t maxRows = 0);
    // Rows whose field equals the value (texts compare without regard to case where the engine can).
    std::vector<DbRow> rowsWhere(const std::string& table, const std::string& field, const DbValue& value,
                                 size_t maxRows = 0);
    int64_t rowCount(const std::string& table);
    void insertRow(const std::string& table, const DbRow& values);

    virtual std::vector<DbRow> query(const std::string& sql, const std::vector<DbValue>& params = {},
                                     size_t maxRows = 0) = 0;
    virtual void execute(const std::string& sql, const std::vector<DbValue>& params = {}) = 0;

    // "name" or "owner"."name", each part in double quotes with inner quotes doubled.
    static std::string quoteIdentifier(const std::string& name);
    // One name in double quotes with inner quotes doubled; a "." in it stays part of the name.
    static std::string quoteName(const std::string& name);
    static std::string sqlType(const DbField& field);

protected:
    // Appended to a text comparison so that it ignores letter case.
    virtual std::string noCaseSuffix() const { return {}; }
};
