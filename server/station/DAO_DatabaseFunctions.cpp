/*
 * Creates, reads, compacts and searches for station databases, working on a local SQLite file when
 * the connect string is empty and on a named server database otherwise. Preparing a database makes
 * it if needed, opens it through openDatabase and then brings its Description table up to date;
 * reading one pulls that table's first row into a DatabaseInfo, which the search uses to compare
 * types. Database failures arrive as DbError and are mostly turned into result numbers, after
 * caught has stored them in the shared Err object that ReportError draws its description from. The
 * description prompt is the one piece of state held here and has to be installed before a
 * preparation that should ask for a title.
 */
#include "server/station/DAO_DatabaseFunctions.h"

#include "platform/db/OdbcConnectString.h"
#include "platform/db/OdbcDatabase.h"
#include "platform/db/SqliteDatabase.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "server/general/krGeneral.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr int32_t errPathFileAccess = 75;
constexpr int32_t errDialogCancelled = 32755;
// Highest number tried for a backup name; CompactRepairDatabase gives up once this one is taken
// too.
constexpr int16_t kMaxBackupNumber = 32767;

const char* const kDescriptionTable = "Description";

// The order matters for the first entry only: prepareDescription creates the table with it and
// then appends whichever of the others are absent. The last value is the text length, given as 0
// for the numeric fields.
const std::array<DbField, 6> kDescriptionFields = {{
    {"Description", dbText, 200},
    {"Version", dbSingle, 0},
    {"Type", dbLong, 0},
    {"LastAccessed", dbText, 200},
    {"LastAccessedSoftware", dbText, 200},
    {"LastBackup", dbText, 200},
}};

// Empty until setDatabaseDescriptionPrompt installs a function, so it has to be tested before it
// is called.
std::function<std::string(const std::string&)> g_descriptionPrompt;

// Remembers a caught failure for ReportError's description and gives its number.
int32_t caught(const DbError& e) {
    Err().Number = e.number();
    Err().Description = e.what();
    return e.number();
}

// A caught failure reported as the failure of `what`; its number as the routines return it.
int16_t reported(const DbError& e, const std::string& what) {
    // The failure must be stored in Err before ReportError runs, because the message takes its
    // description from there. The final false asks for the message to be shown;
    // CompactRepairDatabase passes its bSilent in the same position.
    const int32_t n = caught(e);
    ReportError(what, n, false);
    return static_cast<int16_t>(n);
}

// Compares the ending without regard to case but returns a matching path with its own spelling,
// which matters where file names are case-sensitive: "Site.MDB" stays as it is, while "site"
// becomes "site.mdb".
std::string withExtension(const std::string& path) {
    const std::string ext = kDatabaseExtension;
    if (path.size() >= ext.size() && AnsiText::lower(path.substr(path.size() - ext.size())) == ext) {
        return path;
    }
    return path + ext;
}

// A connect string for messages: the password's value is left out.
std::string connectForMessage(const std::string& connect) {
    std::string text;
    size_t start = 0;
    // The test is <= so that the piece after a trailing semicolon, which is empty, is still
    // visited and the loop then ends with start one past the size. For example
    // "ODBC;UID=sa;PWD=x;" comes out as "ODBC;UID=sa;PWD=;", with its separators unchanged.
    while (start <= connect.size()) {
        size_t end = connect.find(';', start);
        if (end == std::string::npos) {
            end = connect.size();
        }
        std::string item = connect.substr(start, end - start);
        const size_t eq = item.find('=');
        // The key is trimmed and compared without case, so " pwd =x" is blanked as well; the text
        // up to and including the equals sign stays, showing that a password was given.
        if (eq != std::string::npos && AnsiText::equalNoCase(AnsiText::trim(item.substr(0, eq)), "PWD")) {
            item = item.substr(0, eq + 1);
        }
        text += item;
        if (end < connect.size()) {
            text += ';';
        }
        start = end + 1;
    }
    return text;
}

