/*
 * Drives the hub server's settings dialog through its real Qt widgets and checks what it shows,
 * refuses and stores. The fixture fills a cHUBServerSettings with known values, opens a
 * frmHUBServerSettings on it, and reaches the controls by their object names; pressing OK then
 * either writes into that same settings object or raises a message box, which a recording
 * presenter answers at once. Format editing and folder browsing go through hooks that the tests
 * replace, so no further window opens. The last test instead runs the dialog modally through the
 * settings object, with the registry behind it.
 */
#include "platform/audio/AudioFormat.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cDialogUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/frmHUBServerSettings.h"
#include "server/settings/uFilePathBrowse.h"
#include "tests/support/FixtureStation.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Profile key that only the start-up test loads and saves; the other tests work on the fixture's
// settings in memory.
const std::string kKey = "Software\\Korrin\\Tavona v3\\Tools\\Voice Hubs\\Voice Hub\\Profiles\\Studio";

// What a test needs to know of one message box. The title, the presenter's third argument, is not
// kept.
struct Box {
    std::string prompt;
    int32_t style;
};

// Answers with OK straight away, so a refusal inside a click handler returns to the test instead
// of waiting for a user. Boxes pile up in order until a test clears them, which the tests that
// loop over cases do between cases.
class RecordingPresenter : public MessageBoxPresenter {
public:
    int32_t present(const std::string& prompt, int32_t style, const std::string&) override {
        boxes.push_back({prompt, style});
        return MsgBoxResult::vbOK;
    }
    std::vector<Box> boxes;
};

// The members are public because the case tables hold lambdas that work on a SettingsDialog&. The
// tests are classes derived from this one, and C++ would not let them use protected members
// through a reference to the base.
class SettingsDialog : public ::testing::Test {
public:
    // One small station for the suite; its audio store holds references 1 to 9999.
    static void SetUpTestSuite() {
        // Built once, since the tests only read the store. Plain pointers let the suite decide
        // when the station goes, instead of leaving it to static destruction after main.
        station = new FixtureStation;
        objects = new FixtureStation::Objects(station->open());
    }
    static void TearDownTestSuite() {
        // The objects were opened from the station, so they go before it.
        delete objects;
        delete station;
    }

    // Runs before each test, and is also called by hand inside one test to get the same starting
    // values back. It does not touch the link cart range, so a range stored by a test survives
    // such a call.
    void SetUp() override {
        ensureQtApp(true);
        setMessageBoxPresenter(presenter);
        // The dialog takes the store's bounds for the cart range from this global; without it no
        // range is accepted, as a later test shows.
        gPlayoutAudio = objects->playout;
        settings.ListenPort = 6940;
        settings.DataPort = 6941;
        settings.IdleAllowTimeout = true;
        // Stored in seconds but shown in minutes, so the box reads 300 / 60 = 5.
        settings.IdleTimeoutSecs = 300;
        settings.MinimiseToTray = true;
        settings.LogsFolder = folder.file("Logs");
        settings.CacheFolder = folder.file("Cache");
        settings.AllowServerToCacheCarts = true;
        settings.AllowClientToClearCache = false;
        settings.AllowBlankPasswordLogins = true;
        settings.NormaliseUploads = true;
        settings.NormaliseUploadsPercent = 75;
        settings.SongFormat(cHUBServerSettings::defaultDownloadFormat());
        settings.LinkFormat(cHUBServerSettings::defaultUploadFormat());
    }
    // These hooks are global and would outlast the test. Several hold lambdas that capture locals
    // of the test body by reference, and those locals are gone by now, so the hooks must be
    // dropped before anything else can call them.
    void TearDown() override {
        setMessageBoxPresenter(nullptr);
        gPlayoutAudio.reset();
        AudioFormat::setEditor(nullptr);
        cHUBServerSettings::setDialog(nullptr);
        cHUBServerSettings::setDataLocationProvider(nullptr);
    }

