#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/LogItem.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/protocol/modCrypt.h"
#include "tests/support/LoopbackConnection.h"
#include "tests/support/Patience.h"
#include "tests/support/ProtocolClient.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/demo/DemoStation.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The first of the tools that drive a server under a display which this machine lacks, or nullptr.
const char* missingDisplayTool() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            return tool;
        }
    }
    return nullptr;
}

// A display of its own for a server run, and the run's environment: that display, and a folder of its own
// for the single-instance lock.
struct OwnDisplay {
    explicit OwnDisplay(int height = 1024) : display(1280, height) {
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", QString::fromStdString(display.name()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
    }

    XvfbDisplay display;
    TempFolder runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// The server program started as a person would, headless, on the fixture station.
class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::permissions(m_runtime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The single-instance lock lives here, apart from every other test's.
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_runtime.path()));
        m_env = env;
    }

    std::unique_ptr<QProcess> start(const QStringList& args) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", args);
        return process;
    }

    // Connects once the program listens; false when it does not within the patience of a wait.
    bool connectOnceListening(ProtocolClient& client) {
        QElapsedTimer waited;
        waited.start();
        while (!waited.hasExpired(kPatienceMs)) {
            if (client.connect(m_app.port, 200)) {
                return true;
            }
            ProtocolClient::pump(100);
        }
        return false;
    }

    AppStation m_app;
    TempFolder m_runtime;
    QProcessEnvironment m_env;
};

TEST_F(ServerProcess, ServesAClientRefusesASecondInstanceAndUnloadsInOrderOnSigterm) {
    auto server = start({"/Profile=Demo", "/DEBUG"});
    ASSERT_TRUE(server->waitForStarted());
    ProtocolClient client;
    ASSERT_TRUE(connectOnceListening(client)) << "the server did not listen";
    const auto greeting = client.readLine();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(*greeting, "+Connected AppName=\"TavonaHub3\" Version=\"3.0.0\"");

    std::string params = GeneralUtility.AddParameter("", "username", m_app.station.loginName(), "=", true);
    params = GeneralUtility.AddParameter(params, "password", MD5Hex(m_app.station.password()), "=", true);
    ASSERT_TRUE(client.send("HUBC_LOGIN", params, "1"));
    const auto login = client.readReply();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->word, "HUBS_LOGGEDIN");

    auto second = start({"/Profile=Demo"});
    ASSERT_TRUE(second->waitForFinished(kPatienceMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 3);
    EXPECT_EQ(server->state(), QProcess::Running);

    server->terminate();
    ASSERT_TRUE(server->waitForFinished(kPatienceMs));
    EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server->exitCode(), 0);
    EXPECT_TRUE(client.waitClosed());

    const std::string day = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    const std::string history = readFileBytes(m_app.logs.file(day + ".log"));
    EXPECT_EQ(history.rfind("Command Status: Listening\r\n", 0), 0u) << history;
    EXPECT_NE(history.find("Command Connection accepted on port " + std::to_string(m_app.port) +
                           " from 127.0.0.1:"),
              std::string::npos)
        << history;
    EXPECT_NE(history.find("User demo logged in"), std::string::npos) << history;

    // The trace shows the shut-down in the reverse order of the start-up.
    const char* const order[] = {"Start cNetServerCmdChannel::Terminate",
                                 "Starting TerminateTavona",
                                 "Closing Station Database",
                                 "Closing Playout Interface (Logging)",
                                 "Closing Playout Interface (Audio)",
                                 "Closing Playout Interface (General)",
                                 "Closing Audio Settings Interface",
                                 "Logging out of Korrin Directory",
                                 "Closing Korrin Directory Database",
                                 "Closing Korrin Directory Interface",
                                 "Closing Tavona Libraries",
                                 "Finished TerminateTavona"};
    const std::string traceFile = m_env.value("TAVONA_DATA_DIR").toStdString() + "/logs/TavonaHub3." +
                                  QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log";
    const std::string lines = readFileBytes(traceFile);
    size_t at = lines.find("Finished OK");
    ASSERT_NE(at, std::string::npos) << lines;
    for (const char* line : order) {
        const size_t next = lines.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << lines;
        at = next;
    }
}

