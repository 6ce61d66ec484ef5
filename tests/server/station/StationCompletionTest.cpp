/*
 * Tests that checking the playout library's settings completes a newly prepared station and leaves
 * other files and existing settings alone. Each test writes database files into the data folder,
 * runs checkSettings, and then reads the result back through the station list, the StationDatabase
 * or the raw bytes. The first test also goes through the settings window and saves log items,
 * which shows that the completed station can be used and not merely listed.
 */
#include "platform/db/SqliteDatabase.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "server/station/DAO_DatabaseFunctions.h"
#include "server/station/cDatabaseIDs.h"
#include "tests/server/station/StationDatabaseFiles.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QDialog>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

class StationCompletion : public ::testing::Test {
protected:
    // The playout library checking its settings on the test's data folder, as at every start.
    void checkSettings() {
        // The library lives only for this call, so a second call works from what is stored in the
        // files and not from an object kept in memory.
        TavonaLibraries library;
        // The folder has to be set before the check, which is meant to work on the test's files.
        library.Settings()->DataLocation = data.path();
        int32_t result = 0;
        library.CheckSettings(true, false, result);
        ASSERT_EQ(result, 2);
    }

    TempRegistry registry;
    TempFolder data;
};

// The setup wizard's station (description only, no version) becomes a listed station with an empty log that
// takes items; files that are not such a station stay byte for byte as they were.
TEST_F(StationCompletion, TheWizardsStationIsCompletedAndNothingElseIsTouched) {
    // No version is written, and that is what sets a station awaiting completion apart from
    // Older.mdb, which has the right type but version 2.6.
    station::make(data.file("Tavona3.mdb"), StationDatabaseType, std::nullopt, "Radio Fresh");
    station::make(data.file("Other.mdb"), 3, std::nullopt);
    station::make(data.file("Older.mdb"), StationDatabaseType, 2.6);
    // Same type and missing version as the wizard's station, but with its Description page
    // overwritten, so it must be left as it is and not completed.
    station::make(data.file("Damaged.mdb"), StationDatabaseType, std::nullopt);
    station::damage(data.file("Damaged.mdb"));
    station::writeForeign(data.file("Foreign.mdb"));
    std::map<std::string, std::string> before;
    // Tavona3.mdb is absent from this list because it is the one file expected to change.
    for (const char* name : {"Other.mdb", "Older.mdb", "Damaged.mdb", "Foreign.mdb"}) {
        before[name] = readFileBytes(data.file(name));
    }

    checkSettings();

    cDatabaseIDs list;
    list.LoadFromFolder(data.path());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(1)->id, "Tavona3");
    EXPECT_EQ(list.Item(1)->Name, "Radio Fresh");
    DatabaseInfo info;
    ASSERT_EQ(ReadDatabaseInfo(data.file("Tavona3.mdb"), info, false, ""), 0);
    EXPECT_FLOAT_EQ(info.Version, 3.0f);
    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(readFileBytes(data.file(name)), bytes) << name;
    }

    StationDatabase db;
    ASSERT_EQ(db.Open(data.file("Tavona3.mdb"), ""), 0);
    // The vector comparison fixes the order of the rows as well as their values. The station name
    // comes from the description given to the file above.
    const std::vector<std::pair<std::string, std::string>> rows = {{"BeenSet", "1"},
                                                                   {"StationName", "Radio Fresh"}};
    EXPECT_EQ(db.settingRows(), rows);
    // The operator's window over the station shows them.
    ensureQtApp(true);
    std::vector<std::pair<std::string, std::string>> shown;
    // Has to be set up before ShowSettingsDialog, which does not return while the modal window is
    // open. The callback copies the table and then rejects the dialog, which lets that call
    // finish.
    WhenModal<QDialog>([&shown](QDialog& dialog) {
        const auto* table = dialog.findChild<QTableWidget*>();
        // Without a table the loop does not run, shown stays empty and the comparison with rows
        // fails instead of crashing.
        for (int i = 0; table && i < table->rowCount(); ++i) {
            shown.emplace_back(table->item(i, 0)->text().toStdString(),
                               table->item(i, 1)->text().toStdString());
        }
        dialog.reject();
    });
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    int32_t result = -1;
    db.ShowSettingsDialog(result);
    // Taken out again so that the Qt dialogs do not stay installed for tests that run later in the
    // same process.
    PlayoutDialogs::install(nullptr);
    EXPECT_EQ(shown, rows);
    EXPECT_TRUE(db.IsLogEmpty());
    const Date hour = StationDatabase::hourReference(45000, 9);
    auto marker = std::make_shared<LogItem>();
    marker->ItemType = litHourMarker;
    EXPECT_TRUE(db.SaveItem(hour, marker));
    auto song = std::make_shared<LogItem>();
    song->ItemType = litAudio;
    song->Length = 180;
    // The small offset gives the song a time of its own just after the hour marker.
    EXPECT_TRUE(db.SaveItem(hour + 1e-4, song));
    EXPECT_FALSE(db.IsLogEmpty());
    // Closed before the file is opened directly and its bytes are compared.
    db.Close();

    // Done once: a later start leaves the completed station, and an operator's settings, as they are.
    {
        // The inner block ends the life of this handle before the bytes are read below.
        auto file = SqliteDatabase::open(data.file("Tavona3.mdb"));
        // Completion writes '1' here, so '0' reveals a later start that puts the default back.
        file->execute("UPDATE \"Settings\" SET \"Value\" = '0' WHERE \"Item\" = 'BeenSet'");
    }
    const std::string completed = readFileBytes(data.file("Tavona3.mdb"));
    checkSettings();
    EXPECT_EQ(readFileBytes(data.file("Tavona3.mdb")), completed);
}

// A station prepared with settings of its own keeps them; completion adds only what is missing.
TEST_F(StationCompletion, SettingsAlreadyThereAreKept) {
    station::make(data.file("Studio.mdb"), StationDatabaseType, std::nullopt, "Studio");
    {
        auto file = SqliteDatabase::open(data.file("Studio.mdb"));
        // The table exists but has no StationName row, so completion has to add a row to it and
        // not create or replace the table.
        file->execute("CREATE TABLE \"Settings\" (\"Item\" VARCHAR(250) NOT NULL, \"Value\" VARCHAR(255))");
        file->execute("INSERT INTO \"Settings\" VALUES ('BeenSet', '0')");
    }
    checkSettings();
    StationDatabase db;
    ASSERT_EQ(db.Open(data.file("Studio.mdb"), ""), 0);
    // BeenSet keeps the prepared '0', while StationName is filled in from the description.
    const std::vector<std::pair<std::string, std::string>> rows = {{"BeenSet", "0"},
                                                                   {"StationName", "Studio"}};
    EXPECT_EQ(db.settingRows(), rows);
}

} // namespace
