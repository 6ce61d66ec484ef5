/*
 * Drives the main window's menus from end to end: a test triggers an action by name, then checks
 * what the operator was asked, which dialogs opened and what became of files, settings and the
 * connection. The MenuServer fixture joins a station, a loaded window and recorders that answer
 * message boxes and playout dialogs without an operator. Where a test uses real modal windows
 * instead, it has to arrange the answers before the trigger. Effects on the network arrive through
 * the event loop, so those tests pump events until a condition holds. The last test checks the
 * address rules behind the web entries without a window.
 */
#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/QtMessageBoxPresenter.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/ProgramLinks.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmCacheSeed.h"
#include "server/app/frmMain.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/Patience.h"
#include "tests/support/ProtocolClient.h"
#include "tests/support/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Agrees to whatever is asked, so a test using it has to look at the prompts to know which
// questions came.
int32_t answerYes(const std::string&, int32_t) {
    return MsgBoxResult::vbYes;
}

// The order of the members matters: cachedFile is built from app.cache, so app must be declared
// before it, and the window is destroyed before the station it runs on.
class MenuServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before Form_Load, so that the recorder is in place before the window can open
        // a playout dialog.
        PlayoutDialogs::install(dialogs);
        ASSERT_TRUE(window.Form_Load());
        // Drops what was asked while loading, so that tests can compare the whole list, or its
        // size, with their own questions.
        app.boxes->prompts.clear();
        std::ofstream(cachedFile) << "audio";
    }
    void TearDown() override {
        // The window is unloaded while the recorder is still installed. The hook is cleared after
        // that, so that it does not reach into the next test.
        window.Form_Unload();
        PlayoutDialogs::install(nullptr);
    }

    // The ASSERT leaves just this helper: with an unknown name the test is marked as failed but
    // goes on with its next line.
    void trigger(const char* name) {
        QAction* action = window.findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    void connectClient(ProtocolClient& client) {
        ASSERT_TRUE(client.connect(app.port));
        ASSERT_TRUE(client.readLine());
        // The greeting has reached the client, but the tests rely on the server's own view of the
        // session, so events are pumped until that agrees or the patience runs out.
        ProtocolClient::pumpUntil([&] { return window.clsCmdchannel->Connected(); }, kPatienceMs);
        ASSERT_TRUE(window.clsCmdchannel->Connected());
    }
    bool cacheKept() const { return FileUtility.FileExists(cachedFile); }

    AppStation app;
    std::shared_ptr<RecordingPlayoutDialogs> dialogs = std::make_shared<RecordingPlayoutDialogs>();
    frmMain window;
    // A name the cache makes (download format WMA), so that clearing removes it.
    std::string cachedFile = app.cache.file("0001.wma");
};

// This text is compared whole. The two after it are only openings, matched with rfind(text, 0) ==
// 0.
const char* const kDisconnectQuestion =
    "You can not change Tavona settings while a user is connected.\r\n\r\nWould you like to disconnect them?";
const char* const kSharedWarning = "These settings are shared with all other Tavona programs";
const char* const kCacheQuestion =
    "Changing the Clipdeck locations invalidates the cart cache.  If you continue";

TEST_F(MenuServer, MenusHaveTheirEntries) {
    QStringList titles;
    for (QAction* menu : window.menuBar()->actions()) {
        titles << menu->text();
    }
    // The ampersands mark the keyboard mnemonics and are part of the comparison, as is the order
    // of the menus.
    EXPECT_EQ(titles, (QStringList{"&File", "&Tools", "&Settings", "&Help"}));
    for (const char* name :
         {"mnuListen", "mnuExit", "mnuPreseedCache", "mnuToolsClearCache", "mnuClipdeckFileLocations",
          "mnuStationDBSettings", "mnuDirectorySettings", "mnuTavonaSettings", "mnuProgramSettings",
          "mnuUpdateInfo", "mnuForum", "mnuKorrinSupportWebsite", "mnuKorrinWebsite", "mnuHelpAbout"}) {
        SCOPED_TRACE(name);
        // Found by object name, the same key that trigger uses, so renaming an action breaks these
        // tests even if its menu text stays.
        QAction* action = window.findChild<QAction*>(name);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
    }
}

