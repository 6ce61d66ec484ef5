/*
 * Tests the SQLite database class on real files: opening, schema, rows, damage, compaction and
 * locking. Each test works in its own temporary folder and compares failures by the number errorOf
 * extracts from a DbError. The damage tests create a database, let it close, overwrite a table's
 * root page through damageTable and then open or compact the file. Inner blocks set those steps
 * apart, because a handle stays open until its scope ends.
 */
#include "platform/db/SqliteDatabase.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

int32_t errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

// Overwrites the table's first page, so that reading it fails as a damaged file does.
void damageTable(const std::string& path, const std::string& table) {
    int64_t page = 0;
    {
        // The block closes the database before the file is written behind its back. The table must
        // exist, as the first column of the first row is taken unchecked.
        auto db = SqliteDatabase::open(path);
        page = std::get<int64_t>(
            db->query("SELECT rootpage FROM sqlite_master WHERE name = ?", {table})[0][0].second);
    }
    // Opening for input as well as output keeps the existing content; output alone would empty the
    // file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page 3 starts at byte (3 - 1) * 4096 = 8192. This relies on
    // the file having 4096-byte pages.
    f.seekp((page - 1) * 4096);
    const std::string junk(4096, '\xEE');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// GoogleTest builds a new fixture object for each test, so the tests can reuse names such as
// "s.mdb" without meeting each other's files.
class SqliteDatabaseTest : public ::testing::Test {
protected:
    TempFolder m_folder;
};

TEST_F(SqliteDatabaseTest, MapsOpenFailuresToTheEngineNumbers) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened as a database.
    std::ofstream(m_folder.file("text.mdb"))
        << "Not a database, just some text that is long enough to look at.";
    std::ofstream(m_folder.file("empty.mdb"));
    EXPECT_EQ(errorOf([&] { SqliteDatabase::open(m_folder.file("missing.mdb")); }), dbErrCannotOpen);
    EXPECT_EQ(errorOf([&] { SqliteDatabase::open(m_folder.file("text.mdb")); }), dbErrNotADatabase);
}

TEST_F(SqliteDatabaseTest, KeepsFieldSizesAndPerTableIndexNames) {
    auto db = SqliteDatabase::create(m_folder.file("s.mdb"));
    db->createTable("Description", {"Description", dbText, 200});
    db->appendField("Description", {"Version", dbSingle, 0});
    db->appendField("Description", {"Type", dbLong, 0});
    db->createTable("Settings", {"Item", dbText, 50});
    // SQLite keeps index names unique across a whole database, yet both tables get an index called
    // "Main" here. The lookups below must still find the right one by table.
    db->createIndex("Description", "Main", "Description", true);
    db->createIndex("Settings", "Main", "Item", true);

    // The field was created as "Description", so this also shows that names are looked up without
    // regard to case.
    EXPECT_EQ(db->field("Description", "description").Size, 200);
    EXPECT_EQ(db->field("Description", "Version").Type, dbSingle);
    EXPECT_EQ(db->field("Description", "Type").Type, dbLong);
    EXPECT_EQ(errorOf([&] { db->field("Description", "LastBackup"); }), dbErrNotInCollection);
    EXPECT_EQ(db->indexField("Settings", "Main"), "Item");
    EXPECT_TRUE(db->indexExists("Description", "main"));
    EXPECT_FALSE(db->indexExists("Description", "Other"));
    EXPECT_EQ(errorOf([&] { db->rows("Logs"); }), dbErrNoTable);
}

TEST_F(SqliteDatabaseTest, AQuotedNameIsOneIdentifierWhateverItHolds) {
    auto db = SqliteDatabase::create(m_folder.file("s.mdb"));
    // Unquoted, the dot would separate a schema from a table, and an inner double quote would end
    // the identifier unless doubled.
    for (const std::string name : {"Studio.2009", "It's \"A\""}) {
        db->execute("CREATE TABLE " + Database::quoteName(name) + " (x INTEGER)");
        EXPECT_TRUE(db->tableExists(name)) << name;
    }
}

