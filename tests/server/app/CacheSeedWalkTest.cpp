/*
 * Runs the cache pre-seeding walk against a fixture station and checks what it leaves in the cache
 * folder, the errors file, the history and the message boxes. Run finishes before it returns,
 * reporting through the hooks in walk.view. The fixture class fills those hooks with recorders,
 * and some tests replace one to act in the middle of a run: cancel, send a client's request or
 * clear the cache. The hooks must therefore be in place before Run is called, and the recorded
 * lists keep growing over several runs in one test.
 */
#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cFileUtility.h"
#include "server/app/CacheSeedWalk.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/ProtocolClient.h"
#include "tools/demo/DemoStation.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Cached files are matched to their source by this time: the tests expect a cache file to carry
// its source's write time, not the time it was made.
FileTime writeTime(const std::string& path) {
    tyFileTimes t;
    FileUtility.GetFileTimes(path, t);
    return t.Write;
}

// A file that cannot be opened gives an empty list, since the first getline fails. getline splits
// at the line feed only, so the carriage return of a "\r\n" ending is taken off here; without that
// no expected line would compare equal.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The walk over the fixture station's items 1001 to 1008 (a few seconds each), compressing for real.
class PreSeed : public ::testing::Test {
protected:
    void SetUp() override {
        f.settings->DataPort = freeTcpPort();
        setMessageBoxPresenter(boxes);
        walk.WMAPrxFile = App().Path + "/hub.prx";
        walk.ErrorsFile = f.settings->LogsFolder + "/" + CacheSeedWalk::kErrorsFileName;
        walk.view.history = [this](const std::string& text) { history.push_back(text); };
        walk.view.caption = [this](const std::string& text) { captions.push_back(text); };
        walk.view.started = [this] { ++compressions; };
        walk.view.running = [this](bool running) { runningSeen.push_back(running); };
    }
    // The presenter is set outside the fixture object, so it is taken out here, or this test's
    // scripted boxes would stay installed for whatever runs next.
    void TearDown() override { setMessageBoxPresenter(nullptr); }

    // The cache name is the audio file's title plus the part: reference 1001 with "_intro" gives
    // its title followed by "_intro.wma".
    std::string cacheFile(const std::string& ref, const std::string& part = "") {
        return f.settings->CacheFolder + "/" + FileUtility.FileTitleOf(gPlayoutAudio->AudioFilePath(ref, 0)) +
               part + ".wma";
    }
    // An item counts as cached only when the whole file, the intro and the extro all bear the
    // source's write time.
    void expectCurrent(const std::string& ref) {
        const FileTime source = writeTime(gPlayoutAudio->AudioFilePath(ref, 0));
        for (const char* part : {"", "_intro", "_extro"}) {
            EXPECT_EQ(writeTime(cacheFile(ref, part)), source) << ref << part;
        }
    }

    // Must stay the first member: walk's initialiser uses f.channel and gPlayoutAudio, and members
    // are built in the order they are declared. Destruction runs the other way, so walk goes
    // before the station it refers to.
    ChannelFixture f;
    std::shared_ptr<ScriptedBoxes> boxes = std::make_shared<ScriptedBoxes>();
    CacheSeedWalk walk{f.channel->audioCache(), *gPlayoutAudio};
    std::vector<std::string> history;
    std::vector<std::string> captions;
    std::vector<bool> runningSeen;
    // Counts compressions begun, not finished, so a cancelled one counts too. One item adds one,
    // although it yields three files.
    int compressions = 0;
};

TEST_F(PreSeed, BadRangesAreRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* start;
        const char* end;
        const char* message;
    };
    const Case cases[] = {
        {"", "1003", "The Start Reference is invalid!"},
        {"0", "1003", "The Start Reference is invalid!"},
        {"10x", "1003", "The Start Reference is invalid!"},
        {"1001", "10000", "The End Reference is invalid!"},
        {"1001", "", "The End Reference is invalid!"},
        {"1003", "1001", "The Start Reference must be before the End Reference!"},
    };
    // A leftover list from an earlier run. It must survive the refusals, as an accepted run would
    // remove or rewrite it.
    std::ofstream(walk.ErrorsFile) << "old\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
        boxes->prompts.clear();
        EXPECT_EQ(CacheSeedWalk::RangeError(*gPlayoutAudio, c.start, c.end), c.message);
        // Run returns false only for a refused range here; the tests below expect true even when
        // items fail or the walk is cancelled.
        EXPECT_FALSE(walk.Run(c.start, c.end, true));
        EXPECT_EQ(boxes->prompts, std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(runningSeen.empty());
    EXPECT_TRUE(fs::exists(walk.ErrorsFile));
    EXPECT_TRUE(fs::is_empty(f.settings->CacheFolder));
    // An empty message means the range is good, and a range of a single reference is allowed.
    EXPECT_EQ(CacheSeedWalk::RangeError(*gPlayoutAudio, "1001", "1001"), "");
}