TEST_F(MenuServer, ClearAudioCacheAsksFirst) {
    app.boxes->answer = [](const std::string&, int32_t) { return int32_t{MsgBoxResult::vbNo}; };
    trigger("mnuToolsClearCache");
    EXPECT_EQ(app.boxes->prompts,
              std::vector<std::string>{"Are you sure you want to clear all the cached audio?"});
    EXPECT_TRUE(cacheKept());

    app.boxes->answer = answerYes;
    trigger("mnuToolsClearCache");
    EXPECT_FALSE(cacheKept());
    // The prompts are not cleared between the two rounds, so the confirmation is looked for at the
    // end of the list.
    EXPECT_EQ(app.boxes->prompts.back(), "Cache Cleared");
}

// The window opens centred on the screen; a message box opens over the window that asked: the main window
// for its menus, the pre-seed dialog for its own OK.
TEST_F(MenuServer, WindowOpensCentredAndBoxesOpenOverTheWindowThatAsked) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels of slack allow for rounding when an odd size is halved.
    EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);

    setMessageBoxPresenter(std::make_shared<QtMessageBoxPresenter>());
    // Moved off centre, so that a box centred on the window can be told from one centred on the
    // screen.
    window.move(screen.topLeft() + QPoint(20, 30));
    QCoreApplication::processEvents();
    struct Seen {
        QWidget* owner = nullptr;
        QPoint centre;
        std::string text;
    };
    // Answers the next box with its last button (No, or OK) and notes whose it was and where it stood.
    auto answerBox = [](Seen& seen) {
        // Has to be arranged before the click that opens the box, because that click does not
        // return until the box is closed. The lambda holds a reference to seen, which must
        // therefore outlive the box.
        WhenModal<QMessageBox>([&seen](QMessageBox& box) {
            seen = {box.parentWidget(), box.frameGeometry().center(), box.text().toStdString()};
            box.buttons().back()->click();
        });
    };

    Seen fromMenu;
    answerBox(fromMenu);
    trigger("mnuToolsClearCache");
    EXPECT_EQ(fromMenu.text, "Are you sure you want to clear all the cached audio?");
    EXPECT_EQ(fromMenu.owner, &window);
    EXPECT_LE((fromMenu.centre - window.frameGeometry().center()).manhattanLength(), 2);

    Seen fromDialog;
    QWidget* dialog = nullptr;
    // The pre-seed dialog is modal too, so everything done in it is scripted here before the menu
    // entry is triggered.
    WhenModal<frmCacheSeed>([&](frmCacheSeed& seed) {
        dialog = &seed;
        // Puts the dialog in the corner opposite the main window, so that a box centred over the
        // wrong one misses by far more than 2 pixels.
        seed.move(screen.bottomRight() - QPoint(seed.width() + 10, seed.height() + 10));
        seed.txtStartRef()->setText("0");
        answerBox(fromDialog);
        seed.findChild<QPushButton*>("cmdSeed")->click();
        // Ends the modal dialog, so that the trigger below can return.
        seed.findChild<QPushButton*>("cmdClose")->click();
    });
    trigger("mnuPreseedCache");
    EXPECT_EQ(fromDialog.text, "The Start Reference is invalid!");
    EXPECT_EQ(fromDialog.owner, dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE((fromDialog.centre - dialog->frameGeometry().center()).manhattanLength(), 2);
    // Puts the recorder back, so that anything asked while the window unloads does not wait for an
    // operator.
    setMessageBoxPresenter(app.boxes);
}

TEST_F(MenuServer, ClearAudioCacheRefusedForADangerousFolderIsNotReportedAsCleared) {
    app.boxes->answer = answerYes;
    const std::string logsFile = window.ServerSettings->LogsFolder + "/keep.log";
    std::ofstream(logsFile) << "history";
    // Clearing this folder would destroy keep.log. The operator answers Yes, so the refusal has to
    // come from the clearing itself.
    window.ServerSettings->CacheFolder = window.ServerSettings->LogsFolder;
    trigger("mnuToolsClearCache");
    EXPECT_TRUE(FileUtility.FileExists(logsFile));
    ASSERT_FALSE(app.boxes->prompts.empty());
    // rfind with position 0 can match only at the front, so a result of 0 means that the message
    // begins with this text. The rest of the reason is left open.
    EXPECT_EQ(app.boxes->prompts.back().rfind("The audio cache was not cleared: the cache folder", 0), 0u)
        << app.boxes->prompts.back();
}

