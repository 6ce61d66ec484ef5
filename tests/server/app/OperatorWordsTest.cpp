#include "tests/server/app/AppTestSupport.h"

#include "platform/utility/cFileUtility.h"
#include "tests/support/ProtocolClient.h"
#include "tests/support/TempFolder.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The server program run headless, as on a machine without a display, with what it writes on standard error.
class HeadlessServer {
public:
    HeadlessServer(QProcessEnvironment env, const std::string& runtime, const QStringList& args) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        m_process.setProcessEnvironment(env);
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(QString(TAVONA_BIN_DIR) + "/TavonaHub3", args);
        m_process.waitForStarted();
    }
    ~HeadlessServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    HeadlessServer(const HeadlessServer&) = delete;
    HeadlessServer& operator=(const HeadlessServer&) = delete;

    // True once standard error holds text; false when the program ended or the time ran out first.
    bool said(const std::string& text, int ms = 15000) {
        const QDeadlineTimer deadline(ms);
        while (m_said.find(text) == std::string::npos && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning) {
                m_said += m_process.readAllStandardError().toStdString();
                break;
            }
            m_said += m_process.readAllStandardError().toStdString();
        }
        return m_said.find(text) != std::string::npos;
    }
    // The exit code once the program ended by itself; -1 when it did not end in time.
    int exitCode(int ms = 15000) {
        if (!m_process.waitForFinished(ms)) {
            return -1;
        }
        m_said += m_process.readAllStandardError().toStdString();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Ends the program with SIGTERM; its exit code.
    int stop() {
        m_process.terminate();
        return exitCode();
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    const std::string& text() const { return m_said; }

private:
    QProcess m_process;
    std::string m_said;
};

bool listensWithin(uint16_t port, int ms) {
    ProtocolClient client;
    for (int waited = 0; waited < ms; waited += 200) {
        if (client.connect(port, 200)) {
            return true;
        }
        ProtocolClient::pump(200);
    }
    return false;
}

// Every file below a folder with its bytes, to show that a run changed nothing there.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        files[it->path().string()] = it->is_regular_file() ? readFileBytes(it->path().string()) : "<folder>";
    }
    return files;
}

// A configuration store that cannot be opened is named with the system's reason, not taken for a computer
// without profiles; nothing in the data folder changes.
TEST(HeadlessServerStart, AStoreThatCannotBeOpenedIsNamedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string& data)> arrange;
        const char* failing; // below the data folder
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a file where the store's folder belongs",
         [](const std::string& data) { writeFileBytes(data + "/registry", "not a folder"); }, "/registry",
         "Not a directory"},
        {"a hive that is no database",
         [](const std::string& data) {
             fs::create_directories(data + "/registry");
             writeFileBytes(data + "/registry/machine.db", std::string(8192, 'x'));
         },
         "/registry/machine.db", "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data, runtime;
        c.arrange(data.path());
        const auto before = contentsOf(data.path() + "/registry");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TAVONA_REGISTRY_DIR");
        env.insert("TAVONA_DATA_DIR", QString::fromStdString(data.path()));
        HeadlessServer server(env, runtime.path(), {"/Profile=Demo"});
        EXPECT_EQ(server.exitCode(), 1);
        const std::string said = server.text();
        EXPECT_NE(said.find("cannot open its configuration store"), std::string::npos) << said;
        EXPECT_NE(said.find(data.path() + c.failing + ": " + c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find("without a Tavona profile"), std::string::npos) << said;
        EXPECT_EQ(contentsOf(data.path() + "/registry"), before);
    }
}

// The same store again ends at once and says which instance runs; a store of its own (another data folder)
// starts beside it under the same user and runtime folder.
TEST(HeadlessServerStart, ASecondStartSaysSoAndAnotherDataFolderRunsBeside) {
    TempFolder runtime;
    AppStation first;
    const QProcessEnvironment firstEnv = QProcessEnvironment::systemEnvironment();
    HeadlessServer running(firstEnv, runtime.path(), {"/Profile=Demo"});
    ASSERT_TRUE(listensWithin(first.port, 15000)) << running.text();

    HeadlessServer again(firstEnv, runtime.path(), {"/Profile=Demo"});
    EXPECT_EQ(again.exitCode(), 3);
    EXPECT_NE(again.text().find("already runs"), std::string::npos) << again.text();
    EXPECT_NE(again.text().find("profile 'Demo'"), std::string::npos) << again.text();
    EXPECT_TRUE(running.running());

    {
        AppStation other;
        HeadlessServer beside(QProcessEnvironment::systemEnvironment(), runtime.path(), {"/Profile=Demo"});
        EXPECT_TRUE(listensWithin(other.port, 15000)) << beside.text();
        EXPECT_EQ(beside.stop(), 0);
    }
    EXPECT_TRUE(running.running());
    EXPECT_EQ(running.stop(), 0);
}

// Headless, the history goes to standard error: a command port that another program holds is named with the
// system's reason, and a damaged station database is named at start-up, before any client lists the stations.
TEST(HeadlessServerStart, HistoryRowsTellATakenPortAndADamagedStationDatabase) {
    TempFolder runtime;
    AppStation app;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, app.port));
    const std::string broken = FileUtility.FolderOf(app.station.station().databasePath) + "/Broken" + ".mdb";
    writeFileBytes(broken, std::string(4096, 'b'));

    HeadlessServer server(QProcessEnvironment::systemEnvironment(), runtime.path(), {"/Profile=Demo"});
    EXPECT_TRUE(server.said("Unable to listen for connections on port " + std::to_string(app.port) +
                            ": Address already in use"))
        << server.text();
    EXPECT_TRUE(server.said("Open Database (Broken.mdb) Failed: Unable to read the database: "))
        << server.text();
    EXPECT_TRUE(server.running()) << "the server keeps running, as it does with a display";
    EXPECT_EQ(server.stop(), 0);
    EXPECT_EQ(readFileBytes(broken), std::string(4096, 'b'));
}

} // namespace