TEST_F(PreSeed, ARangeIsCachedOnceAndAgainOnlyWhenCleared) {
    ASSERT_TRUE(walk.Run("1001", "1003", false));
    EXPECT_EQ(history,
              (std::vector<std::string>{"Pre-seeding Audio Cache", "Pre-seeding Audio Cache - Completed"}));
    EXPECT_EQ(boxes->prompts, std::vector<std::string>{"Pre-Seed Complete."});
    EXPECT_EQ(runningSeen, (std::vector<bool>{true, false}));
    EXPECT_EQ(compressions, 3);
    for (const char* ref : {"1001", "1002", "1003"}) {
        expectCurrent(ref);
    }
    EXPECT_FALSE(fs::exists(cacheFile("1004")));
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[0], "Pre-seeding Cart range 1001 to 1003: Currently caching 1001 - Harbour Lights - "
                           "The Tidewaters - ...");
    EXPECT_FALSE(fs::exists(walk.ErrorsFile));

    // The same range again must find its files current and compress nothing. With the last
    // argument true, the run after it makes all three items anew.
    compressions = 0;
    ASSERT_TRUE(walk.Run("1001", "1003", false));
    EXPECT_EQ(compressions, 0);

    ASSERT_TRUE(walk.Run("1001", "1003", true));
    EXPECT_EQ(compressions, 3);
    for (const char* ref : {"1001", "1002", "1003"}) {
        expectCurrent(ref);
    }
    // References without an item pass quietly.
    compressions = 0;
    // The range holds 994 references, and just two of them lead to a compression.
    ASSERT_TRUE(walk.Run("1008", "2001", false));
    EXPECT_EQ(compressions, 2);
    EXPECT_EQ(history.back(), "Pre-seeding Audio Cache - Completed");
}

TEST_F(PreSeed, AnItemThatCannotBeCachedIsListedUntilTheNextRun) {
    // The path is taken while the file is in place, then the file is renamed, so the item stays in
    // the station's index but has no audio to read.
    const std::string audio = gPlayoutAudio->AudioFilePath("1002", 0);
    const std::string kept = audio + ".kept";
    fs::rename(audio, kept);
    ASSERT_TRUE(walk.Run("1001", "1003", false));
    // The errors file names the item only; the reason goes to the history, ahead of the line with
    // the count.
    EXPECT_EQ(linesOf(walk.ErrorsFile), std::vector<std::string>{"Failed to cache HD item \"1002\""});
    EXPECT_EQ(history.at(1), "Pre-seeding Audio Cache - HD item \"1002\" is not cached: its audio file " +
                                 audio + " does not exist");
    EXPECT_EQ(history.at(2),
              "Pre-seeding Audio Cache - 1 item(s) of the range were left uncached: see " + walk.ErrorsFile);
    EXPECT_EQ(history.back(), "Pre-seeding Audio Cache - Completed");
    expectCurrent("1003");

    // With the audio back, a run without failures must remove the old list, not leave it to
    // mislead the operator.
    fs::rename(kept, audio);
    ASSERT_TRUE(walk.Run("1002", "1002", false));
    EXPECT_FALSE(fs::exists(walk.ErrorsFile));
    expectCurrent("1002");
}

TEST_F(PreSeed, CancelFromTheProgressStopsTheItemAndTheWalk) {
    // The flag is set from inside Run, during the first item's compression, so the count of one
    // below shows that 1002 was never begun.
    walk.view.progress = [this](int32_t) { walk.CancelPreSeed = true; };
    ASSERT_TRUE(walk.Run("1001", "1003", false));
    EXPECT_EQ(compressions, 1);
    EXPECT_EQ(history,
              (std::vector<std::string>{"Pre-seeding Audio Cache", "Pre-seeding Audio Cache - Cancelled"}));
    EXPECT_EQ(boxes->prompts, std::vector<std::string>{"Pre-Seed Cancelled"});
    EXPECT_EQ(runningSeen, (std::vector<bool>{true, false}));
    // The stopped item leaves nothing behind; a cancel is not a failure.
    EXPECT_TRUE(fs::is_empty(f.settings->CacheFolder));
    EXPECT_FALSE(fs::exists(walk.ErrorsFile));
}

TEST_F(PreSeed, AClientDownloadingTheItemBeingSeededGetsItsFile) {
    ProtocolClient client;
    ASSERT_TRUE(f.connectLoginSelect(client));
    ProtocolClient::MaybeReply reply;
    walk.view.progress = [&](int32_t) {
        // The request goes out once: after readReply has filled reply, later progress calls do
        // nothing. The exchange takes place inside the walk's own progress call, so the download
        // meets an item still being compressed.
        if (!reply) {
            client.send(
                "HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "1001"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "1"}}),
                "7");
            reply = client.readReply();
        }
    };
    ASSERT_TRUE(walk.Run("1001", "1001", false));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_AUDIOREADY");
    // The request asks for audiopart 1, and the length announced must be that of the finished
    // intro file.
    EXPECT_EQ(reply->value("filelength"), std::to_string(fs::file_size(cacheFile("1001", "_intro"))));
    // One compression wrote the item: the seed's own stopped and took the download's result.
    expectCurrent("1001");
    EXPECT_EQ(history.back(), "Pre-seeding Audio Cache - Completed");
    EXPECT_FALSE(fs::exists(walk.ErrorsFile));
}

