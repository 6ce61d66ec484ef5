/*
 * Builds small demo stations on disk and reads them back through the database, playout and
 * directory classes. The tests compare what was built with the options it was built from, and
 * check that a further build with the same registry store changes nothing. Passwords are checked
 * against the directory by their MD5 hex form.
 */
#include "tests/support/FixtureStation.h"

#include "platform/db/Recordset.h"
#include "platform/db/SqliteDatabase.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "server/protocol/modCrypt.h"
#include "server/station/DAO_DatabaseFunctions.h"
#include "server/station/cDatabaseIDs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

// Reads the little-endian size at bytes 40 to 43, which is the size of the audio data only when
// the WAV header is the plain 44 bytes with no further chunk before the data. Bytes 00 7D 00 00
// give 32000. The header starts zeroed, so a file that cannot be opened gives 0.
uint32_t wavDataBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[44] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return header[40] | header[41] << 8 | header[42] << 16 | static_cast<uint32_t>(header[43]) << 24;
}

TEST(DemoStationTest, TheStationIsListedConfiguredAndDescribed) {
    FixtureStation station;
    const auto& s = station.station();
    EXPECT_TRUE(s.built);
    DatabaseInfo info;
    ASSERT_EQ(ReadDatabaseInfo(s.databasePath, info, false, ""), 0);
    EXPECT_EQ(info.Type, StationDatabaseType);
    EXPECT_GE(info.Version, 2.605f);
    EXPECT_EQ(info.Description, "Demo FM");

    cDatabaseIDs list;
    list.LoadFromFolder(s.dataFolder);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(1)->id, s.databaseId);

    // What the server reads when a client selects the database.
    auto db = SqliteDatabase::open(s.databasePath);
    Recordset settings(*db, "Settings");
    settings.Index("Main");
    EXPECT_EQ(valueText(GetDatabaseSetting(&settings, "BeenSet", DbValue{int64_t{0}})), "1");
}

TEST(DemoStationTest, AudioFilesMatchTheirItems) {
    FixtureStation station;
    auto o = station.open();
    int items = 0;
    for (auto ref = o.playout->FirstUsedHDRef(""); !ref.empty(); ref = o.playout->NextUsedHDRef(ref)) {
        const auto item = o.playout->GetHDItem(ref, 1);
        // Two bytes a frame means 16-bit mono: 32000 bytes are 16000 frames, which at a sample
        // rate of 8000 last 2 seconds.
        const double frames = static_cast<double>(wavDataBytes(item->AudioFileName)) / 2.0;
        EXPECT_NEAR(frames / station.options().sampleRate, item->Length, 0.01) << ref;
        EXPECT_GT(item->Extro, item->Intro) << ref;
        ++items;
    }
    // An empty station would pass the loop without a single check, so the count is tested too.
    EXPECT_EQ(items, 10);
}

TEST(DemoStationTest, ASecondRunLeavesTheStationAlone) {
    FixtureStation station;
    // A second run that wrote to the database file would move this time.
    const auto before = std::filesystem::last_write_time(station.station().databasePath);
    DemoStationOptions again = station.options();
    again.password = "another-password";
    const auto result = buildDemoStation(again);
    EXPECT_FALSE(result.built);
    EXPECT_EQ(result.password, "");
    EXPECT_EQ(std::filesystem::last_write_time(station.station().databasePath), before);
    // Another folder with the same registry store still finds the profile's station.
    TempFolder elsewhere;
    again.root = elsewhere.path();
    const auto other = buildDemoStation(again);
    EXPECT_FALSE(other.built);
    EXPECT_EQ(other.databasePath, station.station().databasePath);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    auto o = station.open();
    // The first password still fits, so the one given to the second run was not stored.
    EXPECT_TRUE(o.directory->FindContact("demo")->CheckPassword(MD5Hex(station.password())));
}

TEST(DemoStationTest, APasswordIsGeneratedWhenNoneIsGiven) {
    DemoStationOptions options = FixtureStation::smallOptions();
    options.password.clear();
    options.hoursBefore = 0;
    options.hoursAfter = 0;
    FixtureStation station(options);
    const std::string password = station.station().password;
    EXPECT_GE(password.size(), 12u);
    auto o = station.open();
    auto demo = o.directory->FindContact("demo");
    EXPECT_TRUE(demo->CheckPassword(MD5Hex(password)));
    EXPECT_EQ(o.directory->Login(demo, 4, "x"), 0);
}

} // namespace
