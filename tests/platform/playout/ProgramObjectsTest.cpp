/*
 * Takes the program-wide objects through a whole start-up and shut-down, then checks how a station
 * database behaves without a usable file. The library supplies the profile name, which the
 * directory and the audio settings load by, and the database is given the library and the audio
 * object before it opens. Ownership is shared, so weak pointers are used to see when the last
 * holder lets go. A lock on the database path keeps opening and compacting apart, and it is tested
 * from both sides.
 */
#include "tests/support/FixtureStation.h"

#include "platform/db/SqliteDatabase.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/StationSettings.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/cApplication.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Tries to take the lock on the file and reports whether it is already in use. When the lock
// succeeds, it is released again on return, so asking does not block a later open. A DbError with
// any other number also gives false.
bool compactionRefused(const std::string& path) {
    try {
        DatabaseFileLock lock(path);
        return false;
    } catch (const DbError& e) {
        return e.number() == dbErrInUse;
    }
}

// The program-wide objects made in the order of the server's start-up and released in the reverse order,
// as its shut-down does; every object must still work at each point and be gone at the end.
TEST(ProgramObjectsTest, CreatedInStartUpOrderAndReleasedInReverse) {
    FixtureStation station;
    cApplication app;
    app.Title = "TavonaHub3";

    gTavonaLibrary = std::make_shared<TavonaLibraries>();
    gProfileName = gTavonaLibrary->ChooseProfile(station.profile(), true);
    ASSERT_EQ(gProfileName, station.profile());
    bool ok = false;
    gTavonaLibrary->Settings()->LoadProfile(gProfileName, ok);
    ASSERT_TRUE(ok);
    int32_t result = 0;
    // The answer 2 means the loaded profile names a data folder that exists, so the database path
    // can be built from it further down.
    gTavonaLibrary->CheckSettings(true, false, result);
    EXPECT_EQ(result, 2);

    gDirectory = std::make_shared<DirectoryInterface>();
    gDirectory->Profile = gProfileName;
    gDirectory->ApplicationType = 4;
    gDirectory->ProductName = "Tavona v3 Voice Hub";
    gDirectory->Options = 7;
    bool failed = true;
    gDirectory->OpenDefaultDirectory(true, failed);
    ASSERT_FALSE(failed);
    gDirectory->Applications().Register(4, &app, result);
    EXPECT_EQ(result, 0);
    // The library now shares ownership of the directory, which decides when the directory is
    // destroyed at the end.
    gTavonaLibrary->Directory(gDirectory);

    gAudioSettings = std::make_shared<AudioSettings>();
    gAudioSettings->LoadProfile(gProfileName, ok);
    ASSERT_TRUE(ok);

    // One object serves as the general, audio and logging view. The library and the audio settings
    // are handed over before Initialise runs.
    auto playout = std::make_shared<PlayoutInterface>();
    gPlayoutGeneral = playout;
    gPlayoutGeneral->Library(gTavonaLibrary);
    gPlayoutAudio = playout;
    gPlayoutAudio->AudioSettings(gAudioSettings);
    gPlayoutAudio->Initialise(result);
    ASSERT_EQ(result, 0);
    gPlayoutLogging = playout;
    // Drops the local reference, so that the three globals are the only owners. Otherwise the
    // object would outlive their release and the expiry check below would fail.
    playout.reset();

    gStationDatabase = std::make_shared<StationDatabase>();
    gStationDatabase->OpenFlag(true);
    EXPECT_TRUE(gStationDatabase->HostedFlag);
    gStationDatabase->Library(gTavonaLibrary);
    gStationDatabase->PlayoutAudio(gPlayoutAudio);
    const std::string path =
        gTavonaLibrary->Settings()->DatabaseLocation() + "/" + station.station().databaseId + ".mdb";
    ASSERT_EQ(gStationDatabase->Open(path, ""), 0);
    // An open database holds the file lock, so compacting must wait.
    EXPECT_TRUE(compactionRefused(path));

    auto demo = gDirectory->FindContact(station.loginName());
    ASSERT_EQ(gDirectory->Login(demo, 4, gDirectory->ProductName), 0);
    EXPECT_TRUE(gTavonaLibrary->CanEdit("1001", false));
    EXPECT_FALSE(gStationDatabase->IsLogEmpty());

    // Weak pointers watch the objects without keeping them alive. They have to be taken before the
    // globals are reset.
    const std::weak_ptr<TavonaLibraries> library = gTavonaLibrary;
    const std::weak_ptr<DirectoryInterface> directory = gDirectory;
    const std::weak_ptr<PlayoutAudio> playoutObject = gPlayoutAudio;
    const std::weak_ptr<StationDatabase> database = gStationDatabase;

    gStationDatabase->Close(result);
    gStationDatabase.reset();
    EXPECT_TRUE(database.expired());
    // Closing and releasing the database has freed the lock, so the same path can be compacted
    // now.
    EXPECT_FALSE(compactionRefused(path));
    gPlayoutLogging.reset();
    gPlayoutAudio.reset();
    EXPECT_FALSE(playoutObject.expired()) << "still held as the general view";
    gPlayoutGeneral.reset();
    EXPECT_TRUE(playoutObject.expired());
    gAudioSettings.reset();
    // Logging out and unregistering come before the close, while the directory is still open. The
    // directory was given the address of app, a local object, so the entry must not outlast it.
    gDirectory->Logout();
    gDirectory->Applications().Unregister(4, &app, result);
    EXPECT_EQ(gDirectory->Applications().count(4), 0);
    gDirectory->CloseDirectory(result);
    EXPECT_FALSE(gDirectory->isOpen());
    gDirectory.reset();
    EXPECT_FALSE(directory.expired()) << "the library keeps the directory it was given";
    // Releases the last reference to the library and, through it, the last one to the directory,
    // so both expire here.
    gTavonaLibrary.reset();
    EXPECT_TRUE(library.expired());
    EXPECT_TRUE(directory.expired());
}

