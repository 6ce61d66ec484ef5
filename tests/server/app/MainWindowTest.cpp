#include "tests/server/app/AppTestSupport.h"

#include "platform/audio/TempSibling.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/SetupWizardSeam.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmMain.h"
#include "server/general/krGeneral.h"
#include "server/protocol/modCrypt.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/frmHUBServerSettings.h"
#include "tests/support/LoopbackConnection.h"
#include "tests/support/Patience.h"
#include "tests/support/ProtocolClient.h"
#include "tools/demo/DemoStation.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QHeaderView>
#include <QHostAddress>
#include <QTabWidget>
#include <QTcpServer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// A run killed while it converted an upload and compressed an item leaves part and temporary files; the next
// start removes them before any client is served, and keeps everything else.
TEST(StartUp, LeftoversOfAKilledRunAreGoneAfterTheNextStart) {
    AppStation app;
    const std::string store = app.station.station().clipdeckFolder;
    std::string storeAudio;
    for (const auto& e : std::filesystem::directory_iterator(store)) {
        if (e.path().extension() == ".wav") {
            storeAudio = e.path().string();
            break;
        }
    }
    ASSERT_FALSE(storeAudio.empty());
    const std::string cacheFile = app.cache.file("Song.wma");
    std::ofstream(cacheFile) << "x";
    std::ofstream(app.cache.file("Link.wav")) << "x";
    const std::vector<std::string> leftovers = {makeTempSibling(storeAudio), GetTempFile(app.cache.path(), "TMP"),
                                                makeTempSibling(cacheFile),
                                                makeTempSibling(app.cache.file("Song_intro.wma"))};
    for (const auto& l : leftovers) {
        ASSERT_TRUE(std::filesystem::exists(l)) << l;
    }
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    for (const auto& l : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(l)) << l;
    }
    EXPECT_TRUE(std::filesystem::exists(storeAudio));
    EXPECT_TRUE(std::filesystem::exists(cacheFile));
    EXPECT_TRUE(std::filesystem::exists(app.cache.file("Link.wav")));
    window.Form_Unload();
}

class RunningServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Form_Load()); }
    void TearDown() override { window.Form_Unload(); }

    std::string historyFile() const {
        return app.logs.file(QDate::currentDate().toString("yyyy-MM-dd").toStdString() + ".log");
    }

    AppStation app;
    frmMain window;
};

TEST_F(RunningServer, StartsListeningWithTheStatusRowFirst) {
    EXPECT_EQ(historyRows(window), std::vector<std::string>{"Command Status: Listening"});
    EXPECT_EQ(window.lvwHistory()->headerItem()->text(0).toStdString(), "Time");
    EXPECT_EQ(window.lvwHistory()->headerItem()->text(1).toStdString(), "Event");
    EXPECT_EQ(window.windowTitle().toStdString(), "Tavona v3 Voice Hub - Demo");
    EXPECT_EQ(window.currentUser(), "No User Logged In");
    EXPECT_EQ(window.SettingsKey, ProgramRootKey + "\\Profiles\\Demo");
    EXPECT_EQ(AppStation::livingObjects(), "LDAPS");
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.idleTimerEnabled());
    EXPECT_EQ(window.cmdCmdStatusVisible(), cGeneralUtility::DebugLevel != 0);
    // The offscreen platform has no notification area, so there is no icon to hide the window in.
    EXPECT_FALSE(window.trayIconShown());
    EXPECT_EQ(fileLines(historyFile()), std::vector<std::string>{"Command Status: Listening"});
}

TEST_F(RunningServer, ConnectingClientIsShownAndTheTimerRuns) {
    ProtocolClient client;
    ASSERT_TRUE(client.connect(app.port));
    ASSERT_TRUE(client.readLine());
    ProtocolClient::pumpUntil([&] { return historyRows(window).size() >= 2 && window.idleTimerEnabled(); },
                              kPatienceMs);
    const auto rows = historyRows(window);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].rfind(
                  "Command Connection accepted on port " + std::to_string(app.port) + " from 127.0.0.1:", 0),
              0u)
        << rows[1];
    EXPECT_TRUE(window.idleTimerEnabled());

    client.close();
    ProtocolClient::pumpUntil([&] { return historyRows(window).size() >= 3; }, kPatienceMs);
    EXPECT_EQ(historyRows(window).back(), "Command Connection Closed");
    EXPECT_FALSE(window.idleTimerEnabled());
}

