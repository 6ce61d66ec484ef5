#pragma once

#include <string>
#include <utility>
#include <vector>

// ODBC connect strings from outside text. Only known attributes pass, and no value may carry a ";" or a
// brace, so pasted text cannot add attributes (a driver path or an extension to load, for example).
class OdbcConnectString {
public:
    // Parses "ODBC;DSN=...;UID=...;PWD=..." (the "ODBC;" prefix is optional). Throws DbError
    // (dbErrInvalidArgument) for an unknown attribute or an unsafe value.
    explicit OdbcConnectString(const std::string& text);

    // Sets (or replaces) the DATABASE attribute; the same checks apply to the name.
    void setDatabase(const std::string& name);

    // The attributes joined for the driver manager, without the "ODBC;" prefix.
    std::string text() const;
    // As text(), with the password's value left out, for messages and traces.
    std::string textWithoutPassword() const;

    // True when the text is meant for ODBC: it contains "odbc;" in any letter case.
    static bool isOdbc(const std::string& text);

private:
    std::vector<std::pair<std::string, std::string>> m_attributes;
};
