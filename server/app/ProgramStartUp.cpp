#include "server/app/ProgramStartUp.h"

#include "platform/playout/AudioSettings.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/RegistryStore.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/Subclasser.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/WindowSizeLimiter.h"
#include "server/app/frmMain.h"
#include "server/app/frmSplash.h"
#include "server/audio/cAudioCompress.h"
#include "server/general/krGeneral.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/station/cDatabaseIDs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <iostream>

#include <unistd.h>

namespace {

// With a display, a chosen folder that is gone is named before the settings dialog opens on it (on its tab),
// as the headless start names it; folders never chosen (a first start) need no word.
void tellMissingFolder(cHUBServerSettings& settings, const std::string& key) {
    if (!hasMessageBoxPresenter()) {
        return;
    }
    const struct {
        const char* value;
        const char* what;
        const std::string& folder;
    } folders[] = {{"LogsFolder", "logs folder", settings.LogsFolder},
                   {"CacheFolder", "audio cache folder", settings.CacheFolder}};
    for (const auto& f : folders) {
        if (!FileUtility.FolderExists(f.folder) &&
            !RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key, f.value, "").empty()) {
            const std::string text = std::string("The ") + f.what + " \"" + f.folder +
                                     "\" does not exist.\r\nPlease choose a folder in the Program Settings, "
                                     "which opens next.";
            DebugLog(text, dbmNormal, krNoIndent);
            MsgBox(text, MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly, App().Title);
            settings.openOnFolder(f.value);
            return;
        }
    }
}

} // namespace

ProgramStartUp::ProgramStartUp(frmMain& window, std::unique_ptr<frmSplash>& splash)
    : m_window(window), m_splash(splash), m_dialogCloser(std::make_unique<QTimer>()) {
    m_dialogCloser->setInterval(20);
    QObject::connect(m_dialogCloser.get(), &QTimer::timeout, [this] { cancelDialog(); });
}

ProgramStartUp::~ProgramStartUp() = default;

bool ProgramStartUp::run() {
    setStopRequestSource([this] { return m_endRequested; });
    bool up = false;
    try {
        up = steps();
    } catch (const std::exception& e) {
        // A failure the steps do not expect ends the program through the same teardown as any other.
        ReportProblem("starting " + ProductName, e.what(), false);
        up = end("Start-up failed - Unload Tavona Hub");
    }
    setStopRequestSource(nullptr);
    m_dialogCloser->stop();
    if (up && m_endRequested) {
        up = false;
        m_window.Form_Unload();
    }
    return up;
}

void ProgramStartUp::requestEnd() {
    if (!m_endRequested) {
        DebugLog("Unload requested during start-up", dbmNormal, krNoIndent);
    }
    m_endRequested = true;
    // The dialog open now, and any that a cancelled one leads to, until start-up has ended.
    cancelDialog();
    m_dialogCloser->start();
}

bool ProgramStartUp::steps() {
    // 1. The application object.
    GeneralUtility.App = &App();
    if (!onlyInstance()) {
        return false;
    }
    openSplash();
    if (!connectPlayout() || !loadServerSettings()) {
        return false;
    }
    limitWindow();
    // 8. History list and user labels.
    m_window.prepareHistoryAndUser();
    wire();
    if (!listen()) {
        return false;
    }
    showWindow();
    return true;
}

// 2. One instance only.
bool ProgramStartUp::onlyInstance() {
    if (AnsiText::upper(App().Command).find("/NOPREVCHECK") == std::string::npos &&
        GeneralUtility.PreviousInstance()) {
        tellPreviousInstance();
        m_window.unloadWith(frmMain::ecPreviousInstance);
        return false;
    }
    return true;
}

// A second start on the same configuration store ends; the operator learns which instance stands in its way.
void ProgramStartUp::tellPreviousInstance() {
    const std::string which = GeneralUtility.PreviousInstanceDescription();
    const std::string whose = which.empty() ? std::string("its profile is not chosen yet") : which;
    const std::string text = ProductName + " already runs on the configuration store " +
                             RegistryStore::folder() + " (" + whose + "), so this start ends.";
    DebugLog(text, dbmNormal, krNoIndent);
    // Headless, the message box itself goes to standard error.
    if (hasMessageBoxPresenter()) {
        std::cerr << App().Title << ": " << text << std::endl;
    }
    MsgBox(text, MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly, App().Title);
}

