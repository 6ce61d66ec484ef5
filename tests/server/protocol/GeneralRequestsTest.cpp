#include "platform/audio/AudioFormat.h"
#include "platform/playout/ContactRights.h"
#include "platform/playout/DirectoryContact.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/LogItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/RegistryStore.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/protocol/LogItemDescription.h"
#include "server/protocol/cHoldJournal.h"
#include "server/protocol/modCrypt.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/server/station/StationDatabaseFiles.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/FreePort.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TraceCapture.h"
#include "tools/demo/DemoStation.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTimer>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class GeneralRequests : public ::testing::Test {
protected:
    ChannelFixture f;
    ProtocolClient client;

    ProtocolClient::MaybeReply ask(const std::string& word, const std::string& params = "",
                                   const std::string& msgid = "9") {
        client.send(word, params, msgid);
        return client.readReply();
    }
    ProtocolClient::MaybeReply login(const std::string& user, const std::string& digest) {
        return ask("HUBC_LOGIN", ProtocolClient::quotedParams({{"username", user}, {"password", digest}}));
    }
};

TEST_F(GeneralRequests, LoginGateAndConnect) {
    ASSERT_TRUE(f.connect(client));
    client.send("HUBC_GETDBLIST", "", "1");
    client.send("hubc_connect", "", "2");
    client.send("HUBC_CONNECT", "", "3");
    const auto reply = client.readReply();
    ASSERT_TRUE(reply);
    // The refused and misspelt requests got nothing; the first answer is the connect's.
    EXPECT_EQ(reply->word, "HUBS_CONNECTED");
    EXPECT_EQ(reply->messageId, "3");
    const std::string settings = reply->value("settings");
    EXPECT_EQ(ProtocolClient::valueIn(settings, "normalisepercent"), "75");
    EXPECT_NE(settings.find("allowcacheclear=\"1\""), std::string::npos);
}