TEST_F(RunningServer, NineEventsBecomeTheirHistoryRows) {
    const struct {
        std::function<void(cNetServerCmdChannelEvents&)> raise;
        const char* row;
    } cases[] = {
        {[](cNetServerCmdChannelEvents& e) { e.ConnectionClose(); }, "Command Connection Closed"},
        {[](cNetServerCmdChannelEvents& e) { e.ConnectionFail("Connection reset by peer"); },
         "Command Connection Failed: Connection reset by peer"},
        {[](cNetServerCmdChannelEvents& e) { e.UserLoginAttempt("demo", 0); }, "User demo logged in"},
        {[](cNetServerCmdChannelEvents& e) { e.UserLoginAttempt("jo", 1024); },
         "User jo's attempt to log in failed: 1024"},
        {[](cNetServerCmdChannelEvents& e) { e.UserLoginAttempt("jo", 16384); },
         "User jo's attempt to log in failed: 16384"},
        {[](cNetServerCmdChannelEvents& e) { e.DatabaseOpened("Tavona3"); }, "Database Tavona3 opened"},
        {[](cNetServerCmdChannelEvents& e) { e.DatabaseOpenFail("Other", "not found"); },
         "Open Database (Other) Failed: not found"},
        {[](cNetServerCmdChannelEvents& e) { e.CacheCleared(); }, "Server Audio Cache has been cleared"},
        {[](cNetServerCmdChannelEvents& e) { e.LogOperation(3, true, "Item moved"); }, "Item moved"},
        {[](cNetServerCmdChannelEvents& e) { e.ClipdeckOperation(1, false, "Audio saved"); }, "Audio saved"},
        // A line break from the client cannot make a row of its own.
        {[](cNetServerCmdChannelEvents& e) { e.UserLoginAttempt("eve\r\nUser admin logged in", 1024); },
         "User eveUser admin logged in's attempt to log in failed: 1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        c.raise(window.connection());
        EXPECT_EQ(historyRows(window).back(), c.row);
        EXPECT_EQ(fileLines(historyFile()).back(), c.row);
    }
    EXPECT_EQ(fileLines(historyFile()).size(), std::size(cases) + 1);
}

// A row longer than its column shows whole on hover, and the event column takes the width the time leaves.
TEST_F(RunningServer, EventTextShowsWholeOnHoverAndTakesTheRestOfTheWidth) {
    const std::string text =
        "Command Connection accepted on port 6940 from 127.0.0.1:53412 after a very long "
        "wait behind a slow gateway";
    window.AddToHistory(text);
    QTreeWidget* history = window.lvwHistory();
    QTreeWidgetItem* row = history->topLevelItem(history->topLevelItemCount() - 1);
    EXPECT_EQ(row->toolTip(1).toStdString(), text);
    for (const int width : {600, 900}) {
        SCOPED_TRACE(width);
        window.resize(width, 400);
        QCoreApplication::processEvents();
        const int rest = history->viewport()->width() - history->header()->sectionSize(0);
        EXPECT_EQ(history->header()->sectionSize(1), rest);
    }
    if (const char* shots = std::getenv("TAVONA_SCREENSHOT_DIR")) {
        window.grab().save(QString(shots) + "/main-window.png");
    }
}

TEST_F(RunningServer, UserLabelsFollowLoginsAndCloses) {
    window.connection().UserLoginAttempt("jo", 8);
    EXPECT_EQ(window.currentUser(), "No User Logged In");
    window.connection().UserLoginAttempt("demo", 0);
    EXPECT_EQ(window.currentUser(), "demo");
    EXPECT_FALSE(window.connectTime().empty());
    // A reset that drops no connection keeps the labels.
    window.ResetConnection(false);
    EXPECT_EQ(window.currentUser(), "demo");
    window.connection().ConnectionClose();
    EXPECT_EQ(window.currentUser(), "No User Logged In");
    EXPECT_EQ(window.connectTime(), "");
}

// Whoever ends the connection (the client, the idle check, the operator, a broken line), the panel names
// nobody afterwards and the history says once that the connection closed.
TEST_F(RunningServer, EveryEndOfTheConnectionClearsTheUserOnce) {
    auto now = IdleTracker::Clock::now();
    window.setMonotonicClock([&now] { return now; });
    const struct {
        const char* name;
        std::function<void(ProtocolClient&)> end;
        std::vector<std::string> rows; // what follows the login row
    } cases[] = {
        {"client closes", [](ProtocolClient& c) { c.close(); }, {"Command Connection Closed"}},
        {"idle drop",
         [&](ProtocolClient&) {
             // The first look sees the login; the next, past the limit, drops the client.
             window.tmrIdleTimeout_Timer();
             now += std::chrono::seconds(window.ServerSettings->IdleTimeoutSecs + 1);
             window.tmrIdleTimeout_Timer();
         },
         {"Disconnecting user from server due to inactivity", "Command Connection Closed",
          "Command Status: Listening"}},
        {"Reset Connection answered Yes",
         [&](ProtocolClient&) { window.findChild<QAction*>("mnuListen")->trigger(); },
         {"Command Connection Closed", "Command Status: Listening"}},
        {"Tavona Settings answered Yes",
         [&](ProtocolClient&) {
             app.boxes->answer = [](const std::string&, int32_t) { return int32_t{MsgBoxResult::vbYes}; };
             window.findChild<QAction*>("mnuTavonaSettings")->trigger();
             app.boxes->answer = nullptr;
         },
         {"Command Connection Closed", "Command Status: Listening"}},
        {"request line too long",
         [](ProtocolClient& c) { c.sendRaw(std::string(cNetServerCmdChannel::kMaxLineLength + 10, 'x')); },
         {"Command Connection Failed: Request line too long", "Command Connection Closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolClient client;
        ASSERT_TRUE(logIn(client, app));
        ASSERT_EQ(window.currentUser(), "demo");
        const size_t before = historyRows(window).size();

        c.end(client);
        ProtocolClient::pumpUntil(
            [&] {
                return !window.clsCmdchannel->Connected() && !window.idleTimerEnabled() &&
                       historyRows(window).size() >= before + c.rows.size();
            },
            kPatienceMs);
        EXPECT_EQ(window.currentUser(), "No User Logged In");
        EXPECT_EQ(window.connectTime(), "");
        EXPECT_FALSE(window.idleTimerEnabled());
        const auto rows = historyRows(window);
        EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(before), rows.end()),
                  c.rows);
    }
}

TEST_F(RunningServer, HistoryKeepsMaxHistorySizeRowsWhileTheFileKeepsAll) {
    const struct {
        int32_t max;
        size_t rows;
    } cases[] = {{3, 3}, {0, 0}, {-5, 0}, {200, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, window.SettingsKey, "MaxHistorySize", c.max);
        const size_t before = fileLines(historyFile()).size();
        for (int i = 0; i < 5; ++i) {
            window.AddToHistory("entry " + std::to_string(i));
        }
        EXPECT_EQ(static_cast<size_t>(window.lvwHistory()->topLevelItemCount()), c.rows);
        if (c.rows > 0) {
            EXPECT_EQ(historyRows(window).back(), "entry 4");
        }
        EXPECT_EQ(fileLines(historyFile()).size(), before + 5);
    }
}

TEST_F(RunningServer, ResetConnectionAsksOnlyWhileAClientIsConnected) {
    window.ResetConnection(true);
    EXPECT_TRUE(app.boxes->prompts.empty());
    EXPECT_EQ(historyRows(window).back(), "Command Status: Listening");

    ProtocolClient client;
    ASSERT_TRUE(client.connect(app.port));
    ASSERT_TRUE(client.readLine());
    ProtocolClient::pumpUntil([&] { return window.idleTimerEnabled(); }, kPatienceMs);
    app.boxes->answer = [](const std::string&, int32_t) { return int32_t{MsgBoxResult::vbNo}; };
    window.ResetConnection(true);
    EXPECT_TRUE(app.boxes->asked("There is a user connected to this server!\r\nForcing"));
    EXPECT_TRUE(window.clsCmdchannel->Connected());
    EXPECT_TRUE(window.idleTimerEnabled());

    app.boxes->answer = nullptr; // Yes
    window.ResetConnection(true);
    EXPECT_FALSE(window.clsCmdchannel->Connected());
    EXPECT_FALSE(window.idleTimerEnabled());
    EXPECT_TRUE(client.waitClosed());
}

TEST_F(RunningServer, IdleClientIsDroppedOnlyPastTheLimit) {
    auto now = IdleTracker::Clock::now();
    window.setMonotonicClock([&now] { return now; });
    window.ServerSettings->IdleTimeoutSecs = 60;
    ProtocolClient client;
    ASSERT_TRUE(client.connect(app.port));
    ASSERT_TRUE(client.readLine());
    ProtocolClient::pumpUntil([&] { return window.clsCmdchannel->Connected(); }, kPatienceMs);
    ASSERT_TRUE(window.clsCmdchannel->Connected());

    now += std::chrono::seconds(60);
    window.tmrIdleTimeout_Timer();
    EXPECT_TRUE(window.clsCmdchannel->Connected());

    window.ServerSettings->IdleAllowTimeout = false;
    now += std::chrono::seconds(600);
    window.tmrIdleTimeout_Timer();
    EXPECT_TRUE(window.clsCmdchannel->Connected());

    window.ServerSettings->IdleAllowTimeout = true;
    window.tmrIdleTimeout_Timer();
    EXPECT_FALSE(window.clsCmdchannel->Connected());
    const auto rows = historyRows(window);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
              (std::vector<std::string>{"Disconnecting user from server due to inactivity",
                                        "Command Connection Closed", "Command Status: Listening"}));
    EXPECT_TRUE(client.waitClosed());
}