    // Shows the dialog without a modal loop, so the call returns and the test can go on working
    // the controls. Calling it again replaces the dialog but keeps the settings, including what an
    // accepted OK wrote into them. With enableOK false, OK stays disabled until something changes,
    // as when opened from the menu.
    void open(bool enableOK) {
        dialog = std::make_unique<frmHUBServerSettings>();
        dialog->fill(settings, enableOK);
        dialog->show();
    }
    // A control that is missing, or is of another class than T, fails the test with its name and
    // gives null.
    template <typename T> T* child(const char* name) {
        T* w = dialog->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* box(const char* name) { return child<QLineEdit>(name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(name); }
    uFilePathBrowse* path(const char* name) { return child<uFilePathBrowse>(name); }
    QPushButton* ok() { return child<QPushButton>("cmdOK"); }
    // The page index tells where a refusal led: the ports, idle time and cache folder are on page
    // 0, the logs folder on page 2.
    int tab() { return child<QTabWidget>("tbsSettings")->currentIndex(); }
    void setTab(int index) { child<QTabWidget>("tbsSettings")->setCurrentIndex(index); }

    static inline FixtureStation* station = nullptr;
    static inline FixtureStation::Objects* objects = nullptr;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    TempFolder folder;
    // Declared before the dialog and therefore destroyed after it, because the dialog works on
    // this object and not on a copy of the test's own.
    cHUBServerSettings settings;
    std::unique_ptr<frmHUBServerSettings> dialog;
};

TEST_F(SettingsDialog, FillsEveryControlFromTheSettings) {
    settings.SegueLinkFirstCart(5000);
    settings.SegueLinkLastCart(5999);
    open(false);
    EXPECT_EQ(tab(), 0);
    EXPECT_EQ(dialog->windowTitle(), "Settings");
    // The designed 7095 x 4710 twips, larger where the desktop's font needs it.
    EXPECT_GE(dialog->width(), 473);
    // There are 15 twips to a pixel at 96 dpi, so 7095 / 15 = 473 and 4710 / 15 = 314.
    EXPECT_GE(dialog->height(), 314);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "a fixed size";
    EXPECT_EQ(box("txtCmdPort")->text(), "6940");
    EXPECT_EQ(box("txtDataPort")->text(), "6941");
    EXPECT_TRUE(check("chkIdleTimeout")->isChecked());
    EXPECT_EQ(box("txtIdleTimeout")->text(), "5") << "300 seconds are 5 minutes";
    EXPECT_TRUE(check("chkMinimiseToTray")->isChecked());
    EXPECT_EQ(path("uFilePathBrowse2")->FilePath(), settings.LogsFolder);
    EXPECT_EQ(path("uFilePathBrowse1")->FilePath(), settings.CacheFolder);
    EXPECT_EQ(path("uFilePathBrowse1")->BrowserType(), 2);
    EXPECT_EQ(path("uFilePathBrowse1")->Caption(), "Audio Cache Folder:");
    EXPECT_EQ(path("uFilePathBrowse2")->Caption(), "Store Log Files here:");
    EXPECT_TRUE(check("chkAllowCaching")->isChecked());
    EXPECT_FALSE(check("chkAllowClientToClearCache")->isChecked());
    EXPECT_TRUE(check("chkAllowBlankPasswords")->isChecked());
    EXPECT_TRUE(check("chkNormaliseLink")->isChecked());
    EXPECT_EQ(box("txtNormalise")->text(), "75");
    // No separate flag is stored for this box: it is checked because the range 5000 to 5999 is
    // there, and stays unchecked when both ends are 0.
    EXPECT_TRUE(check("chkOverrideVoiceLinkRange")->isChecked());
    EXPECT_TRUE(box("txtVoiceLinkStartCart")->isEnabled());
    EXPECT_EQ(box("txtVoiceLinkStartCart")->text(), "5000");
    EXPECT_EQ(box("txtVoiceLinkEndcart")->text(), "5999");
    // The last reference is 9999, which has four digits.
    EXPECT_EQ(box("txtVoiceLinkEndcart")->maxLength(), 4) << "as long as the store's last reference";
    // The label puts one blank before the format's text, so the expected string is built with it.
    EXPECT_EQ(child<QLabel>("lblDownloadFormat")->text().toStdString(),
              std::string(" ").append(settings.SongFormat()->DisplayText()));
    EXPECT_EQ(child<QLabel>("lblUploadFormat")->text().toStdString(),
              std::string(" ").append(settings.LinkFormat()->DisplayText()));
    EXPECT_FALSE(ok()->isEnabled()) << "opened from the menu";
}

TEST_F(SettingsDialog, NoCartRangeShowsEmptyDisabledBoxesAndStoresNone) {
    // Zero at both ends means that there is no range. The boxes then show nothing rather than "0",
    // and OK has to turn the empty boxes back into zeros.
    settings.SegueLinkFirstCart(0);
    settings.SegueLinkLastCart(0);
    open(true);
    EXPECT_TRUE(ok()->isEnabled()) << "start-up defaults can be accepted unchanged";
    EXPECT_FALSE(check("chkOverrideVoiceLinkRange")->isChecked());
    EXPECT_TRUE(box("txtVoiceLinkStartCart")->text().isEmpty());
    EXPECT_FALSE(box("txtVoiceLinkStartCart")->isEnabled());
    EXPECT_FALSE(box("txtVoiceLinkEndcart")->isEnabled());
    // The base colour is checked as well as the enabled state, because the dialog has to grey the
    // box itself to look closed.
    EXPECT_EQ(box("txtVoiceLinkEndcart")->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0));
    ok()->click();
    EXPECT_TRUE(dialog->okFlag());
    EXPECT_EQ(settings.SegueLinkFirstCart(), 0);
    EXPECT_EQ(settings.SegueLinkLastCart(), 0);
}

// A stored value longer than its box's limit is shown whole: cut, it would pass the checks and be stored
// in place of the real one.
TEST_F(SettingsDialog, StoredValuesLongerThanTheirBoxAreShownWholeAndKept) {
    // Exactly one of refusal and kept is set in a case. The loop calls kept only when refusal is
    // null; calling an empty std::function would throw.
    struct Case {
        const char* name;
        std::function<void(cHUBServerSettings&)> store;
        const char* box;
        const char* shown;
        const char* refusal; // nullptr: OK keeps the stored value
        std::function<bool(const cHUBServerSettings&)> kept;
    };
    // The idle case shows the danger: 60000 seconds are 1000 minutes, four digits in a box that
    // takes three when typed. Cut to 100 it would pass the check for 1 to 1440 and be stored as
    // 6000 seconds.
    const std::vector<Case> cases = {
        {"percent of 100", [](cHUBServerSettings& s) { s.NormaliseUploadsPercent = 100; }, "txtNormalise",
         "100", nullptr, [](const cHUBServerSettings& s) { return s.NormaliseUploadsPercent == 100; }},
        {"idle of 1000 minutes", [](cHUBServerSettings& s) { s.IdleTimeoutSecs = 60000; }, "txtIdleTimeout",
         "1000", nullptr, [](const cHUBServerSettings& s) { return s.IdleTimeoutSecs == 60000; }},
        {"port of six digits", [](cHUBServerSettings& s) { s.ListenPort = 100000; }, "txtCmdPort", "100000",
         "The Command Port number must be between 1 and 32000 inclusive!", nullptr},
        {"cart longer than any reference",
         [](cHUBServerSettings& s) {
             // Cut to four digits these would read 1234 and 1239, a range that the store of 1 to
             // 9999 does hold, so the wrong carts would be accepted without a word. This case
             // stays last, because SetUp does not clear the range and it would make a following
             // case fail.
             s.SegueLinkFirstCart(12345);
             s.SegueLinkLastCart(12399);
         },
         "txtVoiceLinkStartCart", "12345", "You must enter a valid Cart Range for remotely recorded links",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the values that the case before it changed, so that only the one under test is
        // out of the ordinary.
        SetUp();
        c.store(settings);
        open(true);
        EXPECT_EQ(box(c.box)->text(), c.shown);
        ok()->click();
        if (c.refusal) {
            ASSERT_EQ(presenter->boxes.size(), 1u);
            EXPECT_EQ(presenter->boxes.front().prompt, c.refusal);
            EXPECT_FALSE(dialog->okFlag());
        } else {
            ASSERT_TRUE(presenter->boxes.empty()) << presenter->boxes.front().prompt;
            EXPECT_TRUE(dialog->okFlag());
            EXPECT_TRUE(c.kept(settings));
        }
        presenter->boxes.clear();
    }
}

// A fresh dialog is opened for each kind of change with OK disabled, so one change cannot enable
// the button on behalf of the next.
TEST_F(SettingsDialog, EveryKindOfChangeEnablesOk) {
    const std::vector<std::pair<const char*, std::function<void(SettingsDialog&)>>> changes = {
        {"logs folder", [](SettingsDialog& t) { t.path("uFilePathBrowse2")->FilePath("/elsewhere"); }},
        {"cache folder", [](SettingsDialog& t) { t.path("uFilePathBrowse1")->FilePath("/elsewhere"); }},
        {"check box", [](SettingsDialog& t) { t.check("chkMinimiseToTray")->click(); }},
        {"text box", [](SettingsDialog& t) { t.box("txtNormalise")->setText("80"); }},
        {"accepted format edit", [](SettingsDialog& t) { t.child<QToolButton>("cmdEditULFormat")->click(); }},
    };
    // Takes the place of the format editor's window. Returning true means that the user accepted
    // the edit, and that result is what makes the dialog count it as a change.
    AudioFormat::setEditor([](AudioFormat& f, int32_t) {
        f.WMAProfileNumber(1);
        return true;
    });
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        open(false);
        EXPECT_FALSE(ok()->isEnabled());
        change(*this);
        EXPECT_TRUE(ok()->isEnabled());
    }

    // The same button path with a declined edit, to show that opening the editor is not enough to
    // enable OK.
    AudioFormat::setEditor([](AudioFormat&, int32_t) { return false; });
    open(false);
    child<QToolButton>("cmdEditDLFormat")->click();
    EXPECT_FALSE(ok()->isEnabled()) << "a declined edit is no change";
}

TEST_F(SettingsDialog, BoxesFollowTheirCheckBoxes) {
    open(false);
    // SetUp left idle timeout and caching on, so the first click on either closes its controls and
    // the second opens them again.
    check("chkIdleTimeout")->click();
    EXPECT_FALSE(box("txtIdleTimeout")->isEnabled());
    EXPECT_EQ(box("txtIdleTimeout")->palette().color(QPalette::Base), QColor(0xF0, 0xF0, 0xF0))
        << "button face";
    check("chkIdleTimeout")->click();
    EXPECT_TRUE(box("txtIdleTimeout")->isEnabled());
    EXPECT_EQ(box("txtIdleTimeout")->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF)) << "window";

