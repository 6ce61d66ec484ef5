/*
 * Tests the functions that create, read, compact and find station databases, and the settings
 * lookup, using real SQLite files in a temporary folder and ODBC connect strings. A typical test
 * builds a file, runs one function on it, then checks the result code, the bytes and names of the
 * files left behind, and the messages shown. Messages reach either a sink installed by the fixture
 * or a scripted presenter installed by the test. Both hooks are global, so the fixture clears them
 * after each test.
 */
#include "platform/db/OdbcConnectString.h"
#include "platform/db/OdbcDatabase.h"
#include "platform/db/SqliteDatabase.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/station/DAO_DatabaseFunctions.h"
#include "tests/server/station/StationDatabaseFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Answers every box with a fixed button and keeps what was asked.
class ScriptedBoxes : public MessageBoxPresenter {
public:
    explicit ScriptedBoxes(int32_t answer) : m_answer(answer) {}
    // Records the prompt before answering, so a test can check how many boxes appeared, in which
    // order and with what text. Every box gets the same answer, even when a run shows several.
    int32_t present(const std::string& prompt, int32_t, const std::string&) override {
        prompts.push_back(prompt);
        return m_answer;
    }
    // Public because a test keeps its own shared pointer after handing the presenter over, and
    // reads the prompts through it.
    std::vector<std::string> prompts;

private:
    int32_t m_answer;
};

// Plays a user who cancels. The cancel is visible in the return value only if the caller has set
// CancelError; otherwise ShowOpen gives 0 and leaves Filename untouched. The counter proves that
// the dialog was really opened.
class CancellingDialog : public cCommonDialog {
public:
    int32_t ShowOpen() override {
        ++shown;
        return CancelError ? 32755 : 0;
    }
    int shown = 0;
};

// Plays a user who picks one fixed file: the path lands in Filename and 0 reports success,
// whatever filter or folder the caller has set.
class PickingDialog : public cCommonDialog {
public:
    explicit PickingDialog(std::string path) : m_path(std::move(path)) {}
    int32_t ShowOpen() override {
        Filename = m_path;
        return 0;
    }

private:
    std::string m_path;
};

class DatabaseFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds a pointer to this fixture, so the sink must be removed before the
        // fixture is destroyed. TearDown does that, and it also runs when an ASSERT ends a test
        // early.
        setHeadlessMessageSink([this](const std::string& prompt, int32_t) { m_boxes.push_back(prompt); });
    }
    void TearDown() override {
        // Tests install presenters and description prompts without removing them. Resetting them
        // here keeps one test's scripted answers out of the next.
        setMessageBoxPresenter(nullptr);
        setHeadlessMessageSink(nullptr);
        setDatabaseDescriptionPrompt(nullptr);
    }
    // Lists the names directly inside the folder, without descending. They are sorted because
    // directory_iterator gives no fixed order, and callers compare the result with a literal list.
    std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempRegistry m_registry;
    TempFolder m_folder;
    // Prompts that reached the headless sink, in the order shown. Tests with a ScriptedBoxes
    // presenter look at that object's prompts instead.
    std::vector<std::string> m_boxes;
    TraceCapture m_trace;
};

TEST_F(DatabaseFunctions, PrepareCreatesAStationDatabaseWithItsDescriptionRow) {
    // The parent folder does not exist and the name has no extension: creation has to make the
    // folder and append ".mdb". The padded description below must come back trimmed.
    const std::string path = m_folder.file("new folder/Studio");
    std::string description = "  Studio  ";
    ASSERT_EQ(PrepareDatabase(path, StationDatabaseType, true, description, ""), 0);
    EXPECT_TRUE(m_boxes.empty()) << "silent creation asks nothing";
    ASSERT_TRUE(fs::exists(path + ".mdb"));

    DatabaseInfo info;
    // Reading takes the same path without its extension, while FullPath and FileName report the
    // completed name.
    ASSERT_EQ(ReadDatabaseInfo(path, info, false, ""), 0);
    EXPECT_EQ(info.Description, "Studio");
    EXPECT_EQ(info.Type, 14);
    // A new row holds no version and no access date yet, and both read as zero rather than as an
    // error.
    EXPECT_EQ(info.Version, 0.0f);
    EXPECT_EQ(info.LastAccessed, 0.0);
    EXPECT_EQ(info.FullPath, path + ".mdb");
    EXPECT_EQ(info.FileName, "Studio.mdb");
    EXPECT_EQ(info.Folder, m_folder.file("new folder"));
    EXPECT_FALSE(info.EngineVersion.empty());
    EXPECT_FALSE(info.IsODBC);
    EXPECT_EQ(info.ConnectString, "");
}