// A connection to the data port on a thread of its own, which sends or takes its bytes at a steady pace while
// the test's event loop runs the server.
class PacedTransfer {
public:
    // Sends `lead` and then, for an upload, `bytes` a piece every 20 ms and ends its side; then it takes what
    // comes a piece every 20 ms until the server closes.
    PacedTransfer(uint16_t port, std::string lead, std::string bytes, size_t piece)
        : m_thread([this, port, lead = std::move(lead), bytes = std::move(bytes), piece] {
              run(port, lead, bytes, piece);
          }) {}
    bool done() const { return m_done; }
    size_t moved() const { return m_moved; }

private:
    void run(uint16_t port, const std::string& lead, const std::string& bytes, size_t piece) {
        const LoopbackConnection connection(port, lead);
        const int fd = connection.fd();
        if (fd >= 0) {
            std::string buffer(piece, '\0');
            for (size_t at = 0; at < bytes.size(); at += piece) {
                const size_t n = std::min(piece, bytes.size() - at);
                if (::send(fd, bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
                    break;
                }
                m_moved += n;
                ::usleep(20000);
            }
            // An upload ends its side; a download's reader keeps its connection open, or the server takes
            // that for its close.
            if (!bytes.empty()) {
                ::shutdown(fd, SHUT_WR);
            }
            while (true) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    break;
                }
                m_moved += static_cast<size_t>(n);
                ::usleep(20000);
            }
        }
        m_done = true;
    }

    std::atomic<bool> m_done{false};
    std::atomic<size_t> m_moved{0};
    std::jthread m_thread;
};

