#pragma once

#include "platform/db/Database.h"

#include <optional>
#include <string>

// Recordset kinds, numbered as the replaced engine numbers them.
constexpr int32_t dbOpenTable = 1;
constexpr int32_t dbOpenDynaset = 2;

// A cursor on one table of an open database, with the look-ups the station-database functions use: Seek on
// an index (table kind) and FindFirst (either kind). The database must outlive it.
class Recordset {
public:
    // Throws dbErrNoTable when the table does not exist.
    Recordset(Database& db, std::string table, int32_t type = dbOpenTable);

    int32_t Type() const { return m_type; }
    const std::string& Name() const { return m_table; }

    // Chooses the index that Seek uses; throws dbErrNotInCollection when the table has no such index.
    void Index(const std::string& name);
    const std::string& Index() const { return m_index; }
    // Moves to the first row whose indexed field equals the key; only "=" is known. Needs an index.
    void Seek(const std::string& comparison, const DbValue& key);
    // Moves to the first row whose field equals the value.
    void FindFirst(const std::string& field, const DbValue& value);
    bool NoMatch() const { return m_noMatch; }

    int64_t RecordCount();
    // The definition of a field of the table (its Size bounds a text).
    DbField FieldInfo(const std::string& name);
    // A field of the current row; throws dbErrNoCurrentRecord without one, dbErrNotInCollection for a
    // field the row does not have.
    DbValue Fields(const std::string& name) const;

private:
    void moveTo(std::vector<DbRow> found);

    Database& m_db;
    std::string m_table;
    int32_t m_type;
    std::string m_index;
    std::string m_indexField;
    std::optional<DbRow> m_current;
    bool m_noMatch = false;
};
