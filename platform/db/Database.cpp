/*
 * Builds the SQL for work on tables, fields, indexes and rows, and hands it to query and execute,
 * which each engine's subclass supplies. Names are quoted into the text, while row values go
 * separately, one for each ? in the same order. Only indexExists catches a DbError, and just one
 * number of it; other failures pass through to the caller.
 */
#include "platform/db/Database.h"

#include "platform/utility/AnsiText.h"

#include <cstdio>

const DbValue* fieldOf(const DbRow& row, const std::string& name) {
    // The first match wins when a join returns two fields of one name. The pointer leads into the
    // caller's row and is valid only while that row is unchanged.
    for (const auto& [fieldName, value] : row) {
        if (AnsiText::equalNoCase(fieldName, name)) {
            return &value;
        }
    }
    return nullptr;
}

bool isNull(const DbValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

std::string valueText(const DbValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        char buf[40];
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads "0.3", and 2.0
        // reads "2".
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        return *s;
    }
    return {};
}

std::string Database::quoteIdentifier(const std::string& name) {
    std::string quoted;
    size_t start = 0;
    // Each pass quotes the text up to the next dot, and the pass that finds no dot is the last.
    // dbo.Description gives "dbo"."Description". A dot is taken as a separator here, so a name
    // that contains one needs quoteName.
    while (true) {
        const size_t dot = name.find('.', start);
        const std::string part =
            name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Even an empty first part leaves its two quotes behind, so this holds from the second
        // pass on.
        if (!quoted.empty()) {
            quoted += '.';
        }
        quoted += '"';
        for (char c : part) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        quoted += '"';
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return quoted;
}

std::string Database::quoteName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string Database::sqlType(const DbField& field) {
    switch (field.Type) {
    case dbLong:
        return "INTEGER";
    case dbSingle:
        return "REAL";
    // Text and unlisted types both end here; a Size of 0 gives VARCHAR(255).
    default:
        return "VARCHAR(" + std::to_string(field.Size > 0 ? field.Size : 255) + ")";
    }
}

bool Database::indexExists(const std::string& table, const std::string& index) {
    try {
        // The field name is not needed: returning without an exception proves that the index
        // exists.
        indexField(table, index);
        return true;
    } catch (const DbError& e) {
        // Other errors, such as a locked database, must not pass for a missing index, or a caller
        // could try to create one that exists.
        if (e.number() == dbErrNotInCollection) {
            return false;
        }
        throw;
    }
}

void Database::createTable(const std::string& table, const DbField& first) {
    execute("CREATE TABLE " + quoteIdentifier(table) + " (" + quoteIdentifier(first.Name) + " " +
            sqlType(first) + ")");
}

void Database::appendField(const std::string& table, const DbField& field) {
    // The word COLUMN is left out, which SQLite allows.
    execute("ALTER TABLE " + quoteIdentifier(table) + " ADD " + quoteIdentifier(field.Name) + " " +
            sqlType(field));
}

void Database::createIndex(const std::string& table, const std::string& index, const std::string& field,
                           bool unique) {
    execute(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + quoteIdentifier(index) + " ON " +
            quoteIdentifier(table) + " (" + quoteIdentifier(field) + ")");
}

std::vector<DbRow> Database::rows(const std::string& table, size_t maxRows) {
    return query("SELECT * FROM " + quoteIdentifier(table), {}, maxRows);
}

std::vector<DbRow> Database::rowsWhere(const std::string& table, const std::string& field,
                                       const DbValue& value, size_t maxRows) {
    // The suffix follows the ? directly, so an override brings its own leading space. A Null value
    // finds no rows, because = is not true for NULL in SQL.
    return query("SELECT * FROM " + quoteIdentifier(table) + " WHERE " + quoteIdentifier(field) + " = ?" +
                     noCaseSuffix(),
                 {value}, maxRows);
}

int64_t Database::rowCount(const std::string& table) {
    const auto result = query("SELECT COUNT(*) FROM " + quoteIdentifier(table), {}, 1);
    if (result.empty() || result[0].empty()) {
        return 0;
    }
    // Read by position, since the name of a COUNT(*) column depends on the engine.
    const DbValue& v = result[0][0].second;
    if (const auto* i = std::get_if<int64_t>(&v)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return static_cast<int64_t>(*d);
    }
    // A count that arrives as text is parsed; Null reads as "", which stoll would reject, so "0"
    // takes its place.
    return std::stoll(valueText(v).empty() ? "0" : valueText(v));
}

void Database::insertRow(const std::string& table, const DbRow& values) {
    std::string names;
    std::string marks;
    std::vector<DbValue> params;
    // Names, marks and parameters grow together, which keeps the nth ? on the nth name. Fields A
    // and B give ("A", "B") VALUES (?, ?).
    for (const auto& [name, value] : values) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += quoteIdentifier(name);
        marks += '?';
        params.push_back(value);
    }
    execute("INSERT INTO " + quoteIdentifier(table) + " (" + names + ") VALUES (" + marks + ")", params);
}
