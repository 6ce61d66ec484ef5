/*
 * Checks how cHUBServerSettings loads, validates, edits and saves its values, and which files it
 * removes from the cache folder. The fixture gives each test a registry store and a user data
 * folder of its own, and clears the static data location and dialog hooks afterwards. Settings
 * tests write raw values under kKey and load them, or save from one object and load into another.
 * Cache tests fill a temporary folder, call RemoveLeftovers or ClearCache, and look at what is
 * left.
 */
#include "platform/audio/AudioFormat.h"
#include "platform/audio/TempSibling.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/audio/AudioCache.h"
#include "server/audio/AudioWorkQueue.h"
#include "server/general/krGeneral.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A path under HKEY_LOCAL_MACHINE, used both by the helpers that write raw values and by the tests
// that load and save, so the two sides meet.
const std::string kKey = "Software\\Korrin\\Tavona v3\\Tools\\Voice Hubs\\Voice Hub\\Profiles\\Studio";

// Makes a one-byte file, closed at the end of the statement. The parent folder must exist; without
// it nothing is created and no error is raised.
void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

class ServerSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv gave. The flag keeps an unset variable apart from an empty one, so TearDown can
        // restore either.
        const char* old = std::getenv("XDG_DATA_HOME");
        m_hadXdg = old != nullptr;
        m_oldXdg = old ? old : "";
        ::setenv("XDG_DATA_HOME", m_userData.path().c_str(), 1);
        // A failed ASSERT in SetUp skips the test's body, so a missing profiles file shows up here
        // and not as a string of odd format mismatches.
        ASSERT_TRUE(fs::exists(App().Path + "/hub.prx")) << "the profiles file is copied beside the programs";
    }
    void TearDown() override {
        // Both hooks are static and the tests' lambdas capture locals by reference, so none may be
        // left in place for the next test.
        cHUBServerSettings::setDataLocationProvider(nullptr);
        cHUBServerSettings::setDialog(nullptr);
        if (m_hadXdg) {
            ::setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    void writeNumber(const char* name, int32_t value) {
        RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, kKey, name, value);
    }
    void writeText(const char* name, const std::string& value) {
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, kKey, name, value);
    }
    // Gives "<missing>" for a value that isn't stored, which keeps it apart from one stored as an
    // empty text.
    std::string readText(const char* name) {
        return RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, kKey, name, "<missing>");
    }
    // The folder the defaults build on when no library data location is set; it lies under the
    // XDG_DATA_HOME set in SetUp.
    std::string base() const { return m_userData.path() + "/Voice Hub"; }

    TempRegistry m_registry;
    TempFolder m_userData;
    bool m_hadXdg = false;
    std::string m_oldXdg;
};

TEST_F(ServerSettings, AnEmptyKeyGivesTheDefaults) {
    cHUBServerSettings s;
    // The result tells whether the settings can be used, not whether values were found: every
    // field below is filled in although the load returns false.
    EXPECT_FALSE(s.LoadSettings(kKey, false)) << "the default folders do not exist yet";
    EXPECT_EQ(s.ListenPort, 6940);
    EXPECT_EQ(s.DataPort, 6941);
    EXPECT_TRUE(s.IdleAllowTimeout);
    EXPECT_EQ(s.IdleTimeoutSecs, 300);
    EXPECT_TRUE(s.MinimiseToTray);
    EXPECT_EQ(s.LogsFolder, base() + "/Logs");
    EXPECT_EQ(s.CacheFolder, base() + "/Cache");
    EXPECT_TRUE(s.AllowServerToCacheCarts);
    EXPECT_TRUE(s.AllowClientToClearCache);
    EXPECT_TRUE(s.AllowBlankPasswordLogins);
    EXPECT_TRUE(s.NormaliseUploads);
    EXPECT_EQ(s.NormaliseUploadsPercent, 75);
    EXPECT_EQ(s.MaxUploadMB, 2048);
    EXPECT_EQ(s.SegueLinkFirstCart(), 0);
    EXPECT_EQ(s.SegueLinkLastCart(), 0);
    EXPECT_EQ(s.SelectedDatabase(), "");
    EXPECT_EQ(s.SongFormat()->FormatType(), aftWMA);
    EXPECT_EQ(s.SongFormat()->WMAProfileNumber(), 2);
    EXPECT_EQ(s.SongFormat()->SampleRate(), 44100);
    EXPECT_EQ(s.LinkFormat()->WMAProfileNumber(), 8);
    EXPECT_EQ(s.LinkFormat()->ProfileFile(), App().Path + "/hub.prx");

    // Once both folders exist the same empty key loads with true, so the missing folders alone
    // caused the false above.
    fs::create_directories(s.LogsFolder);
    fs::create_directories(s.CacheFolder);
    EXPECT_TRUE(s.LoadSettings(kKey, true));
}