// Every query and edit on a database that was never opened must give a neutral answer: null,
// false, 0.0 or an empty text.
TEST(ProgramObjectsTest, StationDatabaseWithoutAnOpenFileAnswersEmpty) {
    StationDatabase db;
    int32_t mode = 1;
    EXPECT_TRUE(db.IsLogEmpty());
    EXPECT_FALSE(db.FirstItem(0, true));
    EXPECT_FALSE(db.GetItem(1, false));
    EXPECT_EQ(db.HourStart(46000.5), 0.0);
    EXPECT_FALSE(db.SaveItem(46000.5, nullptr));
    EXPECT_FALSE(db.DeleteRestoreItem(46000.5, false, false));
    EXPECT_EQ(db.MoveItem(46000.5, 46000.6), 0.0);
    EXPECT_FALSE(db.SoftDeleteHour(46000.5));
    EXPECT_FALSE(db.ChangeHourMode(46000.5, mode, false));
    // GetSettings still returns an object, so callers can read SettingsText without an open file.
    EXPECT_EQ(db.GetSettings()->SettingsText, "");
    // Returns nothing to compare; the test only requires that the call comes back normally.
    db.Notify(LogChangeNotice{});
}

TEST(ProgramObjectsTest, OpenRefusesWhatIsNotAStationFile) {
    TempFolder folder;
    StationDatabase db;
    EXPECT_EQ(db.Open(folder.file("missing.mdb"), ""), StationDatabase::kFileNotFound);
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // Open reads it.
    std::ofstream(folder.file("text.mdb"))
        << "this is not a database at all, just some text that is long enough";
    EXPECT_EQ(db.Open(folder.file("text.mdb"), ""), StationDatabase::kNotADatabase);
    // The file x.mdb does not exist either, yet the answer is about the connect string, so that is
    // checked before the file.
    EXPECT_EQ(db.Open(folder.file("x.mdb"), "ODBC;DSN=x"), StationDatabase::kConnectNotSupported);
    // The path exists but is a folder, which counts as no file found.
    EXPECT_EQ(db.Open(folder.path(), ""), StationDatabase::kFileNotFound);
    EXPECT_FALSE(db.isOpen());
}

TEST(ProgramObjectsTest, OpenIsRefusedWhileTheFileIsBeingCompacted) {
    FixtureStation station;
    // Holds the lock as compacting would, until the test ends. Open must then report kInUse.
    DatabaseFileLock compacting(station.station().databasePath);
    StationDatabase db;
    EXPECT_EQ(db.Open(station.station().databasePath, ""), StationDatabase::kInUse);
}

} // namespace