TEST_F(MenuServer, LocationsWhileConnectedAnsweredNoChangeNothing) {
    ProtocolClient client;
    connectClient(client);
    app.boxes->answer = [](const std::string&, int32_t style) {
        // The second button must be the default, so that pressing Enter does not pick the first
        // one.
        EXPECT_TRUE(style & MsgBoxStyle::vbDefaultButton2);
        return int32_t{MsgBoxResult::vbNo};
    };
    trigger("mnuClipdeckFileLocations");
    EXPECT_EQ(app.boxes->prompts, std::vector<std::string>{kDisconnectQuestion});
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_TRUE(window.clsCmdchannel->Connected());
    EXPECT_TRUE(cacheKept());
}

TEST_F(MenuServer, LocationsCancelledAfterYesSaveTheProfileButKeepTheCache) {
    // An extra location that only the save can make stored.
    TempFolder extra;
    auto clipdeck = gPlayoutAudio->Clipdeck();
    // Location counts from 1, so this keeps the first folder and adds a second.
    clipdeck->setLocations({clipdeck->Location(1), extra.path()});
    app.boxes->answer = answerYes;
    dialogs->confirm = false;
    trigger("mnuClipdeckFileLocations");
    // Nobody is connected, so the disconnect question does not appear and these two come in this
    // order.
    ASSERT_EQ(app.boxes->prompts.size(), 2u);
    EXPECT_EQ(app.boxes->prompts[0].rfind(kSharedWarning, 0), 0u);
    EXPECT_EQ(app.boxes->prompts[1].rfind(kCacheQuestion, 0), 0u);
    EXPECT_EQ(dialogs->calls, std::vector<std::string>{"locations"});
    EXPECT_TRUE(cacheKept());
    // A fresh object shows what the profile holds, not what the running program has in memory. Two
    // locations mean that the save did not depend on the dialog being confirmed.
    ClipdeckInterface stored;
    stored.LoadProfile(gProfileName);
    EXPECT_EQ(stored.LocationCount(), 2);
}

TEST_F(MenuServer, LocationsConfirmedClearTheCacheAndReloadTheStore) {
    TempFolder moved;
    app.boxes->answer = answerYes;
    dialogs->confirm = true;
    dialogs->newPrimaryLocation = moved.path();
    trigger("mnuClipdeckFileLocations");
    EXPECT_FALSE(cacheKept());
    // Both copies are checked, the stored profile and the Clipdeck in use. Changing the profile
    // alone would leave the running server on the old folder.
    ClipdeckInterface stored;
    stored.LoadProfile(gProfileName);
    EXPECT_EQ(stored.Location(1), moved.path());
    EXPECT_EQ(gPlayoutAudio->Clipdeck()->Location(1), moved.path());
}

TEST_F(MenuServer, PlayoutSettingsWhileConnectedAskOnceThenDisconnect) {
    ProtocolClient client;
    connectClient(client);
    app.boxes->answer = answerYes;
    trigger("mnuTavonaSettings");
    // Two prompts in all, so the disconnect question is not repeated on the way to the dialog.
    ASSERT_EQ(app.boxes->prompts.size(), 2u);
    EXPECT_EQ(app.boxes->prompts[0], kDisconnectQuestion);
    EXPECT_EQ(app.boxes->prompts[1].rfind(kSharedWarning, 0), 0u);
    EXPECT_FALSE(window.clsCmdchannel->Connected());
    EXPECT_EQ(dialogs->calls, std::vector<std::string>{"library settings"});
    // Confirms the disconnection from the other end: the client has to see its connection close as
    // well.
    EXPECT_TRUE(client.waitClosed());
}

