#include "platform/audio/AudioFormat.h"
#include "platform/audio/TempSibling.h"
#include "platform/playout/AudioSettings.h"
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutSqlite.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/audio/cAudioCompress.h"
#include "server/general/krGeneral.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/platform/audio/AudioTestTools.h"
#include "tests/server/protocol/audioreq/DataPortClient.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/Patience.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TraceCapture.h"
#include "tools/demo/DemoStation.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

FileTime writeTime(const std::string& path) {
    tyFileTimes t;
    FileUtility.GetFileTimes(path, t);
    return t.Write;
}

class AudioRequests : public ::testing::Test {
public:
    void SetUp() override {
        f.settings->DataPort = freeLocalPort();
        ASSERT_TRUE(f.connectLoginSelect(client));
    }

    ProtocolClient::MaybeReply ask(const std::string& word, const std::string& params,
                                   const std::string& msgid = "9", int timeoutMs = kPatienceMs,
                                   std::vector<ProtocolClient::Reply>* keepAlives = nullptr) {
        client.send(word, params, msgid);
        return client.readReply(timeoutMs, keepAlives);
    }
    // An item of generated audio at the reference, with the given points (seconds).
    std::string makeItem(const std::string& ref, double seconds, double intro, double extro) {
        auto item = std::make_shared<HDItem>();
        item->Title = "Test " + ref;
        item->Length = static_cast<float>(seconds);
        item->Intro = static_cast<float>(intro);
        item->Extro = static_cast<float>(extro);
        EXPECT_EQ(gPlayoutAudio->SaveHDItem(ref, item, 1, true, false), 0);
        const std::string path = gPlayoutAudio->AudioFilePath(ref, 0);
        writeDemoAudio(path, seconds, 8000, 1, 7);
        return path;
    }
    void setPoints(const std::string& ref, double intro, double extro) {
        auto item = gPlayoutAudio->GetHDItem(ref, 1);
        item->Intro = static_cast<float>(intro);
        item->Extro = static_cast<float>(extro);
        ASSERT_EQ(gPlayoutAudio->SaveHDItem(ref, item, 1, true, false), 0);
    }
    std::string cacheFile(const std::string& audioPath, const std::string& part = "") {
        return f.settings->CacheFolder + "/" + FileUtility.FileTitleOf(audioPath) + part + ".wma";
    }
    ProtocolClient::MaybeReply getAudio(const std::string& ref, const std::string& part,
                                        const std::string& prepare = "1") {
        return ask(
            "HUBC_GETAUDIO",
            ProtocolClient::quotedParams(
                {{"reference", ref}, {"infolevel", "1"}, {"prepareaudio", prepare}, {"audiopart", part}}));
    }
    // The client is connected, logged in and has its database; connects again after a case that closed it.
    bool connected() { return client.isOpen() || f.connectLoginSelect(client); }
    // A preparing download request of the part, its keep-alive lines collected.
    ProtocolClient::MaybeReply getAudioWith(const std::string& ref, const std::string& part,
                                            const std::string& msgid,
                                            std::vector<ProtocolClient::Reply>* keepAlives) {
        return ask("HUBC_GETAUDIO",
                   ProtocolClient::quotedParams(
                       {{"reference", ref}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", part}}),
                   msgid, kPatienceMs * 2, keepAlives);
    }
    DataPortResult get(const std::string& ref, const std::string& from = "127.0.0.1") {
        return dataPortTransfer(static_cast<uint16_t>(f.settings->DataPort),
                                "GET" + ref + std::string(1, '\0'), false, from);
    }
    DataPortResult put(const std::string& ref, const std::string& bytes) {
        return dataPortTransfer(static_cast<uint16_t>(f.settings->DataPort),
                                "PUT" + ref + std::string(1, '\0') + bytes, true);
    }
    std::string header(const std::string& ref) { return "PUT" + ref + std::string(1, '\0'); }
    // HUBC_NEWAUDIO of the item, its points unchanged, stamped with the time given.
    ProtocolClient::MaybeReply announceUpload(const std::string& ref, const std::string& modified = kModified,
                                              ProtocolClient* by = nullptr) {
        ProtocolClient& c = by ? *by : client;
        const auto item = gPlayoutAudio->GetHDItem(ref, 1);
        const std::string serialised =
            item ? item->Serialise() : ProtocolClient::quotedParams({{"title", "Link"}});
        c.send("HUBC_NEWAUDIO",
               ProtocolClient::quotedParams({{"hditem.serialisation", serialised},
                                             {"infolevel", "1"},
                                             {"hdref", ref},
                                             {"modified", modified}}),
               "5");
        return c.readReply();
    }
    // The rows of the uploads' ends so far.
    std::vector<std::string> uploadRows() const {
        std::vector<std::string> rows;
        for (const auto& e : f.events.seen) {
            if (e.rfind("ClipdeckOperation 2 ", 0) == 0) {
                rows.push_back(e);
            }
        }
        return rows;
    }
    // A tone of that length, as a client records it.
    std::string toneBytes(double seconds) {
        const std::string path = f.station.root() + "/tone.wav";
        audiotest::writeToneWav(path, {22050, 1, seconds, 50.0});
        return readFileBytes(path);
    }
    static constexpr const char* kModified = "2024-05-06 07:08:09";
    // The line of a HUBC_NEWAUDIO that saves the item under the title "Renamed", to hand over with
    // sendSome().
    static std::string renamingLine(const std::string& ref, const std::string& msgid) {
        return ProtocolClient::lineOf(
            "HUBC_NEWAUDIO",
            ProtocolClient::quotedParams(
                {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "Renamed"}})},
                 {"infolevel", "1"},
                 {"hdref", ref},
                 {"modified", kModified}}),
            msgid);
    }
    // Waits for the channel to report the end of an upload.
    std::string waitForUpload() {
        std::string seen;
        ProtocolClient::pumpUntil(
            [&] {
                for (const auto& e : f.events.seen) {
                    if (e.rfind("ClipdeckOperation 2 ", 0) == 0) {
                        seen = e;
                        return true;
                    }
                }
                return false;
            },
            kPatienceMs);
        return seen;
    }
    std::vector<std::string> cacheFolderNames() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(f.settings->CacheFolder)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ChannelFixture f;
    ProtocolClient client;
};

TEST_F(AudioRequests, PreparesWholeItemAndPartsAndServesExactlyTheAnnouncedBytes) {
    const std::string audio = makeItem("500", 60, 10, 50);
    struct Case {
        double intro, extro;
        std::string asked, served, suffix;
    } cases[] = {
        {10, 50, "-1", "-1", ""},       {45, 50, "1", "-1", ""}, // 45 + 20 > 60
        {10, 10, "4", "-1", ""},                                 // 10 - 20 < 0
        {10, 30, "4", "4", "_extro"},   {10, 50, "1", "1", "_intro"},
        {10, 50, "7", "-1", ""},                                   // a part no client sends is the whole item
        {10, 50, "", "-1", ""},         {10, 30, "0x4", "-1", ""}, // a number is decimal: 0
        {10, 30, "3.5", "4", "_extro"},
    };
    for (const auto& c : cases) {
        const std::string name = "part " + c.asked + " intro " + std::to_string(c.intro);
        setPoints("500", c.intro, c.extro);
        const auto reply = getAudio("500", c.asked);
        ASSERT_TRUE(reply) << name;
        ASSERT_EQ(reply->word, "HUBS_AUDIOREADY") << name;
        EXPECT_EQ(reply->value("audiopart"), c.served) << name;
        const std::string file = cacheFile(audio, c.suffix);
        const std::string bytes = readFileBytes(file);
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(reply->value("filelength"), std::to_string(bytes.size())) << name;
        EXPECT_EQ(reply->value("modified"),
                  GeneralUtility.DateToText(DateTimeUtility.FileTimeToDate(writeTime(audio))))
            << name;
        HDItem described;
        described.Deserialise(reply->value("hditem"));
        EXPECT_EQ(described.Reference, "500") << name;
        const auto got = get("500");
        EXPECT_TRUE(got.closedByServer) << name;
        EXPECT_TRUE(got.received == header("500") + bytes) << name << ": " << got.received.size() << " bytes";
    }
    // The parts are cut from the whole: the intro is the shorter, every file is WMA.
    EXPECT_LT(fs::file_size(cacheFile(audio, "_intro")), fs::file_size(cacheFile(audio)));
    EXPECT_EQ(audiotest::probe(cacheFile(audio, "_extro")).codec, "wmav2");
    EXPECT_EQ(f.events.seen.back().rfind("ClipdeckOperation", 0), std::string::npos);
}