// Two million references with an item every thousandth from 3000 on (no audio, so each fails at once and
// nothing compresses, which would pump the loop by itself): the walk visits only the items and lets the
// event loop run as it goes, so a client that connects meanwhile is greeted and a Cancel pressed then stops
// the walk before its end.
TEST_F(PreSeed, ALongRangeGreetsAClientAndTakesTheCancelMidWalk) {
    ClipdeckInterface& store = *gPlayoutAudio->Clipdeck();
    // Set before the run because the end reference is checked first: the plain fixture refuses
    // even 10000.
    store.CartCount(2000000);
    // The recursion starts at 3000 and last steps from 1999000 to 2000000, which makes 1998 items.
    store.index()->exec(
        "WITH RECURSIVE n(r) AS (SELECT 3000 UNION ALL SELECT r + 1000 FROM n WHERE r < 2000000) "
        "INSERT INTO Items (Ref, Title, Artist, FileName, Length, Intro, Extro) "
        "SELECT r, 'Gap ' || r, '', r || '.wav', 10, 1, 9 FROM n");
    // A plain socket driven by signals, so it hears the greeting only if the walk lets the event
    // loop run. A client that waited for its reply would pump the loop itself and prove nothing.
    QTcpSocket client;
    bool greeted = false;
    bool greetedWhileRunning = false;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        if (!greeted && client.canReadLine()) {
            greeted = true;
            greetedWhileRunning = walk.Running();
            walk.CancelPreSeed = true;
        }
    });
    // Takes the place of the recording hook, so runningSeen stays empty in this test.
    // connectToHost only begins the connection; the rest happens while the walk goes on.
    walk.view.running = [&](bool running) {
        if (running) {
            client.connectToHost(QHostAddress::LocalHost, f.port);
        }
    };
    ASSERT_TRUE(walk.Run("3000", "2000000", false));
    EXPECT_TRUE(greetedWhileRunning);
    EXPECT_EQ(history.back(), "Pre-seeding Audio Cache - Cancelled");
    ASSERT_FALSE(captions.empty());
    // rfind with position 0 can match only at the start, so a result of 0 means the caption begins
    // with this text.
    EXPECT_EQ(captions.front().rfind(
                  "Pre-seeding Cart range 3000 to 2000000: Currently caching 3000 - Gap 3000", 0),
              0u)
        << captions.front();
    // A full walk would give one caption for each of the 1998 items, so fewer shows that the
    // cancel took effect on the way.
    EXPECT_LT(captions.size(), 1998u) << "the walk ran to its end";
}

} // namespace

// A client clears the cache while the walk compresses its third item: the two made before it are gone. The
// end names each item left uncached with its reason and counts them; the items after the clear stay cached.
TEST_F(PreSeed, ItemsAClearTookAwayAreNamedWithTheirReasonAndCounted) {
    bool cleared = false;
    walk.view.progress = [&](int32_t) {
        // The count rises as a compression starts, so at 3 the items 1001 and 1002 are done and
        // 1003 is under way. The flag keeps later progress calls from clearing again.
        if (compressions == 3 && !cleared) {
            cleared = true;
            ASSERT_TRUE(f.settings->ClearCache());
        }
    };
    ASSERT_TRUE(walk.Run("1001", "1004", false));
    // Guards against a run in which the hook never met its condition, which would make the checks
    // below meaningless.
    ASSERT_TRUE(cleared);
    const std::string removed =
        "is not cached: it was cached, and then its cache files were removed (a clear "
        "of the cache)";
    const auto said = [&](const std::string& text) {
        return std::find(history.begin(), history.end(), "Pre-seeding Audio Cache - " + text) !=
               history.end();
    };
    EXPECT_TRUE(said("HD item \"1001\" " + removed));
    EXPECT_TRUE(said("HD item \"1002\" " + removed));
    // The third was being compressed at the clear: its unfinished files are the compression's, which a clear
    // leaves, so it is cached unless its whole file was done (and so cleared) before the clear.
    const bool third = said("HD item \"1003\" " + removed);
    if (!third) {
        expectCurrent("1003");
    }
    EXPECT_TRUE(said(std::to_string(third ? 3 : 2) + " item(s) of the range were left uncached: see " +
                     walk.ErrorsFile))
        << ::testing::PrintToString(history);
    EXPECT_EQ(history.back(), "Pre-seeding Audio Cache - Completed");
    EXPECT_EQ(linesOf(walk.ErrorsFile).size(), third ? 3u : 2u);
    expectCurrent("1004");
}
