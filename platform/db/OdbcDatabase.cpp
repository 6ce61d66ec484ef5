/*
 * Runs SQL and catalog look-ups over one ODBC connection and returns rows of named values. connect
 * makes the environment and connection handles in the order ODBC needs and hands them to the
 * object, which keeps them until it is destroyed. query and catalog each take a fresh statement
 * from Handles, run it and let fetchAll read the result; tableExists, field and indexField pick
 * their answers from the catalog rows. Failed statement calls go through fail, which turns the
 * handle's diagnostic into a DbError.
 */
#include "platform/db/OdbcDatabase.h"

#include "platform/db/OdbcConnectString.h"
#include "platform/utility/AnsiText.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace {

struct EnvDeleter {
    void operator()(SQLHENV h) const { SQLFreeHandle(SQL_HANDLE_ENV, h); }
};
// The disconnect comes first because ODBC refuses to free a connection handle that is still
// connected.
struct DbcDeleter {
    void operator()(SQLHDBC h) const {
        SQLDisconnect(h);
        SQLFreeHandle(SQL_HANDLE_DBC, h);
    }
};
struct StmtDeleter {
    void operator()(SQLHSTMT h) const { SQLFreeHandle(SQL_HANDLE_STMT, h); }
};
using Env = std::unique_ptr<std::remove_pointer_t<SQLHENV>, EnvDeleter>;
using Dbc = std::unique_ptr<std::remove_pointer_t<SQLHDBC>, DbcDeleter>;
using Stmt = std::unique_ptr<std::remove_pointer_t<SQLHSTMT>, StmtDeleter>;

// Warnings count as success. readText depends on this, since a truncated chunk arrives as
// SQL_SUCCESS_WITH_INFO.
bool ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The first diagnostic record: SQLSTATE and text.
std::pair<std::string, std::string> diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    if (!ok(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length))) {
        return {"", "ODBC call failed"};
    }
    return {reinterpret_cast<char*>(state), reinterpret_cast<char*>(text)};
}

// The diagnostic is read while the handle is still alive; the caller's owning pointer frees it
// only as the exception unwinds. SQLSTATE 42S02 (table not found) and 42S22 (column not found)
// override the number passed in.
[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, int32_t number = dbErrOdbcCallFailed) {
    const auto [state, text] = diagnostic(type, handle);
    // A table that the login's default owner cannot see must be named with its owner.
    if (state == "42S02") {
        number = dbErrOwnerRequired;
    } else if (state == "42S22") {
        number = dbErrNotInCollection;
    }
    throw DbError(number, text.empty() ? "ODBC call failed (" + state + ")" : text);
}

// Reads the column in chunks of at most 1023 bytes, as each buffer also holds a terminating zero.
// The indicator tells the length left before the call: for 2500 bytes it reads 2500, 1477 and 454,
// and 1023, 1023 and 454 bytes are appended. The last chunk returns SQL_SUCCESS, which ends the
// loop.
std::string readText(SQLHSTMT s, SQLUSMALLINT column, bool& isNull) {
    std::string value;
    char buffer[1024];
    SQLLEN indicator = 0;
    isNull = false;
    while (true) {
        const SQLRETURN rc = SQLGetData(s, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!ok(rc)) {
            fail(SQL_HANDLE_STMT, s);
        }
        // Null shows only in the indicator. An empty text has 0 there and comes back as "" with
        // isNull false.
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return {};
        }
        // SQL_NO_TOTAL means that the driver cannot tell the remaining length, so the buffer
        // counts as full.
        const size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                               ? sizeof buffer - 1
                               : static_cast<size_t>(indicator);
        value.append(buffer, got);
        if (rc == SQL_SUCCESS) {
            break;
        }
    }
    return value;
}

std::vector<DbRow> fetchAll(SQLHSTMT s, size_t maxRows) {
    SQLSMALLINT columns = 0;
    if (!ok(SQLNumResultCols(s, &columns))) {
        fail(SQL_HANDLE_STMT, s);
    }
    std::vector<std::string> names;
    std::vector<SQLSMALLINT> types;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!ok(SQLDescribeCol(s, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable))) {
            fail(SQL_HANDLE_STMT, s);
        }
        names.emplace_back(reinterpret_cast<char*>(name));
        types.push_back(type);
    }
    std::vector<DbRow> result;
    // A statement without a result set, such as an UPDATE, has no columns and must not be fetched
    // from, as SQLFetch would fail. A maxRows of 0 sets no limit.
    while (columns > 0 && (maxRows == 0 || result.size() < maxRows)) {
        const SQLRETURN rc = SQLFetch(s);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!ok(rc)) {
            fail(SQL_HANDLE_STMT, s);
        }
        DbRow row;
        // Columns are read once and from left to right, because many drivers allow SQLGetData only
        // in rising column order.
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            bool null = false;
            const std::string text = readText(s, c, null);
            DbValue value;
            if (!null) {
                // Each value arrives as text and is converted by the type the driver described for
                // its column. Types not listed stay text, and a Null leaves the value as
                // constructed.
                switch (types[c - 1]) {
                case SQL_INTEGER:
                case SQL_SMALLINT:
                case SQL_TINYINT:
                case SQL_BIGINT:
                case SQL_BIT:
                    value = static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
                    break;
                case SQL_REAL:
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_NUMERIC:
                case SQL_DECIMAL:
                    value = std::strtod(text.c_str(), nullptr);
                    break;
                default:
                    value = text;
                }
            }
            row.emplace_back(names[c - 1], std::move(value));
        }
        result.push_back(std::move(row));
    }
    return result;
}