// SIGTERM while a start-up dialog waits for an answer: the dialog closes as cancelled and the program ends
// through the orderly unload, exit code 0, without ever listening.
TEST(ServerUnderDisplay, SigtermDuringEachStartUpDialogEndsThroughTheUnload) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xwininfo").isEmpty()) {
        GTEST_SKIP() << "Xvfb and xwininfo are needed";
    }
    const std::string profileKey = "Software\\Korrin\\Tavona v3\\Profiles\\Demo";
    struct Case {
        const char* name;
        int screenHeight;
        QStringList args;
        std::function<void(AppStation&)> arrange;
        const char* window;                // the dialog's title
        const char* closedBy;              // the trace line that ends the start-up after the dialog
        std::vector<const char*> released; // what the unload releases, in order
        // A message box's title is the program's, as is the splash's: the trace line that tells it is up.
        const char* traced = "Low Screen resolution";
    };
    const std::vector<Case> cases = {
        {"resolution question",
         650,
         {"/Profile=Demo"},
         [](AppStation&) {},
         nullptr,
         "Unload requested so finished",
         {}},
        {"setup wizard",
         1024,
         {"/Profile=Demo", "/SETUPWIZARD"},
         [](AppStation&) {},
         "Tavona v3 Setup Wizard",
         "InitialiseTavona Failed - Unload Tavona Hub",
         {"Closing Tavona Libraries"}},
        // No profile forced: the chooser lists the two there are.
        {"profile chooser",
         1024,
         {},
         [](AppStation&) {
             TavonaSettings other;
             other.SaveProfile("Other");
         },
         "Tavona Profiles",
         "No Profile chosen so finished",
         {"Closing Tavona Libraries"}},
        {"playout settings",
         1024,
         {"/Profile=Demo"},
         [&](AppStation& app) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey, "DataLocation", app.logs.file("no"));
         },
         "Tavona Settings - Demo",
         "Cancelled so finished",
         {"Closing Tavona Libraries"}},
        {"audio-store locations",
         1024,
         {"/Profile=Demo"},
         [&](AppStation& app) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profileKey + "\\Clipdeck", "Location1",
                                         app.logs.file("no"));
         },
         "Clipdeck Locations",
         "Cancelled so finished",
         {"Closing Audio Settings Interface", "Logging out of Korrin Directory", "Closing Tavona Libraries"}},
        // Folders never chosen: the settings open without a word.
        {"server settings",
         1024,
         {"/Profile=Demo"},
         [](AppStation& app) {
             RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, app.settingsKey());
             RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "CommandPort", app.port);
         },
         "Settings",
         "Unload requested during start-up",
         {"Closing Playout Interface (Logging)", "Closing Korrin Directory Interface",
          "Closing Tavona Libraries"}},
        // A chosen folder that is gone: a box names it before the settings would open.
        {"missing folder",
         1024,
         {"/Profile=Demo"},
         [](AppStation& app) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, app.settingsKey(), "CacheFolder",
                                         app.logs.file("no"));
         },
         nullptr,
         "Unload requested during start-up",
         {"Closing Playout Interface (Logging)", "Closing Korrin Directory Interface",
          "Closing Tavona Libraries"},
         "The audio cache folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStation app;
        c.arrange(app);
        OwnDisplay own(c.screenHeight);
        const XvfbDisplay& display = own.display;
        ASSERT_FALSE(display.name().empty()) << "no X server";
        const QProcessEnvironment& env = own.env;
        QProcess server;
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", QStringList{"/DEBUG"} + c.args);
        ASSERT_TRUE(server.waitForStarted());
        const std::string traceFile = env.value("TAVONA_DATA_DIR").toStdString() + "/logs/TavonaHub3." +
                                      QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log";
        bool shown = false;
        QElapsedTimer waited;
        waited.start();
        while (!shown && server.state() == QProcess::Running && !waited.hasExpired(kPatienceMs)) {
            shown = c.window ? display.hasWindow(c.window)
                             : readFileBytes(traceFile).find(c.traced) != std::string::npos;
            QThread::msleep(100);
        }
        ASSERT_TRUE(shown) << (c.window ? c.window : "the question") << " never showed";
        QThread::msleep(c.window ? 300 : 1500);
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(kPatienceMs))
            << "the signal was ignored while the dialog was open";
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.exitCode(), 0);
        ProtocolClient client;
        // Short on purpose: nothing listens.
        EXPECT_FALSE(client.connect(app.port, 300)) << "never listened";
        // Closed as cancelled, the resolution question changed nothing.
        EXPECT_EQ(
            RegistryUtility.ReadDWORD(HKEY_CURRENT_USER, ProgramRootKey, "ResolutionRecommendation", -1), -1);

        const std::string lines = readFileBytes(traceFile);
        size_t at = lines.find("Unload requested during start-up");
        ASSERT_NE(at, std::string::npos) << lines;
        std::vector<const char*> expected = {c.closedBy, "Starting TerminateTavona"};
        expected.insert(expected.end(), c.released.begin(), c.released.end());
        expected.push_back("Finished TerminateTavona");
        for (const char* line : expected) {
            const size_t next = lines.find(line, at);
            ASSERT_NE(next, std::string::npos) << line << "\n" << lines;
            at = next;
        }
    }
}

// Keys and text for the program's windows through the X server, as a person at the keyboard gives them.
class Keyboard {
public:
    explicit Keyboard(std::string display) : m_display(std::move(display)) {}

    // Waits for the window of that exact title, gives it the keyboard focus and sends it the steps, each an
    // xdotool command ("key" with key names, "type" with a text) with a moment after it; false when the
    // window never came.
    bool operate(const std::string& title, const std::vector<QStringList>& steps) const {
        QString window;
        QElapsedTimer waited;
        waited.start();
        while (window.isEmpty() && !waited.hasExpired(kPatienceMs)) {
            window = run({"search", "--onlyvisible", "--name", QString::fromStdString("^" + title + "$")})
                         .section('\n', 0, 0);
            if (window.isEmpty()) {
                QThread::msleep(100);
            }
        }
        if (window.isEmpty()) {
            return false;
        }
        // A moment for the window to take its first focus before the keys come.
        QThread::msleep(300);
        run({"windowfocus", "--sync", window});
        for (const QStringList& step : steps) {
            QThread::msleep(250);
            run(step);
        }
        return true;
    }

