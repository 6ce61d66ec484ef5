/*
 * Turns one database file into the identity that a client lists, and converts that identity to and
 * from parameter text. A load checks the file step by step: readable, right type, new enough
 * version. The identity fields are assigned after the last check, so a rejected file leaves them
 * as they were and sets a reason text instead. The text form carries name, id and last access, but
 * neither the path nor the reasons.
 */
#include "server/station/cDatabaseID.h"

#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"
#include "server/station/DAO_DatabaseFunctions.h"

#include <cstdio>

namespace {

// The oldest description a client can work with, compared as the stored 32-bit value.
constexpr float kMinimumVersion = 2.605f;

// The stored 32-bit version as the operator wrote it: 2.6, not 2.5999999.
std::string versionText(float version) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(version));
    return text;
}

} // namespace

void cDatabaseID::LoadFromFile(const std::string& strFilename) {
    DatabaseInfo info;
    m_readError.clear();
    m_leftOut.clear();
    // Clears the shared error first: the fallback text below reads its description, and one left
    // by an earlier failure would be reported for this file.
    Err() = {};
    const int16_t result = ReadDatabaseInfo(strFilename, info, false, "");
    // Tested before the general failure so that m_readError stays empty: such a file counts as
    // read but not accepted.
    if (result == dbErrNoTable) {
        m_leftOut = "Not a station database: it has no description";
        return;
    }
    if (result != 0) {
        // A result of 7 gives "error 7" without a description and "text (7)" with the description
        // "text".
        m_readError = result == -1                ? "the file is empty or missing"
                      : Err().Description.empty() ? "error " + std::to_string(result)
                                                  : Err().Description + " (" + std::to_string(result) + ")";
        m_leftOut = "Unable to read the database: " + m_readError;
        return;
    }
    if (info.Type != StationDatabaseType) {
        m_leftOut = "Not a station database: its type is " + std::to_string(info.Type) + ", not " +
                    std::to_string(StationDatabaseType);
        return;
    }
    // Written as a negated >= so that a NaN version, for which each comparison is false, is
    // rejected too.
    if (!(info.Version >= kMinimumVersion)) {
        m_leftOut = info.Version == 0.0f
                        ? "Too old a version: the database has none, 2.605 or later is needed"
                        : "Too old a version: " + versionText(info.Version) + ", 2.605 or later is needed";
        return;
    }
    Name = info.Description;
    id = FileUtility.FileTitleOf(info.FullPath);
    m_filePath = info.FullPath;
    DateTimeUtility.DateToDateTime(info.LastAccessed, m_lastAccess);
}

std::string cDatabaseID::Serialisation() const {
    std::string text;
    text = GeneralUtility.SetParameter(text, "name", Name, "=", true, " ");
    text = GeneralUtility.SetParameter(text, "id", id, "=", true, " ");
    text = GeneralUtility.SetParameter(
        text, "lastaccess", GeneralUtility.DateToText(DateTimeUtility.DateTimeToDate(m_lastAccess)), "=",
        true, " ");
    return text;
}

// Must use the same parameter names and separators as the writer above.
void cDatabaseID::Serialisation(const std::string& text) {
    Name = GetParameterValue(text, "name", "=", true, " ");
    id = GetParameterValue(text, "id", "=", true, " ");
    DateTimeUtility.DateToDateTime(
        GeneralUtility.TextToDate(GetParameterValue(text, "lastaccess", "=", true, " ")), m_lastAccess);
}
