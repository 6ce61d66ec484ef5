/*
 * Tests how ODBC connect strings are parsed and how a database is worked through an ODBC
 * connection. Failures are compared as numbers: errorOf runs a step and turns a DbError into its
 * number, with 0 for a step that went through. The description table test first asks the driver
 * manager for the SQLite3 driver and skips itself if that is not registered. It then builds a
 * table, an index and one row in a temporary folder, each step relying on those before it.
 */
#include "platform/db/OdbcConnectString.h"
#include "platform/db/OdbcDatabase.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

namespace {

// Other exception types pass through and fail the test in the framework.
int32_t errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

// The SQLite ODBC driver, when the machine has it registered.
bool haveSqliteDriver() {
    SQLHENV env = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        return false;
    }
    // The version has to be set before SQLDrivers is called; without it the driver manager refuses
    // the call and the loop would find nothing.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR attributes[512];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    bool found = false;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes,
                                    sizeof attributes, &attributesLength))) {
        // The match is exact, case included, because the same name is used as Driver= in the test
        // below.
        found = found || std::string(reinterpret_cast<char*>(name)) == "SQLite3";
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

TEST(OdbcConnectString, LetsOnlyKnownAttributesThrough) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"ODBC;DSN=Station;UID=hub;PWD=secret", true},
        {"odbc;Driver={SQL Server};Server=db1;Trusted_Connection=yes", true},
        {"ODBC;DSN=Station;LoadExt=/tmp/evil.so", false},
        {"ODBC;Driver=/tmp/evil.so;Database=x", false},
        {"ODBC;DSN=Station;PWD={a;LoadExt=/tmp/evil.so}", false},
        {"ODBC;DSN=Station;junk", false},
    };
    for (const auto& c : cases) {
        // Acceptance means error number 0, so a refusal counts whatever its number.
        EXPECT_EQ(errorOf([&] { OdbcConnectString parsed(c.text); }) == 0, c.accepted) << c.text;
    }
    OdbcConnectString connect("ODBC;DSN=Station;UID=hub;PWD=secret");
    EXPECT_EQ(connect.textWithoutPassword(), "DSN=Station;UID=hub;PWD=;");
    // The refused name must leave no trace: the text checked below has just the DATABASE attribute
    // of the second call.
    EXPECT_EQ(errorOf([&] { connect.setDatabase("x;LoadExt=/tmp/evil.so"); }), dbErrInvalidArgument);
    connect.setDatabase("Studio One");
    EXPECT_EQ(connect.text(), "DSN=Station;UID=hub;PWD=secret;DATABASE=Studio One;");
}

TEST(OdbcDatabase, AMissingDataSourceGivesTheConnectFailure) {
    EXPECT_EQ(errorOf([] { OdbcDatabase::connect(OdbcConnectString("ODBC;DSN=NoSuchSourceHere")); }),
              dbErrOdbcConnectFailed);
}

TEST(OdbcDatabase, WorksTheDescriptionTableThroughTheSqliteDriver) {
    if (!haveSqliteDriver()) {
        GTEST_SKIP() << "the SQLite ODBC driver is not registered";
    }
    TempFolder folder;
    OdbcConnectString connect("ODBC;Driver=SQLite3;Database=" + folder.file("odbc.mdb"));
    auto db = OdbcDatabase::connect(connect);
    EXPECT_FALSE(db->tableExists("Description"));
    db->createTable("Description", {"Description", dbText, 200});
    db->appendField("Description", {"Type", dbLong, 0});
    db->createIndex("Description", "Main", "Description", true);
    EXPECT_TRUE(db->tableExists("Description"));
    EXPECT_EQ(db->field("Description", "Description").Size, 200);
    EXPECT_EQ(db->field("Description", "Type").Type, dbLong);
    EXPECT_EQ(errorOf([&] { db->field("Description", "Version"); }), dbErrNotInCollection);
    EXPECT_EQ(db->indexField("Description", "Main"), "Description");
    EXPECT_FALSE(db->indexExists("Description", "Other"));

    // With both kinds of quote in the value, the row is found again only if neither the insert nor
    // the comparison alters it.
    const std::string quoted = "It's \"Studio\"";
    db->insertRow("Description", {{"Description", quoted}, {"Type", int64_t{14}}});
    EXPECT_EQ(db->rowCount("Description"), 1);
    const auto rows = db->rowsWhere("Description", "Description", quoted);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(*fieldOf(rows[0], "Type")), 14);
    EXPECT_NE(errorOf([&] { db->rows("Logs"); }), 0);
}

} // namespace