    // Sends the steps to the window that has the keyboard focus now (a message box over its dialog, say).
    void keys(const std::vector<QStringList>& steps) const {
        for (const QStringList& step : steps) {
            QThread::msleep(250);
            run(step);
        }
    }

    // How many shown windows have exactly this title.
    int windowCount(const std::string& title) const {
        return static_cast<int>(
            run({"search", "--onlyvisible", "--name", QString::fromStdString("^" + title + "$")})
                .split('\n', Qt::SkipEmptyParts)
                .size());
    }

private:
    QString run(const QStringList& args) const {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(m_display));
        xdotool.setProcessEnvironment(env);
        xdotool.start("xdotool", args);
        xdotool.waitForFinished(kPatienceMs);
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }

    std::string m_display;
};

// The first start's windows answered by keyboard: the first profile "Studio", the setup wizard (station
// "Radio Fresh", folders as proposed, the exclusive on-air role) and the server's ports.
void answerTheFirstStart(const Keyboard& keyboard, uint16_t port, uint16_t dataPort) {
    ASSERT_TRUE(
        keyboard.operate("Tavona Profiles", {{"key", "ctrl+a"}, {"type", "Studio"}, {"key", "Return"}}));
    // Welcome; the station and computer names; the folders as proposed; a role; the summary; Finish.
    ASSERT_TRUE(keyboard.operate("Tavona v3 Setup Wizard", {{"key", "Return"},
                                                            {"type", "Radio Fresh"},
                                                            {"key", "Tab", "Tab"},
                                                            {"type", "Studio 1"},
                                                            {"key", "Return"},
                                                            {"key", "Return"},
                                                            {"key", "alt+o"},
                                                            {"key", "Return"},
                                                            {"key", "Return"},
                                                            {"key", "Return"}}));
    // The server's settings: the ports typed over the proposed ones (reached by their access keys), then OK.
    ASSERT_TRUE(keyboard.operate("Settings", {{"key", "alt+c"},
                                              {"type", QString::number(port)},
                                              {"key", "alt+d"},
                                              {"type", QString::number(dataPort)},
                                              {"key", "Return"}}));
}

// A fresh data folder and configuration store, and the server started on them under a display of its own.
struct FreshInstall {
    TempFolder data;
    OwnDisplay own;
    XvfbDisplay& display = own.display;
    QProcessEnvironment& env = own.env;
    const Keyboard keyboard{display.name()};
    QProcess server;
    std::string traceFile;

    FreshInstall() {
        env.remove("TAVONA_REGISTRY_DIR");
        env.insert("TAVONA_DATA_DIR", QString::fromStdString(data.path()));
        traceFile = data.path() + "/logs/TavonaHub3." +
                    QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log";
    }

    bool start() {
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", {"/DEBUG"});
        return server.waitForStarted();
    }

    // Connects once the server listens on the port; false when it ends or does not listen in time.
    bool connectWhenListening(ProtocolClient& client, uint16_t port) {
        QElapsedTimer waited;
        waited.start();
        while (server.state() == QProcess::Running && !waited.hasExpired(kPatienceMs)) {
            if (client.connect(port, 200)) {
                return true;
            }
            QThread::msleep(200);
        }
        return false;
    }
};

// A fresh install without the demo station: an empty data folder and configuration store. Through its own
// windows alone (the first profile named, the setup wizard answered, the ports set in the settings) the
// program reaches a listening server; declining to name a profile ends it with a message, not silently.
TEST(ServerUnderDisplay, FreshDataFolderReachesAListeningServerThroughItsDialogs) {
    if (const char* tool = missingDisplayTool()) {
        GTEST_SKIP() << tool << " is needed";
    }
    for (const bool nameTheProfile : {false, true}) {
        SCOPED_TRACE(nameTheProfile ? "first profile named" : "first profile declined");
        FreshInstall install;
        ASSERT_FALSE(install.display.name().empty()) << "no X server";
        const Keyboard& keyboard = install.keyboard;
        ASSERT_TRUE(install.start());
        QProcess& server = install.server;
        const std::string& traceFile = install.traceFile;

        if (!nameTheProfile) {
            ASSERT_TRUE(keyboard.operate("Tavona Profiles", {{"key", "Escape"}}));
            // The program waits on its message until it is answered, then ends as a failed start.
            // Short on purpose: the program does not end by itself.
            EXPECT_FALSE(server.waitForFinished(1500)) << "ended without a word";
            QThread::msleep(300);
            EXPECT_TRUE(keyboard.operate("TavonaHub3", {{"key", "Return"}})) << "no message";
            ASSERT_TRUE(server.waitForFinished(kPatienceMs));
            EXPECT_EQ(server.exitCode(), 1);
            EXPECT_NE(readFileBytes(traceFile).find("No Profile chosen so finished"), std::string::npos);
            continue;
        }

        const uint16_t port = freeDialogPort();
        const uint16_t dataPort = freeDialogPort(port);
        answerTheFirstStart(keyboard, port, dataPort);
        if (HasFatalFailure()) {
            return;
        }
        ProtocolClient client;
        ASSERT_TRUE(install.connectWhenListening(client, port)) << readFileBytes(traceFile);
        const auto greeting = client.readLine();
        ASSERT_TRUE(greeting);
        EXPECT_EQ(greeting->rfind("+Connected AppName=\"TavonaHub3\"", 0), 0u) << *greeting;
        EXPECT_TRUE(install.display.hasWindow("Tavona v3 Voice Hub - Studio"));
        EXPECT_TRUE(std::filesystem::exists(install.data.path() + "/Korrin/Tavona/Tavona3.mdb"));

        server.terminate();
        ASSERT_TRUE(server.waitForFinished(kPatienceMs));
        EXPECT_EQ(server.exitCode(), 0);

        // A later start asks nothing: with its one profile it listens without a chooser, unattended.
        ASSERT_TRUE(install.start());
        ProtocolClient again;
        EXPECT_TRUE(install.connectWhenListening(again, port)) << readFileBytes(traceFile);
        EXPECT_FALSE(install.display.hasWindow("Tavona Profiles"));
        EXPECT_TRUE(install.display.hasWindow("Tavona v3 Voice Hub - Studio"));
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(kPatienceMs));
        EXPECT_EQ(server.exitCode(), 0);
    }
}