TEST_F(MenuServer, StationSettingsOpenASecondDatabaseOnlyWhenTheFileIsThere) {
    // The chooser hands back a bare file name, so the window has to look for it in the station's
    // folder.
    dialogs->database = FileUtility.FileNameOf(app.station.station().databasePath);
    trigger("mnuStationDBSettings");
    EXPECT_EQ(dialogs->calls, (std::vector<std::string>{"choose database", "station settings"}));
    EXPECT_TRUE(dialogs->stationOpen);
    EXPECT_TRUE(gStationDatabase);

    dialogs->calls.clear();
    // For a name without a file the run ends after the choice, with neither a settings dialog nor
    // a message.
    dialogs->database = "Missing.mdb";
    trigger("mnuStationDBSettings");
    EXPECT_EQ(dialogs->calls, std::vector<std::string>{"choose database"});
    EXPECT_TRUE(app.boxes->prompts.empty());
}

// A file of the station folder that is no database is named with the reason, as the listing names it, and is
// neither opened for its settings nor changed.
TEST_F(MenuServer, StationSettingsOnAFileThatIsNoDatabaseSayWhy) {
    const std::string folder = FileUtility.FolderOf(app.station.station().databasePath);
    struct Case {
        const char* file;
        std::string bytes;
        const char* reason; // "" for any reason the system gives
    };
    // One file holds 4096 bytes of text, and the wording of its error is left to the system. The
    // other is empty, and its reason is fixed and compared in full.
    const std::vector<Case> cases = {
        {"Notes.mdb", std::string(4096, 'n'), ""},
        {"Empty.mdb", "", "the file is empty or missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        std::ofstream(path, std::ios::binary) << c.bytes;
        dialogs->calls.clear();
        app.boxes->prompts.clear();
        dialogs->database = c.file;
        trigger("mnuStationDBSettings");
        EXPECT_EQ(dialogs->calls, std::vector<std::string>{"choose database"});
        ASSERT_EQ(app.boxes->prompts.size(), 1u);
        const std::string said = app.boxes->prompts[0];
        // For Empty.mdb the full message is "Unable to read the database Empty.mdb: the file is
        // empty or missing".
        const std::string start = std::string("Unable to read the database ") + c.file + ": ";
        EXPECT_EQ(said.rfind(start, 0), 0u) << said;
        if (*c.reason) {
            EXPECT_EQ(said, start + c.reason);
        } else {
            EXPECT_GT(said.size(), start.size()) << "no reason given";
        }
        // Opening a file as a database can write to it, above all when it is empty, so the bytes
        // are compared after the attempt.
        EXPECT_EQ(readFileBytes(path), c.bytes);
        std::filesystem::remove(path);
    }
}

TEST_F(MenuServer, DirectoryAndProgramSettingsShowTheirDialogs) {
    trigger("mnuDirectorySettings");
    EXPECT_EQ(dialogs->calls, std::vector<std::string>{"directory settings"});

    std::vector<bool> shown;
    // The handler belongs to the class, not to one object, and holds a reference to shown, so it
    // has to be unset before this test ends. Returning false leaves the dialog without OK.
    cHUBServerSettings::setDialog([&shown](cHUBServerSettings&, bool bEnableOK) {
        shown.push_back(bEnableOK);
        return false;
    });
    trigger("mnuProgramSettings");
    cHUBServerSettings::setDialog(nullptr);
    // One entry means that the dialog opened once, and its value is the bEnableOK it was given.
    EXPECT_EQ(shown, std::vector<bool>{false});
}

// Whether a server greets a client on the port.
bool greets(uint16_t port) {
    // The probe is a real client and takes up the command channel for a moment, so a test must
    // wait for Connected to turn false before it connects a client of its own. A failed connection
    // skips the read; a server that accepts but stays silent costs up to 2 seconds more.
    ProtocolClient probe;
    const bool answered = probe.connect(port, 2000) && probe.readLine(2000).has_value();
    probe.close();
    return answered;
}

// Program Settings, answered with OK and the command port that port holds at the time.
struct PortSettingsDialog {
    uint16_t port = 0;
    PortSettingsDialog() {
        // The handler reads port through this at the moment the dialog opens, so a test can set a
        // new value before a trigger without installing the handler again.
        cHUBServerSettings::setDialog([this](cHUBServerSettings& settings, bool) {
            settings.ListenPort = port;
            return true;
        });
    }
    ~PortSettingsDialog() { cHUBServerSettings::setDialog(nullptr); }
    // The installed handler points at this one object, and the destructor unsets it for the whole
    // class. A copy would unset it while the original is still in use.
    PortSettingsDialog(const PortSettingsDialog&) = delete;
    PortSettingsDialog& operator=(const PortSettingsDialog&) = delete;
};

// A command port changed in Program Settings is listened on at once when nobody is connected; with a client
// connected the operator is told, the client stays, and the new port is listened on when the client leaves.
TEST_F(MenuServer, ChangedCommandPortAppliesNowOrWhenTheClientLeaves) {
    PortSettingsDialog dialog;
    // A reference, so assigning to next changes what the dialog will answer.
    uint16_t& next = dialog.port;

    next = freeTcpPort();
    trigger("mnuProgramSettings");
    EXPECT_TRUE(app.boxes->prompts.empty()) << app.boxes->prompts.front();
    EXPECT_TRUE(ProtocolClient::pumpUntil([&] { return greets(next); }, 10000)) << "listens on it at once";
    EXPECT_FALSE(greets(app.port));

    // Waits for the probe's session to end. Otherwise the later wait for Connected could be met by
    // the probe and not by the client.
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !window.clsCmdchannel->Connected(); }, 10000));
    ProtocolClient client;
    ASSERT_TRUE(client.connect(next));
    ASSERT_TRUE(client.readLine());
    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return window.clsCmdchannel->Connected(); }, 10000));
    // Kept apart because next is overwritten below, while the server has to stay on this port
    // until the client leaves.
    const uint16_t during = next;
    next = freeTcpPort();
    trigger("mnuProgramSettings");
    ASSERT_EQ(app.boxes->prompts.size(), 1u);
    EXPECT_NE(app.boxes->prompts[0].find("on port " + std::to_string(next) + " as soon as it ends"),
              std::string::npos)
        << app.boxes->prompts[0];
    // Gives an unwanted disconnection time to happen, since a check made at once could pass too
    // early.
    ProtocolClient::pump(100);
    EXPECT_TRUE(window.clsCmdchannel->Connected()) << "the client stays";
    EXPECT_EQ(window.clsCmdchannel->LocalPort(), during);
    client.close();
    EXPECT_TRUE(ProtocolClient::pumpUntil([&] { return greets(next); }, 10000))
        << "listens on it at the end";
}