    check("chkAllowCaching")->click();
    EXPECT_FALSE(path("uFilePathBrowse1")->Enabled());
    EXPECT_FALSE(check("chkAllowClientToClearCache")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("fraCaching")->isEnabled());
    check("chkAllowCaching")->click();
    EXPECT_TRUE(path("uFilePathBrowse1")->Enabled());
    EXPECT_TRUE(check("chkAllowClientToClearCache")->isEnabled());

    // This one starts unchecked, as SetUp stores no cart range, so a single click opens its boxes.
    check("chkOverrideVoiceLinkRange")->click();
    EXPECT_TRUE(box("txtVoiceLinkStartCart")->isEnabled());
    EXPECT_TRUE(box("txtVoiceLinkEndcart")->isEnabled());
    EXPECT_TRUE(child<QLabel>("lblVoiceCartRangeDesc1")->isEnabled());
}

TEST_F(SettingsDialog, NumberBoxesTakeDigitsOnlyAndSelectAllOnFocus) {
    open(false);
    QLineEdit* port = box("txtCmdPort");
    port->clear();
    // The characters are sent as key presses so that they pass through the box's handling of
    // typing, which setText would go around. From 1, a, 2, -, é, 3 only the digits stay, giving
    // 123.
    for (const QString& key :
         {QString("1"), QString("a"), QString("2"), QString("-"), QString("é"), QString("3")}) {
        // The key code is 0, so the box can judge the press only by its text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QApplication::sendEvent(port, &press);
    }
    EXPECT_EQ(port->text(), "123");
    // Clears the selection first, so that what is selected afterwards can only come from the focus
    // event.
    port->deselect();
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(port, &focus);
    EXPECT_EQ(port->selectedText(), "123");
}