TEST_F(ServerSettings, TheBaseFolderFollowsTheLibraryDataLocation) {
    EXPECT_EQ(cHUBServerSettings::baseFolder(), base());
    // The trailing slash must not be doubled in the joined path.
    cHUBServerSettings::setDataLocationProvider([] { return std::string("/srv/playout/"); });
    EXPECT_EQ(cHUBServerSettings::baseFolder(), "/srv/playout/Voice Hub");
    // A provider that returns an empty text has to act as if none were set.
    cHUBServerSettings::setDataLocationProvider([] { return std::string(); });
    EXPECT_EQ(cHUBServerSettings::baseFolder(), base()) << "an empty location means no library";
}

TEST_F(ServerSettings, AnEmptyKeyReadsNothing) {
    // Stored under the real key to show that an empty key name doesn't reach it. The port stays at
    // 0 instead of becoming 6940, so not even the defaults are applied.
    writeNumber("CommandPort", 1234);
    cHUBServerSettings s;
    EXPECT_FALSE(s.LoadSettings("", false));
    EXPECT_EQ(s.ListenPort, 0);
    EXPECT_EQ(s.LogsFolder, "");
}

TEST_F(ServerSettings, BooleansReadByTheirOwnRule) {
    for (const char* name :
         {"IdleAllowTimeout", "MinimiseToTray", "NormaliseUploads", "AllowServerToCacheCarts",
          "AllowClientToClearCache", "AllowBlankPasswordLogins"}) {
        // 2 is neither 0 nor 1, so it separates the two rules: a test for exactly 1 reads it as
        // false, a test for anything but 0 as true.
        writeNumber(name, 2);
    }
    cHUBServerSettings s;
    s.LoadSettings(kKey, false);
    EXPECT_FALSE(s.IdleAllowTimeout) << "only 1 counts";
    EXPECT_FALSE(s.MinimiseToTray);
    EXPECT_FALSE(s.NormaliseUploads);
    EXPECT_TRUE(s.AllowServerToCacheCarts) << "anything but 0 counts";
    EXPECT_TRUE(s.AllowClientToClearCache);
    EXPECT_TRUE(s.AllowBlankPasswordLogins);
}

TEST_F(ServerSettings, PercentOutsideSixteenBitsGivesTheDefaultWhileIdleSecondsAreWide) {
    // 1440 minutes are 86400 seconds, more than 16 bits can hold, and must come back whole. The
    // percentage of -40000 lies below the 16-bit minimum of -32768 and gives way to 75.
    writeNumber("IdleTimeoutSecs", 1440 * 60);
    writeNumber("NormaliseUploadsPercent", -40000);
    writeNumber("MaxUploadMB", 0);
    cHUBServerSettings s;
    s.LoadSettings(kKey, false);
    EXPECT_EQ(s.IdleTimeoutSecs, 1440 * 60) << "the settings dialog's longest idle time fits";
    EXPECT_EQ(s.NormaliseUploadsPercent, 75);
    EXPECT_EQ(s.MaxUploadMB, 2048) << "no upload limit of 0";
}