// A first start answered as a new station engineer might: the proposed profile taken, Escape in the setup
// wizard and Yes to its question, then OK in "Tavona Settings" with its Data Location still empty. A box over
// the dialog says why and the dialog stays: nothing ends in silence. Its Cancel then ends the start.
TEST(ServerUnderDisplay, FirstStartWithAnEmptyDataLocationSaysWhy) {
    if (const char* tool = missingDisplayTool()) {
        GTEST_SKIP() << tool << " is needed";
    }
    FreshInstall install;
    ASSERT_FALSE(install.display.name().empty()) << "no X server";
    const Keyboard& keyboard = install.keyboard;
    ASSERT_TRUE(install.start());
    QProcess& server = install.server;
    ASSERT_TRUE(keyboard.operate("Tavona Profiles", {{"key", "Return"}}));
    ASSERT_TRUE(keyboard.operate("Tavona v3 Setup Wizard", {{"key", "Escape"}}));
    ASSERT_TRUE(keyboard.operate("TavonaHub3", {{"key", "alt+y"}})) << "no question after the wizard";
    const std::string settings = "Tavona Settings - Default";
    ASSERT_TRUE(keyboard.operate(settings, {{"key", "Return"}})) << "no Tavona Settings";
    // Short on purpose: the program waits on its box.
    EXPECT_FALSE(server.waitForFinished(1500)) << "ended in silence with exit code " << server.exitCode();
    QElapsedTimer waited;
    waited.start();
    while (keyboard.windowCount(settings) < 2 && !waited.hasExpired(kPatienceMs)) {
        QThread::msleep(100);
    }
    EXPECT_EQ(keyboard.windowCount(settings), 2) << "no box over the dialog";
    keyboard.keys({{"key", "Return"}});
    waited.restart();
    while (keyboard.windowCount(settings) > 1 && !waited.hasExpired(kPatienceMs)) {
        QThread::msleep(100);
    }
    EXPECT_EQ(keyboard.windowCount(settings), 1) << "the dialog stays once the box is answered";
    EXPECT_EQ(server.state(), QProcess::Running);
    EXPECT_TRUE(keyboard.operate(settings, {{"key", "Escape"}}));
    ASSERT_TRUE(server.waitForFinished(kPatienceMs));
    EXPECT_EQ(server.exitCode(), 1);
    const std::string trace = readFileBytes(install.traceFile);
    EXPECT_NE(trace.find("Cancelled so finished"), std::string::npos) << trace;
    EXPECT_FALSE(std::filesystem::exists(install.data.path() + "/Korrin/Tavona/Tavona3.mdb"));
}

// With a display, a second start on the same store says in a message box, and on standard error, which
// profile already runs there; it ends once the box is answered.
TEST_F(ServerProcess, SecondStartWithADisplayShowsWhichProfileRuns) {
    if (const char* tool = missingDisplayTool()) {
        GTEST_SKIP() << tool << " is needed";
    }
    auto first = start({"/Profile=Demo"});
    ASSERT_TRUE(first->waitForStarted());
    ProtocolClient client;
    ASSERT_TRUE(connectOnceListening(client)) << "the server did not listen";

    XvfbDisplay display(1280, 1024);
    ASSERT_FALSE(display.name().empty()) << "no X server";
    QProcessEnvironment env = m_env;
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", QString::fromStdString(display.name()));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", {"/Profile=Demo"});
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_FALSE(second.waitForFinished(1500)) << "ended without waiting for its message to be read";
    EXPECT_TRUE(Keyboard(display.name()).operate("TavonaHub3", {{"key", "Return"}})) << "no message box";
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 3);
    const std::string said = second.readAllStandardError().toStdString();
    EXPECT_NE(said.find("already runs on the configuration store"), std::string::npos) << said;
    EXPECT_NE(said.find("(profile 'Demo', process " + std::to_string(first->processId()) + ")"),
              std::string::npos)
        << said;

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitCode(), 0);
}