// A client that never logs in holds the one slot only for the login grace time, whatever it sends; a
// logged-in client keeps it, and every line of its counts as activity.
TEST_F(GeneralRequests, ASquatterIsDroppedAfterTheLoginGraceTime) {
    f.channel->setLoginGraceTime(400);
    ProtocolClient squatter;
    std::string trace = traceOf([&] {
        ASSERT_TRUE(f.connect(squatter));
        // Short looks: the squatter keeps talking until it is dropped.
        for (int i = 0; i < 20 && squatter.isOpen() && !squatter.waitClosed(50); ++i) {
            squatter.send("HUBC_CONNECT", "", std::to_string(i));
            // Fewer failed logins than drop a connection.
            if (i < cNetServerCmdChannel::kMaxFailedLogins - 1) {
                squatter.send("HUBC_LOGIN", ProtocolClient::quotedParams({{"username", "x"}, {"password", "y"}}));
            }
            squatter.sendRaw("\r\n");
        }
        EXPECT_TRUE(squatter.waitClosed());
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(f.channel->Connected());
    EXPECT_EQ(f.events.seen.back(), "ConnectionFail Not logged in within 0.4 seconds");
    EXPECT_NE(trace.find("Dropping the client: Not logged in within 0.4 seconds"), std::string::npos);
    EXPECT_EQ(f.channel->LastActive(), 0.0) << "the squatter's lines counted as activity";

    // The next client logs in in time and stays past the grace time; its empty line is activity.
    ASSERT_TRUE(f.connect(client));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    const Date loggedIn = f.channel->LastActive();
    EXPECT_GT(loggedIn, 40000.0);
    // Past the grace time on purpose: the client is not dropped.
    ProtocolClient::pump(600);
    EXPECT_TRUE(f.channel->Connected());
    client.sendRaw("\r\n");
    // Short on purpose: an empty line has no reply.
    EXPECT_FALSE(client.readLine(100));
    EXPECT_GT(f.channel->LastActive(), loggedIn);
    // Starting over logs it out: the grace time runs again.
    ASSERT_TRUE(ask("HUBC_CONNECT"));
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(f.events.seen.back(), "ConnectionFail Not logged in within 0.4 seconds");
}

TEST_F(GeneralRequests, LoginOutcomes) {
    ASSERT_TRUE(f.connect(client));
    auto user = f.objects.directory->FindContact(f.station.loginName());
    ASSERT_TRUE(user);
    f.settings->AllowBlankPasswordLogins = false;
    struct Case {
        std::string user;
        std::string digest;
        std::string reason;
    } cases[] = {
        {f.station.loginName(), MD5Hex("wrong"), "1024"},
        {"nobody", f.passwordDigest(), "1024"},
        {f.station.loginName(), MD5Hex(""), "16384"},
        {f.station.loginName(), "", "1024"},
    };
    for (const auto& c : cases) {
        // A connection is dropped at its third failure: each case comes on a connection of its own.
        client.close();
        ASSERT_TRUE(f.connect(client));
        const auto reply = login(c.user, c.digest);
        ASSERT_TRUE(reply) << c.user;
        EXPECT_EQ(reply->word, "HUBS_LOGINFAIL");
        EXPECT_EQ(reply->value("reason"), c.reason) << c.user << " " << c.digest;
    }
    user->Rights()->LoginAllowed = false;
    user->SaveRights();
    auto reply = login(f.station.loginName(), f.passwordDigest());
    EXPECT_EQ(reply->value("reason"), "8");
    user->Rights()->LoginAllowed = true;
    user->SaveRights();

    reply = login(f.station.loginName(), f.passwordDigest());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_LOGGEDIN");
    EXPECT_EQ(reply->value("loginname"), f.station.loginName());
    EXPECT_FALSE(reply->value("guid").empty());
    EXPECT_EQ(reply->value("linkformat"), f.settings->LinkFormat()->Serialise());
    std::vector<std::string> attempts;
    std::copy_if(f.events.seen.begin(), f.events.seen.end(), std::back_inserter(attempts),
                 [](const std::string& e) { return e.rfind("UserLoginAttempt ", 0) == 0; });
    ASSERT_EQ(attempts.size(), 6u);
    EXPECT_EQ(attempts.front(), "UserLoginAttempt " + f.station.loginName() + " 1024");
    EXPECT_EQ(attempts.back(), "UserLoginAttempt " + f.station.loginName() + " 0");

    // Logged in, the gated requests are served; a new HUBC_CONNECT asks for a new login.
    reply = ask("HUBC_ISLOGEMPTY");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_LOGISEMPTY");
    ASSERT_TRUE(ask("HUBC_CONNECT"));
    client.send("HUBC_GETCURRENTHOUR", "", "10");
    // Short on purpose: no reply comes.
    EXPECT_FALSE(client.readLine(300));
}

// A login service's answer to password guessing: each connection has three tries, and the slow password check
// never stops the server from serving everything else.
TEST_F(GeneralRequests, AConnectionIsDroppedAtItsThirdFailedLogin) {
    f.settings->AllowBlankPasswordLogins = false;
    struct Case {
        const char* name;
        std::string user;
        std::string digest;
        const char* reason;
    } cases[] = {
        {"wrong password", f.station.loginName(), MD5Hex("wrong"), "1024"},
        {"unknown user", "nobody", f.passwordDigest(), "1024"},
        {"blank password", f.station.loginName(), MD5Hex(""), "16384"},
    };
    for (const auto& c : cases) {
        ProtocolClient guesser;
        ASSERT_TRUE(f.connect(guesser)) << c.name;
        f.events.seen.clear();
        // One try every 100 ms, never waiting for an answer.
        std::vector<std::string> replies;
        for (int i = 0; i < 30 && guesser.isOpen() && !guesser.waitClosed(100); ++i) {
            guesser.send("HUBC_LOGIN", ProtocolClient::quotedParams({{"username", c.user}, {"password", c.digest}}),
                         std::to_string(i));
        }
        ASSERT_TRUE(guesser.waitClosed(10000)) << c.name << ": still connected";
        EXPECT_FALSE(f.channel->Connected()) << c.name;
        const std::string attempt = "UserLoginAttempt " + c.user + " " + c.reason;
        EXPECT_EQ(f.events.seen, (std::vector<std::string>{attempt, attempt, attempt,
                                                           "ConnectionFail 3 failed logins"}))
            << c.name;
    }
}

// Which login names exist cannot be read from the time of a refusal: an unknown name costs a password check
// as a known one with a wrong password does. The hash is made slow, so a check stands out of the noise of a
// busy machine; each measure is the middle one of three, the two kinds taken in turn.
TEST_F(GeneralRequests, AnUnknownNameIsRefusedAfterAsLongAsAKnownOne) {
    auto user = f.objects.directory->FindContact(f.station.loginName());
    user->SetPassword(f.passwordDigest(), 2 * DirectoryContact::kDefaultPasswordIterations);
    const auto refusalTime = [&](const std::string& name) {
        // A connection of its own: three failures would drop it.
        ProtocolClient guesser;
        EXPECT_TRUE(f.connect(guesser));
        const auto start = std::chrono::steady_clock::now();
        guesser.send("HUBC_LOGIN",
                     ProtocolClient::quotedParams({{"username", name}, {"password", MD5Hex("wrong")}}), "1");
        const auto reply = guesser.readReply();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(reply->value("reason"), "1024") << name;
        guesser.close();
        ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs);
        return std::chrono::duration<double>(took).count();
    };
    std::vector<double> known;
    std::vector<double> unknown;
    for (int i = 0; i < 3; ++i) {
        known.push_back(refusalTime(f.station.loginName()));
        unknown.push_back(refusalTime("nobody" + std::to_string(i)));
    }
    std::sort(known.begin(), known.end());
    std::sort(unknown.begin(), unknown.end());
    EXPECT_GT(unknown[1], known[1] / 3) << "known " << known[1] << " s, unknown " << unknown[1] << " s";
    // The refusals tell the host nothing else either.
    EXPECT_EQ(std::count(f.events.seen.begin(), f.events.seen.end(), "UserLoginAttempt nobody0 1024"), 1);
}

TEST_F(GeneralRequests, WrongLoginsOfAClientThatLeftHoldNeitherTheSlotNorTheServer) {
    // The hash as slow as a station's.
    auto user = f.objects.directory->FindContact(f.station.loginName());
    user->SetPassword(f.passwordDigest(), DirectoryContact::kDefaultPasswordIterations);
    ProtocolClient flood;
    ASSERT_TRUE(f.connect(flood));
    std::string lines;
    for (int i = 0; i < 100; ++i) {
        const std::string params = ProtocolClient::quotedParams(
            {{"username", f.station.loginName()}, {"password", MD5Hex("guess" + std::to_string(i))}});
        lines += GeneralUtility.AddParameter("HUBC_LOGIN", "params", params, "=", true, " ") + "\r\n";
    }
    ASSERT_TRUE(flood.sendRaw(lines));
    flood.close();

    // The next client is greeted at once and logs in once the one check under way has ended.
    ASSERT_TRUE(f.connect(client));
    const auto reply = login(f.station.loginName(), f.passwordDigest());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_LOGGEDIN");
    // The lines after the first were never handled: at most the one under way was decided.
    const auto failures = std::count(f.events.seen.begin(), f.events.seen.end(),
                                     "UserLoginAttempt " + f.station.loginName() + " 1024");
    EXPECT_LE(failures, 1);
}

TEST_F(GeneralRequests, TheServerServesOthersWhileAPasswordIsCheckedAndTheClientsLinesKeepTheirOrder) {
    // A check of a few seconds: long enough that the other client is answered while it runs. The wait for
    // its answer is the patience of a station's check times as many checks as it costs.
    constexpr int kChecks = 8;
    auto user = f.objects.directory->FindContact(f.station.loginName());
    user->SetPassword(f.passwordDigest(), kChecks * DirectoryContact::kDefaultPasswordIterations);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    ASSERT_TRUE(f.connect(client));
    client.send(
        "HUBC_LOGIN",
        ProtocolClient::quotedParams({{"username", f.station.loginName()}, {"password", f.passwordDigest()}}),
        "1");
    // Gated on the login: answered only when handled after it.
    client.send("HUBC_GETCURRENTHOUR", "", "2");
    client.send("HUBC_CONNECT", "", "3");
    ProtocolClient::pumpUntil([&] { return ticks > 0; }, 100);
    ProtocolClient other;
    ASSERT_TRUE(other.connect(f.port));
    const auto refusal = other.readLine();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->rfind("+ConnectRefused", 0), 0u) << *refusal;
    // The operator's timers run on during the check: a blocked loop would tick only after the reply was out.
    const int ticksBefore = ticks;
    ProtocolClient::pumpUntil([&] { return ticks >= ticksBefore + 5; }, kPatienceMs);
    EXPECT_FALSE(client.readLine(0)) << "the check ended before the timers ticked on";
    for (const char* expected : {"HUBS_LOGGEDIN", "HUBS_CURRENTHOUR", "HUBS_CONNECTED"}) {
        const auto reply = client.readReply(kChecks * kPatienceMs);
        ASSERT_TRUE(reply) << expected;
        EXPECT_EQ(reply->word, expected);
    }
}

TEST_F(GeneralRequests, ALoggedInClientsLastRequestsAreCarriedOutWhenItClosesAtOnce) {
    ASSERT_TRUE(f.connect(client));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    const std::string id = f.station.station().databaseId;
    std::string lines;
    for (const std::string word : {"HUBC_GETCURRENTHOUR", "HUBC_GETDBLIST", "HUBC_SELECTDB"}) {
        const std::string params = word == "HUBC_SELECTDB" ? ProtocolClient::quotedParams({{"DBID", id}}) : "";
        lines += (params.empty() ? word : GeneralUtility.AddParameter(word, "params", params, "=", true, " ")) + "\r\n";
    }
    ASSERT_TRUE(client.sendRaw(lines));
    client.close();
    // The selection is carried out, before the close or after it, whichever the server saw first.
    const auto seen = [&](const std::string& e) {
        return std::find(f.events.seen.begin(), f.events.seen.end(), e) != f.events.seen.end();
    };
    ASSERT_TRUE(ProtocolClient::pumpUntil(
        [&] { return seen("ConnectionClose") && seen("DatabaseOpened " + id); }, kPatienceMs));
    EXPECT_FALSE(f.channel->Connected());
    EXPECT_TRUE(gStationDatabase->isOpen()) << "the request sent before the close was dropped";
}

// A request line as a client sends it, CR LF included.
std::string requestLine(const std::string& word, const std::string& params, const std::string& msgid = "") {
    std::string line = word;
    if (!msgid.empty()) {
        line = GeneralUtility.AddParameter(line, "msgid", msgid, "=", true, " ");
    }
    if (!params.empty()) {
        line = GeneralUtility.AddParameter(line, "params", params, "=", true, " ");
    }
    return line + "\r\n";
}

