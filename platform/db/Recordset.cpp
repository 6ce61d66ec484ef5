/*
 * Keeps a copy of one row of a table and replaces it through equality look-ups. The constructor
 * loads a first row, if there is one; Seek and FindFirst each ask the database anew, and moveTo
 * stores the outcome that Fields and NoMatch report. Index must be called before Seek.
 */
#include "platform/db/Recordset.h"

Recordset::Recordset(Database& db, std::string table, int32_t type)
    : m_db(db), m_table(std::move(table)), m_type(type) {
    if (!m_db.tableExists(m_table)) {
        throw DbError(dbErrNoTable, "The table " + m_table + " does not exist");
    }
    auto first = m_db.rows(m_table, 1);
    if (!first.empty()) {
        m_current = std::move(first[0]);
    }
}

void Recordset::Index(const std::string& name) {
    if (m_type != dbOpenTable) {
        throw DbError(dbErrNotSupported, "Operation is not supported for this type of object");
    }
    // The field is looked up before m_index changes, so an unknown index throws and leaves the
    // earlier choice in force.
    m_indexField = m_db.indexField(m_table, name);
    m_index = name;
}

void Recordset::Seek(const std::string& comparison, const DbValue& key) {
    if (m_type != dbOpenTable || m_index.empty()) {
        throw DbError(dbErrNotSupported, "Operation is not supported for this type of object");
    }
    if (comparison != "=") {
        throw DbError(dbErrInvalidArgument, "Invalid argument");
    }
    moveTo(m_db.rowsWhere(m_table, m_indexField, key, 1));
}

void Recordset::FindFirst(const std::string& field, const DbValue& value) {
    moveTo(m_db.rowsWhere(m_table, field, value, 1));
}

void Recordset::moveTo(std::vector<DbRow> found) {
    m_noMatch = found.empty();
    if (m_noMatch) {
        // A miss also drops the old row, so Fields throws until a later look-up finds one.
        m_current.reset();
    } else {
        m_current = std::move(found[0]);
    }
}

int64_t Recordset::RecordCount() {
    return m_db.rowCount(m_table);
}

DbField Recordset::FieldInfo(const std::string& name) {
    return m_db.field(m_table, name);
}

DbValue Recordset::Fields(const std::string& name) const {
    if (!m_current) {
        throw DbError(dbErrNoCurrentRecord, "No current record");
    }
    const DbValue* value = fieldOf(*m_current, name);
    if (!value) {
        throw DbError(dbErrNotInCollection, "Item not found in this collection: " + name);
    }
    return *value;
}