TEST_F(ServerSettings, SaveAndLoadGiveTheSameSettings) {
    cHUBServerSettings s;
    // Loading first fills in the defaults. Nearly every value set below differs from its default,
    // so a field that was not saved would show after the second load. NormaliseUploads is the
    // exception, which is why its stored number is read directly.
    s.LoadSettings(kKey, false);
    s.ListenPort = 7000;
    s.DataPort = 7001;
    s.MinimiseToTray = false;
    s.LogsFolder = "/data/hub logs";
    s.CacheFolder = "/data/hub cache";
    s.AllowServerToCacheCarts = false;
    s.AllowClientToClearCache = false;
    s.AllowBlankPasswordLogins = false;
    s.IdleAllowTimeout = false;
    s.IdleTimeoutSecs = 120;
    s.NormaliseUploads = true;
    s.NormaliseUploadsPercent = 90;
    s.MaxUploadMB = 300;
    s.SegueLinkFirstCart(5000);
    s.SegueLinkLastCart(5999);
    auto song = cHUBServerSettings::defaultDownloadFormat();
    song->WMAProfileNumber(4);
    s.SongFormat(song);
    auto link = std::make_shared<AudioFormat>();
    link->FormatType(aftMP3);
    link->SampleRate(32000);
    link->BitRate(128);
    // The quotes check that a serialised format survives being stored and parsed again, since the
    // stored texts use quotes around their own values.
    link->Description("Link \"quoted\" format");
    s.LinkFormat(link);
    ASSERT_TRUE(s.SaveSettings(kKey));

    // -1 is what a missing value would give. True must be stored as 1, because some of the flags
    // count no other number as true when they are read.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKey, "NormaliseUploads", -1), 1);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKey, "MinimiseToTray", -1), 0);
    const std::string songs = readText("AllowedSongFormats");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(songs.rfind("count=\"1\" default=\"1\" format1=\"", 0), 0u) << songs;

    cHUBServerSettings t;
    // The result is not checked, because it also depends on the folders existing and only the
    // values matter here.
    t.LoadSettings(kKey, false);
    EXPECT_EQ(t.ListenPort, 7000);
    EXPECT_EQ(t.DataPort, 7001);
    EXPECT_FALSE(t.MinimiseToTray);
    EXPECT_EQ(t.LogsFolder, "/data/hub logs");
    EXPECT_EQ(t.CacheFolder, "/data/hub cache");
    EXPECT_FALSE(t.AllowServerToCacheCarts);
    EXPECT_FALSE(t.AllowClientToClearCache);
    EXPECT_FALSE(t.AllowBlankPasswordLogins);
    EXPECT_FALSE(t.IdleAllowTimeout);
    EXPECT_EQ(t.IdleTimeoutSecs, 120);
    EXPECT_TRUE(t.NormaliseUploads);
    EXPECT_EQ(t.NormaliseUploadsPercent, 90);
    EXPECT_EQ(t.MaxUploadMB, 300);
    EXPECT_EQ(t.SegueLinkFirstCart(), 5000);
    EXPECT_EQ(t.SegueLinkLastCart(), 5999);
    // The loaded formats are objects of their own, so their serialised texts are compared and not
    // the pointers.
    EXPECT_EQ(t.SongFormat()->Serialise(), song->Serialise());
    EXPECT_EQ(t.SongFormat()->SampleRate(), 44100) << "the stored sample rate is kept";
    EXPECT_EQ(t.LinkFormat()->Serialise(), link->Serialise());
}

TEST_F(ServerSettings, TheDefaultAndTheSavedSongFormatsReadTheSame) {
    cHUBServerSettings s;
    s.LoadSettings(kKey, false);
    // The key is still empty, so this is the built-in format. The second object reads the text
    // that the first one saved, and any property lost or changed on the way would make the two
    // differ.
    const std::string fromDefault = s.SongFormat()->Serialise();
    ASSERT_TRUE(s.SaveSettings(kKey));
    cHUBServerSettings t;
    t.LoadSettings(kKey, false);
    EXPECT_EQ(t.SongFormat()->Serialise(), fromDefault);
}