// Splits at the first dot: "dbo.Orders" gives "dbo" and "Orders". Without a dot the owner is
// empty, and catalog then passes a null pointer so that the search is not narrowed to one owner.
std::pair<std::string, std::string> ownerAndName(const std::string& table) {
    const size_t dot = table.find('.');
    if (dot == std::string::npos) {
        return {"", table};
    }
    return {table.substr(0, dot), table.substr(dot + 1)};
}

// ODBC takes non-const pointers even for input, so callers pass a local string, which must outlive
// the call.
SQLCHAR* chars(std::string& text) {
    return reinterpret_cast<SQLCHAR*>(text.data());
}

} // namespace

// Members are destroyed in reverse order, so dbc is disconnected and freed before env. Swapping
// the two would free the environment while it still has a connection.
struct OdbcDatabase::Handles {
    Env env;
    Dbc dbc;

    Stmt statement() {
        SQLHSTMT s = nullptr;
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &s))) {
            fail(SQL_HANDLE_DBC, dbc.get());
        }
        return Stmt(s);
    }
};

std::unique_ptr<OdbcDatabase> OdbcDatabase::connect(const OdbcConnectString& connect) {
    auto handles = std::make_unique<Handles>();
    SQLHENV env = nullptr;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        throw DbError(dbErrOdbcConnectFailed, "The ODBC driver manager is not available");
    }
    handles->env.reset(env);
    // The ODBC version must be declared before a connection handle is allocated, or the driver
    // manager refuses the allocation.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = nullptr;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        fail(SQL_HANDLE_ENV, env, dbErrOdbcConnectFailed);
    }
    std::string text = connect.text();
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, chars(text), static_cast<SQLSMALLINT>(text.size()),
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) {
        const auto [state, message] = diagnostic(SQL_HANDLE_DBC, dbc);
        // The handle is not yet owned by a Dbc, whose deleter would also disconnect a connection
        // that was never made. It is freed by hand, after its diagnostic has been read.
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw DbError(dbErrOdbcConnectFailed, message);
    }
    handles->dbc.reset(dbc);
    return std::unique_ptr<OdbcDatabase>(new OdbcDatabase(std::move(handles)));
}