// 3. Splash.
void ProgramStartUp::openSplash() {
    m_splash = std::make_unique<frmSplash>();
    m_splash->setCurrentAction("Starting " + ProductName);
    m_splash->show();
    m_splash->NumberIcons(2);
    m_splash->SetIconInfo(1, "local", "Local Settings");
    m_splash->SetIconInfo(2, "validate", "Validate Cache");
    m_splash->LastIconChangedIndex(0);
    QCoreApplication::processEvents();
}

// 4. The playout system.
bool ProgramStartUp::connectPlayout() {
    frmSplash* splash = m_splash.get();
    if (!InitialiseTavona([splash](const std::string& text) { splash->setCurrentAction(text); }, true,
                          ProgramRootKey)) {
        return end("InitialiseTavona Failed - Unload Tavona Hub");
    }
    if (m_endRequested) {
        return end("Unload requested - Unload Tavona Hub");
    }
    cHUBServerSettings::setDataLocationProvider(
        [] { return gTavonaLibrary ? gTavonaLibrary->Settings()->DataLocation : std::string(); });
    cAudioCompress::setRecordFormatSource([]() -> std::shared_ptr<AudioFormat> {
        return gAudioSettings ? gAudioSettings->UploadFormat() : nullptr;
    });
    return true;
}

bool ProgramStartUp::loadServerSettings() {
    // 5. The per-profile key and the caption; a later start on the same store learns the profile.
    GeneralUtility.DescribeInstance("profile '" + gProfileName + "', process " + std::to_string(::getpid()));
    m_window.takeProfile(gProfileName);

    // 6. Server settings.
    DebugLog("Create Settings Object", dbmNormal, krNoIndent);
    cHUBServerSettings& settings = m_window.createServerSettings();
    bool loaded = settings.LoadSettings(m_window.SettingsKey, false);
    if (!loaded) {
        tellMissingFolder(settings, m_window.SettingsKey);
        // An end asked for while the box was up opens nothing more.
        loaded = !m_endRequested && settings.DisplaySettings(true);
    }
    if (!loaded) {
        // Headless the dialog could not be shown, so nobody cancelled it: the start says what is missing.
        const bool noLogs = !FileUtility.FolderExists(settings.LogsFolder);
        if (!hasMessageBoxPresenter() && (noLogs || !FileUtility.FolderExists(settings.CacheFolder))) {
            ReportStartFailure(std::string(noLogs ? "its logs folder \"" : "its audio cache folder \"") +
                                   (noLogs ? settings.LogsFolder : settings.CacheFolder) +
                                   "\" does not exist.",
                               "Make the folder, or start " + ProductName +
                                   " with a display to choose it in its Program Settings.");
        }
        return end(nullptr);
    }
    if (m_endRequested) {
        return end("Unload requested - Unload Tavona Hub");
    }
    return true;
}

// 7. Window limits.
void ProgramStartUp::limitWindow() {
    m_window.WindowSubclasser = std::make_unique<Subclasser>();
    m_window.SizeLimiter = std::make_unique<WindowSizeLimiter>();
    WindowSizeLimiter& limiter = *m_window.SizeLimiter;
    limiter.MinHeight = 6000;
    limiter.MinWidth = 4000;
    limiter.EnforceOnRestore = true;
    limiter.LimitsEnabled = true;
    limiter.AttachMessages(*m_window.WindowSubclasser);
    m_window.WindowSubclasser->Attach(&m_window, &m_window, true);
}