// One row of the table of OK checks. setUp runs on an open dialog filled with valid settings, so
// it has to spoil only what the row is about.
struct CheckCase {
    const char* name;
    std::function<void(SettingsDialog&)> setUp;
    const char* message; // nullptr: the checks pass
    int tab;             // -1: the tab stays where it was
    const char* focus;   // the control that gets the focus, "" for none
};

TEST_F(SettingsDialog, OkChecksRefuseWithTheirMessageTabAndFocus) {
    // Builds a setUp step for one box. The pointers are captured by value, since the returned
    // lambda outlives this call; they point to string literals, which stay valid.
    const auto setText = [](const char* name, const char* text) {
        return [=](SettingsDialog& t) { t.box(name)->setText(text); };
    };
    // Checks the override box before typing, because the range is left out of account while that
    // box is unchecked.
    const auto range = [](const char* start, const char* end) {
        return [=](SettingsDialog& t) {
            t.check("chkOverrideVoiceLinkRange")->setChecked(true);
            t.box("txtVoiceLinkStartCart")->setText(start);
            t.box("txtVoiceLinkEndcart")->setText(end);
        };
    };
    const std::string blocker = folder.file("a file");
    // The temporary stream closes at the end of the statement, leaving a plain file. A folder
    // below a file cannot be made by any user, whereas missing permissions would not stop root.
    std::ofstream(blocker) << "x";
    const std::string uncreatable = blocker + "/sub";
    const char* cacheMissing = "You must enter an audio cache folder!";
    const char* logsMissing = "You must enter a Logs folder!";
    const char* cartRange = "You must enter a valid Cart Range for remotely recorded links";

    const std::vector<CheckCase> cases = {
        {"cache folder empty", [](SettingsDialog& t) { t.path("uFilePathBrowse1")->FilePath(""); },
         cacheMissing, 0, "uFilePathBrowse1"},
        {"cache folder empty while caching is off",
         [](SettingsDialog& t) {
             // Turning caching off closes the folder control, yet the loop expects the control
             // that gets the focus to be enabled. The refusal therefore has to open it again, or
             // the user could not correct the path.
             t.path("uFilePathBrowse1")->FilePath("");
             t.check("chkAllowCaching")->setChecked(false);
         },
         cacheMissing, 0, "uFilePathBrowse1"},
        {"cache folder cannot be made while caching is off",
         [&](SettingsDialog& t) {
             t.path("uFilePathBrowse1")->FilePath(uncreatable);
             t.check("chkAllowCaching")->setChecked(false);
         },
         "Unable to create the cache folder you specified!\r\nPlease choose a different folder.", 0,
         "uFilePathBrowse1"},
        {"cache folder cannot be made",
         [&](SettingsDialog& t) { t.path("uFilePathBrowse1")->FilePath(uncreatable); },
         "Unable to create the cache folder you specified!\r\nPlease choose a different folder.", 0,
         "uFilePathBrowse1"},
        {"logs folder empty", [](SettingsDialog& t) { t.path("uFilePathBrowse2")->FilePath(""); },
         logsMissing, 2, "uFilePathBrowse2"},
        {"logs folder cannot be made",
         [&](SettingsDialog& t) { t.path("uFilePathBrowse2")->FilePath(uncreatable); },
         "Unable to create the logs folder you specified!\r\nPlease choose a different folder.", 2,
         "uFilePathBrowse2"},
        {"logs folder is the cache folder",
         [](SettingsDialog& t) {
             // Gives a path ending in Cache/../Cache/, which is the cache folder spelled
             // differently. Comparing the two texts as typed would miss it.
             t.path("uFilePathBrowse2")->FilePath(t.path("uFilePathBrowse1")->FilePath() + "/../Cache/");
         },
         "The audio cache folder and the Logs folder must be different!", 2, "uFilePathBrowse2"},
        {"command port 0", setText("txtCmdPort", "0"),
         "The Command Port number must be between 1 and 32000 inclusive!", 0, "txtCmdPort"},
        {"command port empty", setText("txtCmdPort", ""),
         "The Command Port number must be between 1 and 32000 inclusive!", 0, "txtCmdPort"},
        {"command port 32001", setText("txtCmdPort", "32001"),
         "The Command Port number must be between 1 and 32000 inclusive!", 0, "txtCmdPort"},
        {"data port 0", setText("txtDataPort", "0"),
         "The Data Port number must be between 1 and 32000 inclusive!", 0, "txtDataPort"},
        {"data port 32001", setText("txtDataPort", "32001"),
         "The Data Port number must be between 1 and 32000 inclusive!", 0, "txtDataPort"},
        {"ports the same", setText("txtDataPort", "6940"),
         "The Command Port and Data Port must be different!", 0, "txtDataPort"},
        {"ports of 32000", setText("txtCmdPort", "32000"), nullptr, 0, ""},
        {"idle 0 minutes", setText("txtIdleTimeout", "0"),
         "The Idle Timeout must be between 1 and 1440 minutes inclusive!", 0, "txtIdleTimeout"},
        {"idle 999 minutes, the most the box holds", setText("txtIdleTimeout", "999"), nullptr, 0, ""},
        {"idle 0 minutes while the box is off",
         [](SettingsDialog& t) {
             // Minutes out of range are accepted while the timeout is off; with the box checked,
             // the same 0 is refused two rows up.
             t.box("txtIdleTimeout")->setText("0");
             t.check("chkIdleTimeout")->setChecked(false);
         },
         nullptr, 0, ""},
        {"end cart below the start", range("5000", "4999"), cartRange, -1, ""},
        {"start cart not in the store", range("0", "10"), cartRange, -1, ""},
        {"end cart empty", range("10", ""), cartRange, -1, ""},
        {"a good range", range("4000", "4999"), nullptr, 0, ""},
    };
    // The settings are not reset between rows, so an accepted row changes the start of those after
    // it. The row with equal ports types 6940 as the data port, which matches the command port
    // only until the row that stores 32000 there, so it must stay ahead of that one.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->boxes.clear();
        // An earlier OK may have made the logs folder; without it, OK has to make it anew in this
        // row.
        fs::remove_all(settings.LogsFolder);
        open(true);
        c.setUp(*this);
        // No message leads to page 1, so a move to page 0 or 2 shows up, and so does staying put
        // for the rows marked -1.
        setTab(1);
        // Takes the focus off the controls, so that one found focused afterwards got it from the
        // refusal.
        dialog->setFocus();
        // Read here rather than taken as 6940, because the accepted row with port 32000 changes it
        // for the rows below.
        const int32_t oldPort = settings.ListenPort;
        ok()->click();
        if (!c.message) {
            EXPECT_TRUE(presenter->boxes.empty()) << presenter->boxes.front().prompt;
            EXPECT_TRUE(dialog->okFlag());
            continue;
        }
        ASSERT_EQ(presenter->boxes.size(), 1u);
        EXPECT_EQ(presenter->boxes[0].prompt, c.message);
        EXPECT_EQ(presenter->boxes[0].style, MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly);
        EXPECT_EQ(tab(), c.tab < 0 ? 1 : c.tab);
        if (*c.focus) {
            QWidget* expected = child<QWidget>(c.focus);
            EXPECT_TRUE(expected->isEnabled()) << "a message never points at a closed box";
            // A folder control is made of several widgets and may hand its focus to one of them,
            // so its focus proxy counts too. focusWidget also works when the window is not the
            // active one on the desktop.
            EXPECT_TRUE(dialog->focusWidget() == expected || dialog->focusWidget() == expected->focusProxy())
                << (dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString() : "none");
        }
        EXPECT_FALSE(dialog->okFlag());
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
        EXPECT_EQ(settings.ListenPort, oldPort) << "nothing written";
    }
}

