#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/TavonaSettings.h"
#include "platform/utility/cFileUtility.h"
#include "tests/support/Patience.h"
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
            if (!m_process.waitForFinished(kPatienceMs)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    HeadlessServer(const HeadlessServer&) = delete;
    HeadlessServer& operator=(const HeadlessServer&) = delete;

    // True once standard error holds text; false when the program ended or the time ran out first.
    bool said(const std::string& text, int ms = kPatienceMs) {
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
    int exitCode(int ms = kPatienceMs) {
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
        EXPECT_EQ(said.find("there is no Tavona profile"), std::string::npos) << said;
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
    ASSERT_TRUE(listensWithin(first.port, kPatienceMs)) << running.text();

    HeadlessServer again(firstEnv, runtime.path(), {"/Profile=Demo"});
    EXPECT_EQ(again.exitCode(), 3);
    EXPECT_NE(again.text().find("already runs"), std::string::npos) << again.text();
    EXPECT_NE(again.text().find("profile 'Demo'"), std::string::npos) << again.text();
    EXPECT_TRUE(running.running());

    {
        AppStation other;
        HeadlessServer beside(QProcessEnvironment::systemEnvironment(), runtime.path(), {"/Profile=Demo"});
        EXPECT_TRUE(listensWithin(other.port, kPatienceMs)) << beside.text();
        EXPECT_EQ(beside.stop(), 0);
    }
    EXPECT_TRUE(running.running());
    EXPECT_EQ(running.stop(), 0);
}

// Headless nobody can change a taken command port in the window, and a process that stays up without
// listening looks healthy to a service manager: the start says why on standard error and ends with exit
// code 1.
TEST(HeadlessServerStart, ATakenCommandPortEndsTheStartAndSaysWhy) {
    TempFolder runtime;
    AppStation app;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, app.port));

    HeadlessServer server(QProcessEnvironment::systemEnvironment(), runtime.path(), {"/Profile=Demo"});
    EXPECT_EQ(server.exitCode(), 1) << server.text();
    const std::string port = std::to_string(app.port);
    EXPECT_NE(
        server.text().find("Unable to listen for connections on port " + port + ": Address already in use"),
        std::string::npos)
        << server.text();
    EXPECT_NE(server.text().find("TavonaHub3: Tavona v3 Voice Hub cannot start: it cannot listen for "
                                 "connections on port " +
                                 port + ": Address already in use."),
              std::string::npos)
        << server.text();
}