TEST_F(ServerSettings, ADownloadFormatWithoutAWmaProfileFallsBackToTheDefault) {
    struct Case {
        const char* name;
        // Each function turns a fresh AudioFormat into one that can't serve as the download
        // format, so the cases share nothing.
        std::function<void(AudioFormat&)> make;
    };
    const Case cases[] = {
        {"MP3", [](AudioFormat& f) { f.FormatType(aftMP3); }},
        {"WMA with its own values",
         [](AudioFormat& f) {
             int32_t v = 0;
             f.SetWMAParameters(96, 44100, 2, v);
         }},
        {"WMA naming a missing profile",
         [](AudioFormat& f) {
             f.FormatType(aftWMA);
             f.WMAProfileNumber(99);
         }},
    };
    for (const auto& c : cases) {
        AudioFormat stored;
        c.make(stored);
        // The stored text holds format1 alone, without the count and default that SaveSettings
        // puts before it.
        writeText("AllowedSongFormats",
                  GeneralUtility.AddParameter("", "format1", stored.Serialise(), "=", true, " "));
        cHUBServerSettings s;
        s.LoadSettings(kKey, false);
        EXPECT_EQ(s.SongFormat()->FormatType(), aftWMA) << c.name;
        EXPECT_EQ(s.SongFormat()->WMAProfileNumber(), 2) << c.name;
    }
}

TEST_F(ServerSettings, MissingFormatTextsLeaveTheFormatsAsTheyWere) {
    writeText("AllowedSongFormats", "count=\"1\" default=\"1\"");
    writeText("LinkFormat", "");
    cHUBServerSettings s;
    // The pointers themselves are compared after the load, so the very same objects must still be
    // there, not equal copies. A text that is present but holds no format is thus treated
    // differently from an absent one, which gives the defaults.
    const auto song = s.SongFormat();
    const auto link = s.LinkFormat();
    s.LoadSettings(kKey, false);
    EXPECT_EQ(s.SongFormat(), song);
    EXPECT_EQ(s.LinkFormat(), link);
}

// The cache's finished files go; its temporary names belong to work under way (an upload waiting to be
// stored, a compression being written) and stay for that work to take or remove.
TEST_F(ServerSettings, ClearCacheDeletesOnlyTheFinishedNamesTheCacheMakes) {
    TempFolder cache;
    TempFolder outside;
    const std::vector<std::string> ours = {"Song.wma", "Song_intro.wma", "Song_extro.wma", "Song.points"};
    // A temporary name is a finished name followed by six characters and .part. Song.wma.part
    // lacks the six characters, and Link.wav.Ab12Cd.part is built on a name the cache doesn't
    // make, so both are among the foreign files.
    const std::vector<std::string> underWay = {"Song.wma.Ab12Cd.part", "Song_intro.wma.x9Y8z7.part"};
    // Beside them: store audio, other programs' files, part files of names the cache never writes.
    const std::vector<std::string> foreign = {"Link.wav",         "Song.mp3",     "Jingle.WMA", "notes.txt",
                                              "Station.mdb",      "README",       "Temp_Upload.mp3",
                                              "Link.wav.Ab12Cd.part", "Song.wma.part", "TAVab12cd.TMP.bak"};
    for (const auto& n : ours) {
        touch(cache.file(n));
    }
    for (const auto& n : foreign) {
        touch(cache.file(n));
    }
    for (const auto& n : underWay) {
        touch(cache.file(n));
    }
    // The call creates the file itself, so there is no touch for it.
    const std::string upload = GetTempFile(cache.path(), "TMP");
    ASSERT_FALSE(upload.empty());
    fs::create_directory(cache.file("sub"));
    // Named like a finished cache file, but one level down: clearing must not go into subfolders.
    touch(cache.file("sub/Inner.wma"));
    touch(outside.file("Precious.wma"));
    // This link has a name the cache could have made. Neither the link nor the file it points to
    // may go, so only regular files count as the cache's.
    fs::create_symlink(outside.file("Precious.wma"), cache.file("Link.wma"));

    TempFolder logs;
    cHUBServerSettings s;
    // Nothing is loaded here, so the format and both folders are set by hand.
    s.SongFormat(cHUBServerSettings::defaultDownloadFormat());
    s.LogsFolder = logs.path();
    s.CacheFolder = cache.path();
    EXPECT_TRUE(s.ClearCache());
    for (const auto& n : ours) {
        EXPECT_FALSE(fs::exists(cache.file(n))) << n;
    }
    EXPECT_TRUE(fs::exists(upload)) << "the upload's temporary file";
    for (const auto& n : underWay) {
        EXPECT_TRUE(fs::exists(cache.file(n))) << n;
    }
    for (const auto& n : foreign) {
        EXPECT_TRUE(fs::exists(cache.file(n))) << n;
    }
    EXPECT_TRUE(fs::exists(cache.file("sub/Inner.wma")));
    // is_symlink looks at the link itself, while exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(cache.file("Link.wma")));
    EXPECT_TRUE(fs::exists(outside.file("Precious.wma")));
}