// Clearing the cache deletes its names in its folder: a folder that is, or holds, the station's audio, the
// logs or the program's data is refused with the reason; one inside the program data folder is fine.
TEST_F(SettingsDialog, OkRefusesACacheFolderThatIsOrHoldsAStoreOrProgramFolder) {
    const std::string store = station->station().clipdeckFolder;
    const std::string programData = LinuxFolders::dataFolder();
    struct Case {
        std::string cache;
        std::string logs;
        const char* reason; // nullptr: accepted
    };
    // The rows cover both ways to be refused: the store and the program data folder are named
    // themselves, while the store's parent and the temporary folder merely hold a protected one.
    // The last row lies inside program data and passes.
    const Case cases[] = {
        {store, folder.file("Logs"), "an audio-store location"},
        {fs::path(store).parent_path().string(), folder.file("Logs"), "an audio-store location"},
        {folder.path(), folder.file("Logs"), "the logs folder"},
        {programData, folder.file("Logs"), "the program data folder"},
        {programData + "/Korrin/Tavona/Voice Hub/Cache", folder.file("Logs"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cache);
        presenter->boxes.clear();
        open(true);
        path("uFilePathBrowse1")->FilePath(c.cache);
        path("uFilePathBrowse2")->FilePath(c.logs);
        // Starts on the logs page, so that ending on page 0 proves that the refusal went to the
        // cache folder.
        setTab(2);
        ok()->click();
        if (!c.reason) {
            EXPECT_TRUE(presenter->boxes.empty());
            EXPECT_TRUE(dialog->okFlag());
            EXPECT_EQ(settings.CacheFolder, c.cache);
            continue;
        }
        ASSERT_EQ(presenter->boxes.size(), 1u);
        const std::string& prompt = presenter->boxes[0].prompt;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // prompt begins with the text.
        EXPECT_EQ(prompt.rfind("The audio cache folder cannot be used: it is or holds ", 0), 0u) << prompt;
        EXPECT_NE(prompt.find(c.reason), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("\r\nPlease choose a different folder."), std::string::npos) << prompt;
        EXPECT_EQ(tab(), 0);
        EXPECT_FALSE(dialog->okFlag());
        EXPECT_NE(settings.CacheFolder, c.cache) << "nothing written";
    }
}

TEST_F(SettingsDialog, OkWritesEveryValueBackAndMakesTheFolders) {
    AudioFormat::setEditor([](AudioFormat& f, int32_t) {
        f.WMAProfileNumber(4);
        return true;
    });
    // OK starts disabled, and clicking a disabled button does nothing, so the click further down
    // also relies on the edits having enabled it.
    open(false);
    box("txtCmdPort")->setText("7000");
    box("txtDataPort")->setText("7001");
    box("txtIdleTimeout")->setText("999");
    check("chkMinimiseToTray")->setChecked(false);
    check("chkAllowCaching")->setChecked(false);
    path("uFilePathBrowse2")->FilePath(folder.file("new logs"));
    path("uFilePathBrowse1")->FilePath(folder.file("new cache"));
    // Caching is already off, which closes this check box. setChecked still works on a disabled
    // box where click would not, and the value is expected to be stored all the same.
    check("chkAllowClientToClearCache")->setChecked(true);
    check("chkAllowBlankPasswords")->setChecked(false);
    check("chkOverrideVoiceLinkRange")->setChecked(true);
    box("txtVoiceLinkStartCart")->setText("100");
    box("txtVoiceLinkEndcart")->setText("199");
    child<QToolButton>("cmdEditDLFormat")->click();
    check("chkNormaliseLink")->setChecked(false);
    box("txtNormalise")->setText("90");
    ok()->click();

    ASSERT_TRUE(presenter->boxes.empty()) << presenter->boxes.front().prompt;
    EXPECT_TRUE(dialog->okFlag());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settings.ListenPort, 7000);
    EXPECT_EQ(settings.DataPort, 7001);
    EXPECT_TRUE(settings.IdleAllowTimeout);
    // 999 minutes are 59940 seconds.
    EXPECT_EQ(settings.IdleTimeoutSecs, 999 * 60) << "the longest idle time fits";
    EXPECT_FALSE(settings.MinimiseToTray);
    EXPECT_FALSE(settings.AllowServerToCacheCarts);
    EXPECT_EQ(settings.LogsFolder, folder.file("new logs"));
    EXPECT_EQ(settings.CacheFolder, folder.file("new cache"));
    EXPECT_TRUE(fs::is_directory(settings.LogsFolder));
    EXPECT_TRUE(fs::is_directory(settings.CacheFolder)) << "made even while caching is off";
    EXPECT_TRUE(settings.AllowClientToClearCache);
    EXPECT_FALSE(settings.AllowBlankPasswordLogins);
    EXPECT_EQ(settings.SegueLinkFirstCart(), 100);
    EXPECT_EQ(settings.SegueLinkLastCart(), 199);
    EXPECT_EQ(settings.SongFormat()->WMAProfileNumber(), 4);
    // The editor hook sets only the profile number, so this path has to come from the dialog or
    // the settings.
    EXPECT_EQ(settings.SongFormat()->ProfileFile(), App().Path + "/hub.prx");
    EXPECT_FALSE(settings.NormaliseUploads);
    EXPECT_EQ(settings.NormaliseUploadsPercent, 90);
}