// 9 to 12. The command channel and the station database.
void ProgramStartUp::wire() {
    m_splash->SetIconInfo(1, "localon", "Local Settings");
    m_window.clsCmdchannel = std::make_unique<cNetServerCmdChannel>();
    cNetServerCmdChannel& channel = *m_window.clsCmdchannel;
    channel.setEvents(&m_window.connection());
    channel.Tavona = gTavonaLibrary;
    channel.ContactsDirectory = gDirectory;
    channel.PlayoutSys = gPlayoutAudio;
    // The channel shares the settings object; the window still owns it and outlives the channel.
    channel.Settings =
        std::shared_ptr<cHUBServerSettings>(m_window.ServerSettings.get(), [](cHUBServerSettings*) {});
    gStationDatabase = std::make_shared<StationDatabase>();
    gStationDatabase->OpenFlag(true);
    gStationDatabase->Library(gTavonaLibrary);
    gStationDatabase->PlayoutAudio(gPlayoutAudio);
    // What a killed run left half-written goes before any client is served.
    m_window.ServerSettings->RemoveLeftovers();
    m_splash->SetIconInfo(2, "validateon", "Validate Cache");
}

// 13. Listen. Headless nobody can change a taken port in the window, and a process that stays up without
// listening looks healthy to a service manager: the start ends and says why.
bool ProgramStartUp::listen() {
    m_window.connection().ResetConnection(true);
    // What the playout steps had to tell follows the status row, which is the first row of every start.
    for (const auto& row : TakeStartUpHistory()) {
        m_window.AddToHistory(row);
    }
    const cNetServerCmdChannel& channel = *m_window.clsCmdchannel;
    if (!hasMessageBoxPresenter() && !channel.ListenError().empty()) {
        ReportStartFailure("it cannot listen for connections on port " +
                               std::to_string(m_window.ServerSettings->ListenPort) + ": " +
                               channel.ListenError() + ".",
                           "Free the port, or start " + ProductName +
                               " with a display and choose another command port in its Program Settings.");
        return end("Unable to listen - Unload Tavona Hub");
    }
    nameLeftOutDatabases();
    return true;
}

// The station databases that the listing will leave out are named at start-up already, in the listing's
// words, so a damaged or missing file is known before the first client asks.
void ProgramStartUp::nameLeftOutDatabases() {
    const auto settings = gTavonaLibrary ? gTavonaLibrary->Settings() : nullptr;
    if (!settings) {
        return;
    }
    cDatabaseIDs ids;
    ids.LoadFromFolder(settings->DatabaseLocation());
    ids.NoteMissing(settings->DatabaseLocation(), settings->DatabaseName);
    for (const auto& leftOut : ids.LeftOut()) {
        m_window.connection().DatabaseOpenFail(FileUtility.FileNameOf(leftOut.file), leftOut.reason);
    }
}

void ProgramStartUp::showWindow() {
    // 14. The status button only while tracing.
    m_window.showStatusButton(cGeneralUtility::DebugLevel != 0);

    // 15. The splash goes.
    m_splash->close();
    m_splash.reset();

    // 16. Help entries whose files are missing.
    const std::string base = ProgramFolder();
    DebugLog("Check for help file", dbmDefault, krNoIndent);
    const bool helpFile = FileUtility.FileLength(base + "/" + HelpFileName) > 0;
    DebugLog("Check for Tip of the Day", dbmDefault, krNoIndent);
    const bool tipOfTheDay = FileUtility.FileLength(base + "/tipofday.txt") > 0;
    DebugLog("Check for Tutorials", dbmDefault, krNoIndent);
    const bool tutorials = FileUtility.FileLength(base + "/tutorials/index.htm") > 0;
    m_window.showHelpEntries(helpFile, tipOfTheDay, tutorials);

    // 17. Show, and the notification-area icon.
    m_window.showFirstTime();
}

// The line traced, the splash gone, then the window unloaded with everything that was made.
bool ProgramStartUp::end(const char* line) {
    if (line) {
        DebugLog(line, dbmNormal, krNoIndent);
    }
    m_splash.reset();
    // Ended on request (a signal) is an orderly end, not a failed start.
    m_window.unloadWith(m_endRequested ? frmMain::ecNormal : frmMain::ecStartupFailed);
    return false;
}

// Closes the open start-up dialog as cancelled: a message box with its Cancel button or else its default
// (the answer that changes nothing), any other dialog as its close box would.
void ProgramStartUp::cancelDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* answer = box->button(QMessageBox::Cancel);
        if (!answer) {
            answer = box->defaultButton();
        }
        if (answer) {
            answer->click();
            return;
        }
    }
    modal->close();
}