TEST_F(AudioRequests, KeepAliveLinesCarryTheMsgidAndRisingProgress) {
    // Long enough at 8 kHz that its compression takes a few seconds, intro and extro encoding beside it
    // (900 s took under 2 s on an idle machine).
    makeItem("501", 3600, 10, 3580);
    std::vector<ProtocolClient::Reply> keepAlives;
    const auto reply =
        ask("HUBC_GETAUDIO",
            ProtocolClient::quotedParams(
                {{"reference", "501"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
            "77", 120000, &keepAlives);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_AUDIOREADY") << reply->value("reason");
    ASSERT_GE(keepAlives.size(), 2u) << "compression too quick to see keep-alive lines";
    int last = -1;
    for (const auto& k : keepAlives) {
        EXPECT_EQ(k.messageId, "77");
        EXPECT_EQ(k.value("op"), "compress");
        const int prg = std::stoi(k.value("prg"));
        EXPECT_GE(prg, last);
        EXPECT_LE(prg, 100);
        last = prg;
    }
    EXPECT_GT(std::stoi(keepAlives.back().value("prg")), std::stoi(keepAlives.front().value("prg")));
    // None after the reply; short on purpose, as nothing comes.
    EXPECT_FALSE(client.readLine(1500));
}

TEST_F(AudioRequests, ALineSentDuringAPreparationIsAnsweredAfterItsReplyWithNothingMoreSent) {
    // Long enough that its compression takes more than a second.
    makeItem("517", 1800, 10, 1780);
    // Sent from within the compression, once it is under way.
    bool sent = false;
    QTimer::singleShot(300, [&] { sent = client.send("HUBC_GETCURRENTHOUR", "", "8"); });
    std::vector<ProtocolClient::Reply> keepAlives;
    const auto ready = ask("HUBC_GETAUDIO",
                           ProtocolClient::quotedParams(
                               {{"reference", "517"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                           "7", 120000, &keepAlives);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->word, "HUBS_AUDIOREADY");
    ASSERT_TRUE(sent);
    ASSERT_GE(keepAlives.size(), 1u) << "compression too quick: the line did not arrive during it";
    const auto hour = client.readReply();
    ASSERT_TRUE(hour);
    EXPECT_EQ(hour->word, "HUBS_CURRENTHOUR");
    EXPECT_EQ(hour->messageId, "8");
}

// The preparation runs off the event loop's thread, so the flood is taken as it comes: the client is dropped
// at the bound without waiting for the preparation, and the compression ends with its client.
TEST_F(AudioRequests, AFloodDuringAPreparationDropsTheClientAtTheBoundAndEndsItsCompression) {
    const std::string audio = makeItem("518", 1800, 10, 1780);
    std::string lines;
    for (int i = 0; i < 1024; ++i) {
        lines += "HUBC_ISLOGEMPTY msgid=\"" + std::string(1000, 'x') + "\"\r\n";
    }
    size_t offset = 0;
    size_t total = 0;
    // Each tick sends what the network takes now.
    QTimer flood;
    flood.setInterval(5);
    QObject::connect(&flood, &QTimer::timeout, [&] {
        const size_t n = client.sendSome(lines.substr(offset));
        offset = (offset + n) % lines.size();
        total += n;
    });
    QTimer::singleShot(300, [&] { flood.start(); });
    client.send("HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "518"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                "7");
    EXPECT_TRUE(client.waitClosed(120000));
    flood.stop();
    ASSERT_FALSE(f.events.seen.empty());
    EXPECT_EQ(f.events.seen.back(), "ConnectionFail Request line too long");
    // A cancelled compression leaves no file: it was still running when the client was dropped.
    EXPECT_FALSE(fs::exists(cacheFile(audio)));
    // All the client got in is the bound and what the two ends' network buffers hold.
    EXPECT_GT(total, cNetServerCmdChannel::kMaxBufferedText);
    EXPECT_LT(total, cNetServerCmdChannel::kMaxBufferedText + 32u * 1024 * 1024);
    // The next preparation of the item compresses it whole.
    ProtocolClient next;
    ASSERT_TRUE(f.connectLoginSelect(next));
    next.send("HUBC_GETAUDIO",
              ProtocolClient::quotedParams(
                  {{"reference", "518"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
              "8");
    const auto reply = next.readReply(120000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_AUDIOREADY");
    EXPECT_EQ(reply->value("filelength"), std::to_string(fs::file_size(cacheFile(audio))));
}

TEST_F(AudioRequests, RepeatIsServedFromTheCacheUntilTheAudioOrAPartChanges) {
    const std::string audio = makeItem("502", 30, 5, 25);
    ASSERT_EQ(getAudio("502", "-1")->word, "HUBS_AUDIOREADY");
    const ino_t first = inodeOf(cacheFile(audio));
    for (const char* part : {"", "_intro", "_extro"}) {
        EXPECT_EQ(writeTime(cacheFile(audio, part)), writeTime(audio)) << part;
    }
    ASSERT_EQ(getAudio("502", "1")->word, "HUBS_AUDIOREADY");
    EXPECT_EQ(inodeOf(cacheFile(audio)), first) << "compressed again";

    // A new write time of the audio, or a missing part, makes the whole item stale.
    tyFileTimes later;
    later.Write = writeTime(audio) + 10'000'000ull * 60;
    bool ok = false;
    FileUtility.SetFileTimes(audio, later, ok);
    ASSERT_EQ(getAudio("502", "-1")->word, "HUBS_AUDIOREADY");
    const ino_t second = inodeOf(cacheFile(audio));
    EXPECT_NE(second, first);
    EXPECT_EQ(writeTime(cacheFile(audio, "_extro")), later.Write);
    fs::remove(cacheFile(audio, "_intro"));
    ASSERT_EQ(getAudio("502", "4")->word, "HUBS_AUDIOREADY");
    EXPECT_NE(inodeOf(cacheFile(audio)), second);
    EXPECT_TRUE(fs::exists(cacheFile(audio, "_intro")));
}

// Points changed without new audio: the audio's time stays, but the parts were cut at the old points.
TEST_F(AudioRequests, APartFollowsItsPointsWhenTheyChangeWithoutNewAudio) {
    const std::string audio = makeItem("520", 70, 45, 60);
    ASSERT_EQ(getAudio("520", "1")->word, "HUBS_AUDIOREADY");
    const auto oldIntro = get("520");
    ASSERT_TRUE(oldIntro.connected);
    const auto introLength = [&] { return audiotest::probe(cacheFile(audio, "_intro")).duration; };
    EXPECT_NEAR(introLength(), 65.0, 1.0);

    const std::string serialised = ProtocolClient::quotedParams(
        {{"reference", "520"}, {"title", "Test 520"}, {"length", "70"}, {"intro", "10"}, {"extro", "60"}});
    ASSERT_EQ(ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams({{"hditem.serialisation", serialised},
                                                                 {"infolevel", "1"},
                                                                 {"hdref", "520"},
                                                                 {"modified", "2024-05-06 07:08:09"}}))
                  ->word,
              "HUBS_SENDAUDIO");
    const auto reply = getAudio("520", "1");
    ASSERT_EQ(reply->word, "HUBS_AUDIOREADY");
    const auto newIntro = get("520");
    ASSERT_TRUE(newIntro.connected);
    EXPECT_NEAR(introLength(), 30.0, 1.0);
    EXPECT_EQ(reply->value("filelength"), std::to_string(fs::file_size(cacheFile(audio, "_intro"))));
    EXPECT_LT(newIntro.received.size(), oldIntro.received.size());
}

// A download nobody takes: the operator hears of it as of a failed upload.
TEST_F(AudioRequests, AStalledDownloadLeavesATraceLineAndAHistoryRow) {
    const std::string audio = makeItem("521", 5, 1, 4);
    f.channel->setTransferIdleLimit(200);
    ASSERT_EQ(getAudio("521", "-1")->word, "HUBS_AUDIOREADY");
    // More than the network and the sender's read-ahead hold together.
    {
        std::ofstream(cacheFile(audio), std::ios::binary | std::ios::trunc) << std::string(24 << 20, 'z');
    }
    const std::string trace = traceOf([&] {
        ProtocolClient idle;
        ASSERT_TRUE(idle.connect(static_cast<uint16_t>(f.settings->DataPort)));
        idle.sendRaw("GET521" + std::string(1, '\0'));
        ProtocolClient::pumpUntil(
            [&] {
                return std::any_of(f.events.seen.begin(), f.events.seen.end(),
                                   [](const std::string& e) { return e.rfind("ClipdeckOperation 1 0", 0) == 0; });
            },
            20000);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(f.events.seen.back(), "ClipdeckOperation 1 0 Attempt to download cart 521 failed.  The transfer stalled");
    EXPECT_NE(trace.find("The download of 521 did not complete: The transfer stalled"), std::string::npos);
}

TEST_F(AudioRequests, WithoutPreparingNothingIsCompressedOrAnnounced) {
    const std::string audio = makeItem("503", 5, 1, 4);
    for (const std::string prepare : {"", "yes", "01", "1.0"}) {
        const auto reply = getAudio("503", "1", prepare);
        ASSERT_TRUE(reply) << prepare;
        EXPECT_EQ(reply->word, "HUBS_AUDIOREADY") << prepare;
        EXPECT_EQ(reply->value("filelength"), "-1") << prepare;
        EXPECT_EQ(reply->params.find("audiopart"), std::string::npos) << prepare;
    }
    EXPECT_FALSE(fs::exists(cacheFile(audio)));
    EXPECT_FALSE(get("503").connected);
    ASSERT_EQ(getAudio("503", "-1")->word, "HUBS_AUDIOREADY");
    ASSERT_TRUE(get("503").closedByServer);
    EXPECT_EQ(getAudio("503", "-1", "0")->value("filelength"),
              std::to_string(fs::file_size(cacheFile(audio))));
}

TEST_F(AudioRequests, WithCachingOffTheConversionsGoOnceSent) {
    f.settings->AllowServerToCacheCarts = false;
    const std::string audio = makeItem("504", 5, 1, 4);
    ASSERT_EQ(getAudio("504", "-1")->word, "HUBS_AUDIOREADY");
    EXPECT_TRUE(fs::exists(cacheFile(audio, "_intro")));
    const auto got = get("504");
    EXPECT_GT(got.received.size(), header("504").size());
    ProtocolClient::pumpUntil(
        [&] {
            return !fs::exists(cacheFile(audio)) && !fs::exists(cacheFile(audio, "_intro")) &&
                   !fs::exists(cacheFile(audio, "_extro"));
        },
        kPatienceMs);
    for (const char* part : {"", "_intro", "_extro"}) {
        EXPECT_FALSE(fs::exists(cacheFile(audio, part))) << part;
    }
}

TEST_F(AudioRequests, RefusalsOfTheDownloadRequest) {
    struct Case {
        std::string ref, reason;
    } cases[] = {{"0", "Invalid Harddisk Reference"},
                 {"abc", "Invalid Harddisk Reference"},
                 {"4242", "Unable to retrieve harddisk item"}};
    for (const auto& c : cases) {
        const auto reply = getAudio(c.ref, "-1");
        ASSERT_TRUE(reply) << c.ref;
        EXPECT_EQ(reply->word, "HUBS_HDREFUNAVAIL") << c.ref;
        EXPECT_EQ(reply->value("hdref"), c.ref);
        EXPECT_EQ(reply->value("reason"), c.reason) << c.ref;
        EXPECT_EQ(f.events.seen.back(), "ClipdeckOperation 1 0 Attempt to retrieve cart information for " +
                                            c.ref + " failed.  " + c.reason);
    }
    // An item whose audio file is missing cannot be compressed.
    const std::string audio = makeItem("505", 5, 1, 4);
    fs::remove(audio);
    const auto reply = getAudio("505", "-1");
    EXPECT_EQ(reply->value("reason"), "Unable to compress audio file");
    EXPECT_EQ(f.events.seen.back(),
              "ClipdeckOperation 1 0 Attempt to download cart 505 failed.  Unable to compress audio file");
    EXPECT_FALSE(get("505").connected);
}

TEST_F(AudioRequests, DataPortServesOnlyTheAnnouncedTransferOnceFromTheClient) {
    makeItem("506", 5, 1, 4);
    makeItem("507", 5, 1, 4);
    // Nothing announced: the port is closed.
    EXPECT_FALSE(get("506").connected);

    ASSERT_EQ(getAudio("506", "-1")->word, "HUBS_AUDIOREADY");
    struct Attempt {
        const char* name;
        std::string bytes;
        std::string from;
    } refused[] = {
        {"another reference", "GET507" + std::string(1, '\0'), "127.0.0.1"},
        {"the other direction", "PUT506" + std::string(1, '\0') + "RIFF", "127.0.0.1"},
        {"a foreign address", "GET506" + std::string(1, '\0'), "127.0.0.2"},
        {"no zero byte", "GET506", "127.0.0.1"},
    };
    for (const auto& a : refused) {
        const auto r = dataPortTransfer(static_cast<uint16_t>(f.settings->DataPort), a.bytes, true, a.from);
        EXPECT_TRUE(r.received.empty()) << a.name;
    }
    const auto served = get("506");
    EXPECT_EQ(served.received.substr(0, 7), header("506"));
    // Once per announcement.
    const auto again = get("506");
    EXPECT_TRUE(again.received.empty());

    // An announcement that nobody takes up in time lapses.
    f.channel->setTransferWindow(200);
    ASSERT_EQ(getAudio("506", "-1")->word, "HUBS_AUDIOREADY");
    // Past the window on purpose.
    ProtocolClient::pump(400);
    EXPECT_TRUE(get("506").received.empty());

    // The port stops when the client goes.
    f.channel->setTransferWindow(60000);
    ASSERT_EQ(getAudio("506", "-1")->word, "HUBS_AUDIOREADY");
    client.close();
    ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs);
    EXPECT_FALSE(get("506").connected);
}

TEST_F(AudioRequests, ExtraConnectionsDuringATransferAreClosedAtOnce) {
    makeItem("508", 5, 1, 4);
    ASSERT_EQ(getAudio("508", "-1")->word, "HUBS_AUDIOREADY");
    const uint16_t port = static_cast<uint16_t>(f.settings->DataPort);
    // The first connection is under way (its header not complete yet) when the second comes.
    ProtocolClient first;
    ASSERT_TRUE(first.connect(port));
    first.sendRaw("GET5");
    ProtocolClient::pump(50);
    const auto second = dataPortTransfer(port, "GET508" + std::string(1, '\0'), false);
    EXPECT_TRUE(second.received.empty());
    EXPECT_TRUE(second.closedByServer);
    // The first is served all the same: without caching its conversions go once it has all of them.
    f.settings->AllowServerToCacheCarts = false;
    first.sendRaw("08" + std::string(1, '\0'));
    EXPECT_TRUE(first.waitClosed());
    EXPECT_TRUE(ProtocolClient::pumpUntil([&] { return cacheFolderNames().empty(); }, kPatienceMs));
}

TEST_F(AudioRequests, UploadIsConvertedIntoTheStoreWithTheClientsTime) {
    const std::string audio = makeItem("509", 3, 1, 2);
    const std::string upload = f.station.root() + "/upload.wav";
    audiotest::writeToneWav(upload, {44100, 2, 2.0, 50.0});
    const std::string serialised =
        ProtocolClient::quotedParams({{"reference", "509"}, {"title", "New link"}, {"length", "2"}});
    auto reply = ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams({{"hditem.serialisation", serialised},
                                                                    {"infolevel", "1"},
                                                                    {"writecartchunk", "0"},
                                                                    {"hdref", "509"},
                                                                    {"modified", "2024-05-06 07:08:09"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_SENDAUDIO");
    EXPECT_EQ(reply->params, "");
    EXPECT_EQ(f.events.seen.back(), "ClipdeckOperation 0 1 Saved changes to HD Item 509");
    EXPECT_EQ(gPlayoutAudio->GetHDItem("509", 1)->Title, "New link");

    const auto sent = put("509", readFileBytes(upload));
    EXPECT_TRUE(sent.received.empty());
    EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 509");
    const auto stored = audiotest::probe(audio);
    const auto format = gAudioSettings->UploadFormat();
    EXPECT_EQ(stored.codec, "pcm_s16le");
    EXPECT_EQ(stored.rate, format->SampleRate());
    EXPECT_EQ(stored.channels, format->Channels());
    EXPECT_NEAR(stored.duration, 2.0, 0.05);
    tyDateTime when;
    ASSERT_TRUE(DateTimeUtility.ParseDateTime("2024-05-06 07:08:09", when));
    EXPECT_EQ(GeneralUtility.DateToText(DateTimeUtility.FileTimeToDate(writeTime(audio))),
              GeneralUtility.DateToText(DateTimeUtility.DateTimeToDate(when)));
    // The cache holds the new audio in the download format with the same time; the received file is gone.
    const std::string title = FileUtility.FileTitleOf(audio);
    // The parts and the points they were cut at.
    const std::vector<std::string> cached = {title + ".points", title + ".wma", title + "_extro.wma",
                                             title + "_intro.wma"};
    EXPECT_EQ(writeTime(cacheFile(audio)), writeTime(audio));
    EXPECT_EQ(audiotest::probe(cacheFile(audio)).codec, "wmav2");
    EXPECT_EQ(cacheFolderNames(), cached);

    // A file that is not audio keeps the old audio.
    f.events.seen.clear();
    const std::string before = readFileBytes(audio);
    reply = ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams({{"hditem.serialisation", serialised},
                                                               {"infolevel", "1"},
                                                               {"hdref", "509"},
                                                               {"modified", "not a time"}}));
    ASSERT_EQ(reply->word, "HUBS_SENDAUDIO");
    put("509", std::string(5000, 'x'));
    EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 509. Unable "
                               "to de-compress the audio.");
    EXPECT_TRUE(readFileBytes(audio) == before);
    EXPECT_EQ(cacheFolderNames(), cached);

    // An unreadable time stamps the present; without caching no cache copy is made.
    f.events.seen.clear();
    f.settings->AllowServerToCacheCarts = false;
    reply = ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams({{"hditem.serialisation", serialised},
                                                               {"infolevel", "1"},
                                                               {"hdref", "509"},
                                                               {"modified", "yesterday"}}));
    ASSERT_EQ(reply->word, "HUBS_SENDAUDIO");
    put("509", readFileBytes(upload));
    EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 509");
    const double age = DateTimeUtility.Now() - DateTimeUtility.FileTimeToDate(writeTime(audio));
    EXPECT_LT(std::abs(age) * 86400, 60.0);
    EXPECT_TRUE(cacheFolderNames().empty());
}

// While an upload is being cached (its audio converted, the compression under way) the client goes on: it
// closes, announces another upload, or uploads another item at once. Each upload is stored and its row
// names its own item; none fails.
TEST_F(AudioRequests, WhatAClientDoesWhileItsUploadIsCachedChangesNothingOfIt) {
    enum class Next { Close, Announce, Upload };
    const struct Case {
        const char* name;
        Next next;
    } cases[] = {
        {"a close", Next::Close}, {"another announcement", Next::Announce}, {"another upload", Next::Upload}};
    // Long enough that its caching takes a while after the conversion.
    const std::string upload = f.station.root() + "/upload.wav";
    audiotest::writeToneWav(upload, {22050, 1, 180.0, 50.0});
    const std::string bytes = readFileBytes(upload);
    const std::string modified = "2024-05-06 07:08:09";
    tyDateTime when;
    ASSERT_TRUE(DateTimeUtility.ParseDateTime(modified, when));
    const FileTime stamp = DateTimeUtility.DateToFileTime(DateTimeUtility.DateTimeToDate(when));
    const auto newAudio = [&](ProtocolClient& c, const std::string& ref) {
        c.send("HUBC_NEWAUDIO",
               ProtocolClient::quotedParams(
                   {{"hditem.serialisation",
                     ProtocolClient::quotedParams({{"title", "Link " + ref}, {"length", "180"}})},
                    {"infolevel", "1"},
                    {"hdref", ref},
                    {"modified", modified}}),
               "5");
        return c.readReply();
    };
    // Each case on a connection of its own.
    client.close();
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs));
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = std::to_string(600 + 2 * round);
        const std::string second = std::to_string(601 + 2 * round);
        ++round;
        const std::string firstAudio = makeItem(first, 5, 1, 4);
        const std::string secondAudio = makeItem(second, 5, 1, 4);
        ProtocolClient uploader;
        ASSERT_TRUE(f.connectLoginSelect(uploader));
        f.events.seen.clear();
        ASSERT_EQ(newAudio(uploader, first)->word, "HUBS_SENDAUDIO");
        // The moment the converted audio takes the client's time its caching begins: the client goes on then.
        bool wentOn = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (wentOn || writeTime(firstAudio) != stamp) {
                return;
            }
            wentOn = true;
            watch.stop();
            if (c.next == Next::Close) {
                uploader.close();
                return;
            }
            EXPECT_EQ(newAudio(uploader, second)->word, "HUBS_SENDAUDIO");
            if (c.next == Next::Upload) {
                EXPECT_TRUE(put(second, bytes).closedByServer);
            }
        });
        watch.start(2);
        EXPECT_TRUE(put(first, bytes).closedByServer);
        const auto uploads = [&] {
            std::vector<std::string> rows;
            for (const auto& e : f.events.seen) {
                if (e.rfind("ClipdeckOperation 2 ", 0) == 0) {
                    rows.push_back(e);
                }
            }
            return rows;
        };
        std::vector<std::string> expected = {"ClipdeckOperation 2 1 Uploaded new audio for HD Ref " + first};
        if (c.next == Next::Upload) {
            expected.push_back("ClipdeckOperation 2 1 Uploaded new audio for HD Ref " + second);
        }
        ProtocolClient::pumpUntil([&] { return wentOn && uploads().size() >= expected.size(); }, kPatienceMs);
        ASSERT_TRUE(wentOn) << "the caching was not seen";
        EXPECT_EQ(uploads(), expected);
        EXPECT_NEAR(audiotest::probe(firstAudio).duration, 180.0, 0.1);
        if (c.next == Next::Upload) {
            EXPECT_NEAR(audiotest::probe(secondAudio).duration, 180.0, 0.1);
        }
        // The cache holds the first item's new audio.
        EXPECT_EQ(writeTime(cacheFile(firstAudio)), stamp);
        uploader.close();
        ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs);
    }
}

// An upload whose bytes have all come waits for the work thread; a clear of the cache meanwhile, the client's
// or the operator's, leaves it to be stored.
TEST_F(AudioRequests, AClearRightAfterAnUploadLeavesItToBeStored) {
    const std::string audio = makeItem("530", 5, 1, 4);
    const struct Case {
        const char* name;
        double seconds;
        bool client;
    } cases[] = {{"the client's clear", 120, true}, {"the operator's clear", 90, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.events.seen.clear();
        const std::string bytes = toneBytes(c.seconds);
        ASSERT_EQ(announceUpload("530")->word, "HUBS_SENDAUDIO");
        ASSERT_TRUE(put("530", bytes).closedByServer);
        if (c.client) {
            EXPECT_EQ(ask("HUBC_CLEARCACHE", "")->word, "HUBS_CACHECLEARED");
        } else {
            EXPECT_TRUE(f.settings->ClearCache());
        }
        EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 530");
        EXPECT_NEAR(audiotest::probe(audio).duration, c.seconds, 0.1);
        const auto names = cacheFolderNames();
        EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) {
            return n.find(".TMP") != std::string::npos;
        })) << "the received file is left behind";
    }
}

// A delete of an item whose upload is under way: whether the upload's bytes came before the delete or after
// it, nothing writes the item's audio back, and a new item saved later at that reference has none.
TEST_F(AudioRequests, ADeleteDuringAnUploadLeavesNothingWrittenBack) {
    enum class When { Before, After, BeforeAndClose };
    const struct Case {
        const char* name;
        When sent;
        const char* row;
    } cases[] = {
        {"sent before the delete", When::Before, "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 531"},
        {"sent after the delete", When::After,
         "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 531. The item was deleted."},
        // The delete waits for the upload; the client's close meanwhile does not undo it.
        {"sent before the delete, the client closing at once", When::BeforeAndClose,
         "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 531"},
    };
    const std::string bytes = toneBytes(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connected());
        const std::string audio = makeItem("531", 5, 1, 4);
        f.events.seen.clear();
        ASSERT_EQ(announceUpload("531")->word, "HUBS_SENDAUDIO");
        if (c.sent != When::After) {
            ASSERT_TRUE(put("531", bytes).closedByServer);
        }
        client.send("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "531"}}), "7");
        if (c.sent == When::BeforeAndClose) {
            client.close();
        } else {
            EXPECT_EQ(client.readReply()->value("result"), "1");
        }
        if (c.sent == When::After) {
            ASSERT_TRUE(put("531", bytes).closedByServer);
        }
        EXPECT_EQ(waitForUpload(), c.row);
        EXPECT_TRUE(ProtocolClient::pumpUntil([&] { return !fs::exists(audio); }, kPatienceMs));
        ASSERT_TRUE(connected());
        // A new item at the reference, saved without audio.
        ASSERT_EQ(announceUpload("531")->word, "HUBS_SENDAUDIO");
        EXPECT_EQ(
            ask("HUBC_GETHDMODIFIED", ProtocolClient::quotedParams({{"hdref", "531"}}))->value("reason"),
            "No Audio File");
        EXPECT_FALSE(fs::exists(audio));
        EXPECT_EQ(uploadRows().size(), 1u);
    }
}

// A download asked for at once after an upload of the same item, its cache current before: the reply is of
// the new audio, and the bytes served are the very file whose length it announced.
TEST_F(AudioRequests, APreparationRightAfterAnUploadServesTheNewAudioItAnnounced) {
    const std::string audio = makeItem("532", 30, 5, 25);
    ASSERT_EQ(getAudio("532", "-1")->word, "HUBS_AUDIOREADY");
    ASSERT_TRUE(get("532").closedByServer);
    ASSERT_EQ(announceUpload("532")->word, "HUBS_SENDAUDIO");
    ASSERT_TRUE(put("532", toneBytes(60)).closedByServer);
    const auto reply = getAudio("532", "-1");
    ASSERT_EQ(reply->word, "HUBS_AUDIOREADY");
    EXPECT_EQ(reply->value("modified"), kModified);
    const auto served = get("532");
    ASSERT_TRUE(served.closedByServer);
    ASSERT_GE(served.received.size(), header("532").size());
    const std::string body = served.received.substr(header("532").size());
    EXPECT_EQ(reply->value("filelength"), std::to_string(body.size()));
    const std::string got = f.station.root() + "/served.wma";
    std::ofstream(got, std::ios::binary) << body;
    EXPECT_NEAR(audiotest::probe(got).duration, 60.0, 0.5);
    EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 532");
}

// The client sends the last bytes of an upload, ends and closes its data connection and at once goes on (its
// next announcement, or its close) before the server has read that end, or closes its command connection
// first and sends the rest after: the upload is stored all the same.
TEST_F(AudioRequests, AnUploadTheClientLeftBeforeTheServerReadItsEndIsStored) {
    enum class Next { Announce, Close, CloseThenTheRest };
    const struct Case {
        const char* name;
        Next next;
        double seconds;
    } cases[] = {{"the next announcement", Next::Announce, 20},
                 {"a close", Next::Close, 25},
                 {"a close, then the rest of the upload", Next::CloseThenTheRest, 30}};
    const std::string audio = makeItem("533", 5, 1, 4);
    makeItem("534", 5, 1, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connected());
        f.events.seen.clear();
        const std::string bytes = header("533") + toneBytes(c.seconds);
        ASSERT_EQ(announceUpload("533")->word, "HUBS_SENDAUDIO");
        ProtocolClient data;
        ASSERT_TRUE(data.connect(static_cast<uint16_t>(f.settings->DataPort)));
        const size_t tail = 1000;
        ASSERT_TRUE(data.sendRaw(bytes.substr(0, bytes.size() - tail)));
        ProtocolClient::pump(100);
        if (c.next == Next::CloseThenTheRest) {
            client.close();
            ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs));
        }
        // From here on the server's loop does not run until the client has moved on.
        ASSERT_EQ(data.sendSome(bytes.substr(bytes.size() - tail)), tail);
        data.close();
        if (c.next == Next::Announce) {
            EXPECT_EQ(announceUpload("534")->word, "HUBS_SENDAUDIO");
        } else if (c.next == Next::Close) {
            client.close();
        }
        EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 533");
        EXPECT_NEAR(audiotest::probe(audio).duration, c.seconds, 0.1);
    }
}