// A transfer on the data port that moves bytes counts as the client's activity, however long it takes:
// neither an upload nor a download is cut by the idle time-out. Once it has ended, a client that stays silent
// is dropped as before.
TEST_F(RunningServer, ATransferThatMovesIsActivityAndASilentClientIsStillDropped) {
    auto now = IdleTracker::Clock::now();
    window.setMonotonicClock([&now] { return now; });
    window.ServerSettings->IdleTimeoutSecs = 5;
    const auto dataPort = static_cast<uint16_t>(window.ServerSettings->DataPort);
    const std::string clipdeck = app.station.station().clipdeckFolder;
    const std::string link = app.logs.file("link.wav");
    writeDemoAudio(link, 120, 22050, 1, 3);
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "an upload" : "a download");
        ProtocolClient client;
        ASSERT_TRUE(logIn(client, app));
        std::unique_ptr<PacedTransfer> transfer;
        if (upload) {
            ASSERT_TRUE(announceLink(client));
            transfer = std::make_unique<PacedTransfer>(dataPort, "PUT1002" + std::string(1, '\0'),
                                                       readFileBytes(link), 64 * 1024);
        } else {
            client.send(
                "HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "1001"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                "2");
            ASSERT_EQ(client.readReply(kPatienceMs * 4)->word, "HUBS_AUDIOREADY");
            // Far more than the network and the sender's read-ahead hold: the reader paces it.
            const std::string cached = app.cache.file("1001.wma");
            std::ofstream(cached, std::ios::binary | std::ios::app) << std::string(16 << 20, 'z');
            transfer =
                std::make_unique<PacedTransfer>(dataPort, "GET1001" + std::string(1, '\0'), "", 64 * 1024);
        }
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return transfer->moved() > (1u << 20); }, kPatienceMs));
        // A look, then ten minutes pass without a request line while the bytes move.
        window.tmrIdleTimeout_Timer();
        const size_t seen = transfer->moved();
        ASSERT_TRUE(
            ProtocolClient::pumpUntil([&] { return transfer->moved() > seen + (256u << 10); }, kPatienceMs));
        now += std::chrono::seconds(600);
        window.tmrIdleTimeout_Timer();
        EXPECT_TRUE(window.clsCmdchannel->Connected()) << "dropped while its transfer moved";
        ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return transfer->done(); }, kPatienceMs * 4));
        if (upload) {
            ASSERT_TRUE(ProtocolClient::pumpUntil(
                [&] { return historyRows(window).back() == "Uploaded new audio for HD Ref 1002"; },
                kPatienceMs));
        } else {
            EXPECT_GT(transfer->moved(), 16u << 20);
        }
        // Silent from here on.
        window.tmrIdleTimeout_Timer();
        EXPECT_TRUE(window.clsCmdchannel->Connected());
        now += std::chrono::seconds(6);
        window.tmrIdleTimeout_Timer();
        EXPECT_FALSE(window.clsCmdchannel->Connected());
        const auto rows = historyRows(window);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Disconnecting user from server due to inactivity"),
                  upload ? 1 : 2);
        EXPECT_TRUE(client.waitClosed());
    }
}