// Turning the timeout off must not lose the minutes: the flag and the number are stored
// separately, so the number is there when it is turned on again.
TEST_F(SettingsDialog, IdleMinutesOfAnUncheckedBoxAreStoredUnchecked) {
    open(false);
    box("txtIdleTimeout")->setText("999");
    check("chkIdleTimeout")->setChecked(false);
    ok()->click();
    EXPECT_TRUE(dialog->okFlag());
    EXPECT_FALSE(settings.IdleAllowTimeout);
    EXPECT_EQ(settings.IdleTimeoutSecs, 999 * 60);
}

TEST_F(SettingsDialog, FormatsAreEditedOnCopiesLimitedToTheirTypes) {
    std::vector<int32_t> masks;
    AudioFormat::setEditor([&](AudioFormat& f, int32_t mask) {
        masks.push_back(mask);
        f.WMAProfileNumber(4);
        return true;
    });
    // Kept from before the dialog opens, to compare both the objects and their contents after
    // editing.
    const auto song = settings.SongFormat();
    const auto link = settings.LinkFormat();
    const std::string songText = song->Serialise();
    open(false);
    child<QToolButton>("cmdEditDLFormat")->click();
    child<QToolButton>("cmdEditULFormat")->click();
    // The hook noted the type limits in click order, the download format's first and the upload
    // format's second.
    EXPECT_EQ(masks, (std::vector<int32_t>{16, 18}));
    EXPECT_NE(child<QLabel>("lblDownloadFormat")->text().toStdString(),
              std::string(" ").append(song->DisplayText()));
    EXPECT_EQ(song->Serialise(), songText) << "the settings' own format is untouched while editing";

    child<QPushButton>("cmdCancel")->click();
    EXPECT_FALSE(dialog->okFlag());
    // Comparing the handles shows that Cancel put no other object in place; comparing the
    // serialised text shows that the old one was not altered either.
    EXPECT_EQ(settings.SongFormat(), song);
    EXPECT_EQ(settings.LinkFormat(), link);
    EXPECT_EQ(settings.SongFormat()->Serialise(), songText);
}