// What the cache names (an item's parts and points, each under its temporary name too, an upload's file) is
// what the start's clean-up and Clear Cache take for the cache's: the finished names stay at the start and
// all go with Clear Cache, for a download format and for none.
TEST_F(ServerSettings, TheCleanUpAndClearCacheTakeEveryNameTheCacheMakes) {
    for (const bool withFormat : {true, false}) {
        SCOPED_TRACE(withFormat ? "the default download format" : "no download format");
        TempFolder cache;
        TempFolder logs;
        cHUBServerSettings s;
        s.SongFormat(withFormat ? cHUBServerSettings::defaultDownloadFormat() : nullptr);
        s.LogsFolder = logs.path();
        s.CacheFolder = cache.path();
        AudioWorkQueue work;
        // The function hands over the folder and format when called, so the names follow the
        // settings object and are not a copy of its values.
        const AudioCache names(work, [&] { return AudioCache::Place{s.CacheFolder, s.SongFormat()}; });
        // The item's name has a dot of its own, so code that took the extension from the first dot
        // would miss these files.
        const std::string wholeFile = names.file("/store/Song.v2.wav");
        std::vector<std::string> finished = {AudioCache::pointsFile(wholeFile)};
        for (const auto part : {AudioCache::Part::Whole, AudioCache::Part::Intro, AudioCache::Part::Extro}) {
            finished.push_back(names.file("/store/Song.v2.wav", part));
        }
        // One upload file now, and one temporary sibling for each of the four finished files (the
        // points and three parts), make five that the clean-up must remove.
        std::vector<std::string> temporary = {names.uploadFile()};
        for (const auto& file : finished) {
            touch(file);
            // makeTempSibling creates the file as well as choosing its name.
            temporary.push_back(makeTempSibling(file));
        }
        touch(cache.file("Link.wav"));

        // The order matters: ClearCache runs on what the start's clean-up left, so the finished
        // files must outlive the first call and go with the second.
        s.RemoveLeftovers();
        for (const auto& file : finished) {
            EXPECT_TRUE(fs::exists(file)) << file;
        }
        for (const auto& file : temporary) {
            EXPECT_FALSE(fs::exists(file)) << file;
        }
        EXPECT_TRUE(s.ClearCache());
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(cache.path())) {
            left.push_back(entry.path().filename().string());
        }
        // The whole folder listing is compared, so a file that the settings object itself left in
        // the cache would fail the test too.
        EXPECT_EQ(left, std::vector<std::string>{"Link.wav"});
    }
}

// Two servers may share one cache folder: a start takes no temporary file while another server's run uses
// the folder (it may be that run's work under way), and once no other run holds it a start removes a killed
// run's leftovers as always.
TEST_F(ServerSettings, AStartLeavesTheTemporaryFilesOfAnotherServerSharingTheCache) {
    TempFolder cache;
    TempFolder logs;
    // Each object made here plays one server's run. They are held by pointer so the test can end a
    // run by destroying its object.
    const auto settingsOver = [&] {
        auto s = std::make_unique<cHUBServerSettings>();
        s->LogsFolder = logs.path();
        s->CacheFolder = cache.path();
        return s;
    };
    AudioWorkQueue work;
    auto running = settingsOver();
    // This call makes the folder count as in use. It must come before the temporary files are
    // made, because a start that is alone in the folder would remove them.
    running->RemoveLeftovers();
    // The lambda reads through running, so names must not be asked for anything once running has
    // been reset.
    const AudioCache names(work, [&] {
        return AudioCache::Place{running->CacheFolder, running->SongFormat()};
    });
    const std::string upload = names.uploadFile();
    const std::string part = makeTempSibling(names.file("/store/Song.wav"));

    auto second = settingsOver();
    second->RemoveLeftovers();
    EXPECT_TRUE(fs::exists(upload)) << "the running server's upload was taken";
    EXPECT_TRUE(fs::exists(part));

    // The first run ends (killed or not, the system lets go of what it held); the next start is alone.
    running.reset();
    // The second run used the folder as well, so it has to end too before a start can count as
    // alone.
    second.reset();
    // The clean-up is done within the call, and this third run ends with the statement.
    settingsOver()->RemoveLeftovers();
    EXPECT_FALSE(fs::exists(upload));
    EXPECT_FALSE(fs::exists(part));
}