// The server working for its client is no idleness of the client: a request that waits while the client's
// upload comes and is stored (a read of the item, or a preparation of its audio) keeps the client however
// late the idle time-out looks, and its reply comes. A client that stays silent afterwards is dropped as
// before.
TEST_F(RunningServer, AClientWhoseRequestIsUnderWayIsNotIdle) {
    auto now = IdleTracker::Clock::now();
    window.setMonotonicClock([&now] { return now; });
    window.ServerSettings->IdleTimeoutSecs = 5;
    // A look of the idle time-out, ten minutes after the one before.
    const auto lookLater = [&] {
        now += std::chrono::seconds(600);
        window.tmrIdleTimeout_Timer();
    };
    const std::string link = app.logs.file("link.wav");
    writeDemoAudio(link, 20, 22050, 1, 3);
    const std::string bytes = "PUT1002" + std::string(1, '\0') + readFileBytes(link);
    for (const bool prepare : {false, true}) {
        SCOPED_TRACE(prepare ? "a preparation of the item's audio" : "a read of the item's time");
        ProtocolClient client;
        ASSERT_TRUE(logIn(client, app));
        const std::string modified = prepare ? "2024-05-06 07:08:09" : "2024-05-06 07:08:10";
        ASSERT_TRUE(announceLink(client, modified));
        ProtocolClient data;
        ASSERT_TRUE(data.connect(static_cast<uint16_t>(window.ServerSettings->DataPort)));
        ASSERT_TRUE(data.sendRaw(bytes.substr(0, bytes.size() / 2)));
        if (prepare) {
            client.send(
                "HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "1002"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                "3");
            // Each keep-alive line tells the request still waits: the idle time-out looks then.
            for (int look = 0; look < 2; ++look) {
                const auto line = client.readLine();
                ASSERT_TRUE(line);
                ASSERT_EQ(ProtocolClient::parse(*line).word, "HUBS_KEEPALIVE");
                lookLater();
            }
        } else {
            client.send("HUBC_GETHDMODIFIED", ProtocolClient::quotedParams({{"hdref", "1002"}}), "3");
            ProtocolClient::pump(300);
            lookLater();
            lookLater();
        }
        EXPECT_TRUE(window.clsCmdchannel->Connected()) << "dropped while its request was under way";
        ASSERT_TRUE(data.sendRaw(bytes.substr(bytes.size() / 2)));
        data.close();
        const auto reply = client.readReply(kPatienceMs * 2);
        EXPECT_EQ(reply->word, prepare ? "HUBS_AUDIOREADY" : "HUBS_HDMODIFIED");
        EXPECT_EQ(reply->value(prepare ? "modified" : "date"), modified);
        // Silent from here on.
        window.tmrIdleTimeout_Timer();
        EXPECT_TRUE(window.clsCmdchannel->Connected());
        now += std::chrono::seconds(6);
        window.tmrIdleTimeout_Timer();
        EXPECT_FALSE(window.clsCmdchannel->Connected());
        EXPECT_TRUE(client.waitClosed());
    }
}

// A first login that the idle time-out meets, its line not read yet or its password being checked, is the
// server's work for the client, not the client's idleness: it is answered, the client logged in.
TEST_F(RunningServer, AFirstLoginTheIdleCheckMeetsIsAnswered) {
    auto now = IdleTracker::Clock::now();
    window.setMonotonicClock([&now] { return now; });
    window.ServerSettings->IdleTimeoutSecs = 5;
    std::string params = GeneralUtility.AddParameter("", "username", app.station.loginName(), "=", true);
    params = GeneralUtility.AddParameter(params, "password", MD5Hex(app.station.password()), "=", true);
    for (const bool checking : {false, true}) {
        SCOPED_TRACE(checking ? "its password being checked" : "its line not read yet");
        ProtocolClient client;
        ASSERT_TRUE(client.connect(app.port));
        ASSERT_TRUE(client.readLine());
        // The login comes just before the look, thirty seconds after the accept.
        now += std::chrono::milliseconds(29800);
        const std::string login = ProtocolClient::lineOf("HUBC_LOGIN", params, "1");
        ASSERT_EQ(client.sendSome(login), login.size());
        if (checking) {
            // Long enough for the line to be read and its check begun, far shorter than the check.
            ProtocolClient::pump(50);
        }
        now += std::chrono::milliseconds(200);
        window.tmrIdleTimeout_Timer();
        EXPECT_TRUE(window.clsCmdchannel->Connected()) << "dropped while its login was under way";
        EXPECT_EQ(client.readReply()->word, "HUBS_LOGGEDIN");
        client.close();
        ASSERT_TRUE(
            ProtocolClient::pumpUntil([&] { return !window.clsCmdchannel->Connected(); }, kPatienceMs));
    }
    const auto rows = historyRows(window);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Disconnecting user from server due to inactivity"), 0);
}

// Only the connected client's own transfer is its activity: a client that closed leaves its upload trickling
// in, and the next client, silent, is dropped at the idle time-out all the same.
TEST_F(RunningServer, AnotherClientsTransferIsNoActivityOfTheConnectedOne) {
    auto now = IdleTracker::Clock::now();
    window.setMonotonicClock([&now] { return now; });
    window.ServerSettings->IdleTimeoutSecs = 5;
    const std::string link = app.logs.file("link.wav");
    writeDemoAudio(link, 120, 22050, 1, 3);
    ProtocolClient first;
    ASSERT_TRUE(logIn(first, app));
    ASSERT_TRUE(announceLink(first));
    PacedTransfer transfer(static_cast<uint16_t>(window.ServerSettings->DataPort),
                           "PUT1002" + std::string(1, '\0'), readFileBytes(link), 16 * 1024);
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return transfer.moved() > (256u << 10); }, kPatienceMs));
    first.close();
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !window.clsCmdchannel->Connected(); }, kPatienceMs));
    ProtocolClient second;
    ASSERT_TRUE(logIn(second, app));
    window.tmrIdleTimeout_Timer();
    // The other client's bytes move between this look and the next, ten minutes later.
    const size_t seen = transfer.moved();
    ASSERT_TRUE(
        ProtocolClient::pumpUntil([&] { return transfer.moved() > seen + (256u << 10); }, kPatienceMs));
    ASSERT_FALSE(transfer.done()) << "the upload ended before the silent client's idle time";
    now += std::chrono::seconds(600);
    window.tmrIdleTimeout_Timer();
    EXPECT_FALSE(window.clsCmdchannel->Connected()) << "kept by another client's upload";
    EXPECT_TRUE(second.waitClosed());
    // The upload is the first client's, stored all the same.
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return transfer.done(); }, kPatienceMs * 4));
    EXPECT_TRUE(ProtocolClient::pumpUntil(
        [&] {
            const auto r = historyRows(window);
            return std::find(r.begin(), r.end(), "Uploaded new audio for HD Ref 1002") != r.end();
        },
        kPatienceMs));
}