// Enter presses the button that has the focus: Cancel reached by Tab drops what was typed, a format's edit
// button and a folder's browse button open their windows and leave the dialog open; from a box Enter is OK's.
TEST_F(SettingsDialog, EnterPressesTheFocusedButton) {
    std::vector<std::string> opened;
    AudioFormat::setEditor([&](AudioFormat&, int32_t) {
        opened.push_back("format");
        return false;
    });
    cDialogUtility::setHandler([&](const cDialogUtility::Request&) {
        opened.push_back("folder");
        return std::string();
    });
    // Clears the browse hook even when an ASSERT leaves the test early, which TearDown does not
    // do. It is declared after the vector that the hook writes to, so it is destroyed first.
    struct Reset {
        ~Reset() { cDialogUtility::setHandler(nullptr); }
    } reset;
    // The page is given because a control on a hidden page cannot take the focus. A slash leads
    // from a folder control to the button inside it, as both folder controls have a button of that
    // name.
    const struct {
        int tab;
        const char* focused;
        bool accepted;
        const char* opens;
    } cases[] = {{0, "cmdCancel", false, ""},
                 {1, "cmdEditDLFormat", false, "format"},
                 {0, "uFilePathBrowse1/cmdBrowse", false, "folder"},
                 {0, "txtCmdPort", true, ""}};
    for (const auto& c : cases) {
        opened.clear();
        open(true);
        // A changed port tells the outcomes apart: 7000 in the settings means that Enter reached
        // OK, 6940 that it did not.
        box("txtCmdPort")->setText("7000");
        setTab(c.tab);
        QWidget* focused = dialog.get();
        for (const QString& name : QString(c.focused).split('/')) {
            focused = focused->findChild<QWidget*>(name);
        }
        ASSERT_TRUE(TabTo(dialog.get(), focused)) << c.focused;
        PressKeys(dialog.get(), {Qt::Key_Return});
        EXPECT_EQ(opened, *c.opens ? std::vector<std::string>{c.opens} : std::vector<std::string>{})
            << c.focused;
        // The dialog stays visible exactly when a row names a window to open; Cancel and OK both
        // close it.
        EXPECT_EQ(dialog->isVisible(), *c.opens != 0) << c.focused;
        EXPECT_EQ(dialog->okFlag(), c.accepted) << c.focused;
        EXPECT_EQ(settings.ListenPort, c.accepted ? 7000 : 6940) << c.focused;
        // Undoes an accepted row, so that the rows can stand in any order.
        settings.ListenPort = 6940;
    }
}