// The connect string decides the engine. For a server, path is the bare database name and is put
// into a parsed copy of the connect string, so the caller's string is left unchanged.
std::unique_ptr<Database> openDatabase(const std::string& path, const std::string& strConnect) {
    if (strConnect.empty()) {
        return SqliteDatabase::open(path);
    }
    OdbcConnectString connect(strConnect);
    connect.setDatabase(path);
    return OdbcDatabase::connect(connect);
}

// Takes integers directly, drops the fraction of a double (14.9 gives 14) and parses any other
// value from its text, where "14abc" gives 14 and text with no leading number gives 0. Callers
// test for Null first.
int32_t toLong(const DbValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) {
        return static_cast<int32_t>(*i);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return static_cast<int32_t>(*d);
    }
    return static_cast<int32_t>(std::strtol(valueText(v).c_str(), nullptr, 10));
}

// Follows the same order as toLong but keeps the fraction, so a version stored as the text "2.5"
// is read as 2.5.
float toSingle(const DbValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) {
        return static_cast<float>(*i);
    }
    if (const auto* d = std::get_if<double>(&v)) {
        return static_cast<float>(*d);
    }
    return std::strtof(valueText(v).c_str(), nullptr);
}

// The field of the row; throws dbErrNotInCollection when the table has no such field.
const DbValue& requireField(const DbRow& row, const char* name) {
    const DbValue* value = fieldOf(row, name);
    if (!value) {
        throw DbError(dbErrNotInCollection, std::string("Item not found in this collection: ") + name);
    }
    return *value;
}

// Cuts UTF-8 text to at most count characters.
std::string firstCharacters(const std::string& text, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the other bytes are counted.
        // The cut falls just before the first byte of the character after the last one wanted:
        // "éa" cut to 1 character keeps both bytes of the é and drops the a.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

// Number 1 of "site.mdb" gives "site-0001.BAK". Four digits is a minimum width, so 12345 is
// written in full and names stay distinct up to kMaxBackupNumber.
std::string backupName(const std::string& path, int32_t n) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", n);
    return FileUtility.PathWithoutExtension(path) + "-" + number + ".BAK";
}

// A failed connection or query also answers false, with the failure left in Err; the caller cannot
// tell it from a missing database by the result alone.
bool odbcDatabaseExists(const std::string& name, const std::string& strConnect) {
    try {
        auto server = OdbcDatabase::connect(OdbcConnectString(strConnect));
        // The name is a value to compare with here, so it is bound as a parameter instead of being
        // written into the statement.
        return !server->query("SELECT Name FROM master..sysdatabases WHERE Name = ?", {name}, 1).empty();
    } catch (const DbError& e) {
        caught(e);
        return false;
    }
}