// A client's connection to the data port made and fed while the server's event loop does not run: the bytes
// wait in the system's buffers, the connection itself in the listener's queue, until the server looks.
class HandedOver {
public:
    explicit HandedOver(uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // Room for a whole small upload, so that a send never waits for the server.
        const int room = 8 << 20;
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close();
        }
    }
    ~HandedOver() { close(); }
    HandedOver(const HandedOver&) = delete;
    HandedOver& operator=(const HandedOver&) = delete;

    // The bytes the server sent so far, taken without waiting.
    size_t received() {
        char buffer[65536];
        while (m_fd >= 0) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            m_received += static_cast<size_t>(n);
        }
        return m_received;
    }
    // True when the system took every byte at once.
    bool send(const std::string& bytes) {
        return m_fd >= 0 && ::send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
                                static_cast<ssize_t>(bytes.size());
    }
    // Sends every byte, waiting for the network to take them: from a thread of the test's own while its event
    // loop runs.
    bool sendAll(std::string bytes) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (m_fd >= 0 && !bytes.empty() && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return false;
            } else {
                pollfd writable{m_fd, POLLOUT, 0};
                ::poll(&writable, 1, 100);
            }
        }
        return m_fd >= 0 && bytes.empty();
    }
    // Ends the connection as a client that has sent everything does; the system still delivers what it holds.
    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Ends it with a reset, as a client that aborts does.
    void reset() {
        if (m_fd >= 0) {
            const linger abort{1, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            close();
        }
    }

private:
    int m_fd;
    size_t m_received = 0;
};

