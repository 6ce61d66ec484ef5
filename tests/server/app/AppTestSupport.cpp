/*
 * Prepares the server application to run against a temporary station and gives tests the means to
 * talk to it. The station's settings go into the registry under its profile key and the global
 * hooks are replaced before the command line naming that profile is handed over; destruction takes
 * the globals down and removes the hooks. The other helpers find ports, carry out the first
 * protocol steps, and stand in for the playout dialogs and the desktop's URL opening, keeping a
 * record of what was asked.
 */
#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmMain.h"
#include "tests/support/QtTestApp.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/protocol/modCrypt.h"
#include "tests/support/FreePort.h"
#include "tests/support/ProtocolClient.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QTcpServer>
#include <QTreeWidget>

std::vector<std::string> historyRows(const frmMain& window) {
    std::vector<std::string> rows;
    for (int i = 0; i < window.lvwHistory()->topLevelItemCount(); ++i) {
        rows.push_back(window.lvwHistory()->topLevelItem(i)->text(1).toStdString());
    }
    return rows;
}

bool logIn(ProtocolClient& client, const AppStation& app) {
    // The greeting is read off first, so that it doesn't stand ahead of the reply to the login.
    if (!client.connect(app.port) || !client.readLine()) {
        return false;
    }
    std::string params = GeneralUtility.AddParameter("", "username", app.station.loginName(), "=", true);
    // The password goes out as its MD5 hex digest. Each AddParameter call returns the extended
    // list, so the result has to be passed on.
    params = GeneralUtility.AddParameter(params, "password", MD5Hex(app.station.password()), "=", true);
    client.send("HUBC_LOGIN", params, "1");
    const auto reply = client.readReply();
    return reply && reply->word == "HUBS_LOGGEDIN";
}

bool announceLink(ProtocolClient& client, const std::string& modified) {
    // The item's serialisation is itself a quoted parameter list inside the outer one, hence the
    // nested call.
    client.send("HUBC_NEWAUDIO",
                ProtocolClient::quotedParams(
                    {{"hditem.serialisation", ProtocolClient::quotedParams({{"title", "Link"}})},
                     {"infolevel", "1"},
                     {"hdref", "1002"},
                     {"modified", modified}}),
                "2");
    const auto reply = client.readReply();
    return reply && reply->word == "HUBS_SENDAUDIO";
}

uint16_t freeTcpPort() {
    QTcpServer probe;
    // Port 0 lets the system pick. The probe closes on return, which releases the port for the
    // caller.
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

uint16_t freeDialogPort(uint16_t other) {
    uint16_t chosen = 0;
    // The shared search's ports, folded into the dialog's range.
    listenOnFreePort([&](int32_t port) {
        // Gives 20000 to 31999, within the dialog's limit: 45000 % 12000 is 9000, so 45000 becomes
        // 29000.
        chosen = static_cast<uint16_t>(20000 + port % 12000);
        QTcpServer probe;
        return chosen != other && probe.listen(QHostAddress::Any, chosen);
    });
    return chosen;
}

AppStation::AppStation(DemoStationOptions options) : station(std::move(options)) {
    // The application object has to exist before the sockets and windows made later.
    ensureQtApp(true);
    port = freeTcpPort();
    const std::string key = settingsKey();
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "CommandPort", port);
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key, "DataPort", freeTcpPort());
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, "LogsFolder", logs.path());
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key, "CacheFolder", cache.path());
    setMessageBoxPresenter(boxes);
    // A fixed height keeps layouts independent of the machine's screen.
    setScreenHeightSource([] { return 1080; });
    // Comes last, as the profile it names must already have its settings.
    commandLine({"/Profile=" + station.profile(), "/NOPREVCHECK"});
}

AppStation::~AppStation() {
    // Runs while the station and the log and cache folders still exist, since members are
    // destroyed after this body.
    TerminateTavona();
    gProfileName.clear();
    setMessageBoxPresenter(nullptr);
    setScreenHeightSource(nullptr);
}

std::string AppStation::settingsKey() const {
    return ProgramRootKey + "\\Profiles\\" + station.profile();
}

void AppStation::commandLine(const std::vector<std::string>& args) {
    std::vector<std::string> copies = {"TavonaHub3"};
    copies.insert(copies.end(), args.begin(), args.end());
    // Pointers are taken only once the list of strings is complete, because its growth could move
    // their characters.
    std::vector<char*> argv;
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    // Ends the array with a null as main's argv does; the count passed on leaves it out.
    argv.push_back(nullptr);
    App().initialise(static_cast<int>(copies.size()), argv.data());
}

std::string AppStation::livingObjects() {
    std::string s;
    s += gTavonaLibrary ? "L" : "";
    s += gDirectory ? "D" : "";
    s += gAudioSettings ? "A" : "";
    // One of the three is enough for the P. With everything alive the result is "LDAPS", with
    // nothing it is empty.
    s += (gPlayoutGeneral || gPlayoutAudio || gPlayoutLogging) ? "P" : "";
    s += gStationDatabase ? "S" : "";
    return s;
}

bool RecordingPlayoutDialogs::editLibrarySettings(TavonaSettings&) {
    calls.push_back("library settings");
    return confirm;
}

bool RecordingPlayoutDialogs::editClipdeckLocations(ClipdeckInterface& clipdeck) {
    calls.push_back("locations");
    if (confirm && !newPrimaryLocation.empty()) {
        clipdeck.Location(1, newPrimaryLocation);
    }
    return confirm;
}

void RecordingPlayoutDialogs::showDirectorySettings(DirectoryInterface&) {
    calls.push_back("directory settings");
}

std::string RecordingPlayoutDialogs::chooseDatabase(const std::vector<std::string>& files,
                                                    const std::string& preferred, QWidget* owner) {
    calls.push_back("choose database");
    return database.empty() ? PlayoutDialogs::chooseDatabase(files, preferred, owner) : database;
}

bool RecordingPlayoutDialogs::editStationSettings(StationDatabase& db) {
    calls.push_back("station settings");
    // Noted during the call, because the database's state may differ by the time a test looks.
    stationOpen = db.isOpen();
    return confirm;
}

UrlRecorder::UrlRecorder(std::vector<std::string> schemes) : m_schemes(std::move(schemes)) {
    for (const auto& s : m_schemes) {
        // Qt calls the slot by this name, so the string and the slot's name must stay the same.
        QDesktopServices::setUrlHandler(QString::fromStdString(s), this, "open");
    }
}

UrlRecorder::~UrlRecorder() {
    // The handlers are global to the process; giving the schemes back keeps later URLs from being
    // sent to this object.
    for (const auto& s : m_schemes) {
        QDesktopServices::unsetUrlHandler(QString::fromStdString(s));
    }
}