// A station of one's own, the way the README shows it: the first start's windows, a user made with
// tavona-users beside the running server, then a client logs in, finds the wizard's station in the list,
// selects it and reads and adds to its log, which starts empty.
TEST(ServerUnderDisplay, OwnStationFromTheWizardServesAUserMadeWithTavonaUsers) {
    if (const char* tool = missingDisplayTool()) {
        GTEST_SKIP() << tool << " is needed";
    }
    FreshInstall install;
    ASSERT_FALSE(install.display.name().empty()) << "no X server";
    const Keyboard& keyboard = install.keyboard;
    ASSERT_TRUE(install.start());
    const uint16_t port = freeDialogPort();
    answerTheFirstStart(keyboard, port, freeDialogPort(port));
    if (HasFatalFailure()) {
        return;
    }

    // The operator's user, the password typed into the command's input as a script would give it.
    QProcess users;
    users.setProcessEnvironment(install.env);
    users.start(QString(TAVONA_BIN_DIR) + "/tavona-users", {"add", "presenter"});
    ASSERT_TRUE(users.waitForStarted());
    users.write("On Air 7\n");
    users.closeWriteChannel();
    ASSERT_TRUE(users.waitForFinished(30000));
    ASSERT_EQ(users.exitCode(), 0) << users.readAllStandardError().toStdString();

    ProtocolClient client;
    ASSERT_TRUE(install.connectWhenListening(client, port)) << readFileBytes(install.traceFile);
    ASSERT_TRUE(client.readLine());
    const auto ask = [&client](const std::string& word, const std::string& params = "") {
        static int id = 0;
        EXPECT_TRUE(client.send(word, params, std::to_string(++id)));
        const auto reply = client.readReply(kPatienceMs);
        return reply ? *reply : ProtocolClient::Reply{};
    };
    std::string login = GeneralUtility.AddParameter("", "username", "presenter", "=", true);
    login = GeneralUtility.AddParameter(login, "password", MD5Hex("On Air 7"), "=", true);
    ASSERT_EQ(ask("HUBC_LOGIN", login).word, "HUBS_LOGGEDIN");

    const auto list = ask("HUBC_GETDBLIST");
    ASSERT_EQ(list.word, "HUBS_DBLIST");
    ASSERT_EQ(list.value("count"), "1") << list.params;
    EXPECT_EQ(ProtocolClient::valueIn(list.value("database1"), "id"), "Tavona3");
    EXPECT_EQ(ProtocolClient::valueIn(list.value("database1"), "name"), "Radio Fresh");
    const auto selected = ask("HUBC_SELECTDB", ProtocolClient::quotedParams({{"DBID", "Tavona3"}}));
    ASSERT_EQ(selected.word, "HUBS_DBSELECTED") << selected.value("reason");
    EXPECT_EQ(ask("HUBC_ISLOGEMPTY").value("value"), "1");

    // An hour of its own, then an item in it; the log gives back both.
    const Date hour = std::floor(DateTimeUtility.Now()) + 10.0 / 24.0;
    LogItem marker;
    marker.Reference = hour;
    marker.ItemType = litHourMarker;
    LogItem link;
    link.Reference = hour + 1.0 / 86400.0;
    link.ItemType = litVoiceLink;
    link.Title(1, "Morning link");
    for (const LogItem* item : {&marker, &link}) {
        EXPECT_EQ(
            ask("HUBC_SENDLOGENTRY", ProtocolClient::quotedParams({{"logitem", item->Serialise(true)}})).word,
            "HUBS_LOGENTRYOK");
    }
    const auto section =
        ask("HUBC_GETLOGSECTION",
            ProtocolClient::quotedParams(
                {{"numitems", "10"}, {"startref", GeneralUtility.DateToText(hour)}, {"op", ""}}));
    ASSERT_EQ(section.word, "HUBS_NEWLOGSECTION");
    EXPECT_EQ(section.value("count"), "2") << section.params;
    EXPECT_EQ(ProtocolClient::valueIn(section.value("item2"), "title"), "Morning link") << section.params;
    EXPECT_EQ(ask("HUBC_ISLOGEMPTY").value("value"), "0");

    install.server.terminate();
    ASSERT_TRUE(install.server.waitForFinished(kPatienceMs));
    EXPECT_EQ(install.server.exitCode(), 0);
}

