#pragma once

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <functional>
#include <string>

// Creating, describing, compacting and finding station databases: SQLite files named "<identity>.mdb", or
// databases on a server reached over ODBC (docs/linux.md, "Station databases").

constexpr int32_t StationDatabaseType = 14;

struct DatabaseInfo {
    std::string FullPath;
    std::string FileName;
    std::string ConnectString;
    std::string Description;
    float Version = 0.0f;
    std::string EngineVersion;
    int32_t Type = 0;
    std::string Folder;
    Date LastAccessed = 0.0;
    std::string LastAccessedSoftware;
    std::string LastBackup;
    bool IsODBC = false;
};

// 0 = ready, -1 = no such database and creation declined, else the number of the failed step. With strConnect
// empty strDatabase is a file path (".mdb" appended when missing), otherwise a database name on the server.
int16_t PrepareDatabase(const std::string& strDatabase, int32_t lType, bool bSilent,
                        std::string& strDescription, const std::string& strConnect);

// 0 = info filled, -1 = no such file or database (or no connection), else the error number. A damaged file
// is not read and not repaired here (CompactRepairDatabase does that when an operator asks).
int16_t ReadDatabaseInfo(const std::string& strName, DatabaseInfo& info, bool bShowErrors,
                         const std::string& strConnect);

// The "Value" of the "Settings" row whose "Item" equals strItem; vDefault when there is none; Null when
// rsSettings is missing or strItem is empty.
DbValue GetDatabaseSetting(Recordset* rsSettings, const std::string& strItem, const DbValue& vDefault);

// The file-open dialog that CompactRepairDatabase drives when it is given no name.
class cCommonDialog {
public:
    virtual ~cCommonDialog() = default;
    std::string Filter;
    int32_t FilterIndex = 0;
    std::string DialogTitle;
    int32_t Flags = 0;
    bool CancelError = false;
    std::string InitDir;
    std::string Filename;
    // Shows the Open dialog; 0, or 32755 when cancelled with CancelError set.
    virtual int32_t ShowOpen() = 0;
};

// Compacts (and rebuilds what can be read of a damaged) database file into a new file and keeps the old one
// as
// "<name>-nnnn.BAK". Refused while the file is open anywhere.
bool CompactRepairDatabase(std::string strName, cCommonDialog* dlgOpen, const std::string& strInitDir,
                           bool bSilent);

// Counts the databases of type lType in a folder, or on the server of an ODBC connect string (one that
// contains "odbc;"), stopping at iMax when it is above 0; strFirst names the first one counted. Failures on
// an ODBC server throw DbError.
int32_t FindDatabases(const std::string& strLocation, int32_t lType, std::string& strFirst, int16_t iMax);

// Asks for a new database's description; without one installed (no display) the answer is empty.
void setDatabaseDescriptionPrompt(std::function<std::string(const std::string& prompt)> prompt);