// A command port that is taken when the channel moves to it (taken after it was found free): the history
// names it, the port that served goes on serving, and the settings keep it.
TEST_F(RunningServer, BusyPortIsReportedAndThePortThatServedServesOn) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    window.ServerSettings->ListenPort = other.serverPort();
    window.ResetConnection(false);
    const auto rows = historyRows(window);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
              (std::vector<std::string>{"Unable to listen for connections on port " +
                                            std::to_string(other.serverPort()) + ": Address already in use",
                                        "Command port stays " + std::to_string(app.port),
                                        "Command Status: Listening"}));
    EXPECT_EQ(window.ServerSettings->ListenPort, app.port);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "CommandPort", 0), app.port);
    ProtocolClient client;
    EXPECT_TRUE(client.connect(app.port));
}

TEST_F(RunningServer, UnloadReleasesEverythingOnce) {
    window.Form_Unload();
    EXPECT_EQ(AppStation::livingObjects(), "");
    EXPECT_EQ(window.clsCmdchannel, nullptr);
    ProtocolClient client;
    EXPECT_FALSE(client.connect(app.port, 500));
    window.Form_Unload();
}

TEST(MainWindowStartup, FailedSettingsWithoutADialogEndTheProgram) {
    AppStation app;
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, app.settingsKey(), "LogsFolder",
                                app.logs.file("missing"));
    frmMain window;
    int ended = -1;
    window.Ended = [&ended](int code) { ended = code; };
    EXPECT_FALSE(window.Form_Load());
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_EQ(ended, frmMain::ecStartupFailed);
    EXPECT_EQ(AppStation::livingObjects(), "");
}