TEST_F(SettingsDialog, WithoutThePlayoutObjectNoCartRangePasses) {
    // Drops only the global; the suite's objects keep theirs, and SetUp sets it again for the next
    // test.
    gPlayoutAudio.reset();
    open(false);
    EXPECT_EQ(box("txtVoiceLinkStartCart")->maxLength(), QLineEdit().maxLength()) << "no store, no bound";
    check("chkOverrideVoiceLinkRange")->setChecked(true);
    // Carts 1 and 2 are in the store and in order, so the refusal can come only from the missing
    // playout object.
    box("txtVoiceLinkStartCart")->setText("1");
    box("txtVoiceLinkEndcart")->setText("2");
    ok()->click();
    ASSERT_EQ(presenter->boxes.size(), 1u);
    EXPECT_EQ(presenter->boxes[0].prompt, "You must enter a valid Cart Range for remotely recorded links");
    EXPECT_FALSE(dialog->okFlag());
}

TEST_F(SettingsDialog, CloseBoxActsAsCancel) {
    open(true);
    box("txtCmdPort")->setText("7000");
    dialog->close();
    EXPECT_FALSE(dialog->okFlag());
    EXPECT_EQ(settings.ListenPort, 6940);
    EXPECT_FALSE(dialog->DisplaySettings(nullptr, true)) << "no settings, no dialog";
}

// Runs once the modal dialog is up, then leaves it.
void whenShown(std::function<void(frmHUBServerSettings&)> act) {
    // The modal call blocks its caller, so this has to be queued before that call; the zero timer
    // then fires from the dialog's own event loop. act is copied, because whenShown has returned
    // by the time it runs.
    QTimer::singleShot(0, [act] {
        auto* form = qobject_cast<frmHUBServerSettings*>(QApplication::activeModalWidget());
        if (!form) {
            ADD_FAILURE() << "no settings dialog shown";
            return;
        }
        act(*form);
        // Closes a dialog that act left open, for instance when OK was refused. Otherwise the
        // modal call would not return and the test would hang.
        if (form->isVisible()) {
            form->close();
        }
    });
}

TEST_F(SettingsDialog, StartUpWithUnloadableSettingsShowsTheDialogAndOkSavesUnderTheLoadedKey) {
    TempRegistry registry;
    TempFolder data;
    cHUBServerSettings::setDataLocationProvider([&] { return data.path(); });
    frmHUBServerSettings::install();
    cHUBServerSettings s;
    // Loading fails, but the key is remembered: DisplaySettings takes no key, and the values still
    // end up under this one.
    ASSERT_FALSE(s.LoadSettings(kKey, false)) << "the default folders do not exist yet";

    // The expectations inside the lambda prove nothing if it never runs, so the flag is checked
    // afterwards.
    bool shown = false;
    whenShown([&](frmHUBServerSettings& form) {
        shown = true;
        EXPECT_TRUE(form.findChild<QPushButton*>("cmdOK")->isEnabled());
        form.findChild<QLineEdit*>("txtCmdPort")->setText("7100");
        form.findChild<QPushButton*>("cmdOK")->click();
    });
    EXPECT_TRUE(s.DisplaySettings(true)) << "saved, loaded again, folders made";
    EXPECT_TRUE(shown);
    // The default of -1 keeps a value that was never written apart from a stored port.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKey, "CommandPort", -1), 7100);
    EXPECT_EQ(s.ListenPort, 7100);
    EXPECT_TRUE(fs::is_directory(data.path() + "/Voice Hub/Logs"));

    // A new object has only the registry to go by, and loading succeeds this time because the
    // folders now exist.
    cHUBServerSettings again;
    EXPECT_TRUE(again.LoadSettings(kKey, false));
    EXPECT_EQ(again.ListenPort, 7100);

    whenShown([](frmHUBServerSettings& form) {
        EXPECT_FALSE(form.findChild<QPushButton*>("cmdOK")->isEnabled()) << "from the menu";
        form.findChild<QLineEdit*>("txtCmdPort")->setText("7200");
        form.findChild<QPushButton*>("cmdCancel")->click();
    });
    EXPECT_FALSE(s.DisplaySettings(false));
    // Both the registry and the object in memory must still hold 7100, since Cancel may change
    // neither.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, kKey, "CommandPort", -1), 7100)
        << "Cancel saves nothing";
    EXPECT_EQ(s.ListenPort, 7100);
}

} // namespace