// The user directory moved away, with a display: the question names it and waits; No (Enter, the default)
// ends the start with nothing made, Yes makes a new, empty directory, serves, and the history says so.
TEST(ServerUnderDisplay, MissingUserDirectoryIsAskedAboutByKeys) {
    if (const char* tool = missingDisplayTool()) {
        GTEST_SKIP() << tool << " is needed";
    }
    AppStation app;
    const std::string folder = app.station.station().directoryFolder;
    std::filesystem::rename(folder, folder + ".away");
    OwnDisplay own;
    ASSERT_FALSE(own.display.name().empty()) << "no X server";
    const Keyboard keyboard(own.display.name());
    const QProcessEnvironment& env = own.env;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        QProcess server;
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", {"/Profile=Demo"});
        ASSERT_TRUE(server.waitForStarted());
        ASSERT_TRUE(keyboard.operate("TavonaHub3", {{"key", yes ? "alt+y" : "Return"}})) << "no question";
        if (!yes) {
            ASSERT_TRUE(server.waitForFinished(kPatienceMs));
            EXPECT_EQ(server.exitCode(), 1);
            EXPECT_FALSE(std::filesystem::exists(folder)) << "made without a Yes";
            continue;
        }
        ProtocolClient client;
        QElapsedTimer waited;
        waited.start();
        bool listening = false;
        while (!listening && server.state() == QProcess::Running && !waited.hasExpired(kPatienceMs)) {
            listening = client.connect(app.port, 200);
        }
        EXPECT_TRUE(listening);
        EXPECT_TRUE(std::filesystem::exists(folder + "/directory.db"));
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(kPatienceMs));
        EXPECT_EQ(server.exitCode(), 0);
        const std::string day = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
        EXPECT_NE(readFileBytes(app.logs.file(day + ".log"))
                      .find("User directory " + folder + " was missing: a new, empty one was made there"),
                  std::string::npos);
    }
}

// Program Settings by keys, to a command port another program holds: the operator is told, the old port
// answers throughout, and the settings keep it.
TEST(ServerUnderDisplay, ProgramSettingsToATakenPortKeepsTheOldPortServing) {
    if (const char* tool = missingDisplayTool()) {
        GTEST_SKIP() << tool << " is needed";
    }
    AppStation app;
    // Ports the dialog's checks accept, three apart, so that only the port held here stands in the way.
    app.port = freeDialogPort();
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, freeDialogPort(app.port)));
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "CommandPort", app.port);
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "DataPort", freeDialogPort(app.port));
    OwnDisplay own;
    ASSERT_FALSE(own.display.name().empty()) << "no X server";
    const Keyboard keyboard(own.display.name());
    const QProcessEnvironment& env = own.env;
    QProcess server;
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", {"/Profile=Demo"});
    ASSERT_TRUE(server.waitForStarted());
    const auto answers = [&app] {
        ProtocolClient client;
        return client.connect(app.port, 2000) && client.readLine(2000).has_value();
    };
    QElapsedTimer waited;
    waited.start();
    while (!answers() && !waited.hasExpired(kPatienceMs)) {
        QThread::msleep(100);
    }
    ASSERT_TRUE(answers()) << "never listened";

    const QString taken = QString::number(holder.serverPort());
    ASSERT_TRUE(keyboard.operate("Tavona v3 Voice Hub - Demo", {{"key", "alt+s"}, {"key", "p"}}));
    // Opened from the menu, the dialog starts on its first field, the command port, its text selected.
    ASSERT_TRUE(keyboard.operate("Settings", {{"type", taken}, {"key", "Return"}}));
    ASSERT_TRUE(keyboard.operate("TavonaHub3", {{"key", "Return"}})) << "not told";
    EXPECT_TRUE(answers()) << "the old port stopped serving";
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "CommandPort", 0), app.port);
    const std::string day = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    const std::string history = readFileBytes(app.logs.file(day + ".log"));
    EXPECT_NE(history.find("Unable to listen for connections on port " + taken.toStdString() +
                           ": Address already in use\r\nCommand port stays " + std::to_string(app.port)),
              std::string::npos)
        << history;
    EXPECT_EQ(server.state(), QProcess::Running);
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(kPatienceMs));
    EXPECT_EQ(server.exitCode(), 0);
}