// Steps of PrepareDatabase once the database exists: its Description table, fields, index and row.
int16_t prepareDescription(Database& db, int32_t lType, bool bSilent, std::string& strDescription,
                           const std::string& strConnect) {
    try {
        if (!db.tableExists(kDescriptionTable)) {
            db.createTable(kDescriptionTable, kDescriptionFields[0]);
        }
    } catch (const DbError& e) {
        return reported(e, "creating the Description Table");
    }
    // Runs for new and existing tables alike, which is how an older database gains fields added to
    // the list later. Only dbErrNotInCollection means the field is absent; another error number
    // stops the preparation, since appending would not cure it.
    for (const DbField& f : kDescriptionFields) {
        try {
            db.field(kDescriptionTable, f.Name);
        } catch (const DbError& e) {
            if (e.number() != dbErrNotInCollection) {
                return reported(e, "checking the " + f.Name + " field");
            }
            try {
                db.appendField(kDescriptionTable, f);
            } catch (const DbError& added) {
                return reported(added, "adding the " + f.Name + " field");
            }
        }
    }
    try {
        if (!db.indexExists(kDescriptionTable, "Main")) {
            db.createIndex(kDescriptionTable, "Main", "Description", true);
        }
    } catch (const DbError&) {
        // An index that cannot be made leaves the table usable; it is looked at again next time.
    }

    std::string table = kDescriptionTable;
    int64_t count = 0;
    try {
        try {
            count = db.rowCount(table);
        } catch (const DbError& e) {
            // On a server the table may have to be named with its owner, so the count is tried
            // again as "dbo.Description". The chosen name stays in table because the insert below
            // has to use the same one. For a file the error is passed on to the outer handler.
            if (e.number() != dbErrOwnerRequired || strConnect.empty()) {
                throw;
            }
            table = std::string("dbo.") + kDescriptionTable;
            count = db.rowCount(table);
        }
    } catch (const DbError& e) {
        return reported(e, "opening the description information");
    }

    // Only an empty table gets a row, so preparing an existing database again leaves its title and
    // type alone. strDescription is changed in place, and the caller therefore sees the title that
    // was entered or filled in.
    if (count == 0) {
        if (!bSilent && strDescription.empty() && g_descriptionPrompt) {
            strDescription = g_descriptionPrompt("Please enter a suitable description for this database");
        }
        if (strDescription.empty()) {
            strDescription = "You have to have a title!";
        }
        try {
            // The type is widened because a DbValue holds its integers as int64_t, the form toLong
            // looks for first when the row is read back.
            db.insertRow(table, {{"Description", AnsiText::trim(strDescription)},
                                 {"Type", static_cast<int64_t>(lType)}});
        } catch (const DbError& e) {
            return reported(e, "adding the description information");
        }
    }
    return 0;
}

// A database that could not be read: traced where it is damaged, reported as the failure of `what` only
// where the caller shows errors; its number as the routines return it.
int16_t unreadable(const DbError& e, const std::string& path, bool show, const std::string& what) {
    const int32_t n = caught(e);
    if (n == dbErrDamaged) {
        DebugLog("The database " + path +
                     " is damaged and was not read; it needs to be compacted and repaired",
                 dbmNormal, krNoIndent);
    }
    if (show) {
        ReportError(what, n, false);
    }
    return static_cast<int16_t>(n);
}

} // namespace

// Replaces the earlier prompt. Passing an empty function removes it, and prepareDescription then
// falls back to its fixed title.
void setDatabaseDescriptionPrompt(std::function<std::string(const std::string& prompt)> prompt) {
    g_descriptionPrompt = std::move(prompt);
}

// Makes sure the database exists, opens it and hands it to prepareDescription. A file counts as
// absent when it is missing or has no bytes; a server database is looked up through
// ReadDatabaseInfo. Calling it for a database that is already prepared adds nothing.
int16_t PrepareDatabase(const std::string& strDatabase, int32_t lType, bool bSilent,
                        std::string& strDescription, const std::string& strConnect) {
    std::string path = strDatabase;
    if (strConnect.empty()) {
        path = withExtension(strDatabase);
        const double length = FileUtility.FileLength(path);
        if (length <= 0) {
            if (!bSilent &&
                MsgBox("The database " + path + " does not exist. Would you like to create it?",
                       MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo, App().Title) != MsgBoxResult::vbYes) {
                return -1;
            }
            FileUtility.CreateFolder(FileUtility.FolderOf(path, 0));
            // A length of 0 means an empty file is in the way and has to go before a new one is
            // created; a negative length means there is no file to remove.
            if (length == 0) {
                std::error_code ec;
                if (!fs::remove(path, ec)) {
                    Err() = {errPathFileAccess, ec.message(), ""};
                    ReportError("deleting the old file", errPathFileAccess, false);
                    return errPathFileAccess;
                }
            }
            try {
                SqliteDatabase::create(path);
            } catch (const DbError& e) {
                return reported(e, "creating the new database");
            }
        }
    } else {
        DatabaseInfo existing;
        if (ReadDatabaseInfo(strDatabase, existing, false, strConnect) != 0) {
            try {
                auto server = OdbcDatabase::connect(OdbcConnectString(strConnect));
                // The connection uses strConnect as given, without the new name in it;
                // openDatabase adds the name afterwards. An identifier cannot be bound as a
                // parameter, so it is quoted into the statement instead.
                server->execute("CREATE DATABASE " + Database::quoteName(strDatabase));
            } catch (const DbError& e) {
                // Returns the number without a message, unlike the file branch; the details are
                // left in Err for the caller.
                return static_cast<int16_t>(caught(e));
            }
        }
    }

    std::unique_ptr<Database> db;
    try {
        db = openDatabase(path, strConnect);
    } catch (const DbError& e) {
        return reported(e, strConnect.empty() ? "opening the database " + strDatabase
                                              : "opening the database " + strDatabase + ", " +
                                                    connectForMessage(strConnect));
    }
    return prepareDescription(*db, lType, bSilent, strDescription, strConnect);
}