TEST_F(DatabaseFunctions, AnEmptyFileOfThatNameIsReplacedByANewDatabase) {
    const std::string path = m_folder.file("Studio.mdb");
    // The temporary stream creates a file of zero bytes and closes it at the end of the statement,
    // so nothing holds the file when PrepareDatabase replaces it.
    std::ofstream{path};
    std::string description = "Studio";
    ASSERT_EQ(PrepareDatabase(path, 14, true, description, ""), 0);
    DatabaseInfo info;
    ASSERT_EQ(ReadDatabaseInfo(path, info, false, ""), 0);
    EXPECT_EQ(info.Description, "Studio");
}

TEST_F(DatabaseFunctions, DecliningTheCreationCreatesNothing) {
    auto boxes = std::make_shared<ScriptedBoxes>(MsgBoxResult::vbNo);
    setMessageBoxPresenter(boxes);
    std::string description = "Studio";
    // Not silent, so the question is asked and its "No" gives -1. The missing parent folder must
    // still be missing afterwards, which means the question has to come before any folder is made.
    EXPECT_EQ(PrepareDatabase(m_folder.file("sub/Studio"), 14, false, description, ""), -1);
    ASSERT_EQ(boxes->prompts.size(), 1u);
    EXPECT_EQ(boxes->prompts[0], "The database " + m_folder.file("sub/Studio.mdb") +
                                     " does not exist. Would you like to create it?");
    EXPECT_FALSE(fs::exists(m_folder.file("sub")));
}

// The order of sources is the caller's text, then the prompt unless silent, then the fixed
// fallback. In the first case the prompt would answer "Prompted", yet silent mode goes straight to
// the fallback.
TEST_F(DatabaseFunctions, TheNewRowsDescriptionComesFromTheCallerThePromptOrTheFallback) {
    struct Case {
        const char* name;
        bool silent;
        std::string given;
        std::string answer;
        std::string expected;
    };
    const Case cases[] = {
        {"silent without a description", true, "", "Prompted", "You have to have a title!"},
        {"asked", false, "", "Prompted", "Prompted"},
        {"asked but no answer", false, "", "", "You have to have a title!"},
        {"given", false, "Given", "Prompted", "Given"},
    };
    int n = 0;
    for (const auto& c : cases) {
        setDatabaseDescriptionPrompt([&](const std::string& prompt) {
            EXPECT_EQ(prompt, "Please enter a suitable description for this database");
            return c.answer;
        });
        // Each case needs its own file, db1 to db4, because a database that already has a row
        // keeps its description.
        const std::string path = m_folder.file("db" + std::to_string(++n));
        std::string description = c.given;
        ASSERT_EQ(PrepareDatabase(path, 14, c.silent, description, ""), 0) << c.name;
        DatabaseInfo info;
        ReadDatabaseInfo(path, info, false, "");
        EXPECT_EQ(info.Description, c.expected) << c.name;
        // The description parameter works both ways: the text finally chosen is written back to
        // the caller's variable.
        EXPECT_EQ(description, c.expected) << c.name;
    }
}

TEST_F(DatabaseFunctions, PrepareAddsMissingFieldsAndTheIndexWithoutChangingTheRow) {
    const std::string path = m_folder.file("Old.mdb");
    {
        // The inner block releases this handle before PrepareDatabase opens the same file.
        auto db = SqliteDatabase::create(path);
        // Only two of the six expected fields exist and there is no index, so PrepareDatabase has
        // to add the rest to a table already in use.
        db->execute("CREATE TABLE \"Description\" (\"Description\" VARCHAR(200), \"Type\" INTEGER)");
        db->execute("INSERT INTO \"Description\" VALUES ('Old studio', 3)");
        // A table of the playout system's own lives in the same file.
        db->execute("CREATE TABLE \"LogItems\" (\"Reference\" REAL)");
    }
    std::string description = "New studio";
    // Both the description and type 14 differ from the stored row. The checks below show that the
    // stored "Old studio" and 3 win, and that no second row is added.
    ASSERT_EQ(PrepareDatabase(path, 14, true, description, ""), 0);

    auto db = SqliteDatabase::open(path);
    for (const char* field :
         {"Description", "Version", "Type", "LastAccessed", "LastAccessedSoftware", "LastBackup"}) {
        EXPECT_NO_THROW(db->field("Description", field)) << field;
    }
    EXPECT_EQ(db->field("Description", "LastBackup").Size, 200);
    EXPECT_EQ(db->indexField("Description", "Main"), "Description");
    const auto rows = db->rows("Description");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(valueText(*fieldOf(rows[0], "Description")), "Old studio");
    EXPECT_EQ(valueText(*fieldOf(rows[0], "Type")), "3");
    EXPECT_TRUE(db->tableExists("LogItems"));
}

