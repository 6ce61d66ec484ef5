/*
 * Breaks a connect string into key and value pairs, checks each one against a fixed list of
 * attributes and some character rules, and joins them again for the driver manager. The
 * constructor and setDatabase both pass values through checkValue before they reach m_attributes,
 * so text and textWithoutPassword join the pairs without checking again. Pairs keep the order in
 * which they came, and keys keep their letter case.
 */
#include "platform/db/OdbcConnectString.h"

#include "platform/db/Database.h"
#include "platform/utility/AnsiText.h"

#include <array>

namespace {

// SQL Server attributes, plus the few the SQLite ODBC driver needs for local tests (never its LoadExt).
constexpr std::array kAllowed = {"DSN",
                                 "DRIVER",
                                 "SERVER",
                                 "ADDRESS",
                                 "ADDR",
                                 "NETWORK",
                                 "PORT",
                                 "UID",
                                 "PWD",
                                 "DATABASE",
                                 "APP",
                                 "WSID",
                                 "LANGUAGE",
                                 "ENCRYPT",
                                 "TRUSTED_CONNECTION",
                                 "TRUSTSERVERCERTIFICATE",
                                 "TIMEOUT",
                                 "NOCREAT"};

bool allowedKey(const std::string& key) {
    for (const char* k : kAllowed) {
        if (AnsiText::equalNoCase(key, k)) {
            return true;
        }
    }
    return false;
}

// Control characters, ";" and braces are refused because text() writes values straight between its
// own separators: a value "x;UID=y" would otherwise come out as two attributes. Bytes are read as
// unsigned so that those from 0x80 up do not turn negative and fall below 0x20.
void checkValue(const std::string& key, const std::string& value) {
    for (unsigned char c : value) {
        if (c < 0x20 || c == ';' || c == '{' || c == '}') {
            throw DbError(dbErrInvalidArgument, "The connect string's " + key + " value is not allowed");
        }
    }
    // A driver is named as registered, never by a library path.
    if (AnsiText::equalNoCase(key, "DRIVER") && (value.find('/') != std::string::npos || value.empty())) {
        throw DbError(dbErrInvalidArgument, "The connect string's DRIVER value is not allowed");
    }
}

} // namespace

OdbcConnectString::OdbcConnectString(const std::string& text) {
    std::string rest = text;
    size_t start = 0;
    // The "<=" gives a text that ends in ";" one last pass with an empty item, which is skipped;
    // substr accepts a start equal to the size.
    while (start <= rest.size()) {
        size_t end = rest.find(';', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string item = AnsiText::trim(rest.substr(start, end - start));
        start = end + 1;
        if (item.empty()) {
            continue;
        }
        if (AnsiText::equalNoCase(item, "ODBC")) {
            continue;
        }
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            throw DbError(dbErrInvalidArgument, "The connect string item " + item + " is not allowed");
        }
        const std::string key = AnsiText::trim(item.substr(0, eq));
        std::string value = AnsiText::trim(item.substr(eq + 1));
        if (!allowedKey(key)) {
            throw DbError(dbErrInvalidArgument, "The connect string attribute " + key + " is not allowed");
        }
        // A registered driver name may come in braces ("{SQL Server}").
        if (AnsiText::equalNoCase(key, "DRIVER") && value.size() > 2 && value.front() == '{' &&
            value.back() == '}') {
            // The braces come off before checkValue, which would refuse them, and text() puts them
            // back: "{SQL Server}" is stored as "SQL Server". A bare "{}" is too short to be
            // unwrapped, so checkValue throws.
            value = value.substr(1, value.size() - 2);
        }
        checkValue(key, value);
        m_attributes.emplace_back(key, value);
    }
}

void OdbcConnectString::setDatabase(const std::string& name) {
    // The name is checked before the list is touched, so a refused name leaves the attributes as
    // they were.
    checkValue("DATABASE", name);
    for (auto& [key, value] : m_attributes) {
        if (AnsiText::equalNoCase(key, "DATABASE")) {
            value = name;
            return;
        }
    }
    m_attributes.emplace_back("DATABASE", name);
}

std::string OdbcConnectString::text() const {
    std::string joined;
    for (const auto& [key, value] : m_attributes) {
        const bool brace = AnsiText::equalNoCase(key, "DRIVER");
        joined += key + "=" + (brace ? "{" + value + "}" : value) + ";";
    }
    return joined;
}

std::string OdbcConnectString::textWithoutPassword() const {
    std::string joined;
    for (const auto& [key, value] : m_attributes) {
        joined += key + "=" + (AnsiText::equalNoCase(key, "PWD") ? std::string() : value) + ";";
    }
    return joined;
}

bool OdbcConnectString::isOdbc(const std::string& text) {
    return AnsiText::findNoCase(text, "odbc;") != std::string::npos;
}