// A cache folder chosen in Program Settings while the server runs is held as the one it started with: a
// second server's start on it leaves the running one's temporary files.
TEST_F(ServerSettings, ACacheFolderChosenWhileRunningIsHeldToo) {
    TempFolder first;
    TempFolder chosen;
    cHUBServerSettings running;
    // DisplaySettings saves and reloads only after an earlier load, which gives it the key to use.
    running.LoadSettings(kKey, false);
    // The reload after OK checks the folders. The logs folder has to be made here; both cache
    // folders already exist as temporary ones.
    fs::create_directories(running.LogsFolder);
    running.CacheFolder = first.path();
    // Takes hold of the first folder, as a server's start does, before the dialog moves the cache
    // to another.
    running.RemoveLeftovers();
    cHUBServerSettings::setDialog([&](cHUBServerSettings& edited, bool) {
        edited.CacheFolder = chosen.path();
        return true;
    });
    ASSERT_TRUE(running.DisplaySettings(false));
    ASSERT_EQ(running.CacheFolder, chosen.path());
    AudioWorkQueue work;
    const AudioCache names(work, [&] {
        return AudioCache::Place{running.CacheFolder, running.SongFormat()};
    });
    const std::string upload = names.uploadFile();

    // Plays the second server, started on the folder the first one moved to. It shares the logs
    // folder as well, so the setups match.
    cHUBServerSettings second;
    second.LogsFolder = running.LogsFolder;
    second.CacheFolder = chosen.path();
    second.RemoveLeftovers();
    EXPECT_TRUE(fs::exists(upload)) << "the running server's upload in its new cache folder was taken";
}

// Only a folder that is, or holds, one of the program's or the station's own is refused; the shipped
// layouts keep the cache inside the program data folder.
TEST_F(ServerSettings, ClearCacheRefusesOnlyFoldersThatAreDangerousToEmpty) {
    TempFolder root;
    const std::string logs = root.file("logs");
    const std::string playout = root.file("playout");
    // Creating the cache folder inside logs also creates logs, and the two lines below do the same
    // for the playout and program data layouts.
    fs::create_directories(logs + "/cache");
    fs::create_directories(playout + "/Voice Hub/Cache");
    fs::create_directories(m_registry.dataFolder() + "/Korrin/Tavona/Voice Hub/Cache");
    cHUBServerSettings::setDataLocationProvider([&] { return playout; });
    struct Case {
        const char* name;
        std::string folder;
        bool cleared;
    };
    // The last field says whether clearing is allowed. The spelling logs/cache/.. names the logs
    // folder itself, so paths must be resolved before they are compared. The three allowed cases
    // lie inside protected folders, which is no reason to refuse.
    const Case cases[] = {
        {"empty", "", false},
        {"relative", "Cache", false},
        {"root", "/", false},
        {"logs folder", logs, false},
        {"logs folder by another spelling", logs + "/cache/..", false},
        {"holding the logs folder", root.path(), false},
        {"program data folder", m_registry.dataFolder(), false},
        {"configuration store", m_registry.folder(), false},
        {"playout data folder", playout, false},
        {"inside the program data folder (the wizard's layout)",
         m_registry.dataFolder() + "/Korrin/Tavona/Voice Hub/Cache", true},
        {"inside the playout data folder (the default layout)", playout + "/Voice Hub/Cache", true},
        {"inside the logs folder", logs + "/cache/", true},
    };
    for (const auto& c : cases) {
        TraceCapture capture;
        // Keeps the test from writing into the root folder or, for the empty and relative names,
        // into places outside its temporary folders.
        const bool real = !c.folder.empty() && c.folder[0] == '/' && c.folder != "/";
        if (real) {
            touch(c.folder + "/Song.wma");
        }
        cHUBServerSettings s;
        s.SongFormat(cHUBServerSettings::defaultDownloadFormat());
        s.LogsFolder = logs;
        s.CacheFolder = c.folder;
        // An empty refusal text means the folder may be cleared. It is compared with ClearCache's
        // own result, so what is reported and what is done can't drift apart.
        EXPECT_EQ(s.CacheClearRefusal().empty(), c.cleared) << c.name << ": " << s.CacheClearRefusal();
        EXPECT_EQ(s.ClearCache(), c.cleared) << c.name;
        if (real) {
            // The file must be gone exactly when clearing was allowed; a refusal that still
            // deleted something would show here.
            EXPECT_EQ(fs::exists(c.folder + "/Song.wma"), !c.cleared) << c.name;
        }
        // The trace is captured anew for each case, and the message must appear for every refusal
        // and for no clearing.
        EXPECT_EQ(capture.Text().find("The cache was not cleared") != std::string::npos, !c.cleared)
            << c.name;
    }
}

