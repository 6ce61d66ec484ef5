#include "AppTestSupport.h"

#include "ProtocolClient.h"
#include "Tavona3_Common_FN.h"
#include "TempFolder.h"
#include "cGeneralUtility.h"
#include "cRegistryUtility.h"
#include "modCrypt.h"

#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

    bool connectWithin(ProtocolClient& client, int ms) {
        for (int waited = 0; waited < ms; waited += 100) {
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
    ASSERT_TRUE(connectWithin(client, 15000)) << "the server did not listen";
    const auto greeting = client.readLine();
    ASSERT_TRUE(greeting);
    EXPECT_EQ(*greeting, "+Connected AppName=\"TavonaHub3\" Version=\"3.0.0\"");

    std::string params = GeneralUtility.AddParameter("", "username", m_app.station.loginName(), "=", true);
    params = GeneralUtility.AddParameter(params, "password", MD5Hex(m_app.station.password()), "=", true);
    ASSERT_TRUE(client.send("HUBC_LOGIN", params, "1"));
    const auto login = client.readReply(5000);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->word, "HUBS_LOGGEDIN");

    auto second = start({"/Profile=Demo"});
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 3);
    EXPECT_EQ(server->state(), QProcess::Running);

    server->terminate();
    ASSERT_TRUE(server->waitForFinished(15000));
    EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server->exitCode(), 0);
    EXPECT_TRUE(client.waitClosed(2000));

    const std::string day = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    const std::string history = readAll(m_app.logs.file(day + ".log"));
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
    const std::string lines = readAll(traceFile);
    size_t at = lines.find("Finished OK");
    ASSERT_NE(at, std::string::npos) << lines;
    for (const char* line : order) {
        const size_t next = lines.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << lines;
        at = next;
    }
}

// An X server of the test's own, so that the program shows its real dialogs.
class XvfbDisplay {
public:
    XvfbDisplay(int width, int height) {
        for (int n = 100 + static_cast<int>(::getpid() % 500), tries = 0; tries < 50; ++n, ++tries) {
            const std::string socket = QString("/tmp/.X11-unix/X%1").arg(n).toStdString();
            if (std::filesystem::exists(socket) ||
                std::filesystem::exists(QString("/tmp/.X%1-lock").arg(n).toStdString())) {
                continue;
            }
            m_server.start("Xvfb",
                           {QString(":%1").arg(n), "-screen", "0", QString("%1x%2x24").arg(width).arg(height),
                            "-nolisten", "tcp", "-noreset"});
            if (!m_server.waitForStarted(5000)) {
                return;
            }
            for (int waited = 0; waited < 5000 && m_server.state() == QProcess::Running; waited += 50) {
                if (std::filesystem::exists(socket)) {
                    m_name = QString(":%1").arg(n).toStdString();
                    return;
                }
                QThread::msleep(50);
            }
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    ~XvfbDisplay() {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return m_name; }
    // True once a window whose title is exactly title exists on the display.
    bool hasWindow(const std::string& title) const {
        QProcess list;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(m_name));
        list.setProcessEnvironment(env);
        list.start("xwininfo", {"-root", "-tree"});
        list.waitForFinished(5000);
        return list.readAllStandardOutput().toStdString().find(" \"" + title + "\": ") != std::string::npos;
    }

private:
    QProcess m_server;
    std::string m_name;
};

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
    };
    const std::vector<Case> cases = {
        // A message box's title is the program's, as is the splash's: the trace line tells when it is up.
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
        // No profile forced: the chooser lists the one there is.
        {"profile chooser",
         1024,
         {},
         [](AppStation&) {},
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
        {"server settings",
         1024,
         {"/Profile=Demo"},
         [](AppStation& app) {
             RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, app.settingsKey(), "CacheFolder",
                                         app.logs.file("no"));
         },
         "Settings",
         "Unload requested during start-up",
         {"Closing Playout Interface (Logging)", "Closing Korrin Directory Interface",
          "Closing Tavona Libraries"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStation app;
        c.arrange(app);
        TempFolder runtime;
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        XvfbDisplay display(1280, c.screenHeight);
        ASSERT_FALSE(display.name().empty()) << "no X server";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", QString::fromStdString(display.name()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
        QProcess server;
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", QStringList{"/DEBUG"} + c.args);
        ASSERT_TRUE(server.waitForStarted());
        const std::string traceFile = env.value("TAVONA_DATA_DIR").toStdString() + "/logs/TavonaHub3." +
                                      QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log";
        bool shown = false;
        for (int waited = 0; waited < 20000 && !shown && server.state() == QProcess::Running; waited += 100) {
            shown = c.window ? display.hasWindow(c.window)
                             : readAll(traceFile).find("Low Screen resolution") != std::string::npos;
            QThread::msleep(100);
        }
        ASSERT_TRUE(shown) << (c.window ? c.window : "the question") << " never showed";
        QThread::msleep(c.window ? 300 : 1500);
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(15000)) << "the signal was ignored while the dialog was open";
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.exitCode(), 0);
        ProtocolClient client;
        EXPECT_FALSE(client.connect(app.port, 300)) << "never listened";
        // Closed as cancelled, the resolution question changed nothing.
        EXPECT_EQ(
            RegistryUtility.ReadDWORD(HKEY_CURRENT_USER, ProgramRootKey, "ResolutionRecommendation", -1), -1);

        const std::string lines = readAll(traceFile);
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

TEST_F(ServerProcess, StartUpFailureEndsWithoutListening) {
    auto server = start({"/Profile=Nobody"});
    ASSERT_TRUE(server->waitForFinished(15000));
    EXPECT_EQ(server->exitCode(), 1);
    ProtocolClient client;
    EXPECT_FALSE(client.connect(m_app.port, 500));
}

} // namespace