TEST_F(DatabaseFunctions, PrepareReportsAFileThatIsNoDatabase) {
    const std::string path = m_folder.file("Foreign.mdb");
    station::writeForeign(path);
    const std::string before = readFileBytes(path);
    std::string description = "Studio";
    // Silent mode suppresses questions but not this error: one box still appears. The file's bytes
    // must stay the same, unlike an empty file, which is replaced.
    EXPECT_EQ(PrepareDatabase(path, 14, true, description, ""), dbErrNotADatabase);
    ASSERT_EQ(m_boxes.size(), 1u);
    // Searching with rfind from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message open.
    EXPECT_EQ(m_boxes[0].rfind("There was a problem opening the database " + path, 0), 0u) << m_boxes[0];
    EXPECT_EQ(readFileBytes(path), before);
}

TEST_F(DatabaseFunctions, ReadDatabaseInfoOfFilesThatCannotBeRead) {
    station::make(m_folder.file("Damaged.mdb"), 14, 2.7);
    station::damage(m_folder.file("Damaged.mdb"));
    station::writeForeign(m_folder.file("Foreign.mdb"));
    { auto db = SqliteDatabase::create(m_folder.file("NoTable.mdb")); }
    struct Case {
        const char* name;
        int16_t result;
    };
    // Each way of failing has its own result: -1 for a file that does not exist, and an engine
    // error number for one that exists but cannot be used.
    const Case cases[] = {
        {"Missing", -1},
        {"Foreign", dbErrNotADatabase},
        {"Damaged", dbErrDamaged},
        {"NoTable", dbErrNoTable},
    };
    for (const auto& c : cases) {
        const std::string path = m_folder.file(std::string(c.name) + ".mdb");
        const std::string before = readFileBytes(path);
        DatabaseInfo info;
        info.Description = "left over";
        EXPECT_EQ(ReadDatabaseInfo(path, info, false, ""), c.result) << c.name;
        // After a failed read FullPath is empty and Type is 0, so neither can be mistaken for
        // details of a real database.
        EXPECT_EQ(info.FullPath, "") << c.name;
        EXPECT_EQ(info.Type, 0) << c.name;
        EXPECT_EQ(readFileBytes(path), before) << c.name << " is never changed by reading";
    }
    EXPECT_TRUE(m_boxes.empty());
    // Missing.mdb is not in the list, so reading does not create the file it was asked about.
    EXPECT_EQ(filesIn(m_folder.path()),
              (std::vector<std::string>{"Damaged.mdb", "Foreign.mdb", "NoTable.mdb"}))
        << "nothing repaired, no backup made";
    // With messages turned off, the trace is where the damage can still be noticed.
    EXPECT_NE(m_trace.Text().find("Damaged.mdb is damaged"), std::string::npos);

    DatabaseInfo info;
    EXPECT_EQ(ReadDatabaseInfo(m_folder.file("Damaged"), info, true, ""), dbErrDamaged);
    ASSERT_EQ(m_boxes.size(), 1u) << "shown only when asked to";
    EXPECT_EQ(m_boxes[0].rfind("There was a problem opening", 0), 0u);
}

