/*
 * Tests how a folder of database files turns into a list of stations, and how the list and its
 * entries behave on their own. The folder tests write files of different kinds into a temporary
 * folder, load it into a cDatabaseIDs and compare the entries, or the reasons given for files left
 * out. The remaining tests fill entries and lists by hand or load a single file into an entry.
 * GoogleTest builds a new fixture object for each test, so no files or registry values carry over
 * from one test to the next.
 */
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/station/cDatabaseIDs.h"
#include "tests/server/station/StationDatabaseFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// Makes an entry that has just a key, which is enough for the tests of adding, finding and
// removing.
std::shared_ptr<cDatabaseID> named(const std::string& id) {
    auto entry = std::make_shared<cDatabaseID>();
    entry->id = id;
    return entry;
}

class DatabaseList : public ::testing::Test {
protected:
    TempRegistry m_registry;
    TempFolder m_folder;
};

TEST_F(DatabaseList, ListsExactlyTheStationDatabasesOfAnAcceptedVersion) {
    // The version sits exactly on the limit of 2.605, so this file also shows that the limit
    // itself is accepted.
    station::make(m_folder.file("Accepted.mdb"), 14, 2.605, "Studio A", "2009-05-18 14:05:09");
    station::make(m_folder.file("Older.mdb"), 14, 2.6);
    station::make(m_folder.file("Other.mdb"), 3, 2.7);
    station::make(m_folder.file("Unversioned.mdb"), 14, std::nullopt);
    // Type and version would both be accepted here; the overwritten page is what must keep the
    // file out.
    station::make(m_folder.file("Damaged.mdb"), 14, 2.7);
    station::damage(m_folder.file("Damaged.mdb"));
    station::writeForeign(m_folder.file("Foreign.mdb"));
    station::make(m_folder.file("Zulu.mdb"), 14, 3.0, "Studio Z");
    station::make(m_folder.file("NotListed.mdb"), 14, 3.0);
    // The content is a valid station of version 3.0, so the changed extension alone has to keep it
    // off the list.
    fs::rename(m_folder.file("NotListed.mdb"), m_folder.file("NotListed.mdb.old"));
    // Taken after the damage and before the load, so that the comparison below shows any write
    // made by listing.
    const std::string damagedBefore = readFileBytes(m_folder.file("Damaged.mdb"));

    cDatabaseIDs list;
    list.LoadFromFolder(m_folder.path());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1)->id, "Accepted");
    EXPECT_EQ(list.Item(1)->Name, "Studio A");
    EXPECT_EQ(GeneralUtility.DateToText(DateTimeUtility.DateTimeToDate(list.Item(1)->LastAccess())),
              "2009-05-18 14:05:09");
    EXPECT_EQ(list.Item(2)->id, "Zulu");
    // Zulu.mdb was made without a last access, which has to read as the zero date and not as an
    // error.
    EXPECT_EQ(DateTimeUtility.DateTimeToDate(list.Item(2)->LastAccess()), 0.0);
    EXPECT_EQ(list.Item("zulu"), list.Item(2));

    EXPECT_EQ(readFileBytes(m_folder.file("Damaged.mdb")), damagedBefore) << "listing never repairs";
    EXPECT_FALSE(fs::exists(m_folder.file("Damaged-0001.BAK")));

    list.LoadFromFolder(m_folder.path());
    EXPECT_EQ(list.Count(), 2) << "a second load adds no duplicates";
    // A folder that does not exist leaves the entries of the previous load in place instead of
    // emptying the list.
    list.LoadFromFolder(m_folder.file("missing"));
    EXPECT_EQ(list.Count(), 2);
}

