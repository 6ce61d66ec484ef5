/*
 * Fills a database's identity (name, id, last access) either from the station database itself or
 * from a line of text, and turns it back into such text. The file path and the read error come
 * only from loading the file and are not part of the text.
 */
#include "server/core/cDatabaseID.h"

#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/core/DAO_DatabaseFunctions.h"
#include "server/core/krGeneral.h"

namespace {

// The oldest description a client can work with, compared as the stored 32-bit value.
constexpr float kMinimumVersion = 2.605f;

} // namespace

void cDatabaseID::LoadFromFile(const std::string& strFilename) {
    DatabaseInfo info;
    m_readError.clear();
    // Cleared first so that a description left by an earlier failure is not reported for this
    // file.
    Err() = {};
    const int16_t result = ReadDatabaseInfo(strFilename, info, false, "");
    if (result != 0) {
        m_readError = result == -1                ? "the file is empty or missing"
                      : Err().Description.empty() ? "error " + std::to_string(result)
                                                  : Err().Description + " (" + std::to_string(result) + ")";
        return;
    }
    // A wrong type or an old version leaves the fields as they were and m_readError empty, so an
    // empty error does not prove that anything was loaded. The negated comparison also rejects a
    // NaN version.
    if (info.Type != StationDatabaseType || !(info.Version >= kMinimumVersion)) {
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

void cDatabaseID::Serialisation(const std::string& text) {
    // Keys, separators and the flag must match those of the writer above.
    Name = GetParameterValue(text, "name", "=", true, " ");
    id = GetParameterValue(text, "id", "=", true, " ");
    DateTimeUtility.DateToDateTime(
        GeneralUtility.TextToDate(GetParameterValue(text, "lastaccess", "=", true, " ")), m_lastAccess);
}
