/*
 * Checks that settings kept per profile in the registry survive saving and loading, and how
 * profiles, databases and audio store folders are chosen. The round-trip tests save from one
 * object and load into a second, so the values must come from storage and not from memory. Profile
 * names match without regard to case and come back in their stored spelling. CheckSettings answers
 * 1 when no usable folder is known, 2 when the configured one exists and 3 when a default folder
 * was found instead. With no dialogs installed, questions to the operator go unanswered and
 * nothing changes.
 */
#include "platform/audio/AudioFormat.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/PlayoutDialogs.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/RegistryStore.h"
#include "tests/support/TempRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Both members are new for each test, so a profile or file made in one test cannot show up in
// another.
class ProfileTest : public ::testing::Test {
protected:
    // Creates a profile holding default settings. LoadProfile reports false for a name that is not
    // stored yet, so ok is ignored and only the save counts. A failed ASSERT_TRUE leaves just this
    // helper; the calling test goes on.
    void makeProfile(const std::string& name) {
        TavonaSettings s;
        bool ok = false;
        s.LoadProfile(name, ok);
        ASSERT_TRUE(s.SaveProfile(name));
    }

    TempRegistry registry;
    TempFolder folder;
};

TEST_F(ProfileTest, SettingsRoundTripThroughTheProfileKey) {
    TavonaSettings s;
    bool ok = true;
    s.LoadProfile("Studio A", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.ProfileName(), "Studio A");
    EXPECT_EQ(s.SettingsVersion, 0.0f);
    s.SettingsVersion = 3.0f;
    s.DataLocation = folder.path();
    s.StationMode = TavonaSettings::smSeveralStations;
    s.OnAirMode = 50;
    s.SegueEditorWarning = true;
    s.WindowsLogin = true;
    s.DatabaseName = "Tavona3.MDB";
    s.SaveProfile("Studio A", ok);
    ASSERT_TRUE(ok);

    TavonaSettings back;
    back.LoadProfile("studio a", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.ProfileName(), "Studio A");
    EXPECT_EQ(back.SettingsVersion, 3.0f);
    EXPECT_EQ(back.DataLocation, folder.path());
    // Only DataLocation was set; the database and data folders follow from it.
    EXPECT_EQ(back.DatabaseLocation(), folder.path());
    EXPECT_EQ(back.DataFolder(), folder.path());
    EXPECT_EQ(back.StationMode, TavonaSettings::smSeveralStations);
    EXPECT_EQ(back.OnAirMode, 50);
    EXPECT_TRUE(back.SegueEditorWarning);
    EXPECT_FALSE(back.QuitNeedsLogin);
    EXPECT_TRUE(back.WindowsLogin);
    EXPECT_EQ(back.DatabaseName, "Tavona3.MDB");
    // Reads the registry directly to pin the key path and value name. The key keeps the spelling
    // it was saved under, although the load above asked for "studio a".
    EXPECT_EQ(RegistryStore::readString(RegistryStore::Hive::LocalMachine,
                                        "Software\\Korrin\\Tavona v3\\Profiles\\Studio A", "DataLocation"),
              folder.path());
}

TEST_F(ProfileTest, NamesThatWouldAddressAnotherKeyAreRefused) {
    // A backslash separates registry keys, so "a\\b" would land in a subkey. A control character
    // and a name of 101 characters are refused as well.
    for (const std::string& bad : std::vector<std::string>{"", "a\\b", "tab\there", std::string(101, 'x')}) {
        TavonaSettings s;
        bool ok = true;
        s.SaveProfile(bad, ok);
        EXPECT_FALSE(ok) << bad;
        TavonaLibraries library;
        // An empty name would mean that no profile is forced, which is a different case, so
        // another bad name takes its place.
        EXPECT_EQ(library.ChooseProfile(bad.empty() ? "x\\y" : bad, true), "");
    }
    EXPECT_TRUE(TavonaProfiles::names().empty());
}

TEST_F(ProfileTest, ChooseProfileReturnsAForcedProfileWithoutAsking) {
    struct Counting : PlayoutDialogs {
        int asked = 0;
        std::string chooseProfile(const std::vector<std::string>& names) override {
            ++asked;
            // Picks the last name, so the answer "Night" can be told from simply taking the first
            // profile.
            return names.back();
        }
    };
    auto dialogs = std::make_shared<Counting>();
    PlayoutDialogs::install(dialogs);
    makeProfile("Demo");
    makeProfile("Night");
    TavonaLibraries library;
    EXPECT_EQ(library.ChooseProfile("demo", true), "Demo");
    EXPECT_EQ(library.ChooseProfile("Unknown", true), "");
    EXPECT_EQ(dialogs->asked, 0);
    EXPECT_EQ(library.ChooseProfile("", true), "Night");
    EXPECT_EQ(dialogs->asked, 1);
    // With false an empty name gives no profile, even though the installed dialogs would have
    // picked "Night".
    EXPECT_EQ(library.ChooseProfile("", false), "");
    // The installed dialogs outlive this test's objects, so they must be removed or later tests
    // would be answered by them.
    PlayoutDialogs::install(nullptr);
    EXPECT_EQ(library.ChooseProfile("", true), "") << "headless, two profiles: no choice";
}