TEST_F(SqliteDatabaseTest, ValuesTravelAsParametersNeverAsSql) {
    auto db = SqliteDatabase::create(m_folder.file("s.mdb"));
    db->createTable("Settings", {"Item", dbText, 50});
    db->appendField("Settings", {"Value", dbText, 200});
    // Pasted into a statement between single quotes, this text would close the literal and drop
    // the table. As a parameter it is just a value to store and find.
    const std::string hostile = "x'); DROP TABLE \"Settings\"; --";
    db->insertRow("Settings", {{"Item", hostile}, {"Value", std::string("v")}});
    const auto found = db->rowsWhere("Settings", "Item", hostile);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(valueText(*fieldOf(found[0], "Value")), "v");
    EXPECT_EQ(db->rowsWhere("Settings", "Item", std::string("X'); DROP TABLE \"SETTINGS\"; --")).size(), 1u)
        << "text compares without regard to case";
}

TEST_F(SqliteDatabaseTest, ReportsADamagedTableAsDamaged) {
    const std::string path = m_folder.file("s.mdb");
    {
        auto db = SqliteDatabase::create(path);
        db->createTable("Description", {"Description", dbText, 200});
        db->insertRow("Description", {{"Description", std::string("Studio")}});
    }
    damageTable(path, "Description");
    auto db = SqliteDatabase::open(path);
    // Opening succeeds because the header and schema on page 1 are untouched; the damage shows
    // when the table's own page is read.
    EXPECT_EQ(errorOf([&] { db->rows("Description"); }), dbErrDamaged);
}

TEST_F(SqliteDatabaseTest, CompactionRebuildsWhatCanBeReadOfADamagedFile) {
    const std::string path = m_folder.file("s.mdb");
    {
        auto db = SqliteDatabase::create(path);
        db->createTable("Description", {"Description", dbText, 200});
        db->insertRow("Description", {{"Description", std::string("Studio")}});
        db->createTable("Logs", {"Title", dbText, 200});
        // Five short rows fit on the table's single root page, so the overwrite below destroys
        // them all. That is why the end of the test asks only that "Logs" exists and can be read,
        // not that it has rows.
        for (int i = 0; i < 5; ++i) {
            db->insertRow("Logs", {{"Title", std::string("item ") + std::to_string(i)}});
        }
    }
    damageTable(path, "Logs");
    const std::string target = m_folder.file("t.mdb");
    SqliteDatabase::compactInto(path, target);
    auto db = SqliteDatabase::open(target);
    const auto rows = db->rows("Description");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(valueText(rows[0][0].second), "Studio");
    EXPECT_TRUE(db->tableExists("Logs"));
    EXPECT_NO_THROW(db->rows("Logs"));
}

TEST_F(SqliteDatabaseTest, NeverRebuildsAFileThatIsNoDatabase) {
    const std::string path = m_folder.file("text.mdb");
    std::ofstream(path) << "Not a database, just some text that is long enough to look at.";
    EXPECT_EQ(errorOf([&] { SqliteDatabase::compactInto(path, m_folder.file("t.mdb")); }), dbErrNotADatabase);
}

TEST_F(SqliteDatabaseTest, TheCompactionLockIsRefusedWhileTheDatabaseIsOpen) {
    const std::string path = m_folder.file("s.mdb");
    {
        auto db = SqliteDatabase::create(path);
        // The lock is tried while db is still in scope. Once the block has closed it, the same
        // lock succeeds and in turn keeps the database from being opened.
        EXPECT_EQ(errorOf([&] { DatabaseFileLock lock(path); }), dbErrInUse);
    }
    DatabaseFileLock lock(path);
    EXPECT_EQ(errorOf([&] { SqliteDatabase::open(path); }), dbErrInUse);
}

} // namespace