// LastAccessed is stored as text. Text that is no date gives 0.0 without failing the read, and the
// other fields are still filled in.
TEST_F(DatabaseFunctions, ReadDatabaseInfoTakesOnlyADateAsLastAccessed) {
    station::make(m_folder.file("Dated.mdb"), 14, 2.605, "Dated", "2009-05-18 14:05:09");
    station::make(m_folder.file("Undated.mdb"), 14, 2.605, "Undated", "last Tuesday");
    DatabaseInfo info;
    ASSERT_EQ(ReadDatabaseInfo(m_folder.file("Dated"), info, false, ""), 0);
    EXPECT_EQ(GeneralUtility.DateToText(info.LastAccessed), "2009-05-18 14:05:09");
    EXPECT_FLOAT_EQ(info.Version, 2.605f);
    // The same info object still holds the date from the first read, so the 0.0 below shows that
    // the old value is overwritten and not just left alone.
    ASSERT_EQ(ReadDatabaseInfo(m_folder.file("Undated"), info, false, ""), 0);
    EXPECT_EQ(info.LastAccessed, 0.0);
    EXPECT_EQ(info.Description, "Undated");
}

TEST_F(DatabaseFunctions, AnEmptyDescriptionTableReadsAsNoStationDatabase) {
    const std::string path = m_folder.file("Empty.mdb");
    {
        auto db = SqliteDatabase::create(path);
        db->createTable("Description", {"Description", dbText, 200});
        db->appendField("Description", {"Type", dbLong, 0});
    }
    DatabaseInfo info;
    // A table without rows is not an error: the result is 0 and only Type 0 tells the caller that
    // this is no station database. The message appears only when the third argument asks for it.
    EXPECT_EQ(ReadDatabaseInfo(path, info, false, ""), 0);
    EXPECT_EQ(info.Type, 0);
    EXPECT_EQ(info.Description, "");
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ReadDatabaseInfo(path, info, true, ""), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "There was no Description information in the database.\n\n" + path +
                              "\n\nPlease contact Korrin Ltd.");
}

// The description is read before the type, so the missing field stops the read halfway:
// Description is already filled while Type and FullPath are not. Callers must check the result
// before using info. No box appears even though messages were asked for.
TEST_F(DatabaseFunctions, ADescriptionRowWithoutItsTypeFieldGivesTheErrorWithoutAMessage) {
    const std::string path = m_folder.file("NoType.mdb");
    {
        auto db = SqliteDatabase::create(path);
        db->createTable("Description", {"Description", dbText, 200});
        db->insertRow("Description", {{"Description", std::string("Studio")}});
    }
    DatabaseInfo info;
    EXPECT_EQ(ReadDatabaseInfo(path, info, true, ""), dbErrNotInCollection);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(info.Description, "Studio") << "what was read before the error stays";
    EXPECT_EQ(info.Type, 0);
    EXPECT_EQ(info.FullPath, "");
}

TEST_F(DatabaseFunctions, GetDatabaseSettingFindsTheItemCutToItsFieldSize) {
    const std::string path = m_folder.file("Settings.mdb");
    auto db = SqliteDatabase::create(path);
    // Item holds 10 characters, which sets the length a looked-up name is cut to. "StationName"
    // has 11, so it is searched as "StationNam", the form stored below.
    db->createTable("Settings", {"Item", dbText, 10});
    db->appendField("Settings", {"Value", dbText, 200});
    db->createIndex("Settings", "Main", "Item", true);
    db->insertRow("Settings", {{"Item", std::string("StationNam")}, {"Value", std::string("Radio One")}});
    db->insertRow("Settings", {{"Item", std::string("Quote\"d")}, {"Value", std::string("q")}});

    // In DAO a table recordset is searched through an index and a dynaset through a criteria
    // string. Both must give the same answers, including for an item with a double quote in its
    // name.
    for (const int32_t type : {dbOpenTable, dbOpenDynaset}) {
        Recordset rs(*db, "Settings", type);
        const DbValue zero = int64_t{0};
        // An item that is not there gives the caller's default back unchanged.
        EXPECT_EQ(GetDatabaseSetting(&rs, "BeenSet", zero), zero) << type;
        EXPECT_EQ(valueText(GetDatabaseSetting(&rs, "StationName", zero)), "Radio One") << type;
        // Upper and lower case make no difference to the match.
        EXPECT_EQ(valueText(GetDatabaseSetting(&rs, "stationnam", zero)), "Radio One") << type;
        EXPECT_EQ(valueText(GetDatabaseSetting(&rs, "Quote\"d", zero)), "q") << type;
        // An empty item name, like the null recordset below, gives Null and not the default. The
        // default is kept for lookups that could be made but found nothing, such as in the emptied
        // table at the end.
        EXPECT_TRUE(isNull(GetDatabaseSetting(&rs, "", zero))) << type;
    }
    EXPECT_TRUE(isNull(GetDatabaseSetting(nullptr, "StationName", int64_t{0})));

    db->execute("DELETE FROM \"Settings\"");
    Recordset empty(*db, "Settings", dbOpenDynaset);
    EXPECT_EQ(valueText(GetDatabaseSetting(&empty, "StationName", std::string("none"))), "none");
}