TEST_F(ProfileTest, CheckSettingsCodes) {
    TavonaLibraries library;
    int32_t result = 0;
    library.CheckSettings(true, false, result);
    EXPECT_EQ(result, 1) << "no data location, none found";
    std::filesystem::create_directories(registry.dataFolder() + "/Korrin/Tavona");
    // The default folder exists now and no location is set, so it is adopted into the settings.
    // That makes the next call answer 2.
    library.CheckSettings(true, false, result);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(library.Settings()->DataLocation, registry.dataFolder() + "/Korrin/Tavona");
    library.CheckSettings(true, false, result);
    EXPECT_EQ(result, 2);
    // The default folder still exists, yet the answer is 1 and not 3: a location that is set but
    // missing is not replaced by a found one.
    library.Settings()->DataLocation = folder.file("missing");
    library.CheckSettings(true, false, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(library.LibrarySettings(), library.Settings());
}

TEST_F(ProfileTest, HeadlessDialogsChangeNothing) {
    TavonaLibraries library;
    library.Settings()->DataLocation = "keep";
    bool confirmed = true;
    library.ShowSettingsDialog(confirmed);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(library.Settings()->DataLocation, "keep");
    ClipdeckInterface clipdeck;
    clipdeck.Location(1, "keep");
    EXPECT_FALSE(clipdeck.LocationsDialog());
    EXPECT_EQ(clipdeck.Location(1), "keep");
}

TEST_F(ProfileTest, ChooseDatabasePrefersTheProfilesDatabase) {
    // Two databases and one other file. The text file must not count as a candidate, or the last
    // call would still see two and return "".
    for (const char* name : {"a.mdb", "B.MDB", "notes.txt"}) {
        std::ofstream(folder.file(name)) << "x";
    }
    TavonaLibraries library;
    EXPECT_EQ(library.ChooseDatabase(folder.path(), 14, true, nullptr), "") << "two, none preferred";
    library.Settings()->DatabaseName = "b.mdb";
    // The preferred name matches without regard to case, and the result is the file's own
    // spelling.
    EXPECT_EQ(library.ChooseDatabase(folder.path(), 14, true, nullptr), "B.MDB");
    std::filesystem::remove(folder.file("B.MDB"));
    // The preferred "b.mdb" is gone, so the single remaining database is taken.
    EXPECT_EQ(library.ChooseDatabase(folder.path(), 14, true, nullptr), "a.mdb");
}

TEST_F(ProfileTest, AudioStoreLocationsRoundTrip) {
    makeProfile("Demo");
    ClipdeckInterface c;
    c.LoadProfile("Demo");
    // A new store has one location that is empty, not zero locations. Locations count from 1, the
    // first being the primary.
    EXPECT_EQ(c.LocationCount(), 1);
    EXPECT_EQ(c.Location(1), "");
    EXPECT_EQ(c.CartCount(), ClipdeckInterface::kDefaultCartCount);
    int32_t result = 0;
    c.CheckSettings(result);
    EXPECT_EQ(result, 1);
    c.setLocations({folder.path(), folder.file("second")});
    c.CartCount(500);
    c.SaveProfile("Demo");
    ClipdeckInterface back;
    back.LoadProfile("demo");
    EXPECT_EQ(back.ProfileName(), "Demo");
    EXPECT_EQ(back.LocationList(), folder.path() + "|" + folder.file("second"));
    EXPECT_EQ(back.Location(2), folder.file("second"));
    EXPECT_EQ(back.Location(3), "");
    EXPECT_EQ(back.CartCount(), 500);
    back.CheckSettings(result);
    // The folder "second" was never created, so a missing further location does not spoil the
    // check as long as the primary one exists.
    EXPECT_EQ(result, 2);

    std::filesystem::create_directories(registry.dataFolder() + "/Korrin/Clipdeck");
    ClipdeckInterface fresh;
    std::vector<std::string> found;
    ASSERT_TRUE(fresh.FindLocations(false, found));
    EXPECT_EQ(found, std::vector<std::string>{registry.dataFolder() + "/Korrin/Clipdeck"});
    fresh.CheckSettings(result);
    EXPECT_EQ(result, 3);
}

TEST_F(ProfileTest, AudioSettingsRoundTrip) {
    makeProfile("Demo");
    AudioSettings a;
    bool ok = false;
    // The profile was saved by TavonaSettings alone, with no audio values, so the load succeeds
    // and the defaults apply.
    a.LoadProfile("Demo", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(a.NumberPlayers, 2);
    EXPECT_EQ(a.UploadFormat()->FormatType(), aftWAV);
    EXPECT_EQ(a.UploadFormat()->SampleRate(), 44100);
    a.NumberPlayers = 4;
    auto f = std::make_shared<AudioFormat>();
    f->SampleRate(22050);
    f->Channels(1);
    a.UploadFormat(f);
    a.SaveProfile("Demo", ok);
    ASSERT_TRUE(ok);
    AudioSettings back;
    back.LoadProfile("Demo", ok);
    EXPECT_EQ(back.NumberPlayers, 4);
    EXPECT_EQ(back.UploadFormat()->SampleRate(), 22050);
    EXPECT_EQ(back.UploadFormat()->Channels(), 1);
    // A failed load does not leave the old values behind: the 4 players loaded before drop back to
    // the default 2.
    back.LoadProfile("Missing", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(back.NumberPlayers, 2);
}

} // namespace