// A client hands over a small upload whole (the server has not even taken its data connection yet), ends
// that connection, and at once goes on: it closes, announces its next upload, asks for the item's audio or
// its time, or leaves and the next client logs in. The upload is stored with one row, and what the client
// asks next is of the new audio.
TEST_F(AudioRequests, AnUploadHandedOverWholeIsStoredWhateverTheClientDoesAtOnce) {
    enum class Next { Close, NextClient, Announce, Prepare, Modified };
    const struct Case {
        const char* name;
        Next next;
        const char* modified;
    } cases[] = {{"a close", Next::Close, "2024-05-06 07:08:01"},
                 {"a close and the next client's login", Next::NextClient, "2024-05-06 07:08:02"},
                 {"the next announcement", Next::Announce, "2024-05-06 07:08:03"},
                 {"a preparing download of the item", Next::Prepare, "2024-05-06 07:08:04"},
                 {"the item's time", Next::Modified, "2024-05-06 07:08:05"}};
    makeItem("551", 5, 1, 4);
    const std::string bytes = header("550") + toneBytes(10);
    const uint16_t port = static_cast<uint16_t>(f.settings->DataPort);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connected());
        const std::string audio = makeItem("550", 5, 1, 4);
        f.events.seen.clear();
        ASSERT_EQ(announceUpload("550", c.modified)->word, "HUBS_SENDAUDIO");
        {
            HandedOver data(port);
            ASSERT_TRUE(data.send(bytes));
        }
        // From here on the server's loop does not run until the client has moved on.
        std::string next;
        if (c.next == Next::Announce) {
            next = ProtocolClient::lineOf(
                "HUBC_NEWAUDIO",
                ProtocolClient::quotedParams(
                    {{"hditem.serialisation", gPlayoutAudio->GetHDItem("551", 1)->Serialise()},
                     {"infolevel", "1"},
                     {"hdref", "551"},
                     {"modified", kModified}}),
                "5");
        } else if (c.next == Next::Prepare) {
            next = ProtocolClient::lineOf(
                "HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "550"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                "6");
        } else if (c.next == Next::Modified) {
            next = ProtocolClient::lineOf("HUBC_GETHDMODIFIED",
                                          ProtocolClient::quotedParams({{"hdref", "550"}}), "7");
        }
        if (next.empty()) {
            client.close();
        } else {
            ASSERT_EQ(client.sendSome(next), next.size());
        }
        if (c.next == Next::NextClient) {
            ProtocolClient other;
            EXPECT_TRUE(f.connectLoginSelect(other));
        } else if (c.next == Next::Announce) {
            EXPECT_EQ(client.readReply()->word, "HUBS_SENDAUDIO");
        } else if (c.next == Next::Prepare) {
            const auto reply = client.readReply(kPatienceMs * 2);
            EXPECT_EQ(reply->word, "HUBS_AUDIOREADY");
            EXPECT_EQ(reply->value("modified"), c.modified);
        } else if (c.next == Next::Modified) {
            const auto reply = client.readReply();
            EXPECT_EQ(reply->word, "HUBS_HDMODIFIED");
            EXPECT_EQ(reply->value("date"), c.modified);
        }
        EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 550");
        // Nothing more follows: a while, as a row comes at once.
        ProtocolClient::pump(300);
        EXPECT_EQ(uploadRows().size(), 1u);
        EXPECT_NEAR(audiotest::probe(audio).duration, 10.0, 0.1);
    }
}

// A client sends its changes and closes at once, as one that quits or restarts does, and the next client
// connects (or connects and logs in) at once, before the server has read the close: every change is carried
// out, in the order sent.
TEST_F(AudioRequests, ChangesSentJustBeforeACloseAreCarriedOutHoweverSoonTheNextClientComes) {
    enum class Change { Delete, Save, DeleteThenSave };
    const struct Case {
        const char* name;
        Change change;
        bool logsIn;
    } cases[] = {{"a delete, the next client connects", Change::Delete, false},
                 {"a save, the next client connects", Change::Save, false},
                 {"a delete then a save, the next client connects", Change::DeleteThenSave, false},
                 {"a delete, the next client logs in", Change::Delete, true},
                 {"a save, the next client logs in", Change::Save, true},
                 {"a delete then a save, the next client logs in", Change::DeleteThenSave, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connected());
        const std::string audio = makeItem("560", 5, 1, 4);
        std::string lines;
        if (c.change != Change::Save) {
            lines += ProtocolClient::lineOf("HUBC_DELETEHDITEM",
                                            ProtocolClient::quotedParams({{"reference", "560"}}), "3");
        }
        if (c.change != Change::Delete) {
            lines += renamingLine("560", "4");
        }
        ASSERT_EQ(client.sendSome(lines), lines.size());
        client.close();
        ProtocolClient next;
        ASSERT_TRUE(c.logsIn ? f.connectLoginSelect(next) : f.connect(next));
        const auto carriedOut = [&] {
            const auto item = gPlayoutAudio->GetHDItem("560", 1);
            if (c.change == Change::Delete) {
                return item == nullptr;
            }
            // A save after the delete stores the item again, without audio; one before it would be deleted.
            return item && item->Title == "Renamed" && (c.change == Change::Save || !fs::exists(audio));
        };
        EXPECT_TRUE(ProtocolClient::pumpUntil(carriedOut, kPatienceMs))
            << "a change sent before the close was lost";
        next.close();
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs));
    }
}

// A client closes while its save waits for its own upload, whose connection then goes on with a byte a
// second, as a slow or half-dead link does: the next client's login is answered within seconds (however short
// its grace time), the closed client's save carried out before it without waiting for the rest; the upload
// goes on and is stored once its last byte has come.
TEST_F(AudioRequests, AClosedClientsTricklingUploadHoldsTheNextClientForSecondsOnly) {
    makeItem("570", 5, 1, 4);
    makeItem("571", 5, 1, 4);
    const std::string bytes = header("570") + toneBytes(10);
    const size_t head = header("570").size() + 4096;
    ASSERT_EQ(announceUpload("570")->word, "HUBS_SENDAUDIO");
    HandedOver data(static_cast<uint16_t>(f.settings->DataPort));
    ASSERT_TRUE(data.send(bytes.substr(0, head)));
    ProtocolClient::pump(300);
    const std::string save = renamingLine("571", "5");
    ASSERT_EQ(client.sendSome(save), save.size());
    ProtocolClient::pump(300);
    client.close();
    f.events.seen.clear();
    std::atomic<bool> sendRest{false};
    std::atomic<bool> restSent{false};
    {
        std::jthread trickle([&](std::stop_token stop) {
            for (size_t at = head; at < bytes.size() && !stop.stop_requested();) {
                if (sendRest) {
                    restSent = data.sendAll(bytes.substr(at));
                    data.close();
                    return;
                }
                data.send(bytes.substr(at++, 1));
                for (int i = 0; i < 10 && !stop.stop_requested() && !sendRest; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
        // Shorter than the wait: the login the server holds unread meanwhile never counts against its client.
        f.channel->setLoginGraceTime(1000);
        ProtocolClient next;
        EXPECT_TRUE(f.connectLoginSelect(next)) << "the next login waited for the closed client's upload";
        const auto item = gPlayoutAudio->GetHDItem("571", 1);
        EXPECT_TRUE(item && item->Title == "Renamed") << "the closed client's save was not carried out first";
        EXPECT_TRUE(uploadRows().empty()) << "the trickling upload ended early";
        sendRest = true;
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return restSent.load(); }, kPatienceMs));
    }
    EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 570");
}

// With caching off, a reader takes every byte of a download and closes, and at once asks for the next
// download's preparation, as a client does that knows the length: the download was whole, so its cache files
// go, whichever of the server's threads learns of its end first.
TEST_F(AudioRequests, AWholeDownloadFollowedAtOnceByTheNextAnnouncementIsWhole) {
    f.settings->AllowServerToCacheCarts = false;
    const std::string refs[] = {"580", "581"};
    const std::string audios[] = {makeItem("580", 3, 1, 2), makeItem("581", 3, 1, 2)};
    const uint16_t port = static_cast<uint16_t>(f.settings->DataPort);
    auto reply = getAudio(refs[0], "-1");
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(reply->word, "HUBS_AUDIOREADY");
        const std::string& ref = refs[round % 2];
        const size_t whole = ref.size() + 4 + std::stoul(reply->value("filelength"));
        const std::string next = ProtocolClient::lineOf(
            "HUBC_GETAUDIO",
            ProtocolClient::quotedParams({{"reference", refs[(round + 1) % 2]},
                                          {"infolevel", "1"},
                                          {"prepareaudio", "1"},
                                          {"audiopart", "-1"}}),
            "9");
        // The reader runs beside the server's loop, as a client's own process does.
        std::atomic<bool> asked{false};
        std::atomic<size_t> got{0};
        {
            std::jthread reader([&](std::stop_token stop) {
                HandedOver data(port);
                if (!data.send("GET" + ref + std::string(1, '\0'))) {
                    return;
                }
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
                while (data.received() < whole && !stop.stop_requested() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::yield();
                }
                got = data.received();
                data.close();
                asked = client.sendSome(next) == next.size();
            });
            ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return asked.load(); }, kPatienceMs * 2));
        }
        ASSERT_EQ(got.load(), whole);
        reply = client.readReply(kPatienceMs * 2);
        EXPECT_TRUE(
            ProtocolClient::pumpUntil([&] { return !fs::exists(cacheFile(audios[round % 2])); }, kPatienceMs))
            << "the download was taken as cut: its cache files stayed";
    }
}