// Checks that the database exists, opens it, reads one description row and fills info from it. The
// early -1 results leave info as the caller passed it, while later failures leave it reset or
// partly filled, so use it only when the result is 0.
int16_t ReadDatabaseInfo(const std::string& strName, DatabaseInfo& info, bool bShowErrors,
                         const std::string& strConnect) {
    std::string path = strName;
    if (!strConnect.empty()) {
        if (!odbcDatabaseExists(strName, strConnect)) {
            return -1;
        }
    } else {
        path = withExtension(strName);
        if (FileUtility.FileLength(path) <= 0) {
            return -1;
        }
    }

    info = DatabaseInfo{};
    std::unique_ptr<Database> db;
    try {
        db = openDatabase(path, strConnect);
    } catch (const DbError& e) {
        return unreadable(e, path, bShowErrors,
                          "opening the database to read it's information\n\n" + strName);
    }

    std::vector<DbRow> rows;
    try {
        rows = db->rows(kDescriptionTable, 1);
        if (strConnect.empty()) {
            info.EngineVersion = db->Version();
        }
    } catch (const DbError& e) {
        return unreadable(e, path, bShowErrors,
                          "opening the description information in the database\n\n" + strName);
    }

    // A row without its description or type fields gives that error's number, with no message.
    try {
        // A table with no rows is still a success: the result is 0 with the description empty and
        // the type 0, and the message appears only when errors are shown.
        if (rows.empty()) {
            if (bShowErrors) {
                MsgBox("There was no Description information in the database.\n\n" + strName +
                           "\n\nPlease contact Korrin Ltd.",
                       MsgBoxStyle::vbCritical, App().Title);
            }
        } else {
            const DbRow& row = rows[0];
            const DbValue& description = requireField(row, "description");
            if (!isNull(description)) {
                info.Description = valueText(description);
            }
            const DbValue& type = requireField(row, "Type");
            if (!isNull(type)) {
                info.Type = toLong(type);
            }
            // Databases made before these fields existed lack them; that is no error.
            if (const DbValue* v = fieldOf(row, "Version"); v && !isNull(*v)) {
                info.Version = toSingle(*v);
            }
            if (const DbValue* v = fieldOf(row, "LastAccessed"); v && !isNull(*v)) {
                tyDateTime when;
                // Text that does not parse as a date leaves LastAccessed at 0.0 and does not fail
                // the read.
                if (DateTimeUtility.ParseDateTime(valueText(*v), when)) {
                    info.LastAccessed = DateTimeUtility.DateTimeToDate(when);
                }
            }
            if (const DbValue* v = fieldOf(row, "LastAccessedSoftware"); v && !isNull(*v)) {
                info.LastAccessedSoftware = valueText(*v);
            }
            if (const DbValue* v = fieldOf(row, "LastBackup"); v && !isNull(*v)) {
                info.LastBackup = valueText(*v);
            }
        }
    } catch (const DbError& e) {
        return static_cast<int16_t>(caught(e));
    }

    // The location fields are set last, so they stay empty after a failed read. A server database
    // has no folder, and Folder then holds its name.
    info.FullPath = path;
    info.FileName = FileUtility.FileNameOf(path);
    info.Folder = strConnect.empty() ? FileUtility.FolderOf(path, 0) : strName;
    info.ConnectString = strConnect;
    info.IsODBC = !strConnect.empty();
    return 0;
}