// The operator opens a modal dialog (Program Settings) while a client downloads slowly: the download goes on
// under the dialog, every byte of it, and ends normally; the history has no failure.
TEST(ServerUnderDisplay, ADialogOpenedDuringADownloadHoldsNoByteOfIt) {
    if (const char* tool = missingDisplayTool()) {
        GTEST_SKIP() << tool << " is needed";
    }
    AppStation app;
    const auto dataPort =
        static_cast<uint16_t>(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "DataPort", 0));
    OwnDisplay own;
    ASSERT_FALSE(own.display.name().empty()) << "no X server";
    const Keyboard keyboard(own.display.name());
    QProcess server;
    server.setProcessEnvironment(own.env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", {"/Profile=Demo"});
    ASSERT_TRUE(server.waitForStarted());
    ProtocolClient client;
    QElapsedTimer waited;
    waited.start();
    while (!logIn(client, app) && !waited.hasExpired(kPatienceMs)) {
        QThread::msleep(100);
    }
    ASSERT_TRUE(client.isOpen()) << "never listened";
    client.send("HUBC_GETAUDIO",
                ProtocolClient::quotedParams(
                    {{"reference", "1001"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}}),
                "2");
    ASSERT_EQ(client.readReply(120000)->word, "HUBS_AUDIOREADY");
    // Far more than the network and the sender's read-ahead hold: the reader paces the sending.
    const std::string cached = app.cache.file("1001.wma");
    std::ofstream(cached, std::ios::binary | std::ios::app) << std::string(48 << 20, 'z');
    const size_t whole = std::filesystem::file_size(cached) + std::string("PUT1001").size() + 1;

    std::atomic<size_t> got{0};
    std::atomic<bool> fast{false};
    std::atomic<bool> done{false};
    std::atomic<bool> ended{false};
    std::jthread reader([&] {
        // A send that stops cannot hold the reader past the test's patience.
        const LoopbackConnection connection(dataPort, "GET1001" + std::string(1, '\0'));
        std::vector<char> buffer(64 * 1024);
        while (connection.fd() >= 0) {
            const ssize_t n = ::recv(connection.fd(), buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                ended = n == 0;
                break;
            }
            got += static_cast<size_t>(n);
            if (!fast) {
                ::usleep(20000);
            }
        }
        done = true;
    });
    while (got < (1u << 20) && !done && !waited.hasExpired(kPatienceMs * 2)) {
        QThread::msleep(20);
    }
    ASSERT_FALSE(done) << "the download ended before the dialog could open";
    ASSERT_TRUE(keyboard.operate("Tavona v3 Voice Hub - Demo", {{"key", "alt+s"}, {"key", "p"}}));
    ASSERT_TRUE(keyboard.operate("Settings", {})) << "no dialog";
    // The dialog is open: the reader now takes the rest as fast as it comes.
    fast = true;
    QElapsedTimer reading;
    reading.start();
    while (!done && !reading.hasExpired(kPatienceMs * 2)) {
        QThread::msleep(20);
    }
    EXPECT_TRUE(own.display.hasWindow("Settings")) << "the dialog closed meanwhile";
    EXPECT_TRUE(keyboard.operate("Settings", {{"key", "Escape"}}));
    reader.join();
    EXPECT_EQ(got.load(), whole);
    EXPECT_TRUE(ended) << "the download did not end with the server's close";
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(kPatienceMs));
    EXPECT_EQ(server.exitCode(), 0);
    const std::string day = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    const std::string history = readFileBytes(app.logs.file(day + ".log"));
    EXPECT_EQ(history.find("Attempt to download cart 1001 failed"), std::string::npos) << history;
}

// SIGTERM while a client's long work runs: the compression of its download, the caching of its upload, the
// sending of its download, the changes it sent before it closed. The program ends through its orderly unload,
// promptly, exit code 0 (under ASan without a report), and an upload received whole is stored.
TEST_F(ServerProcess, SigtermDuringAClientsLongWorkEndsCleanly) {
    const uint16_t dataPort = freeTcpPort();
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, m_app.settingsKey(), "DataPort", dataPort);
    const std::string clipdeck = m_app.station.station().clipdeckFolder;
    // Ten minutes: a compression that takes a good while, even on a fast machine.
    const std::string upload = m_runtime.path() + "/upload.wav";
    writeDemoAudio(upload, 600, 8000, 1, 11);
    const std::string uploadBytes = readFileBytes(upload);
    const std::string modified = "2024-05-06 07:08:09";
    enum class Work { Compressing, CachingAnUpload, Sending, ClosedClientsChanges };
    const struct Case {
        const char* name;
        Work work;
    } cases[] = {{"compressing a download", Work::Compressing},
                 {"caching an upload", Work::CachingAnUpload},
                 {"sending a download", Work::Sending},
                 {"carrying out a closed client's changes", Work::ClosedClientsChanges}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(m_app.cache.path())) {
            std::filesystem::remove(entry.path());
        }
        writeDemoAudio(clipdeck + "/1001.wav", 600, 8000, 1, 7);
        auto server = start({"/Profile=Demo"});
        ASSERT_TRUE(server->waitForStarted());
        ProtocolClient client;
        ASSERT_TRUE(connectOnceListening(client));
        ASSERT_TRUE(client.readLine());
        std::string params =
            GeneralUtility.AddParameter("", "username", m_app.station.loginName(), "=", true);
        params = GeneralUtility.AddParameter(params, "password", MD5Hex(m_app.station.password()), "=", true);
        ASSERT_TRUE(client.send("HUBC_LOGIN", params, "1"));
        ASSERT_EQ(client.readReply()->word, "HUBS_LOGGEDIN");
        const std::string getAudio = ProtocolClient::quotedParams(
            {{"reference", "1001"}, {"infolevel", "1"}, {"prepareaudio", "1"}, {"audiopart", "-1"}});
        ProtocolClient data;
        std::string audioBefore;
        if (c.work == Work::Compressing) {
            client.send("HUBC_GETAUDIO", getAudio, "2");
            // Half a second into the compression.
            ProtocolClient::pump(500);
        } else if (c.work == Work::CachingAnUpload) {
            audioBefore = readFileBytes(clipdeck + "/1002.wav");
            ASSERT_TRUE(announceLink(client, modified));
            ASSERT_TRUE(data.connect(dataPort));
            data.sendRaw("PUT1002" + std::string(1, '\0') + uploadBytes);
            data.close();
            // The converted audio takes the client's time; its caching follows at once.
            tyDateTime when;
            ASSERT_TRUE(DateTimeUtility.ParseDateTime(modified, when));
            const FileTime stamp = DateTimeUtility.DateToFileTime(DateTimeUtility.DateTimeToDate(when));
            ASSERT_TRUE(ProtocolClient::pumpUntil(
                [&] {
                    tyFileTimes times;
                    FileUtility.GetFileTimes(clipdeck + "/1002.wav", times);
                    return times.Write == stamp;
                },
                kPatienceMs));
        } else if (c.work == Work::ClosedClientsChanges) {
            client.send("HUBC_SELECTDB",
                        ProtocolClient::quotedParams({{"DBID", m_app.station.station().databaseId}}), "2");
            ASSERT_EQ(client.readReply()->word, "HUBS_DBSELECTED");
            client.send("HUBC_GETCURRENTHOUR", "", "3");
            const std::string hour = client.readReply()->value("time");
            client.send("HUBC_GETLOGSECTION",
                        ProtocolClient::quotedParams({{"startref", hour}, {"op", "page"}, {"numitems", "5"}}),
                        "4");
            const auto page = client.readReply();
            std::string item;
            for (int i = 1; i <= 5 && item.empty(); ++i) {
                const std::string text = page->value("item" + std::to_string(i));
                item = text.find(" type=1 ") != std::string::npos ? text : "";
            }
            ASSERT_FALSE(item.empty());
            // Changes that take a good while to carry out, sent at once; the client then closes its side.
            const std::string line = GeneralUtility.AddParameter(
                                         "HUBC_SENDLOGENTRY", "params",
                                         ProtocolClient::quotedParams({{"logitem", item}}), "=", true, " ") +
                                     "\r\n";
            std::string lines;
            for (int i = 0; i < 40000; ++i) {
                lines += line;
            }
            ASSERT_TRUE(client.sendRaw(lines));
            client.closeSending();
            ProtocolClient::pump(500);
        } else {
            client.send("HUBC_GETAUDIO", getAudio, "2");
            ASSERT_EQ(client.readReply(120000)->word, "HUBS_AUDIOREADY");
            // More than the network and the sender's read-ahead hold, with the time that keeps it current.
            const std::string cached = m_app.cache.path() + "/1001.wma";
            tyFileTimes times;
            FileUtility.GetFileTimes(cached, times);
            std::ofstream(cached, std::ios::binary | std::ios::app) << std::string(40 << 20, 'z');
            bool set = false;
            FileUtility.SetFileTimes(cached, times, set);
            // A client that takes nothing: the send waits for it.
            ASSERT_TRUE(data.connect(dataPort));
            data.sendRaw("GET1001" + std::string(1, '\0'));
            ProtocolClient::pump(500);
        }
        server->terminate();
        ASSERT_TRUE(server->waitForFinished(kPatienceMs));
        EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server->exitCode(), 0);
        if (c.work == Work::CachingAnUpload) {
            EXPECT_NE(readFileBytes(clipdeck + "/1002.wav"), audioBefore) << "the upload was lost";
        }
    }
}