// A new command port that another program holds is never moved to: the old port goes on answering, the
// operator is told why, and the settings keep the old port. With a client connected the same holds for a port
// taken after OK, by the time the client leaves.
TEST_F(MenuServer, TakenCommandPortKeepsTheOldPortServingAndSet) {
    PortSettingsDialog dialog;
    uint16_t& next = dialog.port;
    // Reads the registry directly, past the settings object. The default of 0 makes a missing
    // value fail the comparison with app.port.
    const auto storedPort = [this] {
        return RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, app.settingsKey(), "CommandPort", 0);
    };
    // The old port has to stand in the settings object, in the registry and in the last two
    // history rows. The refused port is passed in because next differs between the two rounds.
    const auto keptOldPort = [&](uint16_t taken) {
        EXPECT_EQ(window.ServerSettings->ListenPort, app.port);
        EXPECT_EQ(storedPort(), app.port);
        const auto rows = historyRows(window);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
                  (std::vector<std::string>{"Unable to listen for connections on port " +
                                                std::to_string(taken) + ": Address already in use",
                                            "Command port stays " + std::to_string(app.port)}));
    };

    QTcpServer holder;
    // Port 0 lets the system pick a free port, which holder then keeps occupied.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    next = holder.serverPort();
    trigger("mnuProgramSettings");
    ASSERT_EQ(app.boxes->prompts.size(), 1u);
    EXPECT_EQ(app.boxes->prompts[0], "The server cannot listen on port " + std::to_string(next) +
                                         ": Address already in use.\r\n\r\nIt goes on listening on port " +
                                         std::to_string(app.port) + ", and the command port stays " +
                                         std::to_string(app.port) + ".");
    keptOldPort(next);
    EXPECT_TRUE(greets(app.port)) << "the old port still serves";

    ASSERT_TRUE(ProtocolClient::pumpUntil([&] { return !window.clsCmdchannel->Connected(); }, 10000));
    ProtocolClient client;
    // This connects to app.port, so it also depends on the old port still being served after the
    // refusal.
    connectClient(client);
    QTcpServer later;
    // The port is free when OK is pressed, so the operator is told of a coming change. It is taken
    // only afterwards, which moves the failure to the end of the session.
    next = freeTcpPort();
    trigger("mnuProgramSettings");
    ASSERT_EQ(app.boxes->prompts.size(), 2u) << "told that the port changes when the session ends";
    ASSERT_TRUE(later.listen(QHostAddress::Any, next)) << "another program takes the port meanwhile";
    client.close();
    // Waits for the second row of the pair that keptOldPort reads, so that both are there when it
    // looks.
    ASSERT_TRUE(ProtocolClient::pumpUntil(
        [&] { return historyRows(window).back() == "Command port stays " + std::to_string(app.port); },
        10000))
        << historyRows(window).back();
    keptOldPort(next);
    EXPECT_TRUE(greets(app.port)) << "the old port still serves after the session";
}