OdbcDatabase::OdbcDatabase(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

OdbcDatabase::~OdbcDatabase() = default;

std::string OdbcDatabase::Version() {
    char version[64] = {};
    SQLSMALLINT length = 0;
    // A driver that cannot tell its version gives an empty string, not an exception.
    if (!ok(SQLGetInfo(m_handles->dbc.get(), SQL_DBMS_VER, version, sizeof version, &length))) {
        return {};
    }
    return version;
}

// The SQL_API_ constant in which picks the catalog call; a value other than the two tested here
// runs SQLStatistics. The column matters to SQLColumns alone.
std::vector<DbRow> OdbcDatabase::catalog(int which, const std::string& table, const std::string& column) {
    auto [owner, name] = ownerAndName(table);
    std::string col = column;
    Stmt s = m_handles->statement();
    SQLCHAR* ownerArg = owner.empty() ? nullptr : chars(owner);
    const auto ownerLength = static_cast<SQLSMALLINT>(owner.empty() ? 0 : SQL_NTS);
    SQLRETURN rc = SQL_ERROR;
    if (which == SQL_API_SQLTABLES) {
        rc = SQLTables(s.get(), nullptr, 0, ownerArg, ownerLength, chars(name), SQL_NTS, nullptr, 0);
    } else if (which == SQL_API_SQLCOLUMNS) {
        rc =
            SQLColumns(s.get(), nullptr, 0, ownerArg, ownerLength, chars(name), SQL_NTS, chars(col), SQL_NTS);
    } else {
        rc = SQLStatistics(s.get(), nullptr, 0, ownerArg, ownerLength, chars(name), SQL_NTS, SQL_INDEX_ALL,
                           SQL_QUICK);
    }
    if (!ok(rc)) {
        fail(SQL_HANDLE_STMT, s.get());
    }
    return fetchAll(s.get(), 0);
}

bool OdbcDatabase::tableExists(const std::string& table) {
    const std::string name = ownerAndName(table).second;
    for (const auto& row : catalog(SQL_API_SQLTABLES, table, "")) {
        // SQLTables reads "_" and "%" in a name as wildcards, so a search for "A_B" may also list
        // "AXB"; the name is therefore compared again. The owner is left out because it has a
        // column of its own, while row[2] holds TABLE_NAME.
        if (row.size() > 2 && AnsiText::equalNoCase(valueText(row[2].second), name)) {
            return true;
        }
    }
    return false;
}

DbField OdbcDatabase::field(const std::string& table, const std::string& name) {
    for (const auto& row : catalog(SQL_API_SQLCOLUMNS, table, name)) {
        // Columns 4 to 7: COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE.
        if (row.size() < 7 || !AnsiText::equalNoCase(valueText(row[3].second), name)) {
            continue;
        }
        DbField f;
        f.Name = valueText(row[3].second);
        const auto type = std::strtol(valueText(row[4].second).c_str(), nullptr, 10);
        if (type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_BIGINT || type == SQL_TINYINT) {
            f.Type = dbLong;
        } else if (type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE) {
            f.Type = dbSingle;
        } else {
            f.Type = dbText;
            // For a character column COLUMN_SIZE is the declared length, so VARCHAR(30) gives 30.
            f.Size = static_cast<int32_t>(std::strtol(valueText(row[6].second).c_str(), nullptr, 10));
        }
        return f;
    }
    throw DbError(dbErrNotInCollection, "Item not found in this collection: " + name);
}

// Position "1" selects the leading field, so an index on A and B gives A.
std::string OdbcDatabase::indexField(const std::string& table, const std::string& index) {
    for (const auto& row : catalog(SQL_API_SQLSTATISTICS, table, "")) {
        // Columns 6, 8 and 9: INDEX_NAME (Null on the table's statistics row), ORDINAL_POSITION, COLUMN_NAME.
        if (row.size() > 8 && AnsiText::equalNoCase(valueText(row[5].second), index) &&
            valueText(row[7].second) == "1") {
            return valueText(row[8].second);
        }
    }
    throw DbError(dbErrNotInCollection, "Item not found in this collection: " + index);
}

std::vector<DbRow> OdbcDatabase::query(const std::string& sql, const std::vector<DbValue>& params,
                                       size_t maxRows) {
    Stmt s = m_handles->statement();
    std::string text = sql;
    if (!ok(SQLPrepare(s.get(), chars(text), SQL_NTS))) {
        fail(SQL_HANDLE_STMT, s.get());
    }
    // The bound buffers must live until the statement has run.
    std::vector<std::string> texts(params.size());
    std::vector<int64_t> numbers(params.size());
    std::vector<double> reals(params.size());
    std::vector<SQLLEN> indicators(params.size());
    // The vectors have their full size before the loop because SQLBindParameter keeps the address
    // of each element, and growing a vector would move them. ODBC numbers parameters from 1.
    for (size_t i = 0; i < params.size(); ++i) {
        const auto index = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        const DbValue& v = params[i];
        if (const auto* n = std::get_if<int64_t>(&v)) {
            numbers[i] = *n;
            indicators[i] = 0;
            rc = SQLBindParameter(s.get(), index, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  &numbers[i], 0, &indicators[i]);
        } else if (const auto* d = std::get_if<double>(&v)) {
            reals[i] = *d;
            indicators[i] = 0;
            rc = SQLBindParameter(s.get(), index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &reals[i],
                                  0, &indicators[i]);
        } else {
            const bool null = isNull(v);
            texts[i] = null ? std::string() : std::get<std::string>(v);
            indicators[i] = null ? SQL_NULL_DATA : static_cast<SQLLEN>(texts[i].size());
            // An empty or Null text is still declared with length 1, since drivers may refuse a
            // VARCHAR of length 0. The indicator carries the real length or the Null.
            rc = SQLBindParameter(s.get(), index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  texts[i].size() ? texts[i].size() : 1, 0, texts[i].data(),
                                  static_cast<SQLLEN>(texts[i].size()), &indicators[i]);
        }
        if (!ok(rc)) {
            fail(SQL_HANDLE_STMT, s.get());
        }
    }
    const SQLRETURN rc = SQLExecute(s.get());
    // Under ODBC 3 an UPDATE or DELETE that touches no row returns SQL_NO_DATA, which is not an
    // error.
    if (rc == SQL_NO_DATA) {
        return {};
    }
    if (!ok(rc)) {
        fail(SQL_HANDLE_STMT, s.get());
    }
    return fetchAll(s.get(), maxRows);
}

void OdbcDatabase::execute(const std::string& sql, const std::vector<DbValue>& params) {
    query(sql, params, 0);
}