// A SIGTERM in the program's first moment, before Qt or its window exist, ends it through the orderly unload
// with 0, not the default end (143). The child starts with SIGTERM blocked, so the signal sent at once is
// pending from its first instruction, whenever the program gets to run, and comes the moment it is caught.
TEST_F(ServerProcess, SigtermInTheFirstMomentEndsThroughTheUnload) {
    QProcess server;
    server.setProcessEnvironment(m_env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setChildProcessModifier([] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
    });
    server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", {"/Profile=Demo"});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_EQ(::kill(static_cast<pid_t>(server.processId()), SIGTERM), 0);
    const bool ended = server.waitForFinished(kPatienceMs);
    if (!ended) {
        server.kill();
        server.waitForFinished(kPatienceMs);
    }
    ASSERT_TRUE(ended) << "the signal was never handled";
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    ProtocolClient client;
    // Short on purpose: the start ended before listening.
    EXPECT_FALSE(client.connect(m_app.port, 500));
}

// Headless, standard error holds the program's own lines (the history's rows among them), not the platform's
// warnings of window-system features it lacks.
TEST_F(ServerProcess, HeadlessStandardErrorHoldsNoPlatformWarnings) {
    QProcess server;
    server.setProcessEnvironment(m_env);
    server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", {"/Profile=Demo"});
    ASSERT_TRUE(server.waitForStarted());
    ProtocolClient client;
    ASSERT_TRUE(connectOnceListening(client)) << "the server did not listen";
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(kPatienceMs));
    EXPECT_EQ(server.exitCode(), 0);
    const std::string said = server.readAllStandardError().toStdString();
    EXPECT_NE(said.find("Command Status: Listening"), std::string::npos) << said;
    EXPECT_EQ(said.find("This plugin does not support"), std::string::npos) << said;
}

TEST_F(ServerProcess, StartUpFailureEndsWithoutListening) {
    auto server = start({"/Profile=Nobody"});
    ASSERT_TRUE(server->waitForFinished(kPatienceMs));
    EXPECT_EQ(server->exitCode(), 1);
    ProtocolClient client;
    // Short on purpose: nothing listens.
    EXPECT_FALSE(client.connect(m_app.port, 500));
}

} // namespace