DbValue GetDatabaseSetting(Recordset* rsSettings, const std::string& strItem, const DbValue& vDefault) {
    if (!rsSettings || strItem.empty()) {
        return {};
    }
    try {
        int32_t size = 0;
        try {
            size = rsSettings->FieldInfo("Item").Size;
        } catch (const DbError&) {
            size = 0;
        }
        // A stored item can be no longer than its field, so a longer name is cut the same way
        // before the search: with a size of 50, a 60-character name is looked up by its first 50.
        // When the size is unknown or 0 the limit is 250.
        const std::string item = firstCharacters(strItem, static_cast<size_t>(size > 0 ? size : 250));
        // A table-type recordset is searched by index, under the name "Main" or, failing that,
        // "Main" followed by the recordset's name. Other types are searched with FindFirst, after
        // making sure there are records.
        if (rsSettings->Type() == dbOpenTable) {
            try {
                rsSettings->Index("Main");
            } catch (const DbError&) {
                try {
                    rsSettings->Index("Main" + rsSettings->Name());
                } catch (const DbError&) {
                }
            }
            rsSettings->Seek("=", item);
        } else {
            if (rsSettings->RecordCount() <= 0) {
                return vDefault;
            }
            rsSettings->FindFirst("Item", AnsiText::trim(item));
        }
        if (rsSettings->NoMatch()) {
            return vDefault;
        }
        // The stored value is returned as it is, so a Null in a matching row comes back as Null
        // and is not replaced by vDefault.
        return rsSettings->Fields("Value");
    } catch (const DbError&) {
        return vDefault;
    }
}

bool CompactRepairDatabase(std::string strName, cCommonDialog* dlgOpen, const std::string& strInitDir,
                           bool bSilent) {
    if (strName.empty()) {
        if (!dlgOpen) {
            return false;
        }
        dlgOpen->Filter = "Databases|*.MDB";
        dlgOpen->FilterIndex = 1;
        dlgOpen->DialogTitle = "Select Database to Compact";
        dlgOpen->Flags = 4100;
        dlgOpen->CancelError = true;
        dlgOpen->InitDir = strInitDir + "/";
        dlgOpen->Filename = "*.MDB";
        const int32_t error = dlgOpen->ShowOpen();
        // A name that does not lead to a file with content is treated like a cancelled dialog: the
        // routine ends quietly with false.
        if (FileUtility.FileLength(dlgOpen->Filename) <= 0 || error == errDialogCancelled) {
            return false;
        }
        strName = dlgOpen->Filename;
    }
    if (!bSilent &&
        MsgBox("Warning : The database must be closed on all computers before you can Compact/Repair it!\n"
               "You should ensure that you have a backup of the database before proceeding\n\n"
               "Are you sure you want to continue compacting/repairing:\n\n\t" +
                   strName,
               MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo | MsgBoxStyle::vbDefaultButton2,
               "Compact/Repair Database") != MsgBoxResult::vbYes) {
        return false;
    }

    const std::string what = "Compacting/Repairing the database: " + AnsiText::trim(strName);
    // The new file is made in the database's own folder so that the later rename stays within one
    // file system.
    const std::string target = GetTempFile(FileUtility.FolderOf(strName, 0), "MDB");
    if (target.empty()) {
        Err() = {errPathFileAccess, "No temporary file could be made beside the database", ""};
        ReportError(what, errPathFileAccess, bSilent);
        return false;
    }
    std::error_code ec;
    try {
        // The lock lives to the end of the try block and so covers the copy and both renames; the
        // original stays under its name until the compacted file is complete.
        DatabaseFileLock lock(strName);
        SqliteDatabase::compactInto(strName, target);
        // The compacted file stands in for the database: other accounts keep the access they had.
        if (!AdoptReplacedFile(target, strName)) {
            throw DbError(errPathFileAccess,
                          "The compacted database could not take the mode of the database");
        }
        // A journal left beside the file would be applied to the new file under the old name.
        if (fs::exists(strName + "-wal", ec) || fs::exists(strName + "-journal", ec)) {
            throw DbError(dbErrInUse, "The database " + strName + " is in use");
        }
        int32_t n = 1;
        // A length of 0 or more means the name is in use, even by an empty file. Skipping such
        // names matters because a rename can silently replace an existing file. With -0001 and
        // -0002 present, the new backup is -0003.
        while (FileUtility.FileLength(backupName(strName, n)) >= 0) {
            if (n == kMaxBackupNumber) {
                throw DbError(errPathFileAccess, "Every backup name of the database is taken");
            }
            ++n;
        }
        const std::string backup = backupName(strName, n);
        fs::rename(strName, backup, ec);
        if (ec) {
            throw DbError(errPathFileAccess, "The database could not be renamed: " + ec.message());
        }
        fs::rename(target, strName, ec);
        if (ec) {
            // Puts the original back under its own name. A separate error code is used so that ec
            // still holds the reason for the first failure when the message is built.
            std::error_code back;
            fs::rename(backup, strName, back);
            throw DbError(errPathFileAccess,
                          "The compacted database could not be put in place: " + ec.message());
        }
    } catch (const DbError& e) {
        // Failures up to this point share this clean-up, which removes the unfinished copy. The
        // error is reported through caught, whose call is evaluated before ReportError starts, so
        // Err is already filled.
        fs::remove(target, ec);
        ReportError(what, caught(e), bSilent);
        return false;
    }
    if (!bSilent) {
        MsgBox(
            "Your Database has been successfully Compacted/Repaired and the old version saved in a new file "
            "with a '.BAK' extension",
            MsgBoxStyle::vbInformation, App().Title);
    }
    return true;
}

