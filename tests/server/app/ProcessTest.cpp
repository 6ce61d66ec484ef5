#include "AppTestSupport.h"

#include "ProtocolClient.h"
#include "TempFolder.h"
#include "cGeneralUtility.h"
#include "modCrypt.h"

#include <QDate>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

TEST_F(ServerProcess, StartUpFailureEndsWithoutListening) {
    auto server = start({"/Profile=Nobody"});
    ASSERT_TRUE(server->waitForFinished(15000));
    EXPECT_EQ(server->exitCode(), 1);
    ProtocolClient client;
    EXPECT_FALSE(client.connect(m_app.port, 500));
}

} // namespace