// A client hands over the header and a part of its upload, closes its command connection at once, and sends
// the rest a second later: the upload is still its own, stored with one row. When the next client deletes
// the item meanwhile, nothing is stored and the row says why.
TEST_F(AudioRequests, AnUploadWhoseClientClosedMidwayIsStillItsOwn) {
    const struct Case {
        const char* name;
        bool deleted;
        const char* row;
    } cases[] = {
        {"the rest a second later", false, "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 552"},
        {"the item deleted by the next client meanwhile", true,
         "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 552. The item was deleted."}};
    const std::string bytes = header("552") + toneBytes(10);
    const size_t part = 300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connected());
        const std::string audio = makeItem("552", 5, 1, 4);
        f.events.seen.clear();
        ASSERT_EQ(announceUpload("552")->word, "HUBS_SENDAUDIO");
        HandedOver data(static_cast<uint16_t>(f.settings->DataPort));
        ASSERT_TRUE(data.send(bytes.substr(0, part)));
        client.close();
        if (c.deleted) {
            ProtocolClient next;
            ASSERT_TRUE(f.connectLoginSelect(next));
            next.send("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "552"}}), "7");
            EXPECT_EQ(next.readReply()->value("result"), "1");
        } else {
            ProtocolClient::pump(1000);
        }
        ASSERT_TRUE(data.send(bytes.substr(part)));
        data.close();
        EXPECT_EQ(waitForUpload(), c.row);
        ProtocolClient::pump(300);
        EXPECT_EQ(uploadRows().size(), 1u);
        if (c.deleted) {
            EXPECT_FALSE(fs::exists(audio));
        } else {
            EXPECT_NEAR(audiotest::probe(audio).duration, 10.0, 0.1);
        }
    }
}

// A change the client sent behind a request that waits for its upload to be stored (a read of the item, or a
// save of another) is carried out although the client closes before the first has been answered.
TEST_F(AudioRequests, AChangeQueuedBehindAWaitingRequestIsCarriedOutAfterAClose) {
    const struct Case {
        const char* name;
        std::string first;
    } cases[] = {
        {"behind a read of the item",
         ProtocolClient::lineOf("HUBC_GETHDMODIFIED", ProtocolClient::quotedParams({{"hdref", "553"}}), "6")},
        {"behind a save of another item",
         ProtocolClient::lineOf("HUBC_NEWAUDIO",
                                ProtocolClient::quotedParams(
                                    {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "B"}})},
                                     {"infolevel", "1"},
                                     {"hdref", "554"},
                                     {"modified", kModified}}),
                                "6")},
    };
    makeItem("554", 5, 1, 4);
    // Long enough that its storing is under way when the lines come.
    const std::string bytes = toneBytes(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connected());
        const std::string audio = makeItem("553", 5, 1, 4);
        f.events.seen.clear();
        ASSERT_EQ(announceUpload("553")->word, "HUBS_SENDAUDIO");
        ASSERT_TRUE(put("553", bytes).closedByServer);
        const std::string lines =
            c.first + ProtocolClient::lineOf("HUBC_DELETEHDITEM",
                                             ProtocolClient::quotedParams({{"reference", "553"}}), "7");
        ASSERT_EQ(client.sendSome(lines), lines.size());
        client.close();
        EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 553");
        EXPECT_TRUE(ProtocolClient::pumpUntil([&] { return !fs::exists(audio); }, kPatienceMs))
            << "the delete was lost";
    }
}

// A preparing download of an item whose upload the client is still sending waits for that upload; the
// keep-alive lines go out once a second meanwhile, as while its audio is compressed.
TEST_F(AudioRequests, APreparationWaitingForTheClientsUploadSendsItsKeepAlives) {
    makeItem("555", 5, 1, 4);
    const std::string bytes = header("555") + toneBytes(10);
    ASSERT_EQ(announceUpload("555")->word, "HUBS_SENDAUDIO");
    ProtocolClient data;
    ASSERT_TRUE(data.connect(static_cast<uint16_t>(f.settings->DataPort)));
    ASSERT_TRUE(data.sendRaw(bytes.substr(0, bytes.size() / 2)));
    ProtocolClient::pump(300);
    // The rest comes five seconds after the request.
    QTimer::singleShot(5000, [&] {
        data.sendSome(bytes.substr(bytes.size() / 2));
        data.close();
    });
    std::vector<ProtocolClient::Reply> keepAlives;
    const auto reply = getAudioWith("555", "-1", "12", &keepAlives);
    EXPECT_EQ(reply->word, "HUBS_AUDIOREADY");
    EXPECT_EQ(reply->value("modified"), kModified);
    const auto waiting = std::count_if(keepAlives.begin(), keepAlives.end(), [](const auto& line) {
        return line.messageId == "12" && line.params == "op=compress prg=0";
    });
    // One a second for five seconds: three at least however busy the machine.
    EXPECT_GE(waiting, 3) << keepAlives.size() << " keep-alive lines";
}

// A delete takes the item's cache files with it, and stops the caching of the item's upload that arrives
// while the delete waits for it: no cache file of the item is left, or made after the delete.
TEST_F(AudioRequests, ADeleteTakesTheItemsCacheWithItAndStopsItsUploadsCaching) {
    const struct Case {
        const char* name;
        bool upload;
    } cases[] = {{"its cache made by a download", false}, {"its own upload arriving", true}};
    const std::string bytes = header("556") + toneBytes(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string audio = makeItem("556", 60, 10, 50);
        const std::string title = FileUtility.FileTitleOf(audio);
        f.events.seen.clear();
        ProtocolClient data;
        if (c.upload) {
            ASSERT_EQ(announceUpload("556")->word, "HUBS_SENDAUDIO");
            ASSERT_TRUE(data.connect(static_cast<uint16_t>(f.settings->DataPort)));
            ASSERT_TRUE(data.sendRaw(bytes.substr(0, bytes.size() / 2)));
            ProtocolClient::pump(300);
        } else {
            ASSERT_EQ(getAudio("556", "-1")->word, "HUBS_AUDIOREADY");
            ASSERT_TRUE(get("556").closedByServer);
            EXPECT_TRUE(fs::exists(cacheFile(audio, "_extro")));
        }
        client.send("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "556"}}), "7");
        if (c.upload) {
            ASSERT_TRUE(data.sendRaw(bytes.substr(bytes.size() / 2)));
            data.close();
        }
        EXPECT_EQ(client.readReply()->value("result"), "1");
        if (c.upload) {
            EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 556");
        }
        EXPECT_FALSE(fs::exists(audio));
        // A cache file made after the delete would come at once: a while for it.
        ProtocolClient::pump(500);
        const auto names = cacheFolderNames();
        EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                                 [&](const std::string& name) { return name.rfind(title, 0) == 0; }))
            << names.size() << " files, the first " << (names.empty() ? "" : names.front());
    }
}

// Every upload that began ends in one row saying what became of it: a reset is no client's close, whether all
// bytes came before it or not; an upload whose bytes stop is abandoned once it stalls, while the client's
// next announcement waits for it; and one the last client left midway is cut by the next client's
// announcement.
TEST_F(AudioRequests, EveryUploadEndsInOneRowThatSaysWhatHappened) {
    enum class End {
        ResetAfterAll,
        ResetMidway,
        ResetBeforeTakenAll,
        ResetBeforeTakenMidway,
        StallMidway,
        NextClientMidway
    };
    const std::string reset =
        "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 535. The upload did "
        "not complete. Connection reset by peer";
    const struct Case {
        const char* name;
        End end;
        std::string row;
    } cases[] = {
        {"a reset after every byte", End::ResetAfterAll, reset},
        {"a reset midway", End::ResetMidway, reset},
        {"a reset after every byte, before the server took the connection", End::ResetBeforeTakenAll, reset},
        {"a reset midway, before the server took the connection", End::ResetBeforeTakenMidway, reset},
        {"a stall midway", End::StallMidway,
         "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 535. The upload did not complete. "
         "The "
         "transfer stalled"},
        {"the next client's announcement midway", End::NextClientMidway,
         "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 535. The upload did not complete."},
    };
    const std::string audio = makeItem("535", 5, 1, 4);
    makeItem("536", 5, 1, 4);
    const std::string bytes = header("535") + toneBytes(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(connected());
        f.events.seen.clear();
        f.channel->setTransferIdleLimit(c.end == End::StallMidway ? 500 : 60000);
        const std::string before = readFileBytes(audio);
        ASSERT_EQ(announceUpload("535")->word, "HUBS_SENDAUDIO");
        if (c.end == End::ResetBeforeTakenAll || c.end == End::ResetBeforeTakenMidway) {
            // Sent and reset while the server's loop does not run: the system still holds the connection.
            HandedOver handed(static_cast<uint16_t>(f.settings->DataPort));
            ASSERT_TRUE(
                handed.send(c.end == End::ResetBeforeTakenAll ? bytes : bytes.substr(0, bytes.size() / 2)));
            handed.reset();
            EXPECT_EQ(waitForUpload(), c.row);
            ProtocolClient::pump(500);
            EXPECT_EQ(uploadRows(), std::vector<std::string>{c.row});
            EXPECT_TRUE(readFileBytes(audio) == before);
            continue;
        }
        ProtocolClient data;
        ASSERT_TRUE(data.connect(static_cast<uint16_t>(f.settings->DataPort)));
        ASSERT_TRUE(data.sendRaw(c.end == End::ResetAfterAll ? bytes : bytes.substr(0, bytes.size() / 2)));
        // Until the server holds what was sent.
        ProtocolClient::pump(300);
        if (c.end == End::ResetAfterAll || c.end == End::ResetMidway) {
            data.reset();
        } else if (c.end == End::StallMidway) {
            EXPECT_EQ(announceUpload("536")->word, "HUBS_SENDAUDIO");
        } else {
            client.close();
            ProtocolClient next;
            ASSERT_TRUE(f.connectLoginSelect(next));
            EXPECT_EQ(announceUpload("536", kModified, &next)->word, "HUBS_SENDAUDIO");
        }
        EXPECT_EQ(waitForUpload(), c.row);
        // Nothing more follows: a while, as any row comes at once.
        ProtocolClient::pump(500);
        EXPECT_EQ(uploadRows(), std::vector<std::string>{c.row});
        EXPECT_TRUE(readFileBytes(audio) == before);
    }
}