int32_t FindDatabases(const std::string& strLocation, int32_t lType, std::string& strFirst, int16_t iMax) {
    strFirst.clear();
    int32_t count = 0;
    // Returns true when the search should stop, not when the database matched. Databases that
    // cannot be read or have another type are passed over without a message. With iMax 1 the first
    // match ends the search; with 0 or less it runs to the end.
    const auto counts = [&](const std::string& name, const std::string& path, const std::string& connect) {
        DatabaseInfo info;
        if (ReadDatabaseInfo(path, info, false, connect) != 0 || info.Type != lType) {
            return false;
        }
        if (strFirst.empty()) {
            strFirst = name;
        }
        ++count;
        return iMax > 0 && count >= iMax;
    };

    if (OdbcConnectString::isOdbc(strLocation)) {
        static const std::array<const char*, 4> kSystemDatabases = {"master", "model", "msdb", "tempdb"};
        auto server = OdbcDatabase::connect(OdbcConnectString(strLocation));
        for (const auto& row : server->query("Select * from master..sysdatabases")) {
            const DbValue* value = fieldOf(row, "Name");
            const std::string name = value ? valueText(*value) : std::string();
            bool system = false;
            for (const char* s : kSystemDatabases) {
                system = system || name == s;
            }
            // The server's own databases are ruled out first, which saves opening them: counts
            // makes ReadDatabaseInfo connect anew for each name it is given.
            if (!system && counts(name, name, strLocation)) {
                break;
            }
        }
        return count;
    }

    std::string folder = strLocation;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    int32_t handle = 0;
    std::string name;
    // The search yields bare file names, so the folder is put in front for reading while strFirst
    // receives the name alone. An empty name marks the end.
    FileUtility.FindFirst(folder + "*" + kDatabaseExtension, 0, handle, name);
    while (!name.empty()) {
        if (counts(name, folder + name, "")) {
            break;
        }
        name = FileUtility.FindNext(handle);
    }
    // Reached both after the last file and after an early stop, so the search handle is closed
    // either way.
    CloseFind(handle);
    return count;
}
