/*
 * Builds the main window's menu bar and carries out its commands. The constructor makes the
 * actions; each triggered action then runs a handler here or calls straight into the window, the
 * pre-seed or a web link. Handlers that touch shared playout settings first pass through
 * confirmPlayoutSettingsChange(), which may disconnect the client. The window's settings and the
 * global playout objects can be absent, so handlers test them before use and do nothing without
 * them.
 */
#include "server/app/MainWindowMenus.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/CachePreSeed.h"
#include "server/app/CommandPort.h"
#include "server/app/HistoryWriter.h"
#include "server/app/ProgramLinks.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmAbout.h"
#include "server/app/frmMain.h"
#include "server/app/frmPrintPreview.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/station/cDatabaseID.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMenuBar>

MainWindowMenus::MainWindowMenus(frmMain& window, CommandPort& commandPort, CachePreSeed& preSeed)
    : m_window(window), m_commandPort(commandPort), m_preSeed(preSeed) {
    build();
}

void MainWindowMenus::build() {
    // Makes one menu entry. The object name lets code find the action by name whatever its
    // caption. The window is the connection's context, so no call arrives after it is gone; the
    // lambda also uses this object, which must last as long as the actions can be triggered.
    auto entry = [this](QMenu* menu, const char* caption, const char* name,
                        void (MainWindowMenus::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        // A null handler leaves the action unconnected here, for entries whose caller connects a
        // call to another object.
        if (handler) {
            QObject::connect(action, &QAction::triggered, &m_window, [this, handler] { (this->*handler)(); });
        }
        return action;
    };
    auto separator = [](QMenu* menu, const char* name) {
        QAction* action = menu->addSeparator();
        action->setObjectName(name);
        return action;
    };

    QMenu* file = m_window.menuBar()->addMenu("&File");
    mnuListen = entry(file, "&Reset Connection", "mnuListen", nullptr);
    // True makes the reset ask before it drops a connected client.
    QObject::connect(mnuListen, &QAction::triggered, &m_window, [this] { m_window.ResetConnection(true); });
    file->addSeparator();
    mnuExit = entry(file, "E&xit", "mnuExit", nullptr);
    // Closing the window, rather than quitting outright, lets its close event run and possibly
    // refuse.
    QObject::connect(mnuExit, &QAction::triggered, &m_window, [this] { m_window.close(); });

    QMenu* tools = m_window.menuBar()->addMenu("&Tools");
    mnuPreseedCache = entry(tools, "&Pre-seed Audio Cache", "mnuPreseedCache", nullptr);
    QObject::connect(mnuPreseedCache, &QAction::triggered, &m_window,
                     [this] { m_preSeed.mnuPreseedCache_Click(); });
    mnuToolsClearCache =
        entry(tools, "&Clear Audio Cache", "mnuToolsClearCache", &MainWindowMenus::mnuToolsClearCache_Click);

    QMenu* settings = m_window.menuBar()->addMenu("&Settings");
    mnuClipdeckFileLocations = entry(settings, "C&lipdeck File Locations", "mnuClipdeckFileLocations",
                                     &MainWindowMenus::mnuClipdeckFileLocations_Click);
    settings->addSeparator();
    mnuStationDBSettings = entry(settings, "Station &Database Settings", "mnuStationDBSettings",
                                 &MainWindowMenus::mnuStationDBSettings_Click);
    settings->addSeparator();
    mnuDirectorySettings = entry(settings, "Korrin D&irectory Settings", "mnuDirectorySettings",
                                 &MainWindowMenus::mnuDirectorySettings_Click);
    settings->addSeparator();
    mnuTavonaSettings =
        entry(settings, "&Tavona Settings", "mnuTavonaSettings", &MainWindowMenus::mnuTavonaSettings_Click);
    mnuProgramSettings = entry(settings, "&Program Settings", "mnuProgramSettings",
                               &MainWindowMenus::mnuProgramSettings_Click);

    QMenu* help = m_window.menuBar()->addMenu("&Help");
    mnuHelpContents = entry(help, "&Contents", "mnuHelpContents", &MainWindowMenus::mnuHelpContents_Click);
    mnuHelpSearch =
        entry(help, "&Search For Help On...", "mnuHelpSearch", &MainWindowMenus::mnuHelpSearch_Click);
    mnuTutorialsSep = separator(help, "mnuTutorialsSep");
    mnuTutorials = entry(help, "&Tutorials", "mnuTutorials", nullptr);
    mnuHelpBar2 = separator(help, "mnuHelpBar2");
    mnuHelpTip = entry(help, "T&ip of the Day", "mnuHelpTip", nullptr);
    mnuHelpTipSep = separator(help, "mnuHelpTipSep");
    mnuUpdateInfo =
        entry(help, "&Update Information", "mnuUpdateInfo", &MainWindowMenus::mnuUpdateInfo_Click);
    help->addSeparator();
    QMenu* korrin = help->addMenu("&Korrin On the Web");
    korrin->menuAction()->setObjectName("mnuKorrin");
    // The address is copied into the lambda because the parameter is a reference that may not
    // outlive this call. Capturing entry by reference is enough, as web is used only inside
    // build().
    auto web = [this, &entry](QMenu* menu, const char* caption, const char* name,
                              const std::string& address) {
        QAction* action = entry(menu, caption, name, nullptr);
        QObject::connect(action, &QAction::triggered, &m_window,
                         [address] { ProgramLinks::openAddress(address); });
        return action;
    };
    mnuForum = web(korrin, "Korrin &Forum", "mnuForum", ProgramLinks::ForumAddress);
    mnuKorrinSupportWebsite = web(korrin, "Online Technical &Support ", "mnuKorrinSupportWebsite",
                                  ProgramLinks::SupportWebsiteAddress);
    korrin->addSeparator();
    mnuKorrinWebsite = web(korrin, "Korrin &Home Page", "mnuKorrinWebsite", ProgramLinks::HomePageAddress);
    help->addSeparator();
    mnuHelpAbout = entry(help, "&About Tavona...", "mnuHelpAbout", &MainWindowMenus::mnuHelpAbout_Click);
}

// Hides what is not available and never shows anything again: a later call with true does not
// bring an entry back. Each group takes a separator with it, so with all three false no stray line
// stands above Update Information.
void MainWindowMenus::showHelpEntries(bool helpFile, bool tipOfTheDay, bool tutorials) {
    if (!helpFile) {
        mnuHelpContents->setVisible(false);
        mnuHelpSearch->setVisible(false);
        mnuHelpBar2->setVisible(false);
    }
    if (!tipOfTheDay) {
        mnuHelpTip->setVisible(false);
        mnuHelpTipSep->setVisible(false);
    }
    if (!tutorials) {
        mnuTutorials->setVisible(false);
        mnuTutorialsSep->setVisible(false);
    }
}

// While a pre-seed runs, a second one cannot be started from the menu, nor can the cache be
// cleared from it. Entries not in this list, such as Reset Connection and Exit, stay usable.
void MainWindowMenus::enableForPreSeed(bool running) {
    for (QAction* entry :
         {mnuPreseedCache, mnuToolsClearCache, mnuClipdeckFileLocations, mnuProgramSettings}) {
        entry->setEnabled(!running);
    }
}

void MainWindowMenus::mnuToolsClearCache_Click() {
    if (!m_window.ServerSettings) {
        return;
    }
    // Anything but Yes, including a dismissed box, leaves the cache alone.
    if (MsgBox("Are you sure you want to clear all the cached audio?",
               MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo, App().Title) != MsgBoxResult::vbYes) {
        return;
    }
    // A refused folder must not be reported as cleared.
    if (!m_window.ServerSettings->ClearCache()) {
        // CacheClearRefusal() supplies the end of this sentence, after the folder's name, so its
        // wording must fit there without a full stop.
        MsgBox("The audio cache was not cleared: the cache folder \"" + m_window.ServerSettings->CacheFolder +
                   "\" " + m_window.ServerSettings->CacheClearRefusal() + ".",
               MsgBoxStyle::vbExclamation, App().Title);
        return;
    }
    MsgBox("Cache Cleared", MsgBoxStyle::vbInformation, App().Title);
}

// Returns true when the caller may open its settings dialog. A connected client has to be dropped
// first, and keeping it means false. The warning about shared settings follows in either case; it
// offers no choice, so it cannot cancel the command.
bool MainWindowMenus::confirmPlayoutSettingsChange() {
    if (m_window.clsCmdchannel && m_window.clsCmdchannel->Connected()) {
        // No is the default button, so pressing Enter by habit does not disconnect anyone.
        if (MsgBox("You can not change Tavona settings while a user is connected.\r\n\r\n"
                   "Would you like to disconnect them?",
                   MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo | MsgBoxStyle::vbDefaultButton2,
                   App().Title) != MsgBoxResult::vbYes) {
            return false;
        }
        // The operator has just agreed, so the reset must not ask a second time.
        m_window.ResetConnection(false);
    }
    MsgBox("These settings are shared with all other Tavona programs and Tools installed on this "
           "computer!\n\nFurthermore, some of these settings are shared with all networked Tavona "
           "computers.",
           MsgBoxStyle::vbExclamation, App().Title);
    return true;
}

void MainWindowMenus::mnuClipdeckFileLocations_Click() {
    if (!confirmPlayoutSettingsChange()) {
        return;
    }
    // This second question comes after the client was dealt with: answering No ends the command,
    // but a client already dropped stays dropped.
    if (MsgBox("Changing the Clipdeck locations invalidates the cart cache.  If you continue then the cache "
               "will be cleared.\r\n\r\nWould you like to continue?",
               MsgBoxStyle::vbQuestion | MsgBoxStyle::vbYesNo | MsgBoxStyle::vbDefaultButton2,
               App().Title) != MsgBoxResult::vbYes) {
        return;
    }
    if (!gPlayoutAudio || !gPlayoutAudio->Clipdeck()) {
        return;
    }
    // Holding a shared pointer keeps the object alive through the modal dialog and the steps after
    // it, even if the global is changed meanwhile.
    const std::shared_ptr<ClipdeckInterface> clipdeck = gPlayoutAudio->Clipdeck();
    // The cache is cleared only when the dialog returns true; otherwise the cached audio stays.
    if (clipdeck->LocationsDialog() && m_window.ServerSettings) {
        m_window.ServerSettings->ClearCache();
    }
    for (const auto& folder : clipdeck->RemadeLocations()) {
        m_window.AddToHistory("Audio store location " + folder +
                              " was missing: a new, empty one was made there");
    }
    // Saving and initialising run whatever the dialog returned. The save comes first, so the
    // profile is already written when the playout audio starts again.
    clipdeck->SaveProfile(gProfileName);
    int32_t result = 0;
    gPlayoutAudio->Initialise(result);
}

// Lets the operator pick a station database and edit its settings. The reason for a failure is
// gathered in one string, why, and an empty one means success; the message is therefore built in a
// single place at the end.
void MainWindowMenus::mnuStationDBSettings_Click() {
    if (!gTavonaLibrary) {
        return;
    }
    const std::string folder = gTavonaLibrary->Settings()->DataFolder();
    const std::string name = gTavonaLibrary->ChooseDatabase(folder, 14, true, &m_window, nullptr);
    // An empty name means nothing was chosen, which is not an error and needs no message.
    if (name.empty()) {
        return;
    }
    const std::string path = folder + "/" + name;
    if (!FileUtility.FileExists(path)) {
        return;
    }
    // An unreadable file is never opened for writing; the operator learns why, in the listing's words.
    cDatabaseID probe;
    // The probe reads the file before anything opens it. If it reports an error, the switch below
    // is skipped and its words go into the message.
    probe.LoadFromFile(path);
    std::string why = probe.ReadError();
    // A second object: the server's own station database stays open on its log.
    StationDatabase database;
    // The library is handed over before Open() is called.
    database.Library(gTavonaLibrary);
    if (why.empty()) {
        switch (database.Open(path, "")) {
        case 0: {
            int32_t result = 0;
            database.ShowSettingsDialog(result);
            break;
        }
        case StationDatabase::kInUse:
            why = "another program has it open";
            break;
        // The file existed a moment ago, so reaching this case means it is empty or has vanished
        // since.
        case StationDatabase::kFileNotFound:
            why = "the file is empty or missing";
            break;
        default:
            why = "it is not a station database";
            break;
        }
    }
    // Reached on every path from the probe on, opened or not, and before the message box, so the
    // file is not held while the box waits for an answer.
    database.Close();
    if (!why.empty()) {
        MsgBox("Unable to read the database " + name + ": " + why,
               MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly, App().Title);
    }
}

void MainWindowMenus::mnuDirectorySettings_Click() {
    if (gDirectory) {
        gDirectory->ShowSettingsDialog();
    }
}

void MainWindowMenus::mnuTavonaSettings_Click() {
    // The library is tested first: without it there is no dialog to show, and nobody should be
    // disconnected for nothing.
    if (!gTavonaLibrary || !confirmPlayoutSettingsChange()) {
        return;
    }
    bool confirmed = false;
    gTavonaLibrary->ShowSettingsDialog(confirmed);
}

void MainWindowMenus::mnuProgramSettings_Click() {
    if (!m_window.ServerSettings) {
        return;
    }
    // The dialog can change ListenPort in place, so the old number is copied first. The command
    // port needs it to tell a changed port from an unchanged one.
    const int32_t before = m_window.ServerSettings->ListenPort;
    m_window.ServerSettings->DisplaySettings(false);
    m_commandPort.changed(before);
}

void MainWindowMenus::mnuHelpContents_Click() {
    ProgramLinks::openLocalFile(ProgramFolder() + "/" + HelpFileName);
}

// The desktop's viewer of the help file has its own search; it opens on the same file.
void MainWindowMenus::mnuHelpSearch_Click() {
    ProgramLinks::openLocalFile(ProgramFolder() + "/" + HelpFileName);
}

// Shows the update notes and records which edition was displayed. Without a file that has content
// it returns early, and the recorded date stays as it was.
void MainWindowMenus::mnuUpdateInfo_Click() {
    const std::string path = ProgramFolder() + "/UPDATES.RTF";
    if (!(FileUtility.FileLength(path) > 0)) {
        return;
    }
    // The viewer is made at the first use and kept for later ones.
    if (!m_viewer) {
        m_viewer = new frmPrintPreview(&m_window);
    }
    bool floating = false;
    m_viewer->DisplayFile(path, "Tavona Update Information", 0, floating);
    // The stored value is the file's modification time, not the time of viewing, so a newer file
    // can be told from the one already seen. It is kept per user, as text in the system's date
    // format; code comparing it must format its own date through generalDate() too.
    const QDateTime stamp = QFileInfo(QString::fromStdString(path)).lastModified();
    RegistryUtility.WriteString(HKEY_CURRENT_USER, m_window.SettingsKey, "UpdateInformationFileDate",
                                HistoryWriter::generalDate(stamp));
}

void MainWindowMenus::mnuHelpAbout_Click() {
    // exec() blocks until the box is closed, so a local object is enough and is destroyed on
    // return.
    frmAbout about(&m_window);
    about.exec();
}