// One client uploads a string of long links at its own pace and leaves; the next client's download of another
// item waits at most for the work under way when it asks (one conversion or one caching): the uploads'
// caching gives way to it.
TEST_F(AudioRequests, OneClientsUploadsHoldTheNextClientForOnePieceOfWorkAtMost) {
    const std::string bytes = toneBytes(60);
    for (int i = 0; i < 6; ++i) {
        const std::string ref = std::to_string(540 + i % 3);
        if (i < 3) {
            makeItem(ref, 5, 1, 4);
        }
        ASSERT_EQ(announceUpload(ref)->word, "HUBS_SENDAUDIO") << i;
        ASSERT_TRUE(put(ref, bytes).closedByServer) << i;
    }
    client.close();
    makeItem("545", 60, 10, 50);
    ProtocolClient next;
    ASSERT_TRUE(f.connectLoginSelect(next));
    const size_t before = uploadRows().size();
    next.send("HUBC_GETAUDIO",
              ProtocolClient::quotedParams(
                  {{"reference", "545"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
              "9");
    const auto reply = next.readReply(kPatienceMs * 4);
    ASSERT_EQ(reply->word, "HUBS_AUDIOREADY");
    EXPECT_LE(uploadRows().size() - before, 1u) << "uploads' work went before the waiting download";
    ProtocolClient::pumpUntil([&] { return uploadRows().size() >= 6; }, kPatienceMs * 4);
    EXPECT_EQ(uploadRows().size(), 6u);
}

// A client that closes a download before it has every byte is no failure, whichever of the sending thread and
// the event loop sees the close first.
TEST_F(AudioRequests, ADownloadTheClientClosesEarlyIsNoFailure) {
    const std::string audio = makeItem("522", 5, 1, 4);
    ASSERT_EQ(getAudio("522", "-1")->word, "HUBS_AUDIOREADY");
    // More than the network and the sender's read-ahead hold, with the time that keeps it current.
    const FileTime time = writeTime(cacheFile(audio));
    { std::ofstream(cacheFile(audio), std::ios::binary | std::ios::trunc) << std::string(24 << 20, 'z'); }
    tyFileTimes times;
    times.Write = time;
    bool set = false;
    FileUtility.SetFileTimes(cacheFile(audio), times, set);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(getAudio("522", "-1")->word, "HUBS_AUDIOREADY");
        EXPECT_GE(downloadClosedEarly(static_cast<uint16_t>(f.settings->DataPort), "522", 100000), 100000u);
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !f.channel->busy(); }, kPatienceMs));
    }
    for (const auto& e : f.events.seen) {
        EXPECT_EQ(e.rfind("ClipdeckOperation 1 0", 0), std::string::npos) << e;
    }
}

// A recorder writing to a pipe cannot go back to fill in its WAV sizes and leaves the largest it could write
// (espeak-ng --stdout: 0x7FFFF000): the upload is stored whole, as long as the audio it holds.
TEST_F(AudioRequests, AWavWrittenThroughAPipeIsStoredWhole) {
    const std::string audio = makeItem("521", 3, 1, 2);
    const std::string upload = f.station.root() + "/piped.wav";
    audiotest::writeToneWav(upload, {22050, 1, 2.5, 50.0});
    std::string bytes = readFileBytes(upload);
    ASSERT_EQ(bytes.compare(36, 4, "data"), 0);
    for (const auto& [at, size] : {std::pair<size_t, uint32_t>{4, 0x7FFFF024u}, {40, 0x7FFFF000u}}) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(size >> (8 * i));
        }
    }
    ASSERT_EQ(announceUpload("521")->word, "HUBS_SENDAUDIO");
    put("521", bytes);
    EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 521");
    EXPECT_NEAR(audiotest::probe(audio).duration, 2.5, 0.05);
}

// The upload makes every cache file of the item, so the next downloads of any part compress nothing; the
// replaced audio keeps its mode, and (as root, with audio of another account) its owner and group, so the
// playout program's account can still read it; the new cache files get 0666 less the umask.
TEST_F(AudioRequests, AfterAnUploadDownloadsCompressNothingAndModesFollowTheirRule) {
    const mode_t oldMask = ::umask(022);
    const std::string audio = makeItem("519", 30, 5, 25);
    ASSERT_EQ(::chmod(audio.c_str(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(audio.c_str(), 65534, 65534), 0);
    }
    const std::string upload = f.station.root() + "/upload.wav";
    audiotest::writeToneWav(upload, {44100, 2, 30.0, 50.0});
    const std::string serialised = ProtocolClient::quotedParams(
        {{"reference", "519"}, {"title", "Link"}, {"length", "30"}, {"intro", "5"}, {"extro", "25"}});
    ASSERT_EQ(ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams({{"hditem.serialisation", serialised},
                                                                 {"infolevel", "1"},
                                                                 {"hdref", "519"},
                                                                 {"modified", "2024-05-06 07:08:09"}}))
                  ->word,
              "HUBS_SENDAUDIO");
    put("519", readFileBytes(upload));
    ASSERT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 519");
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(audio), 0604u) << "the replaced audio's mode";
    if (root) {
        struct stat st {};
        ASSERT_EQ(::stat(audio.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << "the replaced audio's owner";
        EXPECT_EQ(st.st_gid, 65534u) << "the replaced audio's group";
    }
    std::vector<ino_t> inodes;
    for (const char* part : {"", "_intro", "_extro"}) {
        EXPECT_EQ(writeTime(cacheFile(audio, part)), writeTime(audio)) << part;
        EXPECT_EQ(modeOf(cacheFile(audio, part)), 0644u) << part;
        inodes.push_back(inodeOf(cacheFile(audio, part)));
    }
    for (const char* part : {"1", "4", "-1"}) {
        std::vector<ProtocolClient::Reply> keepAlives;
        const auto reply = ask("HUBC_GETAUDIO",
                               ProtocolClient::quotedParams({{"reference", "519"},
                                                             {"infolevel", "1"},
                                                             {"prepareaudio", "1"},
                                                             {"audiopart", part}}),
                               "9", 20000, &keepAlives);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->word, "HUBS_AUDIOREADY") << part;
        EXPECT_TRUE(keepAlives.empty()) << part;
        get("519");
    }
    EXPECT_EQ(inodeOf(cacheFile(audio)), inodes[0]);
    EXPECT_EQ(inodeOf(cacheFile(audio, "_intro")), inodes[1]);
    EXPECT_EQ(inodeOf(cacheFile(audio, "_extro")), inodes[2]);

    // A replaced cache file keeps the mode it had.
    ASSERT_EQ(::chmod(cacheFile(audio).c_str(), 0600), 0);
    tyFileTimes later;
    later.Write = writeTime(audio) + 10'000'000ull * 60;
    bool ok = false;
    FileUtility.SetFileTimes(audio, later, ok);
    ASSERT_EQ(getAudio("519", "-1")->word, "HUBS_AUDIOREADY");
    EXPECT_NE(inodeOf(cacheFile(audio)), inodes[0]);
    EXPECT_EQ(modeOf(cacheFile(audio)), 0600u);
    ::umask(oldMask);
}