std::shared_ptr<LogItem> firstSong() {
    for (auto x = gStationDatabase->FirstItem(0, true); x;
         x = gStationDatabase->NextItem(x->Reference, true)) {
        if (x->ItemType == litAudio) {
            return x;
        }
    }
    return nullptr;
}

// A login as the fixture station's user.
std::string loginLine(const ChannelFixture& f, const std::string& digest) {
    return requestLine(
        "HUBC_LOGIN",
        ProtocolClient::quotedParams({{"username", f.station.loginName()}, {"password", digest}}), "3");
}

// Changes of the song's title to "<name> 1" … "<name> <count>", in that order.
std::string titleEdits(const LogItem& song, const std::string& name, int count) {
    std::string lines;
    for (int n = 1; n <= count; ++n) {
        auto edited = song;
        edited.Title(1, name + " " + std::to_string(n));
        lines += requestLine("HUBC_SENDLOGENTRY",
                             ProtocolClient::quotedParams({{"logitem", edited.Serialise(true)}}),
                             std::to_string(100 + n));
    }
    return lines;
}

// What a closed client sent before its changes, and whether they are carried out.
struct ClosedClientCase {
    const char* name;
    std::string before;
    bool carriedOut;
};

// A logged-in client sends changes behind something that runs on (a second login whose password is still
// being checked, the preparation of audio that is not cached) and closes its side at once: its changes are
// carried out, in order, after the close. Behind a second login that fails, or a new start, they are not.
TEST_F(GeneralRequests, AClosedClientsChangesAreCarriedOutInOrderWhateverRanBeforeThem) {
    // A station's slow hash, and ten minutes of audio: both still run when the close comes.
    auto user = f.objects.directory->FindContact(f.station.loginName());
    user->SetPassword(f.passwordDigest(), DirectoryContact::kDefaultPasswordIterations);
    writeDemoAudio(gPlayoutAudio->AudioFilePath("1001", 0), 600, 8000, 1, 5);
    const auto login = [&](const std::string& digest) { return loginLine(f, digest); };
    const ClosedClientCase cases[] = {
        {"nothing", "", true},
        {"a second login", login(f.passwordDigest()), true},
        {"a preparation",
         requestLine(
             "HUBC_GETAUDIO",
             ProtocolClient::quotedParams(
                 {{"reference", "1001"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
             "3"),
         true},
        {"a second login that fails", login(MD5Hex("wrong")), false},
        {"a new start", requestLine("HUBC_CONNECT", "", "3"), false},
        {"a new start and a second login", requestLine("HUBC_CONNECT", "", "3") + login(f.passwordDigest()),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolClient sender;
        ASSERT_TRUE(f.connectLoginSelect(sender));
        const auto song = firstSong();
        ASSERT_TRUE(song);
        const std::string before = song->Title(1);
        const std::string lines = c.before + titleEdits(*song, c.name, 50);
        f.events.seen.clear();
        ASSERT_TRUE(sender.sendRaw(lines));
        sender.closeSending();
        // The next client is greeted at once; its lines wait for the closed client's, so its answer comes
        // once they are done.
        ProtocolClient next;
        ASSERT_TRUE(f.connect(next));
        next.send("HUBC_CONNECT", "", "1");
        ASSERT_TRUE(next.readReply(120000));
        std::vector<int> stored;
        for (const auto& e : f.events.seen) {
            const std::string prefix = "LogOperation 8 1 Updated Log Item ";
            const size_t at = e.find(std::string("\"").append(c.name).append(" "));
            if (e.rfind(prefix, 0) == 0 && at != std::string::npos) {
                stored.push_back(std::stoi(e.substr(at + std::strlen(c.name) + 2)));
            }
        }
        std::vector<int> expected;
        for (int n = 1; c.carriedOut && n <= 50; ++n) {
            expected.push_back(n);
        }
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(gStationDatabase->GetItem(song->Reference, false)->Title(1),
                  c.carriedOut ? std::string(c.name) + " 50" : before);
        next.close();
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs));
    }
}

// A client sends 20,000 page requests and a change, and closes its side. Nobody reads the pages' replies: the
// close drops those not handled yet and carries out the change behind them; the next client is served.
TEST_F(GeneralRequests, AClosedClientsReadsAreDroppedAndItsChangeCarriedOut) {
    ProtocolClient sender;
    ASSERT_TRUE(f.connectLoginSelect(sender));
    // The whole burst goes out at once, the server's event loop not running meanwhile.
    sender.setSendBuffer(8 << 20);
    const auto song = firstSong();
    ASSERT_TRUE(song);
    const std::string page = requestLine(
        "HUBC_GETLOGSECTION",
        ProtocolClient::quotedParams(
            {{"startref", GeneralUtility.DateToText(song->Reference)}, {"op", "page"}, {"numitems", "100"}}),
        "4");
    std::string lines;
    for (int i = 0; i < 20000; ++i) {
        lines += page;
    }
    auto edited = *song;
    edited.Title(1, "After the pages");
    lines +=
        requestLine("HUBC_SENDLOGENTRY", ProtocolClient::quotedParams({{"logitem", edited.Serialise(true)}}));
    f.events.seen.clear();
    std::string trace = traceOf([&] {
        ASSERT_TRUE(sender.sendRaw(lines));
        sender.closeSending();
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs));
        ProtocolClient next;
        ASSERT_TRUE(f.connect(next));
        next.send("HUBC_CONNECT", "", "1");
        ASSERT_TRUE(next.readReply());
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(gStationDatabase->GetItem(song->Reference, false)->Title(1), "After the pages");
    ASSERT_GE(f.events.seen.size(), 3u);
    EXPECT_EQ(f.events.seen[0], "ConnectionClose");
    EXPECT_EQ(f.events.seen[1].rfind("LogOperation 8 1 Updated Log Item ", 0), 0u) << f.events.seen[1];
    EXPECT_EQ(f.events.seen[2], "Connected");
    // Most of the pages were still waiting at the close.
    size_t handled = 0;
    for (size_t at = trace.find("strCmd = HUBC_GETLOGSECTION"); at != std::string::npos;
         at = trace.find("strCmd = HUBC_GETLOGSECTION", at + 1)) {
        ++handled;
    }
    EXPECT_LT(handled, 10000u);
}

TEST_F(GeneralRequests, DatabaseListAndSelection) {
    ASSERT_TRUE(f.connect(client));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    auto reply = ask("HUBC_GETDBLIST");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("count"), "1");
    const std::string identity = reply->value("database1");
    EXPECT_EQ(ProtocolClient::valueIn(identity, "id"), f.station.station().databaseId);
    EXPECT_TRUE(
        std::regex_search(identity, std::regex("lastaccess=\"\\d{4}/\\d\\d/\\d\\d%20\\d\\d:\\d\\d:\\d\\d\"")))
        << identity;

    const std::string id = f.station.station().databaseId;
    for (const std::string& bad :
         std::vector<std::string>{"../" + id, "/etc/passwd", "nosuch", "", id + "/.."}) {
        reply = ask("HUBC_SELECTDB", ProtocolClient::quotedParams({{"DBID", bad}}));
        ASSERT_TRUE(reply) << bad;
        EXPECT_EQ(reply->word, "HUBS_DBSELECTFAIL") << bad;
        EXPECT_EQ(reply->value("reason"), "Unable to open database") << bad;
    }
    EXPECT_FALSE(gStationDatabase->isOpen());

    reply = ask("HUBC_SELECTDB", ProtocolClient::quotedParams({{"DBID", id}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_DBSELECTED");
    EXPECT_TRUE(gStationDatabase->isOpen());
    EXPECT_EQ(f.events.seen.back(), "DatabaseOpened " + id);
    EXPECT_EQ(ask("HUBC_ISLOGEMPTY")->value("value"), "0");
}

TEST_F(GeneralRequests, UnconfiguredDatabaseIsNotOpened) {
    {
        StationDatabase db;
        ASSERT_EQ(db.Open(f.station.station().databasePath, ""), 0);
        db.SaveSetting("BeenSet", "0");
    }
    ProtocolClient& c = client;
    ASSERT_TRUE(f.connect(c));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    const auto reply =
        ask("HUBC_SELECTDB", ProtocolClient::quotedParams({{"DBID", f.station.station().databaseId}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("reason"), "This database has not been configured by an administrator yet.");
    EXPECT_FALSE(gStationDatabase->isOpen());
}

TEST_F(GeneralRequests, SegueCartRangeFollowsTheSettingsText) {
    f.settings->SegueLinkFirstCart(500);
    f.settings->SegueLinkLastCart(599);
    ASSERT_TRUE(f.connect(client));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    const auto reply =
        ask("HUBC_SELECTDB", ProtocolClient::quotedParams({{"DBID", f.station.station().databaseId}}));
    ASSERT_TRUE(reply);
    const std::string settings = reply->value("settings");
    EXPECT_EQ(ProtocolClient::valueIn(settings, "SegueVoiceLinkEndCartNumber"), "599");
    EXPECT_EQ(ProtocolClient::valueIn(settings, "BeenSet"), "1");
}

TEST_F(GeneralRequests, CurrentHourAndCacheClearing) {
    ASSERT_TRUE(f.connect(client));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    auto reply = ask("HUBC_GETCURRENTHOUR");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(std::regex_match(reply->value("time"), std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:00:00")));

    const std::string cached = f.settings->CacheFolder + "/song.wma";
    std::ofstream(cached) << "x";
    f.settings->AllowClientToClearCache = false;
    client.send("HUBC_CLEARCACHE", "", "5");
    // Short on purpose: no reply comes.
    EXPECT_FALSE(client.readLine(300));
    EXPECT_TRUE(std::filesystem::exists(cached));
    f.settings->AllowClientToClearCache = true;
    reply = ask("HUBC_CLEARCACHE");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_CACHECLEARED");
    EXPECT_EQ(reply->params, "");
    EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_EQ(f.events.seen.back(), "CacheCleared");
}

// A cache folder that may not be emptied is told as clearing not allowed, and a clear is refused as one:
// no reply, no event, every file in place.
TEST_F(GeneralRequests, CacheClearingOfAStationOrProgramFolderIsRefused) {
    const auto& st = f.station.station();
    const std::vector<std::string> folders = {st.clipdeckFolder, st.directoryFolder, st.dataFolder,
                                              f.settings->LogsFolder};
    ASSERT_TRUE(f.connect(client));
    for (const auto& folder : folders) {
        std::ofstream(folder + "/Song.wma") << "x";
        std::vector<std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            before.push_back(e.path().filename().string());
        }
        f.settings->CacheFolder = folder;
        const auto connected = ask("HUBC_CONNECT");
        ASSERT_TRUE(connected) << folder;
        EXPECT_EQ(ProtocolClient::valueIn(connected->value("settings"), "allowcacheclear"), "0") << folder;
        ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
        f.events.seen.clear();
        client.send("HUBC_CLEARCACHE", "", "5");
        EXPECT_TRUE(client.handled()) << folder << ": no reply but the next one";
        EXPECT_TRUE(f.events.seen.empty()) << folder;
        std::vector<std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            after.push_back(e.path().filename().string());
        }
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << folder;
    }
}

TEST_F(GeneralRequests, ACaseOfTheExtensionStillSelectsTheListedFile) {
    const auto& st = f.station.station();
    std::filesystem::copy_file(st.databasePath, st.dataFolder + "/Studio.MDB");
    ASSERT_TRUE(f.connect(client));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    const auto list = ask("HUBC_GETDBLIST");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->value("count"), "2");
    std::vector<std::string> ids = {ProtocolClient::valueIn(list->value("database1"), "id"),
                                    ProtocolClient::valueIn(list->value("database2"), "id")};
    EXPECT_NE(std::find(ids.begin(), ids.end(), "Studio"), ids.end());
    const auto reply = ask("HUBC_SELECTDB", ProtocolClient::quotedParams({{"DBID", "Studio"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_DBSELECTED") << reply->value("reason");
    EXPECT_EQ(ProtocolClient::valueIn(reply->value("database"), "id"), "Studio");
    EXPECT_EQ(f.events.seen.back(), "DatabaseOpened Studio");
}

TEST_F(GeneralRequests, EveryDatabaseLeftOutIsNamedOncePerListing) {
    const auto& st = f.station.station();
    std::ofstream(st.dataFolder + "/Broken.mdb") << std::string(4096, 'x');
    std::ofstream(st.dataFolder + "/Empty.mdb").flush();
    station::make(st.dataFolder + "/Older.mdb", StationDatabaseType, 2.6);
    // A file not named as a database is not looked at.
    std::ofstream(st.dataFolder + "/notes.txt") << "x";
    ASSERT_TRUE(f.connect(client));
    ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    for (int listing = 1; listing <= 2; ++listing) {
        f.events.seen.clear();
        const auto list = ask("HUBC_GETDBLIST");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->value("count"), "1");
        std::vector<std::string> seen = f.events.seen;
        std::sort(seen.begin(), seen.end());
        ASSERT_EQ(seen.size(), 3u) << listing;
        EXPECT_EQ(seen[0].rfind("DatabaseOpenFail Broken.mdb Unable to read the database: ", 0), 0u) << seen[0];
        EXPECT_GT(seen[0].size(), std::string("DatabaseOpenFail Broken.mdb Unable to read the database: ").size());
        EXPECT_EQ(seen[1], "DatabaseOpenFail Empty.mdb Unable to read the database: the file is empty or missing");
        EXPECT_EQ(seen[2], "DatabaseOpenFail Older.mdb Too old a version: 2.6, 2.605 or later is needed");
    }
}

class ItemLocks : public GeneralRequests {
protected:
    std::vector<Date> songs(size_t count = 3) {
        std::vector<Date> refs;
        for (auto item = gStationDatabase->FirstItem(0, true); item && refs.size() < count;
             item = gStationDatabase->NextItem(item->Reference, true)) {
            if (item->ItemType != litHourMarker) {
                refs.push_back(item->Reference);
            }
        }
        return refs;
    }
    int32_t flagsOf(Date ref) { return gStationDatabase->GetItem(ref, false)->Flags; }
    void lock(Date ref, bool on) {
        client.send("HUBC_LOCKITEM",
                    ProtocolClient::quotedParams(
                        {{"reference", GeneralUtility.DateToText(ref)}, {"lock", on ? "1" : "0"}}),
                    "");
        EXPECT_TRUE(client.handled());
    }
    size_t lockEvents() {
        return std::count_if(f.events.seen.begin(), f.events.seen.end(),
                             [](const std::string& e) { return e.rfind("LogOperation 10 1 ", 0) == 0; });
    }
};

TEST_F(ItemLocks, OneHoldPerItemReleasedOnlyWhereTheServerMarked) {
    ASSERT_TRUE(f.connectLoginSelect(client));
    const Date ref = songs()[0];
    // L locks, U unlocks; "preheld" is a mark the playout system set before the client's first lock.
    struct Case {
        const char* steps;
        bool preheld;
        bool held;
        size_t events;
    } cases[] = {
        {"LU", false, false, 2},    {"LLU", false, false, 2},    {"LLULU", false, false, 4},
        {"LULU", false, false, 4},  {"L", false, true, 1},       {"LUL", false, true, 3},
        {"U", false, false, 0},     {"LUU", false, false, 2},    {"LU", true, true, 2},
        {"LLU", true, true, 2},     {"LLULU", true, true, 4},    {"L", true, true, 1},
    };
    for (const auto& c : cases) {
        auto item = gStationDatabase->GetItem(ref, false);
        item->Flags = c.preheld ? item->Flags | lifHeld : item->Flags & ~lifHeld;
        gStationDatabase->SaveItem(ref, item);
        f.events.seen.clear();
        for (const char* step = c.steps; *step; ++step) {
            lock(ref, *step == 'L');
        }
        EXPECT_EQ((flagsOf(ref) & lifHeld) != 0, c.held) << c.steps << (c.preheld ? " preheld" : "");
        EXPECT_EQ(lockEvents(), c.events) << c.steps << (c.preheld ? " preheld" : "");
        // Starting over releases whatever is still held.
        ask("HUBC_CONNECT");
        EXPECT_EQ((flagsOf(ref) & lifHeld) != 0, c.preheld) << c.steps << (c.preheld ? " preheld" : "");
        ASSERT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
    }
    // The event names the item.
    lock(ref, true);
    EXPECT_NE(f.events.seen.back().find("Locked Log Item "), std::string::npos);
    EXPECT_NE(f.events.seen.back().find(" (" + std::to_string(static_cast<int>(ref))), std::string::npos);
}

TEST_F(ItemLocks, LockFlagIsSetOnlyByTheNumberOne) {
    ASSERT_TRUE(f.connectLoginSelect(client));
    const Date ref = songs()[0];
    struct Case {
        const char* lock;
        bool held;
    } cases[] = {
        {"1", true},    {" 1", true}, {"1.0", true}, {"1e0", true},  {"+1abc", true},
        {"0x1", false}, {"2", false}, {"", false},   {"yes", false}, {"0.5", false},
    };
    for (const auto& c : cases) {
        client.send(
            "HUBC_LOCKITEM",
            ProtocolClient::quotedParams({{"reference", GeneralUtility.DateToText(ref)}, {"lock", c.lock}}),
            "");
        EXPECT_TRUE(client.handled());
        EXPECT_EQ((flagsOf(ref) & lifHeld) != 0, c.held) << "lock=" << c.lock;
        lock(ref, false);
    }
}

TEST_F(ItemLocks, EveryWayAConnectionEndsReleasesTheHolds) {
    const auto heldAfter = [&](auto end) {
        client.close();
        ProtocolClient::pumpUntil([&] { return !f.channel || !f.channel->Connected(); }, kPatienceMs);
        EXPECT_TRUE(f.connectLoginSelect(client));
        const auto refs = songs();
        lock(refs[0], true);
        lock(refs[1], true);
        EXPECT_NE(flagsOf(refs[1]) & lifHeld, 0);
        end();
        ProtocolClient::pumpUntil([&] { return !f.channel || !f.channel->Connected(); }, kPatienceMs);
        return (flagsOf(refs[0]) | flagsOf(refs[1])) & lifHeld;
    };
    EXPECT_EQ(heldAfter([&] { client.close(); }), 0) << "client close";
    EXPECT_EQ(heldAfter([&] { ask("HUBC_CONNECT"); }), 0) << "HUBC_CONNECT";
    EXPECT_EQ(heldAfter([&] { f.channel->listen(f.port); }), 0) << "listen";
    EXPECT_EQ(heldAfter([&] { f.channel.reset(); }), 0) << "release";
}

// The holds have a class of their own, but the trace still names their routines as the channel's.
TEST_F(ItemLocks, TheHoldsAreTracedUnderTheChannelsRoutineNames) {
    ASSERT_TRUE(f.connectLoginSelect(client));
    const Date held = songs()[0];
    // No log item stands at noon of 31 December 1899.
    const Date none = 1.5;
    const std::string all = traceOf([&] {
        lock(none, true);
        lock(none, false);
        lock(held, true);
        lock(held, false);
        lock(held, true);
        ask("HUBC_CONNECT");
    });
    ASSERT_FALSE(HasFatalFailure());
    for (const char* line : {"Exit cNetServerCmdChannel::AddSegLock (Unable to retrieve the log item)",
                             "Exit cNetServerCmdChannel::RemoveSegLock (Unable to retrieve the Log Item)",
                             "Start cNetServerCmdChannel::AddSegLock", "End cNetServerCmdChannel::AddSegLock",
                             "Start cNetServerCmdChannel::RemoveSegLock", "End cNetServerCmdChannel::RemoveSegLock",
                             "Start cNetServerCmdChannel::ReleaseAllLocks",
                             "End cNetServerCmdChannel::ReleaseAllLocks"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line;
    }
}

// The server of the next test, in a process of its own: it holds items for a client and is then killed.
TEST(HoldJournalServer, DISABLED_HoldsUntilKilled) {
    const char* info = std::getenv("HOLD_SERVER_INFO");
    if (!info) {
        GTEST_SKIP();
    }
    ChannelFixture f;
    ProtocolClient client;
    ASSERT_TRUE(f.connectLoginSelect(client));
    std::vector<Date> refs;
    for (auto item = gStationDatabase->FirstItem(0, true); item && refs.size() < 4;
         item = gStationDatabase->NextItem(item->Reference, true)) {
        if (item->ItemType != litHourMarker) {
            refs.push_back(item->Reference);
        }
    }
    ASSERT_EQ(refs.size(), 4u);
    // The playout system marked the last two itself; the client holds the first three.
    for (const Date ref : {refs[2], refs[3]}) {
        auto item = gStationDatabase->GetItem(ref, false);
        item->Flags |= lifHeld;
        gStationDatabase->SaveItem(ref, item);
    }
    for (const Date ref : {refs[0], refs[1], refs[2]}) {
        client.send("HUBC_LOCKITEM",
                    ProtocolClient::quotedParams({{"reference", GeneralUtility.DateToText(ref)}, {"lock", "1"}}));
    }
    ASSERT_TRUE(client.handled());
    {
        std::ofstream out(std::string(info) + ".new");
        out << gStationDatabase->path() << "\n"
            << f.channel->holdJournal().path() << "\n"
            << gProfileName << "\n"
            << std::getenv("TAVONA_REGISTRY_DIR") << "\n"
            << std::getenv("TAVONA_DATA_DIR") << "\n"
            << f.station.root() << "\n";
        for (const Date ref : refs) {
            out << GeneralUtility.DateToText(ref) << "\n";
        }
    }
    std::filesystem::rename(std::string(info) + ".new", info);
    while (true) {
        ProtocolClient::pump(100);
    }
}

TEST(HoldJournal, MarksOfAKilledServerAreClearedAtTheNextStartAndNoOthers) {
    ensureQtApp();
    TempFolder shared;
    const std::string infoFile = shared.file("info");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.emplace_back(*e);
    }
    env.push_back("HOLD_SERVER_INFO=" + infoFile);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=HoldJournalServer.DISABLED_HoldsUntilKilled";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    QElapsedTimer waited;
    waited.start();
    while (!std::filesystem::exists(infoFile) && !waited.hasExpired(kPatienceMs)) {
        ::usleep(50000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(std::filesystem::exists(infoFile)) << "the server did not take its holds";
    std::vector<std::string> info;
    {
        std::ifstream in(infoFile);
        for (std::string line; std::getline(in, line);) {
            info.push_back(line);
        }
    }
    ASSERT_EQ(info.size(), 10u);
    struct Cleanup {
        std::vector<std::string> folders;
        ~Cleanup() {
            for (const auto& folder : folders) {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
        }
    } cleanup{{info[3], info[4], info[5]}};
    const std::string database = info[0];
    std::vector<Date> refs;
    for (size_t i = 6; i < 10; ++i) {
        Date ref = 0;
        ASSERT_TRUE(cGeneralUtility::tryTextToDate(info[i], ref));
        refs.push_back(ref);
    }
    const auto held = [&] {
        StationDatabase db;
        std::vector<bool> marks;
        EXPECT_EQ(db.Open(database, ""), 0);
        for (const Date ref : refs) {
            marks.push_back((db.GetItem(ref, false)->Flags & lifHeld) != 0);
        }
        return marks;
    };
    EXPECT_EQ(held(), (std::vector<bool>{true, true, true, true})) << "the kill released holds";

    // The next start of a server of that profile, beside the same settings.
    const std::string savedRegistry = std::getenv("TAVONA_REGISTRY_DIR") ? std::getenv("TAVONA_REGISTRY_DIR") : "";
    ::setenv("TAVONA_REGISTRY_DIR", info[3].c_str(), 1);
    gProfileName = info[2];
    {
        cNetServerCmdChannel channel;
        EXPECT_EQ(channel.holdJournal().path(), info[1]);
        EXPECT_EQ(channel.holdJournal().entries().size(), 2u);
        EXPECT_NE(listenOnFreePort([&](int32_t port) { return channel.listen(port); }), 0);
        EXPECT_TRUE(channel.holdJournal().entries().empty());
    }
    gProfileName.clear();
    if (savedRegistry.empty()) {
        ::unsetenv("TAVONA_REGISTRY_DIR");
    } else {
        ::setenv("TAVONA_REGISTRY_DIR", savedRegistry.c_str(), 1);
    }
    // Only the marks the server set are gone; the two the playout system set stay, also the one the client
    // held on top of it.
    EXPECT_EQ(held(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(std::filesystem::file_size(info[1]), 0u);
}

} // namespace

namespace {

TEST_F(GeneralRequests, LinesAreCutAtCrLfWhateverTheirPackets) {
    ASSERT_TRUE(f.connect(client));
    // Two requests in one packet, each answered in order.
    client.sendRaw("HUBC_CONNECT msgid=\"1\"\r\nHUBC_CONNECT msgid=\"2\"\r\n");
    EXPECT_EQ(client.readReply()->messageId, "1");
    EXPECT_EQ(client.readReply()->messageId, "2");
    // One request over three packets, with a lone LF that does not end the line.
    client.sendRaw("HUBC_CON");
    client.sendRaw("NECT msgid=\"3\"\n");
    // Short on purpose: the line is not whole yet, so no reply comes.
    EXPECT_FALSE(client.readLine(150));
    client.sendRaw(" x=1\r\n");
    const auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_CONNECTED");
    EXPECT_EQ(reply->messageId, "3");
    // No msgid: no messageid in the reply.
    client.sendRaw("HUBC_CONNECT\r\n");
    const auto bare = client.readLine();
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->find("messageid"), std::string::npos);
}

TEST_F(GeneralRequests, TraceNeverHoldsTheDigest) {
    const std::string all = traceOf([&] {
        ASSERT_TRUE(f.connect(client));
        EXPECT_EQ(login(f.station.loginName(), f.passwordDigest())->word, "HUBS_LOGGEDIN");
        EXPECT_EQ(login(f.station.loginName(), MD5Hex("other"))->word, "HUBS_LOGINFAIL");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(all.find("HUBC_LOGIN"), std::string::npos) << "the requests were traced";
    EXPECT_EQ(all.find(f.passwordDigest()), std::string::npos);
    EXPECT_EQ(all.find(MD5Hex("other")), std::string::npos);
}

} // namespace

namespace {

// A host whose login handler lets the event loop run (a message box would), during which the client goes
// away and the next one connects.
struct PumpingHost : RecordedChannelEvents {
    std::function<void()> duringLogin;
    void UserLoginAttempt(const std::string& strUsername, int32_t eReason) override {
        RecordedChannelEvents::UserLoginAttempt(strUsername, eReason);
        if (duringLogin) {
            std::exchange(duringLogin, nullptr)();
        }
    }
};

TEST_F(GeneralRequests, NextClientIsGreetedAndNotLoggedInByTheLeftClientsRequest) {
    PumpingHost host;
    f.channel->setEvents(&host);
    ProtocolClient next;
    host.duringLogin = [&] {
        client.close();
        ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs);
        ASSERT_TRUE(next.connect(f.port));
        ProtocolClient::pumpUntil([&] { return f.channel->Connected(); }, kPatienceMs);
    };
    ASSERT_TRUE(f.connect(client));
    client.send(
        "HUBC_LOGIN",
        ProtocolClient::quotedParams({{"username", f.station.loginName()}, {"password", f.passwordDigest()}}),
        "1");
    ProtocolClient::pumpUntil([&] { return next.isOpen(); }, kPatienceMs);
    const auto greeting = next.readLine();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->rfind("+Connected AppName=", 0), 0u) << *greeting;
    // The old client's login neither answers nor admits the new one.
    next.send("HUBC_GETCURRENTHOUR", "", "2");
    // Short on purpose: no reply comes.
    EXPECT_FALSE(next.readLine(300));
    next.send("HUBC_CONNECT", "", "3");
    const auto reply = next.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_CONNECTED");
    f.channel->setEvents(&f.events);
}

// A logged-in client sends a login and changes behind it, closes and connects again at once, while the host's
// handler of that login's decision runs the event loop. The decision still says whether the changes are
// carried out, whether the client was logged out by a new start before it or still logged in.
TEST_F(GeneralRequests, AClosedClientsLoginDecidedWhileTheHostRunsTheEventLoopDecidesItsChanges) {
    PumpingHost host;
    const ClosedClientCase cases[] = {
        {"a new start and a second login",
         requestLine("HUBC_CONNECT", "", "3") + loginLine(f, f.passwordDigest()), true},
        {"a second login that fails", loginLine(f, MD5Hex("wrong")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolClient sender;
        ASSERT_TRUE(f.connectLoginSelect(sender));
        const auto song = firstSong();
        ASSERT_TRUE(song);
        const std::string before = song->Title(1);
        const std::string lines = c.before + titleEdits(*song, c.name, 20);
        ProtocolClient next;
        f.channel->setEvents(&host);
        host.duringLogin = [&] {
            sender.closeSending();
            ASSERT_TRUE(f.connect(next));
        };
        ASSERT_TRUE(sender.sendRaw(lines));
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !host.duringLogin; }, kPatienceMs));
        ASSERT_TRUE(next.isOpen());
        next.send("HUBC_CONNECT", "", "1");
        ASSERT_TRUE(next.readReply());
        f.channel->setEvents(&f.events);
        EXPECT_EQ(gStationDatabase->GetItem(song->Reference, false)->Title(1),
                  c.carriedOut ? std::string(c.name) + " 20" : before);
        next.close();
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !f.channel->Connected(); }, kPatienceMs));
    }
}

} // namespace

namespace {

TEST_F(GeneralRequests, LoginHandsOverTheProfilesFileAsSingleByteText) {
    TempFolder folder;
    struct ProgramFolder {
        std::string saved = std::exchange(App().Path, "");
        ~ProgramFolder() { App().Path = saved; }
    } programFolder;
    App().Path = folder.path();
    struct Case {
        const char* bytes; // nullptr: no file
        std::string sent;
    } cases[] = {
        {nullptr, ""},
        {"2 64 44100 2 Caf\xE9 \x80\r\n", "2 64 44100 2 Caf\xC3\xA9 \xE2\x82\xAC\r\n"},
    };
    ASSERT_TRUE(f.connect(client));
    for (const auto& c : cases) {
        std::filesystem::remove(folder.path() + "/hub.prx");
        if (c.bytes) {
            std::ofstream(folder.path() + "/hub.prx", std::ios::binary) << c.bytes;
        }
        const auto reply = login(f.station.loginName(), f.passwordDigest());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->word, "HUBS_LOGGEDIN");
        EXPECT_EQ(reply->value("prxfiledata"), c.sent);
    }
}

} // namespace

namespace {

TEST_F(GeneralRequests, TraceNeverHoldsTheDigestSplitOverArrivals) {
    const std::string digest = MD5Hex("split");
    const std::string line = "HUBC_LOGIN msgid=\"1\" params=\"" +
                             cGeneralUtility::escapeQuoted(
                                 ProtocolClient::quotedParams({{"username", "x"}, {"password", digest}})) +
                             "\"\r\n";
    const size_t name = line.find("password");
    const size_t value = line.find(digest.substr(0, 8));
    const std::string all = traceOf([&] {
        ASSERT_TRUE(f.connect(client));
        // Cut inside the name, after the name's "=" and quote, and inside the value.
        for (const size_t cut : {name + 4, value, value + 16}) {
            client.sendRaw(line.substr(0, cut));
            // Lets the first part arrive alone; a later arrival only joins the parts, which is tested too.
            ProtocolClient::pump(50);
            client.sendRaw(line.substr(cut));
            EXPECT_TRUE(client.readReply()) << cut;
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(all.find("strData = "), std::string::npos);
    for (size_t at = 0; at + 8 <= digest.size(); ++at) {
        EXPECT_EQ(all.find(digest.substr(at, 8)), std::string::npos) << digest.substr(at, 8);
    }
}

} // namespace

namespace {

TEST_F(GeneralRequests, LogItemDescriptionNamesDayTimeTitleAndReference) {
    // Noon and a quarter past ten on 1 January 1900.
    const std::string day = QLocale::system().toString(QDate(1900, 1, 1), QLocale::ShortFormat).toStdString();
    auto song = std::make_shared<LogItem>();
    song->Reference = 2.5;
    song->StartSeconds = 12 * 3600 + 5;
    song->Title(1, "Song");
    auto marker = std::make_shared<LogItem>();
    marker->Reference = 2.0 + 10.25 / 24;
    marker->ItemType = litHourMarker;
    marker->StartSeconds = 10 * 3600 + 15 * 60;
    struct Case {
        std::shared_ptr<LogItem> item;
        std::string text;
    } cases[] = {
        {nullptr, "Unknown Log Item"},
        {song, day + " 12:00:05 \"Song\" (2.5)"},
        {marker, day + " 10:15 (2.42708333333333)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogItemDescription(c.item), c.text);
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Whatever stands at the journal's path that is not a small regular file is set aside (renamed beside it,
// never followed or read), and a fresh journal takes its place; a device is never moved.
TEST(HoldJournal, AnythingButASmallRegularFileIsSetAside) {
    TempFolder dir;
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"bigger than 16777216 bytes",
         [](const std::string& p) {
             std::ofstream(p) << "+2.5\t/x.mdb\n";
             fs::resize_file(p, cHoldJournal::kMaxBytes + 1);
         }},
    };
    int n = 0;
    for (const auto& [kind, make] : cases) {
        SCOPED_TRACE(kind);
        const std::string path = dir.file("held-" + std::to_string(++n) + ".journal");
        make(path);
        cHoldJournal journal(path);
        EXPECT_TRUE(journal.entries().empty());
        EXPECT_EQ(journal.takeProblem(),
                  "The hold journal " + path + " is " + kind + ": it was set aside as " + path + ".aside-1");
        EXPECT_EQ(journal.takeProblem(), "");
        EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".aside-1")));
        EXPECT_TRUE(journal.record("/station.mdb", 2.5));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(cHoldJournal(path).entries().size(), 1u);
    }
    // Root could move or write /dev/zero itself: it gets a device of its own.
    std::string zero = "/dev/zero";
    if (::geteuid() == 0) {
        zero = dir.file("zero");
        if (::mknod(zero.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0) {
            GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
        }
    }
    cHoldJournal device(zero);
    EXPECT_EQ(device.takeProblem(),
              "The hold journal " + zero +
                  " is a device and cannot be used: no item can be held until it is removed");
    EXPECT_FALSE(device.record("/station.mdb", 2.5));
    EXPECT_TRUE(fs::is_character_file(zero));
}

// "Demo X" and "Demo_X" once shared one file, so starting one profile's server cleared the live holds of
// the other's client.
TEST(HoldJournal, EachProfileNameHasAFileOfItsOwn) {
    DemoStationOptions options = FixtureStation::smallOptions();
    options.profile = "Demo X";
    ChannelFixture f(options);
    ProtocolClient client;
    ASSERT_TRUE(f.connectLoginSelect(client));
    auto item = gStationDatabase->FirstItem(0, true);
    while (item && item->ItemType == litHourMarker) {
        item = gStationDatabase->NextItem(item->Reference, true);
    }
    ASSERT_TRUE(item);
    const Date ref = item->Reference;
    client.send("HUBC_LOCKITEM",
                ProtocolClient::quotedParams({{"reference", GeneralUtility.DateToText(ref)}, {"lock", "1"}}));
    ASSERT_TRUE(client.handled());
    ASSERT_NE(gStationDatabase->GetItem(ref, false)->Flags & lifHeld, 0);

    gProfileName = "Demo_X";
    {
        cNetServerCmdChannel other;
        EXPECT_NE(other.holdJournal().path(), f.channel->holdJournal().path());
        EXPECT_NE(listenOnFreePort([&](int32_t port) { return other.listen(port); }), 0);
    }
    EXPECT_NE(gStationDatabase->GetItem(ref, false)->Flags & lifHeld, 0)
        << "the other profile cleared the hold";
    EXPECT_EQ(f.channel->holdJournal().entries().size(), 1u);

    const std::string folder = RegistryStore::folder() + "/";
    const std::pair<std::string, std::string> names[] = {
        {"Demo X", "held-marks.Demo%20X.journal"},
        {"Demo_X", "held-marks.Demo_X.journal"},
        {"Demo%20X", "held-marks.Demo%2520X.journal"},
        {"Demo.X", "held-marks.Demo%2EX.journal"},
        {"", "held-marks.journal"},
    };
    for (const auto& [profile, file] : names) {
        gProfileName = profile;
        EXPECT_EQ(cHoldJournal::defaultPath(), folder + file) << profile;
    }
    // 100 bytes that all escape would make a name too long for the file system: the name's digest stands in.
    std::string accented;
    for (int i = 0; i < 50; ++i) {
        accented += "\xC3\xA9";
    }
    gProfileName = accented;
    const std::string file = fs::path(cHoldJournal::defaultPath()).filename().string();
    EXPECT_LE(file.size(), 255u);
    EXPECT_EQ(file, "held-marks.=" + MD5Hex(accented) + ".journal");
    gProfileName = f.station.profile();
}

TEST_F(ItemLocks, AHoldThatCannotBeRecordedIsRefusedWithAReply) {
    ASSERT_TRUE(f.connectLoginSelect(client));
    const Date ref = songs()[0];
    TempFolder dir;
    const std::string path = dir.file("held.journal");
    f.channel->setHoldJournal(path);
    // The journal's place taken by a folder after it was read: nothing can be written there.
    fs::create_directory(path);
    f.events.seen.clear();
    client.send("HUBC_LOCKITEM",
                ProtocolClient::quotedParams({{"reference", GeneralUtility.DateToText(ref)}, {"lock", "1"}}),
                "5");
    const auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->word, "HUBS_LOGENTRYBAD");
    EXPECT_EQ(reply->messageId, "5");
    EXPECT_EQ(reply->value("reference"), GeneralUtility.DateToText(ref));
    EXPECT_EQ(reply->value("reason"), "Unable to record the hold");
    EXPECT_EQ(flagsOf(ref) & lifHeld, 0);
    ASSERT_EQ(f.events.seen.size(), 1u);
    EXPECT_EQ(f.events.seen[0].rfind("LogOperation 10 0 Failed to lock Log Item ", 0), 0u)
        << f.events.seen[0];

    // Read again at the next start, the folder is set aside with a row in the history, and holds work again.
    f.channel->setHoldJournal(path);
    ASSERT_TRUE(f.channel->listen(f.port));
    EXPECT_EQ(f.events.seen.back(), "LogOperation 10 0 The hold journal " + path +
                                        " is a folder: it was set aside as " + path + ".aside-1");
    ProtocolClient next;
    ASSERT_TRUE(f.connectLoginSelect(next));
    next.send("HUBC_LOCKITEM",
              ProtocolClient::quotedParams({{"reference", GeneralUtility.DateToText(ref)}, {"lock", "1"}}),
              "6");
    EXPECT_TRUE(next.handled()) << "no reply but the next one";
    EXPECT_NE(flagsOf(ref) & lifHeld, 0);
}

// Lines that change nothing, and entries that name no station database, are dropped (and traced) when the
// journal is compacted at the start, so the journal empties; a database that is not a station's is never
// opened for writing.
TEST(HoldJournal, LinesThatCannotBeAppliedAreDroppedWhenItIsCompacted) {
    ChannelFixture f;
    TempFolder dir;
    const std::string other = dir.file("Other.mdb");
    fs::copy_file(RegistryStore::folder() + "/machine.db", other);
    std::ofstream(dir.file("Text.mdb")) << "not a database";
    std::ofstream(dir.file("Notes.txt")) << "not a database";
    fs::create_directory(dir.file("Folder.mdb"));
    const std::string station = gStationDatabase->path();
    const std::vector<std::string> lines = {
        "+1.5\t" + dir.file("Gone.mdb"),
        "+2.5\t" + other,
        "+3.5\t" + dir.file("Text.mdb"),
        "+4.5\t" + dir.file("Folder.mdb"),
        "+5.5\t" + dir.file("Notes.txt"),
        "garbage",
        "-6.5\t" + station,
    };
    const std::string path = dir.file("held.journal");
    {
        std::ofstream out(path);
        for (const auto& l : lines) {
            out << l << "\n";
        }
    }
    const auto otherBefore = fs::last_write_time(other);
    const auto otherSize = fs::file_size(other);
    f.channel->setHoldJournal(path);
    const std::string trace = traceOf([&] { ASSERT_TRUE(f.channel->listen(f.port)); });
    for (const auto& l : lines) {
        EXPECT_NE(trace.find("Dropped from the hold journal " + path + ": " + l + " ("), std::string::npos)
            << l;
    }
    EXPECT_TRUE(f.channel->holdJournal().entries().empty());
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(fs::last_write_time(other), otherBefore);
    EXPECT_EQ(fs::file_size(other), otherSize);
}

// A database whose path cannot be looked at now is not gone: its entry stays for the next start.
TEST(HoldJournal, AnEntryWhoseDatabaseCannotBeLookedAtNowStays) {
    TempFolder dir;
    const std::string loop = dir.file("Loop.mdb");
    fs::create_symlink(loop, loop);
    std::vector<std::string> databases = {loop};
    const std::string locked = dir.file("Locked");
    fs::create_directory(locked);
    struct Unlock {
        std::string folder;
        ~Unlock() { fs::permissions(folder, fs::perms::owner_all); }
    } unlock{locked};
    // Root looks into any folder.
    if (::geteuid() != 0) {
        fs::permissions(locked, fs::perms::none);
        databases.push_back(locked + "/Station.mdb");
    }
    const std::string path = dir.file("held.journal");
    {
        std::ofstream out(path);
        for (const auto& database : databases) {
            out << "+1.5\t" << database << "\n";
        }
    }
    cHoldJournal journal(path);
    const std::string trace = traceOf([&] { EXPECT_EQ(journal.recover(), 0); });
    EXPECT_EQ(journal.entries().size(), databases.size());
    EXPECT_EQ(cHoldJournal(path).entries().size(), databases.size());
    for (const auto& database : databases) {
        EXPECT_NE(
            trace.find("Held marks in " + database + " stay recorded: the database cannot be read now ("),
            std::string::npos)
            << trace;
    }
}

// The journal is written anew once it holds more than twice its live entries.
TEST(HoldJournal, TheFileIsWrittenAnewOnceItHoldsTwiceItsLiveEntries) {
    TempFolder dir;
    const std::string path = dir.file("held.journal");
    const std::string database = "/" + std::string(1000, 'd') + ".mdb";
    cHoldJournal journal(path);
    for (int i = 0; i < 70; ++i) {
        ASSERT_TRUE(journal.record(database, i));
    }
    const auto live = fs::file_size(path);
    ASSERT_GT(live, 64u << 10);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(journal.record(database, 100.5));
        journal.forget(database, {100.5});
        ASSERT_LE(fs::file_size(path), 2 * live) << i;
    }
    EXPECT_EQ(cHoldJournal(path).entries().size(), 70u);
}

// The live entries are bounded, and so is the file they are appended to: a bigger file would be set aside
// when it is read, with every hold in it.
TEST(HoldJournal, TheFileNeverGrowsBeyondItsBound) {
    TempFolder dir;
    const std::string path = dir.file("held.journal");
    // Sixteen lines of these fit in the bound, a seventeenth does not.
    const std::string database = "/" + std::string(cHoldJournal::kMaxBytes / 16 - 16, 'd');
    cHoldJournal journal(path);
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(journal.record(database, i + 0.5));
    }
    EXPECT_FALSE(journal.record(database, 16.5));
    journal.forget(database, {0.5});
    EXPECT_TRUE(journal.record(database, 16.5));
    EXPECT_LE(static_cast<int64_t>(fs::file_size(path)), cHoldJournal::kMaxBytes);
    cHoldJournal again(path);
    EXPECT_EQ(again.takeProblem(), "");
    EXPECT_EQ(again.entries().size(), 16u);
    EXPECT_FALSE(again.record(database, 17.5));
}

} // namespace