// With a display, a chosen folder that is gone opens the settings dialog as before, but first a box says
// which folder, as the headless start does. (A first start, whose folders were never chosen, opens it without
// a word: FirstRun.)
TEST(MainWindowStartup, AMissingFolderIsNamedBeforeTheSettingsOpen) {
    struct RestoreDialog {
        ~RestoreDialog() { cHUBServerSettings::setDialog(nullptr); }
    } restore;
    // The dialog opens on the tab that holds the folder named, its box focused.
    const struct {
        const char* value;
        const char* what;
        int tab;
        const char* box;
    } cases[] = {{"LogsFolder", "logs folder", 2, "uFilePathBrowse2"},
                 {"CacheFolder", "audio cache folder", 0, "uFilePathBrowse1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppStation app;
        const std::string missing = app.logs.file("gone");
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, app.settingsKey(), c.value, missing);
        // Caching off: the cache folder's box is opened for the operator all the same.
        RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "AllowServerToCacheCarts", 0);
        std::vector<std::string> boxesBefore;
        int opened = 0;
        int tab = -1;
        std::string focused;
        cHUBServerSettings::setDialog([&](cHUBServerSettings& settings, bool enableOK) {
            boxesBefore = app.boxes->prompts;
            ++opened;
            frmHUBServerSettings form;
            form.fill(settings, enableOK);
            tab = form.findChild<QTabWidget*>("tbsSettings")->currentIndex();
            for (QWidget* w = form.focusWidget(); w && focused.empty(); w = w->parentWidget()) {
                if (w->objectName().startsWith("uFilePathBrowse") || w->objectName() == "txtCmdPort") {
                    focused = w->objectName().toStdString();
                }
            }
            return false;
        });
        frmMain window;
        EXPECT_FALSE(window.Form_Load());
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(boxesBefore, std::vector<std::string>{"The " + std::string(c.what) + " \"" + missing +
                                                        "\" does not exist.\r\nPlease choose a folder in the "
                                                        "Program Settings, which opens next."});
        EXPECT_EQ(tab, c.tab);
        EXPECT_EQ(focused, c.box);
    }
}