TEST_F(MenuServer, WebAndHelpEntriesGoToTheDesktop) {
    // Takes over these schemes, so that the addresses are recorded in the order of the triggers
    // and not opened on the desktop.
    UrlRecorder recorder({"http", "https", "mailto", "file"});
    for (const char* name : {"mnuForum", "mnuKorrinSupportWebsite", "mnuKorrinWebsite"}) {
        trigger(name);
    }
    TempFolder folder;
    const std::string saved = App().Path;
    // The help entry finds its file under App().Path. That value is shared by the whole program,
    // so it is put back right after the trigger.
    App().Path = folder.path();
    std::ofstream(folder.file(HelpFileName)) << "help";
    trigger("mnuHelpContents");
    App().Path = saved;
    ASSERT_EQ(recorder.urls.size(), 4u);
    EXPECT_EQ(recorder.urls[0].toString().toStdString(), ProgramLinks::ForumAddress);
    EXPECT_EQ(recorder.urls[1].toString().toStdString(), ProgramLinks::SupportWebsiteAddress);
    EXPECT_EQ(recorder.urls[2].toString().toStdString(), ProgramLinks::HomePageAddress);
    EXPECT_EQ(recorder.urls[3].toLocalFile().toStdString(), folder.file(HelpFileName));
}

TEST(ProgramLinks, OnlyWebAndMailAddressesOpen) {
    AppStation app;
    // javascript and ftp are recorded as well, so that a refused address that got through would be
    // counted below and not go unseen.
    UrlRecorder recorder({"http", "https", "mailto", "file", "javascript", "ftp"});
    // The refusals cover other schemes, a missing scheme (http is not assumed), a scheme without a
    // host, and empty text.
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"http://support.korrin.example", true},
        {"https://www.korrin.example/a?b=c", true},
        {"mailto:support@korrin.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://korrin.example/", false},
        {"support.korrin.example", false},
        {"http://", false},
        {"calc.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const size_t before = recorder.urls.size();
        EXPECT_EQ(ProgramLinks::openAddress(c.address), c.opens);
        // Checks the effect besides the return value: an accepted address adds exactly one entry,
        // a refused one adds none.
        EXPECT_EQ(recorder.urls.size(), before + (c.opens ? 1 : 0));
    }
    // The subject contains & and #, which would split the query or start a fragment if they were
    // not encoded. The whole subject in the decoded query and an empty fragment show that both
    // were.
    const QUrl mail =
        ProgramLinks::mailUrl("support@korrin.example", "Tavona v3 Voice Hub Version 3.0 & more#x");
    EXPECT_EQ(mail.path().toStdString(), "support@korrin.example");
    EXPECT_EQ(mail.query(QUrl::FullyDecoded).toStdString(),
              "subject=Tavona v3 Voice Hub Version 3.0 & more#x");
    EXPECT_EQ(mail.fragment().toStdString(), "");
    EXPECT_TRUE(ProgramLinks::openUrl(mail));
}

} // namespace
