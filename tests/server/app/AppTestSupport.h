#pragma once

#include "platform/playout/PlayoutDialogs.h"
#include "platform/utility/MessageBoxes.h"
#include "tests/support/FixtureStation.h"
#include "tests/support/TempFolder.h"

#include <QObject>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class frmMain;

// Answers message boxes as a test says and remembers every prompt.
class ScriptedBoxes : public MessageBoxPresenter {
public:
    std::vector<std::string> prompts;
    std::function<int32_t(const std::string& prompt, int32_t style)> answer;
    int32_t present(const std::string& prompt, int32_t style, const std::string&) override {
        prompts.push_back(prompt);
        return answer ? answer(prompt, style) : defaultAnswer(style);
    }
    bool asked(const std::string& start) const {
        for (const auto& p : prompts) {
            if (p.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

// A fixture station with the server's settings (a free command port, private logs and cache folders) and the
// program's command line; message boxes answered by a script. Globals are released at the end.
class AppStation {
public:
    explicit AppStation(DemoStationOptions options = FixtureStation::smallOptions());
    ~AppStation();

    FixtureStation station;
    TempFolder logs;
    TempFolder cache;
    std::shared_ptr<ScriptedBoxes> boxes = std::make_shared<ScriptedBoxes>();
    uint16_t port = 0;

    std::string settingsKey() const;
    void commandLine(const std::vector<std::string>& args);
    // The playout-system objects that exist now, as letters: L library, D directory, A audio settings,
    // P playout object, S station database.
    static std::string livingObjects();
};

class ProtocolClient;
// Connects to the station's server, reads its greeting and logs in as the station's user; false when a step
// is not answered as expected.
bool logIn(ProtocolClient& client, const AppStation& app);
// HUBC_NEWAUDIO of a link at 1002, stamped with that time: whether the upload was announced.
bool announceLink(ProtocolClient& client, const std::string& modified = "2024-05-06 07:08:09");

// The event texts of the main window's history list, top to bottom.
std::vector<std::string> historyRows(const frmMain& window);

uint16_t freeTcpPort();
// A free port the settings dialog accepts (1 to 32000), other than other.
uint16_t freeDialogPort(uint16_t other = 0);

// The playout system's dialogs, recorded by name and answered as a test says.
class RecordingPlayoutDialogs : public PlayoutDialogs {
public:
    std::vector<std::string> calls;
    bool confirm = false;
    // Where a confirmed locations dialog moves the primary location; "" keeps it.
    std::string newPrimaryLocation;
    // The station database the chooser picks; "" for the headless answer.
    std::string database;
    // Whether the station's settings dialog saw its database open.
    bool stationOpen = false;

    bool editLibrarySettings(TavonaSettings&) override;
    bool editClipdeckLocations(ClipdeckInterface& clipdeck) override;
    void showDirectorySettings(DirectoryInterface&) override;
    std::string chooseDatabase(const std::vector<std::string>& files, const std::string& preferred,
                               QWidget* owner) override;
    bool editStationSettings(StationDatabase& database) override;
};

// Takes the desktop's URLs of some schemes for as long as it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(std::vector<std::string> schemes);
    ~UrlRecorder() override;
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }

private:
    std::vector<std::string> m_schemes;
};