TEST_F(ServerSettings, LoadRefusesACacheFolderThatIsOrHoldsTheProgramsOwnFolders) {
    TempFolder root;
    const std::string logs = root.file("logs");
    fs::create_directories(logs);
    fs::create_directories(m_registry.dataFolder() + "/cache");
    writeText("LogsFolder", logs);
    // Each folder with the result that LoadSettings should give for it. Being inside the program
    // data folder is accepted; being that folder, or holding the logs, is not.
    const std::pair<std::string, bool> cases[] = {
        {root.path(), false},
        {logs, false},
        {m_registry.dataFolder(), false},
        {m_registry.dataFolder() + "/cache", true},
    };
    // Stands in for the message boxes, keeping each prompt and answering OK, so no load waits for
    // a user.
    struct Recorder : MessageBoxPresenter {
        int32_t present(const std::string& prompt, int32_t, const std::string&) override {
            prompts.push_back(prompt);
            return MsgBoxResult::vbOK;
        }
        std::vector<std::string> prompts;
    };
    const auto recorder = std::make_shared<Recorder>();
    setMessageBoxPresenter(recorder);
    for (const auto& [folder, loads] : cases) {
        writeText("CacheFolder", folder);
        cHUBServerSettings s;
        // One recorder serves all the cases, so the prompts of the case before must go first.
        recorder->prompts.clear();
        // The second argument makes the load silent. The same folder is then loaded again with it
        // off, and must give the same result with exactly one message if refused.
        EXPECT_EQ(s.LoadSettings(kKey, true), loads) << folder;
        EXPECT_TRUE(recorder->prompts.empty()) << "silent";
        EXPECT_EQ(s.LoadSettings(kKey, false), loads) << folder;
        // A refused folder stays in the field as it was stored and is not replaced by the default.
        EXPECT_EQ(s.CacheFolder, folder);
        if (!loads) {
            ASSERT_EQ(recorder->prompts.size(), 1u) << folder;
            EXPECT_EQ(recorder->prompts[0].rfind("The audio cache folder cannot be used: it is or holds ", 0), 0u)
                << recorder->prompts[0];
        } else {
            EXPECT_TRUE(recorder->prompts.empty()) << folder;
        }
    }
    // The presenter is shared by the whole program, so it is taken out before later tests run.
    setMessageBoxPresenter(nullptr);
}

TEST_F(ServerSettings, ClearCacheOfAMissingFolderDeletesNothing) {
    cHUBServerSettings s;
    s.CacheFolder = m_userData.path() + "/no such cache";
    // Only the absence of an exception is checked; whether the call returns true or false is left
    // open.
    EXPECT_NO_THROW(s.ClearCache());
}