// Headless, the history goes to standard error: a damaged station database, and the profile's own when its
// file is gone, are named at start-up, before any client lists the stations; the server serves on.
TEST(HeadlessServerStart, ADamagedOrMissingStationDatabaseIsNamedAtStartUp) {
    struct Case {
        const char* name;
        // Arranges the fault; the line the start must say.
        std::function<std::string(AppStation&)> arrange;
    } cases[] = {
        {"damaged",
         [](AppStation& app) {
             const std::string broken =
                 FileUtility.FolderOf(app.station.station().databasePath) + "/Broken.mdb";
             writeFileBytes(broken, std::string(4096, 'b'));
             return std::string("Open Database (Broken.mdb) Failed: Unable to read the database: ");
         }},
        {"missing",
         [](AppStation& app) {
             const std::string path = app.station.station().databasePath;
             std::filesystem::remove(path);
             return "Open Database (" + FileUtility.FileNameOf(path) +
                    ") Failed: The profile's station database " + path + " does not exist";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder runtime;
        AppStation app;
        const std::string line = c.arrange(app);
        HeadlessServer server(QProcessEnvironment::systemEnvironment(), runtime.path(), {"/Profile=Demo"});
        EXPECT_TRUE(server.said(line)) << server.text();
        EXPECT_TRUE(listensWithin(app.port, kPatienceMs)) << server.text();
        EXPECT_EQ(server.stop(), 0);
        if (std::string(c.name) == "damaged") {
            const std::string broken =
                FileUtility.FolderOf(app.station.station().databasePath) + "/Broken.mdb";
            EXPECT_EQ(readFileBytes(broken), std::string(4096, 'b')) << "naming a file never repairs it";
        }
    }
}

// Every headless start that cannot serve ends with exit code 1 and says why on standard error, where the
// operator of a machine without a display looks; what it would need a person for (a new user directory, a new
// audio store, a logs folder) it does not make.
TEST(HeadlessServerStart, EveryStartThatCannotServeSaysWhy) {
    struct Case {
        const char* name;
        // Arranges the fault; a folder it moved away, which the start must not make anew, or "".
        std::function<std::string(AppStation&)> arrange;
        QStringList args;
        std::function<std::string(const AppStation&)> cause; // after "<product> cannot start: "
    };
    const auto moveAway = [](const std::string& folder) {
        fs::rename(folder, folder + ".away");
        return folder;
    };
    const std::vector<Case> cases = {
        {"a mistyped profile",
         [](AppStation&) { return std::string(); },
         {"/Profile=Studoi"},
         [](const AppStation&) {
             return std::string(
                 "there is no profile \"Studoi\" on this computer.\n\nIts profiles: \"Demo\".");
         }},
        {"several profiles, none named",
         [](AppStation&) {
             TavonaSettings other;
             other.SaveProfile("Other");
             return std::string();
         },
         {},
         [](const AppStation&) {
             return std::string("there are several profiles (\"Demo\", \"Other\") and none was named.");
         }},
        {"the data folder moved away",
         [&](AppStation& a) { return moveAway(a.station.station().dataFolder); },
         {"/Profile=Demo"},
         [](const AppStation& a) {
             return "the data location of the profile \"Demo\", \"" + a.station.station().dataFolder +
                    "\", does not exist.";
         }},
        {"the user directory moved away",
         [&](AppStation& a) { return moveAway(a.station.station().directoryFolder); },
         {"/Profile=Demo"},
         [](const AppStation& a) {
             return "the user directory of the profile \"Demo\" is missing: \"" +
                    a.station.station().directoryFolder + "\" holds no directory.db.";
         }},
        {"the audio store moved away",
         [&](AppStation& a) { return moveAway(a.station.station().clipdeckFolder); },
         {"/Profile=Demo"},
         [](const AppStation& a) {
             return "the primary audio location of the profile \"Demo\", \"" +
                    a.station.station().clipdeckFolder + "\", does not exist.";
         }},
        {"the logs folder removed",
         [](AppStation& a) {
             fs::remove_all(a.logs.path());
             return a.logs.path();
         },
         {"/Profile=Demo"},
         [](const AppStation& a) { return "its logs folder \"" + a.logs.path() + "\" does not exist."; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder runtime;
        AppStation app;
        const std::string movedAway = c.arrange(app);
        HeadlessServer server(QProcessEnvironment::systemEnvironment(), runtime.path(), c.args);
        EXPECT_EQ(server.exitCode(), 1) << server.text();
        EXPECT_NE(server.text().find("TavonaHub3: Tavona v3 Voice Hub cannot start: " + c.cause(app)),
                  std::string::npos)
            << server.text();
        if (!movedAway.empty()) {
            EXPECT_FALSE(fs::exists(movedAway)) << "made anew";
        }
    }
}

// The first start on an empty data folder needs a display to name the first profile: headless, every start
// says so, and how else to get one.
TEST(HeadlessServerStart, WithoutAnyProfileItSaysThatNamingOneNeedsADisplay) {
    TempFolder data, runtime;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TAVONA_REGISTRY_DIR");
        env.insert("TAVONA_DATA_DIR", QString::fromStdString(data.path()));
        HeadlessServer server(env, runtime.path(), {});
        EXPECT_EQ(server.exitCode(), 1);
        EXPECT_NE(server.text().find("cannot start: there is no Tavona profile on this computer yet.\n\n"
                                     "Naming the first profile needs a display"),
                  std::string::npos)
            << server.text();
        EXPECT_EQ(server.text().find("again to name the first profile"), std::string::npos) << server.text();
    }
}

} // namespace