// A command port another program holds: with a display the window stays up, so that the operator can choose
// another port; headless (no message box can be shown) the start ends as failed, since nobody can.
TEST(MainWindowStartup, TakenCommandPortKeepsTheWindowOnlyWithADisplay) {
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display ? "display" : "headless");
        AppStation app;
        QTcpServer holder;
        ASSERT_TRUE(holder.listen(QHostAddress::Any, app.port));
        if (!display) {
            setMessageBoxPresenter(nullptr);
        }
        frmMain window;
        int ended = -1;
        window.Ended = [&ended](int code) { ended = code; };
        EXPECT_EQ(window.Form_Load(), display);
        EXPECT_EQ(window.isUnloaded(), !display);
        EXPECT_EQ(ended, display ? -1 : int{frmMain::ecStartupFailed});
        if (display) {
            EXPECT_EQ(historyRows(window).front(), "Unable to listen for connections on port " +
                                                       std::to_string(app.port) + ": Address already in use");
            window.Form_Unload();
        }
    }
}

TEST(MainWindowStartup, SizeLimiterGrowsAWindowRestoredBelowTheMinimum) {
    AppStation app;
    frmMain window;
    ASSERT_TRUE(window.Form_Load());
    window.resize(100, 100);
    ProtocolClient::pumpUntil([&] { return window.frameGeometry().size() == QSize(267, 400); }, kPatienceMs);
    // 4000 by 6000 twips at 15 twips to the pixel.
    EXPECT_EQ(window.frameGeometry().width(), 267);
    EXPECT_EQ(window.frameGeometry().height(), 400);
    window.resize(700, 500);
    // Short on purpose: the limiter leaves a large enough size alone.
    ProtocolClient::pump(20);
    EXPECT_EQ(window.size(), QSize(700, 500));
    window.Form_Unload();
}

} // namespace

namespace {

// A damaged playout file makes the playout objects fail or throw during start-up; either way the program
// ends through the unload handler, which releases what was made.
TEST(MainWindowStartup, DamagedDirectoryFileEndsThroughTheTeardown) {
    AppStation app;
    std::ofstream(app.station.station().directoryFolder + "/directory.db", std::ios::binary | std::ios::trunc)
        << std::string(4096, 'x');
    frmMain window;
    EXPECT_FALSE(window.Form_Load());
    EXPECT_EQ(window.exitCode(), frmMain::ecStartupFailed);
    EXPECT_EQ(AppStation::livingObjects(), "");
    EXPECT_EQ(window.clsCmdchannel, nullptr);
    // Said in the store's own words, not replaced by a new, empty directory.
    EXPECT_TRUE(app.boxes->asked(
        "Tavona v3 Voice Hub cannot start: the user directory of the profile \"Demo\" in \"" +
        app.station.station().directoryFolder + "\" cannot be opened: directory.db: file is not a database."))
        << (app.boxes->prompts.empty() ? "" : app.boxes->prompts.front());
}

TEST(MainWindowStartup, ExceptionInAStepIsReportedAndEndsThroughTheTeardown) {
    AppStation app;
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, TavonaProfiles::key("Demo"), "SettingsVersion", "2");
    installSetupWizard([]() -> bool { throw std::runtime_error("the wizard broke"); });
    frmMain window;
    EXPECT_FALSE(window.Form_Load());
    installSetupWizard(nullptr);
    EXPECT_EQ(window.exitCode(), frmMain::ecStartupFailed);
    EXPECT_EQ(AppStation::livingObjects(), "");
    EXPECT_TRUE(app.boxes->asked("There was a problem starting Tavona v3 Voice Hub"));
}

} // namespace