// Every database file of the folder that the list leaves out is named once, with the reason an operator can
// act on.
TEST_F(DatabaseList, NamesEveryLeftOutFileWithItsReason) {
    station::make(m_folder.file("Accepted.mdb"), 14, 3.0);
    station::make(m_folder.file("Older.mdb"), 14, 2.6);
    station::make(m_folder.file("Other.mdb"), 3, 2.7);
    station::make(m_folder.file("Unversioned.mdb"), 14, std::nullopt);
    station::writeForeign(m_folder.file("Foreign.mdb"));
    // Opening the stream creates a file of zero bytes, a case with a reason of its own, unlike
    // text that is no database.
    std::ofstream(m_folder.file("Empty.mdb")).flush();
    // A readable SQLite file with a table but no Description, so it fails on its content and not
    // on reading.
    SqliteDatabase::create(m_folder.file("Plain.mdb"))->execute("CREATE TABLE Notes (Text TEXT)");
    const std::map<std::string, std::string> expected = {
        {"Older.mdb", "Too old a version: 2.6, 2.605 or later is needed"},
        {"Other.mdb", "Not a station database: its type is 3, not 14"},
        {"Unversioned.mdb", "Too old a version: the database has none, 2.605 or later is needed"},
        {"Empty.mdb", "Unable to read the database: the file is empty or missing"},
        {"Plain.mdb", "Not a station database: it has no description"},
    };

    cDatabaseIDs list;
    list.LoadFromFolder(m_folder.path());
    // The second load must not report the files again; a repeated name makes emplace return false
    // in the loop below.
    list.LoadFromFolder(m_folder.path());
    ASSERT_EQ(list.Count(), 1);
    std::map<std::string, std::string> seen;
    for (const auto& leftOut : list.LeftOut()) {
        EXPECT_TRUE(seen.emplace(fs::path(leftOut.file).filename().string(), leftOut.reason).second)
            << leftOut.file << " twice";
    }
    // Subscripting adds an empty text if the file was not reported, and the prefix check then
    // fails. Just the prefix is compared, as the rest of this reason is not fixed by the test.
    const std::string foreign = seen["Foreign.mdb"];
    EXPECT_EQ(foreign.rfind("Unable to read the database: ", 0), 0u) << foreign;
    EXPECT_GT(foreign.size(), std::string("Unable to read the database: ").size());
    // Removed because its full wording is not in the expected map; the remaining names and reasons
    // must match exactly.
    seen.erase("Foreign.mdb");
    EXPECT_EQ(seen, expected);
}

TEST_F(DatabaseList, LoadFromFileLeavesTheObjectAloneForAnyOtherFile) {
    station::make(m_folder.file("Older.mdb"), 14, 2.6);
    cDatabaseID entry;
    // A value that no file supplies, so an assignment made before the file is rejected would show.
    entry.id = "set by caller";
    entry.LoadFromFile(m_folder.file("Older.mdb"));
    entry.LoadFromFile(m_folder.file("Missing.mdb"));
    EXPECT_EQ(entry.id, "set by caller");
    EXPECT_EQ(entry.Name, "");
}

TEST_F(DatabaseList, KeysIgnoreLetterCaseAndIndexesCountFromOne) {
    cDatabaseIDs list;
    EXPECT_TRUE(list.Add(named("Studio")));
    EXPECT_TRUE(list.Add(named("Backup")));
    // Differs from the first key in letter case alone and counts as a duplicate; the refused entry
    // leaves the count at 2.
    EXPECT_FALSE(list.Add(named("STUDIO")));
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_EQ(list.Count(), 2);
    // With two entries the valid positions are 1 and 2, so 0 and 3 test both sides of the range
    // and give null.
    EXPECT_EQ(list.Item(0), nullptr);
    EXPECT_EQ(list.Item(3), nullptr);
    EXPECT_EQ(list.Item("none"), nullptr);
    EXPECT_EQ(list.Item(1)->id, "Studio");
    EXPECT_FALSE(list.Remove("none"));
    EXPECT_TRUE(list.Remove("studio"));
    // Positions close up after a removal: Backup moves from 2 to 1.
    EXPECT_EQ(list.Item(1)->id, "Backup");
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(DatabaseList, SerialisationRoundTrips) {
    cDatabaseID entry;
    entry.id = "Studio";
    // Quotes, spaces and an equals sign are the characters the serialised form itself uses, so
    // they must survive being written and read back.
    entry.Name = "Studio \"A\" = main";
    tyDateTime when;
    DateTimeUtility.DateToDateTime(GeneralUtility.TextToDate("2009-05-18 14:05:09"), when);
    entry.LastAccess(when);

    cDatabaseID copy;
    copy.Serialisation(entry.Serialisation());
    EXPECT_EQ(copy.id, "Studio");
    EXPECT_EQ(copy.Name, entry.Name);
    EXPECT_EQ(copy.LastAccess().Day, when.Day);
    EXPECT_FLOAT_EQ(copy.LastAccess().Seconds, when.Seconds);

    // The object is reused on purpose: it still holds the date from above, which a text without
    // that field has to reset.
    copy.Serialisation("name=\"x\" id=\"y\"");
    EXPECT_EQ(copy.LastAccess().Day, 0) << "no lastaccess reads as the zero date";
    EXPECT_EQ(copy.LastAccess().Seconds, 0.0f);
}

} // namespace