// The layout the wizard and the demo station ship: the cache inside the program data folder.
TEST_F(AudioRequests, ClearingTheCacheOfTheShippedLayoutEmptiesItAndTheNextDownloadCompresses) {
    f.settings->CacheFolder = LinuxFolders::dataFolder() + "/Korrin/Tavona/Voice Hub/Cache";
    fs::create_directories(f.settings->CacheFolder);
    const std::string audio = makeItem("520", 5, 1, 4);
    ASSERT_EQ(getAudio("520", "-1")->word, "HUBS_AUDIOREADY");
    get("520");
    const std::string link = f.settings->CacheFolder + "/Link.wav";
    writeDemoAudio(link, 1, 8000, 1, 3);
    const auto connected = ask("HUBC_CONNECT", "");
    ASSERT_TRUE(connected);
    EXPECT_EQ(ProtocolClient::valueIn(connected->value("settings"), "allowcacheclear"), "1");
    ASSERT_EQ(ask("HUBC_LOGIN", ProtocolClient::quotedParams(
                                    {{"username", f.station.loginName()}, {"password", f.passwordDigest()}}))
                  ->word,
              "HUBS_LOGGEDIN");

    const auto cleared = ask("HUBC_CLEARCACHE", "");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->word, "HUBS_CACHECLEARED");
    EXPECT_EQ(f.events.seen.back(), "CacheCleared");
    EXPECT_EQ(cacheFolderNames(), std::vector<std::string>{"Link.wav"}) << "only what the cache made goes";

    std::vector<ProtocolClient::Reply> keepAlives;
    const auto again =
        ask("HUBC_GETAUDIO",
            ProtocolClient::quotedParams(
                {{"reference", "520"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
            "9", 20000, &keepAlives);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->word, "HUBS_AUDIOREADY");
    EXPECT_TRUE(fs::exists(cacheFile(audio, "_intro"))) << "compressed again";
    EXPECT_EQ(writeTime(cacheFile(audio)), writeTime(audio));
}

// What a run killed during an upload conversion and a compression leaves is gone at the next start; the
// finished files beside it stay.
TEST_F(AudioRequests, LeftoversOfAKilledRunAreRemovedAndNothingElse) {
    const std::string audio = makeItem("521", 5, 1, 4);
    ASSERT_EQ(getAudio("521", "-1")->word, "HUBS_AUDIOREADY");
    get("521");
    const std::string link = f.settings->CacheFolder + "/Link.wav";
    writeDemoAudio(link, 1, 8000, 1, 3);
    const std::vector<std::string> leftovers = {
        makeTempSibling(audio),
        GetTempFile(f.settings->CacheFolder, "TMP"),
        makeTempSibling(cacheFile(audio)),
        makeTempSibling(cacheFile(audio, "_intro")),
        makeTempSibling(cacheFile(audio, "_extro")),
    };
    const std::string storeFolder = FileUtility.FolderOf(audio, 0);
    const std::string foreign = storeFolder + "/notes.txt.part";
    std::ofstream(foreign) << "x";
    std::vector<std::string> storeBefore;
    for (const auto& e : fs::directory_iterator(storeFolder)) {
        storeBefore.push_back(e.path().filename().string());
    }
    for (const auto& l : leftovers) {
        ASSERT_FALSE(l.empty());
        ASSERT_TRUE(fs::exists(l));
    }
    f.settings->RemoveLeftovers();
    for (const auto& l : leftovers) {
        EXPECT_FALSE(fs::exists(l)) << l;
    }
    const std::string title = FileUtility.FileTitleOf(audio);
    std::vector<std::string> kept = {"Link.wav", title + ".points", title + ".wma", title + "_extro.wma",
                                     title + "_intro.wma"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(cacheFolderNames(), kept);
    EXPECT_TRUE(fs::exists(audio));
    EXPECT_TRUE(fs::exists(foreign)) << "not a name the server makes";
    std::vector<std::string> storeAfter;
    for (const auto& e : fs::directory_iterator(storeFolder)) {
        storeAfter.push_back(e.path().filename().string());
    }
    EXPECT_EQ(storeAfter.size() + 1, storeBefore.size());
}

// An upload whose conversion finds the disk of the item's audio full: the row names the full disk, which a
// damaged file's row does not, and the old audio stays.
TEST_F(AudioRequests, AnUploadThatFindsTheAudioStoresDiskFullSaysSo) {
    // A small disk of the test's own, for the server's threads too; gone with the test on every path.
    struct SmallDisk {
        std::string folder;
        bool mounted = false;
        ~SmallDisk() {
            if (mounted) {
                ::umount2(folder.c_str(), MNT_DETACH);
            }
        }
    } disk{f.station.root() + "/small disk"};
    fs::create_directories(disk.folder);
    disk.mounted = ::geteuid() == 0 && ::mount("tmpfs", disk.folder.c_str(), "tmpfs", 0, "size=1m") == 0;
    if (!disk.mounted) {
        GTEST_SKIP() << "a disk of the test's own needs root";
    }
    const std::string stored = makeItem("590", 5, 1, 4);
    const auto store = gPlayoutAudio->Clipdeck();
    store->setLocations({store->Location(1), disk.folder});
    const std::string audio = disk.folder + "/" + fs::path(stored).filename().string();
    fs::copy_file(stored, audio);
    fs::remove(stored);
    ASSERT_EQ(gPlayoutAudio->AudioFilePath("590", 0), audio);
    const std::string before = readFileBytes(audio);
    // What is left of the disk holds a moment of audio, not half a minute.
    std::ofstream(disk.folder + "/filler", std::ios::binary)
        << std::string((1 << 20) - before.size() - (8 << 10), 'f');
    ASSERT_EQ(announceUpload("590")->word, "HUBS_SENDAUDIO");
    ASSERT_TRUE(put("590", toneBytes(30)).closedByServer);
    EXPECT_EQ(waitForUpload(),
              "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 590. The disk of the audio store is "
              "full.");
    EXPECT_TRUE(readFileBytes(audio) == before);
}

TEST_F(AudioRequests, ACutOffUploadNeverReplacesTheAudioAndIsReportedAsFailed) {
    const std::string audio = makeItem("519", 3, 1, 2);
    const std::string wav = f.station.root() + "/whole.wav";
    audiotest::writeToneWav(wav, {22050, 1, 4.0, 50.0});
    const std::string mp3 = f.station.root() + "/whole.mp3";
    const std::string wma = f.station.root() + "/whole.wma";
    ASSERT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(wav) + " -c:a libmp3lame -b:a 64k " +
                               audiotest::quote(mp3)));
    ASSERT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(wav) + " -c:a wmav2 -b:a 64k " +
                               audiotest::quote(wma)));
    const std::string vorbis = f.station.root() + "/part.ogg";
    const std::string opus = f.station.root() + "/part.opus";
    ASSERT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(wav) + " -c:a libvorbis " +
                               audiotest::quote(vorbis)));
    ASSERT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(wav) + " -c:a libopus -f ogg " +
                               audiotest::quote(opus)));
    const std::string wavBytes = readFileBytes(wav);
    const std::string mp3Bytes = readFileBytes(mp3);
    const std::string wmaBytes = readFileBytes(wma);
    const std::string vorbisBytes = readFileBytes(vorbis);
    // Another stream (another serial number) whose first page is left out.
    ASSERT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(wav) + " -c:a libvorbis " +
                               audiotest::quote(vorbis)));
    const std::string other = readFileBytes(vorbis);
    const std::string opusBytes = readFileBytes(opus);
    // A chain of two Vorbis streams, 1.5 s mono at 22,050 Hz and 2.5 s stereo at 44,100 Hz, cut by page: the
    // second stream's header page (its page 1) left out, or a page from its middle.
    const std::string shortWav = f.station.root() + "/short.wav";
    const std::string longWav = f.station.root() + "/long.wav";
    audiotest::writeToneWav(shortWav, {22050, 1, 1.5, 50.0});
    audiotest::writeToneWav(longWav, {44100, 2, 2.5, 50.0, 660.0});
    ASSERT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(shortWav) + " -c:a libvorbis " +
                               audiotest::quote(vorbis)));
    const std::string firstPart = readFileBytes(vorbis);
    ASSERT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(longWav) + " -c:a libvorbis " +
                               audiotest::quote(vorbis)));
    const auto second = audiotest::oggPages(readFileBytes(vorbis));
    ASSERT_GE(second.size(), 5u);
    const auto pagesOfSecond = [&](std::vector<size_t> left) {
        std::string bytes;
        for (size_t i = 0; i < second.size(); ++i) {
            if (std::find(left.begin(), left.end(), i) == left.end()) {
                bytes += second[i];
            }
        }
        return bytes;
    };
    // The header of a file that declares no samples at all.
    std::string empty = wavBytes.substr(0, 44);
    empty.replace(40, 4, std::string(4, '\0'));
    struct Case {
        const char* name;
        std::string bytes;
        bool saved;
    } cases[] = {
        {"half a WAV", wavBytes.substr(0, wavBytes.size() / 2), false},
        {"a WAV's header only", wavBytes.substr(0, 44), false},
        {"a WAV cut in its header", wavBytes.substr(0, 30), false},
        {"a WAV without samples", empty, false},
        {"a truncated MP3", mp3Bytes.substr(0, mp3Bytes.size() * 2 / 3), false},
        {"a truncated WMA", wmaBytes.substr(0, wmaBytes.size() * 2 / 3), false},
        {"a chained Ogg whose codec changes", vorbisBytes + opusBytes + vorbisBytes, false},
        {"a chained Ogg whose second part lacks its first page",
         vorbisBytes + other.substr(other.find("OggS", 4)), false},
        {"a chained Vorbis whose second stream lacks its header page", firstPart + pagesOfSecond({1}), false},
        {"a chained Vorbis whose second stream lacks a middle page", firstPart + pagesOfSecond({3}), false},
        {"a whole WAV", wavBytes, true},
        {"a whole MP3", mp3Bytes, true},
        {"a whole WMA", wmaBytes, true},
        {"a whole chain of Vorbis streams at two rates", firstPart + pagesOfSecond({}), true},
    };
    for (const auto& c : cases) {
        const std::string before = readFileBytes(audio);
        f.events.seen.clear();
        const auto reply =
            ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams(
                                     {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "Cut"}})},
                                      {"infolevel", "1"},
                                      {"hdref", "519"},
                                      {"modified", "2024-01-01 00:00:00"}}));
        ASSERT_EQ(reply->word, "HUBS_SENDAUDIO") << c.name;
        put("519", c.bytes);
        if (c.saved) {
            EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 1 Uploaded new audio for HD Ref 519") << c.name;
            EXPECT_NEAR(audiotest::probe(audio).duration, 4.0, 0.1) << c.name;
        } else {
            EXPECT_EQ(waitForUpload(), "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 519. "
                                       "Unable to de-compress the audio.")
                << c.name;
            EXPECT_TRUE(readFileBytes(audio) == before) << c.name;
        }
        // The received file is gone either way.
        const auto names = cacheFolderNames();
        EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                                 [](const std::string& n) { return n.find(".wav") != std::string::npos; }))
            << c.name;
    }
}

// Audio the server can read but does not take is refused as before, and the row says which format it was, so
// that the operator can tell it from a damaged file; a format it takes, even when the upload is damaged, says
// nothing of its format.
TEST_F(AudioRequests, AnUploadInAFormatTheServerDoesNotTakeIsRefusedNamingTheFormat) {
    const std::string audio = makeItem("520", 3, 1, 2);
    const std::string wav = f.station.root() + "/tone.wav";
    audiotest::writeToneWav(wav, {22050, 1, 2.0, 50.0});
    const auto encoded = [&](const std::string& name, const std::string& options) {
        const std::string path = f.station.root() + "/" + name;
        EXPECT_TRUE(audiotest::run("ffmpeg -loglevel error -y -i " + audiotest::quote(wav) + " " + options + " " +
                                   audiotest::quote(path)));
        return readFileBytes(path);
    };
    const std::string flac = encoded("link.flac", "-c:a flac");
    const std::string prefix = "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 520. Unable to "
                               "de-compress the audio.";
    const struct {
        const char* name;
        std::string bytes;
        std::string row;
    } cases[] = {
        {"FLAC", flac, prefix + " The audio format (FLAC) is not one the server accepts."},
        {"AAC in an .m4a file", encoded("link.m4a", "-c:a aac -b:a 64k"),
         prefix + " The audio format (AAC) is not one the server accepts."},
        {"FLAC cut short", flac.substr(0, flac.size() / 2),
         prefix + " The audio format (FLAC) is not one the server accepts."},
        // Named as people name them, not by the standard or the maker that FFmpeg puts first.
        {"AC-3", encoded("link.ac3", "-c:a ac3 -ar 48000 -b:a 96k"),
         prefix + " The audio format (AC-3) is not one the server accepts."},
        {"DTS", encoded("link.dts", "-strict -2 -c:a dca -ar 48000 -ac 2"),
         prefix + " The audio format (DTS) is not one the server accepts."},
        {"ALAC in an .m4a file", encoded("link-alac.m4a", "-c:a alac"),
         prefix + " The audio format (ALAC) is not one the server accepts."},
        {"a MP3 cut short", encoded("link.mp3", "-c:a libmp3lame -b:a 64k").substr(0, 3000), prefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = readFileBytes(audio);
        f.events.seen.clear();
        const auto reply = announceUpload("520");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->word, "HUBS_SENDAUDIO");
        put("520", c.bytes);
        EXPECT_EQ(waitForUpload(), c.row);
        EXPECT_TRUE(readFileBytes(audio) == before) << "the old audio stays";
    }
}

TEST_F(AudioRequests, OversizedUploadIsAbandonedAndTheOldAudioKept) {
    const std::string audio = makeItem("510", 3, 1, 2);
    const std::string before = readFileBytes(audio);
    f.settings->MaxUploadMB = 1;
    const auto reply =
        ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams(
                                 {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "Big"}})},
                                  {"infolevel", "1"},
                                  {"hdref", "510"},
                                  {"modified", "2024-01-01 00:00:00"}}));
    ASSERT_EQ(reply->word, "HUBS_SENDAUDIO");
    put("510", std::string(3 * 1024 * 1024, 'x'));
    EXPECT_EQ(
        waitForUpload(),
        "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 510. The upload did not complete.");
    EXPECT_TRUE(readFileBytes(audio) == before);
    EXPECT_TRUE(cacheFolderNames().empty());
}

TEST_F(AudioRequests, StalledUploadIsAbandonedAndTheOldAudioKept) {
    const std::string audio = makeItem("516", 3, 1, 2);
    const std::string before = readFileBytes(audio);
    f.channel->setTransferIdleLimit(200);
    const auto reply =
        ask("HUBC_NEWAUDIO", ProtocolClient::quotedParams(
                                 {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "Slow"}})},
                                  {"infolevel", "1"},
                                  {"hdref", "516"},
                                  {"modified", "2024-01-01 00:00:00"}}));
    ASSERT_EQ(reply->word, "HUBS_SENDAUDIO");
    // The client sends a part of its upload and then nothing more, its connection left open.
    ProtocolClient sender;
    ASSERT_TRUE(sender.connect(static_cast<uint16_t>(f.settings->DataPort)));
    sender.sendRaw(header("516") + "RIFF");
    EXPECT_EQ(waitForUpload(),
              "ClipdeckOperation 2 0 Failed to save uploaded audio for HD Ref 516. The upload did "
              "not complete. The transfer stalled");
    EXPECT_TRUE(readFileBytes(audio) == before);
    EXPECT_TRUE(cacheFolderNames().empty());
}