TEST_F(DatabaseFunctions, CompactionKeepsTheOldFileAsTheNextNumberedBackup) {
    const std::string path = m_folder.file("Station.mdb");
    station::make(path, 14, 2.605, "Station");
    // Number 0001 is taken, so the new backup must become 0002 and leave the older one untouched.
    std::ofstream(m_folder.file("Station-0001.BAK")) << "an older backup";
    // Read before compacting, since afterwards the path names the rebuilt file and only the backup
    // should still have these bytes.
    const std::string before = readFileBytes(path);

    ASSERT_TRUE(CompactRepairDatabase(path, nullptr, "", true));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(readFileBytes(m_folder.file("Station-0001.BAK")), "an older backup");
    EXPECT_EQ(readFileBytes(m_folder.file("Station-0002.BAK")), before);
    EXPECT_EQ(filesIn(m_folder.path()),
              (std::vector<std::string>{"Station-0001.BAK", "Station-0002.BAK", "Station.mdb"}));
    DatabaseInfo info;
    ASSERT_EQ(ReadDatabaseInfo(path, info, false, ""), 0);
    EXPECT_EQ(info.Description, "Station");
}

// The compacted file takes the place of the database and so its mode, and (as root, where the file belongs
// to another account) its owner and group; the backup keeps its own. The umask would give neither of these
// modes to a new file.
TEST_F(DatabaseFunctions, CompactionKeepsTheDatabasesModeOwnerAndGroup) {
    // The umask belongs to the whole process. The destructor puts the old one back even when an
    // ASSERT leaves the test early. With 027 a file asked for as 0666 comes out as 0640, which
    // differs from both 0664 and 0644, so a matching mode must have been copied on purpose.
    struct Umask {
        mode_t old;
        ~Umask() { ::umask(old); }
    } restore{::umask(027)};
    struct Case {
        const char* name;
        fs::perms mode;
        bool damaged;
    } cases[] = {
        {"shared with the group", static_cast<fs::perms>(0664), false},
        {"readable by all", static_cast<fs::perms>(0644), false},
        {"damaged and repaired", static_cast<fs::perms>(0664), true},
    };
    for (const auto& c : cases) {
        const std::string path = m_folder.file("Station.mdb");
        station::make(path, 14, 2.605, "Station");
        if (c.damaged) {
            station::damage(path);
        }
        // Set after the file is built and damaged, so the mode under test is the last thing
        // applied before compaction.
        fs::permissions(path, c.mode, fs::perm_options::replace);
        const bool root = ::geteuid() == 0;
        // Only root can give a file to another account, so the ownership checks run only then. The
        // mode checks run for every account.
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        ASSERT_TRUE(CompactRepairDatabase(path, nullptr, "", true)) << c.name;
        EXPECT_EQ(fs::status(path).permissions(), c.mode) << c.name;
        if (root) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u) << c.name;
            EXPECT_EQ(st.st_gid, 65534u) << c.name;
        }
        EXPECT_EQ(fs::status(m_folder.file("Station-0001.BAK")).permissions(), c.mode) << c.name;
        // Removing both files lets the next case build a fresh database and find its backup under
        // number 0001 again.
        fs::remove(path);
        fs::remove(m_folder.file("Station-0001.BAK"));
    }
}