TEST_F(ServerSettings, DisplaySettingsSavesAndReloadsAfterOk) {
    cHUBServerSettings s;
    EXPECT_FALSE(s.DisplaySettings(true)) << "no dialog, nothing shown";

    // The dialog captures this by reference, so changing it later turns the same dialog from OK
    // into Cancel.
    bool accept = true;
    cHUBServerSettings::setDialog([&](cHUBServerSettings& edited, bool enableOK) {
        EXPECT_TRUE(enableOK);
        edited.ListenPort = 7100;
        return accept;
    });
    // Without a load there is no key to save under, so OK changes the object in memory and the
    // store stays empty, as the next two checks show.
    EXPECT_TRUE(s.DisplaySettings(true)) << "before any load the dialog's answer is the result";
    EXPECT_EQ(readText("CommandPort"), "<missing>");
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKey, "CommandPort", -1), -1) << "nothing saved";

    // This sets ListenPort back to 6940, so the 7100 found in the store below must come from the
    // second run of the dialog.
    s.LoadSettings(kKey, false);
    // LoadSettings returns false while these folders are missing, and DisplaySettings loads again
    // after OK.
    fs::create_directories(s.LogsFolder);
    fs::create_directories(s.CacheFolder);
    const auto oldSong = s.SongFormat();
    EXPECT_TRUE(s.DisplaySettings(true));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKey, "CommandPort", -1), 7100);
    // Pointers are compared here: whoever still holds the old format keeps the old object and
    // doesn't see the reloaded one.
    EXPECT_NE(s.SongFormat(), oldSong) << "reloaded into fresh format objects";

    accept = false;
    EXPECT_FALSE(s.DisplaySettings(true));
}

TEST_F(ServerSettings, AFailedSaveAfterOkWarnsAndKeepsTheEdits) {
    // Keeps the style beside each prompt, since this test also checks which icon the box asks for.
    struct Recorder : MessageBoxPresenter {
        int32_t present(const std::string& prompt, int32_t style, const std::string&) override {
            prompts.push_back(prompt);
            styles.push_back(style);
            return MsgBoxResult::vbOK;
        }
        std::vector<std::string> prompts;
        std::vector<int32_t> styles;
    };
    const auto recorder = std::make_shared<Recorder>();
    setMessageBoxPresenter(recorder);
    cHUBServerSettings s;
    // Has to run while the store can still be used, so that DisplaySettings has a key and goes on
    // to save.
    s.LoadSettings(kKey, false);
    // The store becomes unwritable while the dialog is open: its folder would have to be inside a file.
    const std::string blocker = m_userData.path() + "/not a folder";
    // A regular file, under which no folder can be created.
    touch(blocker);
    cHUBServerSettings::setDialog([&](cHUBServerSettings& edited, bool) {
        // The store is switched from inside the dialog, which places the failure between the load
        // and the save.
        edited.ListenPort = 7100;
        ::setenv("TAVONA_REGISTRY_DIR", (blocker + "/registry").c_str(), 1);
        return true;
    });
    // The result is kept and checked later, so the store and the presenter are put back before any
    // check can end the test.
    const bool result = s.DisplaySettings(false);
    ::setenv("TAVONA_REGISTRY_DIR", m_registry.folder().c_str(), 1);
    setMessageBoxPresenter(nullptr);

    EXPECT_FALSE(result);
    ASSERT_EQ(recorder->prompts.size(), 1u);
    EXPECT_EQ(recorder->prompts.front(), "There was a problem storing your settings changes!");
    // The style is a set of bits, so the exclamation part is masked out and the buttons may vary.
    EXPECT_EQ(recorder->styles.front() & MsgBoxStyle::vbExclamation, MsgBoxStyle::vbExclamation);
    // A reload would have brought back 6940, so none took place after the failed save.
    EXPECT_EQ(s.ListenPort, 7100) << "left as edited";
    // Read from the original store, which the failed save never reached.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKey, "CommandPort", -1), -1);
}

} // namespace