TEST_F(AudioRequests, EditingNeedsTheRightAndAValidReference) {
    makeItem("511", 3, 1, 2);
    const auto newAudio = [&](const std::string& ref) {
        return ask("HUBC_NEWAUDIO",
                   ProtocolClient::quotedParams(
                       {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "X"}})},
                        {"infolevel", "1"},
                        {"hdref", ref},
                        {"modified", "2024-01-01 00:00:00"}}));
    };
    auto reply = newAudio("0");
    EXPECT_EQ(reply->value("reason"), "Invalid HD Item reference");
    EXPECT_EQ(f.events.seen.back(),
              "ClipdeckOperation 0 0 Failed to save changes to HD Item 0. Invalid HD Reference");
    // infolevel that is not a number fails the request: no reply.
    for (const char* infolevel : {"high", "0x1", ""}) {
        client.send("HUBC_NEWAUDIO",
                    ProtocolClient::quotedParams({{"infolevel", infolevel}, {"hdref", "511"}}), "3");
        // Short on purpose: no reply comes.
        EXPECT_FALSE(client.readLine(300)) << infolevel;
    }

    f.objects.directory->CurrentContact()->Rights()->EditAudio = false;
    reply = newAudio("511");
    EXPECT_EQ(reply->word, "HUBS_HDREFUNAVAIL");
    EXPECT_EQ(reply->value("reason"), "You do not have permissions to edit this audio item");
    reply = ask("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "511"}}));
    EXPECT_EQ(reply->word, "HUBS_HDREFUNAVAIL");
    EXPECT_EQ(reply->value("reason"), "You do not have permissions to edit this audio item");
    EXPECT_TRUE(gPlayoutAudio->GetHDItem("511", 1));
    EXPECT_FALSE(get("511").connected);

    f.objects.directory->CurrentContact()->Rights()->EditAudio = true;
    const std::string audio = gPlayoutAudio->AudioFilePath("511", 0);
    reply = ask("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "511"}}));
    EXPECT_EQ(reply->word, "HUBS_HDITEMDELETED");
    EXPECT_EQ(reply->value("result"), "1");
    EXPECT_FALSE(gPlayoutAudio->GetHDItem("511", 1));
    EXPECT_FALSE(fs::exists(audio));
    EXPECT_EQ(ask("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "511"}}))->value("result"),
              "0");
    reply = ask("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "99999"}}));
    EXPECT_EQ(reply->value("reason"), "Invalid Harddisk Reference");
}

// An audio store that cannot be written: SQLite refuses the save as it refuses any write to a read-only
// database, and the request is answered as a failed save, its reason in the history. The tests run as
// root, whom file modes do not stop, so the store's own connection is made read-only (query_only) instead.
TEST_F(AudioRequests, ASaveTheAudioStoreRefusesIsAnsweredAndRecorded) {
    const std::string audio = makeItem("512", 3, 1, 2);
    const std::string before = readFileBytes(audio);
    PlayoutDatabase& store = *gPlayoutAudio->Clipdeck()->index();
    struct Writable {
        PlayoutDatabase& store;
        ~Writable() { store.exec("PRAGMA query_only = OFF"); }
    } writableAgain{store};
    store.exec("PRAGMA query_only = ON");

    auto reply = ask("HUBC_NEWAUDIO",
                     ProtocolClient::quotedParams(
                         {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "Not saved"}})},
                          {"infolevel", "1"},
                          {"hdref", "512"},
                          {"modified", "2024-01-01 00:00:00"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_HDREFUNAVAIL");
    EXPECT_EQ(reply->value("hdref"), "512");
    EXPECT_EQ(reply->value("reason"), "Failed to save the HD Item information");
    ASSERT_FALSE(f.events.seen.empty());
    const std::string row = f.events.seen.back();
    EXPECT_EQ(
        row.rfind("ClipdeckOperation 0 0 Failed to save changes to HD Item 512. The audio store failed: ", 0),
        0u)
        << row;
    EXPECT_NE(row.find("attempt to write a readonly database"), std::string::npos) << row;
    EXPECT_EQ(gPlayoutAudio->GetHDItem("512", 1)->Title, "Test 512");
    // Nothing was announced: the data port takes no upload.
    EXPECT_FALSE(put("512", readFileBytes(audio)).connected);
    EXPECT_TRUE(readFileBytes(audio) == before);

    // Deleting writes the store too: it deletes nothing and says so.
    reply = ask("HUBC_DELETEHDITEM", ProtocolClient::quotedParams({{"reference", "512"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_HDITEMDELETED");
    EXPECT_EQ(reply->value("result"), "0");
    EXPECT_TRUE(gPlayoutAudio->GetHDItem("512", 1));
    EXPECT_TRUE(fs::exists(audio));
}

TEST_F(AudioRequests, ValidityWalksModifiedTimeAndNotes) {
    struct Valid {
        std::string hdref, start, end;
        bool valid;
    } valid[] = {
        {"1001", "", "", true},          {"0", "", "", false},       {"1001", "1000", "1002", true},
        {"1001", "1002", "1005", false}, {"1001", "1002", "", true}, {"1001", "\"\"", "5", true},
    };
    for (const auto& v : valid) {
        const auto reply =
            ask("HUBC_ISHDREFVALID",
                ProtocolClient::quotedParams({{"hdref", v.hdref}, {"startref", v.start}, {"endref", v.end}}));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->word, v.valid ? "HUBS_HDREFVALID" : "HUBS_HDREFINVALID")
            << v.hdref << " " << v.start;
    }
    struct Walk {
        std::string reference, action, result;
    } walks[] = {
        {"", "first", "1"},           {"", "FIRST", "1"},           {"", "firstused", "1001"},
        {"", "firstempty", "1"},      {"", "last", "9999"},         {"1001", "next", "1002"},
        {"1001", "Previous", "1000"}, {"1001", "sideways", "1001"},
    };
    for (const auto& w : walks) {
        const auto reply =
            ask("HUBC_GETHDREFERENCE",
                ProtocolClient::quotedParams({{"reference", w.reference}, {"action", w.action}}));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->word, "HUBS_SENDHDREFERENCE");
        EXPECT_EQ(reply->value("reference"), w.result) << w.action;
    }
    const std::string audio = gPlayoutAudio->AudioFilePath("1001", 0);
    auto reply = ask("HUBC_GETHDMODIFIED", ProtocolClient::quotedParams({{"hdref", "1001"}}));
    EXPECT_EQ(reply->word, "HUBS_HDMODIFIED");
    EXPECT_EQ(reply->value("date"),
              GeneralUtility.DateToText(DateTimeUtility.FileTimeToDate(writeTime(audio))));
    EXPECT_EQ(ask("HUBC_GETHDMODIFIED", ProtocolClient::quotedParams({{"hdref", "1500"}}))->value("reason"),
              "No Audio File");
    EXPECT_EQ(ask("HUBC_GETHDMODIFIED", ProtocolClient::quotedParams({{"hdref", "x"}}))->value("reason"),
              "Invalid HD Reference");

    reply = ask("HUBC_GETHDITEMNOTES", ProtocolClient::quotedParams({{"reference", "1001"}}));
    EXPECT_EQ(reply->word, "HUBS_HDITEMNOTES");
    EXPECT_EQ(reply->value("HDRef"), "1001");
    EXPECT_EQ(reply->value("Notes"), "Cold end");
    EXPECT_EQ(ask("HUBC_GETHDITEMNOTES", ProtocolClient::quotedParams({{"reference", "0"}}))->word,
              "HUBS_HDREFINVALID");
}

TEST_F(AudioRequests, CancelStopsARunningCompressionButNotAPreparation) {
    const std::string audio = makeItem("512", 120, 10, 100);
    // A compression run outside a request (as a pre-seed with the channel's own compressor) sees a cancel
    // that arrives while it runs.
    QTimer::singleShot(0, [this] { client.send("HUBC_CANCELCOMPRESS", "", ""); });
    EXPECT_FALSE(f.channel->CacheHDItem("512", nullptr));
    for (const char* part : {"", "_intro", "_extro"}) {
        EXPECT_FALSE(fs::exists(cacheFile(audio, part))) << part;
    }
    // A cancel sent while a download is prepared waits for its reply; the next compression clears it.
    fs::remove(cacheFile(audio));
    bool sentDuringPreparation = false;
    QTimer::singleShot(20, [&] {
        sentDuringPreparation = !fs::exists(cacheFile(audio));
        client.send("HUBC_CANCELCOMPRESS", "", "2");
    });
    client.send("HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "512"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                "1");
    const auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_AUDIOREADY");
    EXPECT_TRUE(sentDuringPreparation);
    EXPECT_TRUE(client.handled()) << "the cancel";
    fs::remove(cacheFile(audio));
    EXPECT_TRUE(f.channel->CacheHDItem("512", nullptr));
}

TEST_F(AudioRequests, AudioChangedDuringACompressionLeavesTheCacheStale) {
    const std::string audio = makeItem("515", 120, 10, 100);
    const FileTime original = writeTime(audio);
    tyFileTimes later;
    later.Write = original + 10'000'000ull * 60;
    bool changedDuring = false;
    // New audio arrives (an upload) while the old is being compressed.
    QTimer::singleShot(20, [&] {
        changedDuring = !fs::exists(cacheFile(audio));
        bool ok = false;
        FileUtility.SetFileTimes(audio, later, ok);
    });
    EXPECT_TRUE(f.channel->CacheHDItem("515", nullptr));
    ASSERT_TRUE(changedDuring);
    // The conversions carry the time of the audio they were made from, so the next download makes new ones.
    for (const char* part : {"", "_intro", "_extro"}) {
        EXPECT_EQ(writeTime(cacheFile(audio, part)), original) << part;
    }
    const ino_t made = inodeOf(cacheFile(audio));
    ASSERT_EQ(getAudio("515", "-1")->word, "HUBS_AUDIOREADY");
    EXPECT_NE(inodeOf(cacheFile(audio)), made);
    EXPECT_EQ(writeTime(cacheFile(audio)), later.Write);
}

TEST_F(AudioRequests, DownloadDuringAPreSeedOfTheSameItemWritesTheCacheOnce) {
    const std::string audio = makeItem("513", 120, 10, 100);
    // The operator's pre-seed compresses (with a compressor of its own, or the channel's); the client asks
    // for the same item meanwhile.
    for (const bool external : {true, false}) {
        const std::string name = external ? "external compressor" : "channel's compressor";
        for (const char* part : {"", "_intro", "_extro"}) {
            fs::remove(cacheFile(audio, part));
        }
        ProtocolClient::MaybeReply reply;
        bool duringSeed = false;
        QTimer::singleShot(20, [&] {
            duringSeed = !fs::exists(cacheFile(audio, "_extro"));
            reply = getAudio("513", "1");
        });
        cAudioCompress compressor;
        compressor.WMAPrxFile = App().Path + "/hub.prx";
        EXPECT_TRUE(f.channel->CacheHDItem("513", external ? &compressor : nullptr)) << name;
        EXPECT_TRUE(duringSeed) << name;
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->word, "HUBS_AUDIOREADY") << name;
        for (const char* part : {"", "_intro", "_extro"}) {
            EXPECT_EQ(writeTime(cacheFile(audio, part)), writeTime(audio)) << name << part;
        }
        // No half-written output is left beside the cache files.
        EXPECT_EQ(cacheFolderNames().size(), 4u) << name << ": three parts and their points";
        const auto got = get("513");
        EXPECT_TRUE(got.received == header("513") + readFileBytes(cacheFile(audio, "_intro"))) << name;
    }
}

TEST_F(AudioRequests, CacheOperationsOfTheHost) {
    const std::string audio = makeItem("514", 5, 1, 4);
    EXPECT_FALSE(f.channel->CacheHDItem("0", nullptr));
    EXPECT_FALSE(f.channel->CacheHDItem("4243", nullptr));
    EXPECT_TRUE(f.channel->CacheHDItem("514", nullptr));
    fs::remove(cacheFile(audio, "_extro"));
    // The missing part makes the result False; the others are deleted all the same.
    EXPECT_FALSE(f.channel->DeleteCacheHDItem("514"));
    EXPECT_TRUE(cacheFolderNames().empty());
    EXPECT_TRUE(f.channel->CacheHDItem("514", nullptr));
    EXPECT_TRUE(f.channel->DeleteCacheHDItem("514"));
    EXPECT_FALSE(f.channel->DeleteCacheHDItem("0"));
}

} // namespace

namespace {

TEST_F(AudioRequests, AReplyWhoseClientLeftNeverReachesTheNextClient) {
    const std::string audio = makeItem("503", 900, 10, 880);
    client.send("HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "503"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                "1");
    // The first keep-alive line tells that the preparation runs; then its client goes away.
    const auto first = client.readLine();
    ASSERT_TRUE(first);
    ASSERT_EQ(ProtocolClient::parse(*first).word, "HUBS_KEEPALIVE");
    client.close();
    ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs);
    ASSERT_FALSE(f.channel->Connected());

    ProtocolClient next;
    ASSERT_TRUE(next.connect(f.port));
    const auto greeting = next.readLine();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->rfind("+Connected", 0), 0u);
    // Sent while the old request still runs: handled once it ends, and its answer is the first line.
    next.send("HUBC_CONNECT", "", "2");
    const auto reply = next.readReply(120000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_CONNECTED");
    EXPECT_EQ(reply->messageId, "2");
    // Short on purpose: nothing more comes.
    EXPECT_FALSE(next.readLine(300));
}

} // namespace