TEST_F(DatabaseFunctions, CompactionRepairsADamagedFileWhenAsked) {
    const std::string path = m_folder.file("Station.mdb");
    station::make(path, 14, 2.605, "Station");
    station::damage(path);
    const std::string before = readFileBytes(path);
    auto boxes = std::make_shared<ScriptedBoxes>(MsgBoxResult::vbYes);
    setMessageBoxPresenter(boxes);

    // Not silent, so two boxes appear: the confirmation, whose "Yes" lets the work go on, and then
    // the success message. The backup keeps the damaged bytes exactly as they were.
    ASSERT_TRUE(CompactRepairDatabase(path, nullptr, "", false));
    ASSERT_EQ(boxes->prompts.size(), 2u);
    EXPECT_NE(boxes->prompts[0].find("Are you sure you want to continue compacting/repairing:\n\n\t" + path),
              std::string::npos);
    EXPECT_EQ(boxes->prompts[1], "Your Database has been successfully Compacted/Repaired and the old version "
                                 "saved in a new file with a '.BAK' extension");
    EXPECT_EQ(readFileBytes(m_folder.file("Station-0001.BAK")), before);
    DatabaseInfo info;
    EXPECT_EQ(ReadDatabaseInfo(path, info, false, ""), 0) << "the rebuilt file reads again";
}

TEST_F(DatabaseFunctions, CompactionFailuresLeaveTheFileAsItWas) {
    const std::string foreign = m_folder.file("Foreign.mdb");
    station::writeForeign(foreign);
    const std::string open = m_folder.file("Open.mdb");
    station::make(open, 14, 2.605);
    // This handle stays open until the test ends, so the database is in use while compaction is
    // tried and must be refused.
    auto holder = SqliteDatabase::open(open);
    const std::string openBefore = readFileBytes(open);

    EXPECT_FALSE(CompactRepairDatabase(foreign, nullptr, "", true));
    EXPECT_FALSE(CompactRepairDatabase(open, nullptr, "", true));
    EXPECT_TRUE(m_boxes.empty()) << "silent failures show nothing";
    EXPECT_NE(m_trace.Text().find("There was a problem Compacting/Repairing the database: " + foreign),
              std::string::npos);
    EXPECT_NE(m_trace.Text().find("There was a problem Compacting/Repairing the database: " + open),
              std::string::npos);
    EXPECT_EQ(readFileBytes(open), openBefore);
    // Looking at the whole folder catches leftovers under any name, whatever a temporary file
    // might be called.
    EXPECT_EQ(filesIn(m_folder.path()), (std::vector<std::string>{"Foreign.mdb", "Open.mdb"}))
        << "no backup and no temporary file left";
}

TEST_F(DatabaseFunctions, CompactionAsksFirstAndTakesTheDialogsChoice) {
    const std::string path = m_folder.file("Station.mdb");
    station::make(path, 14, 2.605);

    CancellingDialog cancelling;
    // With an empty path the dialog supplies the file. The checks below show that title, filter
    // and start folder are filled in, with a slash added to the folder.
    EXPECT_FALSE(CompactRepairDatabase("", &cancelling, m_folder.path(), false));
    EXPECT_EQ(cancelling.shown, 1);
    EXPECT_EQ(cancelling.DialogTitle, "Select Database to Compact");
    EXPECT_EQ(cancelling.Filter, "Databases|*.MDB");
    EXPECT_EQ(cancelling.InitDir, m_folder.path() + "/");
    EXPECT_TRUE(m_boxes.empty()) << "a cancelled dialog shows no message";
    // With neither a path nor a dialog there is nothing to compact, so the call just returns
    // false.
    EXPECT_FALSE(CompactRepairDatabase("", nullptr, m_folder.path(), false));

    auto boxes = std::make_shared<ScriptedBoxes>(MsgBoxResult::vbNo);
    setMessageBoxPresenter(boxes);
    PickingDialog picking(path);
    // Picking a file is not yet consent: the confirmation still follows, and its "No" leaves the
    // database without a backup.
    EXPECT_FALSE(CompactRepairDatabase("", &picking, m_folder.path(), false));
    EXPECT_EQ(boxes->prompts.size(), 1u);
    EXPECT_FALSE(fs::exists(m_folder.file("Station-0001.BAK")));
    // The presenter would still answer "No", so success here shows that silent mode skips the
    // question while still taking the path from the dialog.
    EXPECT_TRUE(CompactRepairDatabase("", &picking, m_folder.path(), true));
    EXPECT_TRUE(fs::exists(m_folder.file("Station-0001.BAK")));
}

TEST_F(DatabaseFunctions, FindDatabasesCountsStationDatabasesUpToTheMaximum) {
    // A station database without a version still counts. It is also made before "A Station.MDB",
    // so the expected first name must come from sorting and not from the order of creation.
    station::make(m_folder.file("B Station.mdb"), 14, std::nullopt);
    station::make(m_folder.file("A Station.MDB"), 14, 2.7);
    station::make(m_folder.file("C Other.mdb"), 3, 2.7);
    station::writeForeign(m_folder.file("D Foreign.mdb"));
    // This one has the right type but is damaged, so it is left out of the count.
    station::make(m_folder.file("E Damaged.mdb"), 14, 2.7);
    station::damage(m_folder.file("E Damaged.mdb"));
    std::ofstream(m_folder.file("F Notes.txt")) << "x";

    struct Case {
        std::string folder;
        int16_t max;
        int32_t count;
    };
    // A maximum of 0 means no limit. Two files qualify, so 0 and 2 both give 2, while 1 stops
    // after the first. A trailing slash on the folder changes nothing, and a missing folder counts
    // as 0.
    const Case cases[] = {
        {m_folder.path(), 0, 2}, {m_folder.path() + "/", 0, 2}, {m_folder.path(), 2, 2},
        {m_folder.path(), 1, 1}, {m_folder.path() + "/", 1, 1}, {m_folder.file("missing"), 0, 0},
    };
    for (const auto& c : cases) {
        std::string first = "stale";
        EXPECT_EQ(FindDatabases(c.folder, 14, first, c.max), c.count) << c.folder << " max " << c.max;
        // The name passed in is "stale", so an empty result shows that it is cleared when nothing
        // is found.
        EXPECT_EQ(first, c.count ? "A Station.MDB" : "") << c.folder;
    }
    std::string first;
    EXPECT_EQ(FindDatabases(m_folder.path(), 3, first, 0), 1);
    EXPECT_EQ(first, "C Other.mdb");
    EXPECT_FALSE(fs::exists(m_folder.file("E Damaged-0001.BAK"))) << "finding never repairs";
}

// The three functions report a failed connection differently: FindDatabases throws,
// ReadDatabaseInfo returns -1 and PrepareDatabase returns the error number. FindDatabases clears
// the name before it throws, so no stale name survives.
TEST_F(DatabaseFunctions, OdbcFailuresReachTheCaller) {
    std::string first = "stale";
    EXPECT_THROW(FindDatabases("ODBC;DSN=NoSuchSourceHere", 14, first, 0), DbError);
    EXPECT_EQ(first, "");
    EXPECT_THROW(FindDatabases("ODBC;DSN=x;LoadExt=/tmp/evil.so", 14, first, 0), DbError);

    DatabaseInfo info;
    EXPECT_EQ(ReadDatabaseInfo("Studio", info, false, "ODBC;DSN=NoSuchSourceHere"), -1);
    std::string description = "Studio";
    EXPECT_EQ(PrepareDatabase("Studio", 14, true, description, "ODBC;DSN=NoSuchSourceHere"),
              dbErrOdbcConnectFailed);
    // A connect string with LoadExt is turned down as an invalid argument, a different number from
    // the failed connection above.
    EXPECT_EQ(PrepareDatabase("Studio", 14, true, description, "ODBC;DSN=x;LoadExt=/tmp/evil.so"),
              dbErrInvalidArgument);
    EXPECT_TRUE(m_boxes.empty()) << "the creation step on a server shows no message";
}

TEST_F(DatabaseFunctions, ServerStepsThatNeedSqlServerFailWithTheEnginesNumber) {
    const std::string connect = "ODBC;Driver=SQLite3;NoCreat=0;Database=" + m_folder.file("server.db");
    try {
        // A trial connection: if it cannot be made, the test is skipped, because the failures
        // below would then come from connecting and not from the server steps.
        OdbcDatabase::connect(OdbcConnectString(connect));
    } catch (const DbError&) {
        GTEST_SKIP() << "the SQLite ODBC driver is not registered";
    }
    // The SQLite driver has no server catalog and no CREATE DATABASE: the steps fail as on a server that
    // refuses them.
    std::string first = "stale";
    EXPECT_THROW(FindDatabases(connect, 14, first, 0), DbError);
    DatabaseInfo info;
    // Messages are asked for here, yet a server failure gives only -1 and no box.
    EXPECT_EQ(ReadDatabaseInfo("Studio", info, true, connect), -1);
    std::string description = "Studio";
    // The connection itself works here, so the number is that of a failed call and not of a failed
    // connection.
    EXPECT_EQ(PrepareDatabase("Studio", 14, true, description, connect), dbErrOdbcCallFailed);
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
