/*
 * Drives the setup wizard through its pages against a temporary registry and folder, then compares
 * what it showed, stored and made on disk. The fixture swaps message boxes and folder browsing for
 * recorders, saves a fresh profile and loads it into the global library before a wizard is built,
 * since the wizard works on that shared library. Many cases step the pages directly through the
 * wizard manager; those that need the modal loop queue their steps on a zero timer before entering
 * it. Results are read back through newly loaded settings, store and directory objects, so they
 * show what was saved rather than what is held in memory.
 */
#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutDialogs.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cDialogUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/wizard/cWizardManager.h"
#include "server/app/wizard/frmSetupWizard.h"
#include "server/station/DAO_DatabaseFunctions.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProfile = "Studio";

// Stands in for message boxes: it notes the text and style of each one and answers at once, so no
// test waits for a click. The tests hold it through a shared pointer and read or clear the prompts
// while the wizard is still running.
class RecordingBoxes : public MessageBoxPresenter {
public:
    int32_t present(const std::string& prompt, int32_t style, const std::string&) override {
        // The third argument, left unnamed, is not recorded, so a test can check the text and
        // buttons of a box but not that argument.
        prompts.push_back(prompt);
        styles.push_back(style);
        return defaultAnswer(style);
    }
    std::vector<std::string> prompts;
    std::vector<int32_t> styles;
};

// Plays a user who confirms the 'Advanced' dialog with a prepared list. The list is read at each
// call, so a test that keeps its pointer can change the locations between two clicks.
class LocationsAnswer : public PlayoutDialogs {
public:
    bool editClipdeckLocations(ClipdeckInterface& clipdeck) override {
        clipdeck.setLocations(locations);
        return true;
    }
    std::vector<std::string> locations;
};

// Shared set-up for the wizard tests, with helpers that find widgets by object name. The
// presenter, the browse handler, the installed dialogs, the charset source, the library and the
// profile name are all process-wide, so TearDown puts each of them back for the next test.
class SetupWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application has to exist before any widget is created, so this comes first.
        ensureQtApp(true);
        boxes = std::make_shared<RecordingBoxes>();
        setMessageBoxPresenter(boxes);
        // The handler captures this fixture and reads browseAnswer at each call, so a test sets
        // the answer just before it clicks. It must be removed in TearDown, as it would otherwise
        // point at a destroyed fixture.
        cDialogUtility::setHandler([this](const cDialogUtility::Request& r) {
            browseTitles.push_back(r.title);
            return browseAnswer;
        });
        TavonaSettings profile;
        bool ok = false;
        // Loading and saving once puts the profile into the temporary registry, so later loads
        // find it. The assertion sees the value of ok after the save.
        profile.LoadProfile(kProfile, ok);
        profile.SaveProfile(kProfile, ok);
        ASSERT_TRUE(ok);
        loadLibrary();
        // These are only path strings and nothing is created here. Tests can therefore tell
        // whether the wizard made the folders, and those that need one beforehand create it
        // themselves.
        data = root.path() + "/Data";
        directory = root.path() + "/Directory";
        clipdeck = root.path() + "/Clipdeck";
    }

    void TearDown() override {
        // The wizard goes first, while the library, presenter and handlers it may still use are in
        // place.
        wizard.reset();
        gTavonaLibrary.reset();
        gProfileName.clear();
        setMessageBoxPresenter(nullptr);
        cDialogUtility::setHandler({});
        PlayoutDialogs::install(nullptr);
        frmSetupWizard::setLocaleCharsetSource({});
    }

    // Builds a new library from the stored profile and makes it the global one. Calling it a
    // second time drops the settings held in memory, which is how a test imitates the next program
    // start.
    void loadLibrary() {
        gTavonaLibrary = std::make_shared<TavonaLibraries>();
        bool ok = false;
        gTavonaLibrary->Settings()->LoadProfile(kProfile, ok);
        gProfileName = kProfile;
    }

    // Reads the profile again on every call, independent of the global library, so it shows what
    // has been saved up to that moment.
    static TavonaSettings stored() {
        TavonaSettings s;
        bool ok = false;
        s.LoadProfile(kProfile, ok);
        return s;
    }

    std::string key() const { return TavonaProfiles::key(kProfile); }

    // Builds and loads a wizard without entering its modal loop, so the caller can step through
    // the pages itself. A wizard from an earlier call is replaced, and pointers to its widgets end
    // with it.
    frmSetupWizard& open() {
        wizard = std::make_unique<frmSetupWizard>();
        EXPECT_TRUE(wizard->LoadWizard());
        return *wizard;
    }

    // Looks through the whole wizard, so boxes on pages that are not showing can be filled too. It
    // uses EXPECT because the fatal ASSERT macros only work in functions that return void.
    template <typename T = QLineEdit> T* child(const char* name) {
        T* found = wizard->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void setText(const char* name, const std::string& text) {
        child(name)->setText(QString::fromStdString(text));
    }
    std::string textOf(const char* name) { return child(name)->text().toStdString(); }
    int32_t page() const { return wizard->Wizard()->CurrentPage()->PageNumber(); }

    // Fills every page with usable answers and walks to the summary.
    void fillAndWalkToSummary(const char* role, bool singleStation = true) {
        setText("txtStationName", "Radio One");
        setText("txtComputerName", "Studio 1");
        child<QRadioButton>(singleStation ? "optSingleStation" : "optMultiStation")->setChecked(true);
        setText("txtDataLocation", data);
        setText("txtKRDirectoryLocation", directory);
        setText("txtClipdeckLocation", clipdeck);
        child<QRadioButton>(role)->setChecked(true);
        // Four steps lead from the welcome page past the station, folders and roles pages to the
        // summary. A refused step leaves the page where it is, so the assertion below catches an
        // answer that was not accepted.
        for (int i = 0; i < 4; ++i) {
            wizard->Wizard()->MoveNext();
        }
        ASSERT_EQ(page(), frmSetupWizard::kPageSummary);
    }

    // Makes a database file in the data folder, which must already exist, with its file name as
    // its description. The wizard then meets it as a database that was there before set-up.
    void makeDatabase(const std::string& name, int32_t type = StationDatabaseType) {
        std::string description = name;
        ASSERT_EQ(PrepareDatabase(data + "/" + name, type, true, description, ""), 0);
    }

    // Members are destroyed in reverse order, so the temporary registry and folder outlast
    // everything declared below them.
    TempRegistry registry;
    TempFolder root;
    std::string data;
    std::string directory;
    std::string clipdeck;
    std::shared_ptr<RecordingBoxes> boxes;
    std::vector<std::string> browseTitles;
    std::string browseAnswer;
    std::unique_ptr<frmSetupWizard> wizard;
};

TEST_F(SetupWizardTest, DoesNotStartWithoutLibraryOrProfile) {
    gTavonaLibrary.reset();
    frmSetupWizard noLibrary;
    EXPECT_FALSE(noLibrary.DisplaySetupWizard());

    // The profile name is still set from SetUp. What is lacking here is a profile loaded into the
    // new library, and that alone must stop the wizard, without a message box.
    gTavonaLibrary = std::make_shared<TavonaLibraries>();
    frmSetupWizard noProfile;
    EXPECT_FALSE(noProfile.DisplaySetupWizard());
    EXPECT_TRUE(boxes->prompts.empty());
}

TEST_F(SetupWizardTest, PrefillsFromRegistryAndProfile) {
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key(), "StationName", "Radio One");
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key(), "ComputerName", "Studio 1");
    // The role is kept as a number under the SetupWizard subkey; 3 comes back as the production
    // button further down.
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key() + "\\SetupWizard", "Role", 3);
    auto settings = gTavonaLibrary->Settings();
    settings->StationMode = TavonaSettings::smSeveralStations;
    settings->DataLocation = data;
    settings->SaveProfile(kProfile);
    // The store keeps its own folders in the profile, apart from TavonaSettings, so they are
    // written through its own class.
    ClipdeckInterface store;
    store.LoadProfile(kProfile);
    store.Location(1, clipdeck);
    store.SaveProfile(kProfile);
    DirectoryInterface dir;
    dir.Profile = kProfile;
    bool ok = false;
    dir.OpenDirectory(directory, "", true, true, ok);
    ASSERT_TRUE(ok);
    // The directory is closed again before the wizard opens, so the wizard reads the remembered
    // location rather than sharing an open file.
    int32_t closed = 0;
    dir.CloseDirectory(closed);

    open();
    EXPECT_EQ(textOf("txtStationName"), "Radio One");
    EXPECT_EQ(textOf("txtComputerName"), "Studio 1");
    EXPECT_TRUE(child<QRadioButton>("optMultiStation")->isChecked());
    EXPECT_EQ(textOf("txtDataLocation"), data);
    EXPECT_EQ(textOf("txtKRDirectoryLocation"), directory);
    EXPECT_EQ(textOf("txtClipdeckLocation"), clipdeck);
    EXPECT_FALSE(child("txtClipdeckLocation")->isReadOnly());
    EXPECT_TRUE(child<QPushButton>("cmdClipdeckLocation")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("optProduction")->isChecked());
    EXPECT_EQ(page(), cWizardManager::kWelcomePage);
    EXPECT_NE(wizard->Wizard()->WelcomeText().find("click 'Cancel' now to close this wizard.\r\n\r\n\r\n"),
              std::string::npos);
}

TEST_F(SetupWizardTest, PrefillWithoutStoredValuesUsesDefaultFolders) {
    // A count of two with no folders stored makes the wizard fill in both. Each gets the same
    // default, so the list reads as the Clipdeck folder twice, joined by a bar.
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key() + "\\Clipdeck", "LocationCount", 2);
    // None of the four role buttons has the number 7, so all of them stay unchecked and the user
    // has to choose.
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, key() + "\\SetupWizard", "Role", 7);
    open();
    const std::string base = registry.dataFolder() + "/Korrin/";
    EXPECT_EQ(textOf("txtStationName"), "");
    EXPECT_EQ(textOf("txtComputerName"), "");
    EXPECT_TRUE(child<QRadioButton>("optSingleStation")->isChecked());
    EXPECT_EQ(textOf("txtDataLocation"), base + "Tavona");
    EXPECT_EQ(textOf("txtKRDirectoryLocation"), base + "Directory");
    EXPECT_EQ(wizard->Clipdeck()->LocationList(), base + "Clipdeck|" + base + "Clipdeck");
    // One text box cannot show two folders. It turns into a read-only hint and its Browse button
    // is disabled, which leaves 'Advanced' as the way to edit them.
    EXPECT_EQ(textOf("txtClipdeckLocation"), "(Click 'Advanced' for Details)");
    EXPECT_TRUE(child("txtClipdeckLocation")->isReadOnly());
    EXPECT_FALSE(child<QPushButton>("cmdClipdeckLocation")->isEnabled());
    for (const char* role : {"optOnAirExclusive", "optOnAirShared", "optProduction", "optAdministration"}) {
        EXPECT_FALSE(child<QRadioButton>(role)->isChecked()) << role;
    }
}

// Each page's check names what is missing and puts the focus in that box.
TEST_F(SetupWizardTest, EachPageCheckNamesWhatIsMissing) {
    // One refusal: the page that must hold the user back, the box to blank (null when the page has
    // no text box to blame) and the exact message.
    struct Case {
        int32_t page;
        const char* box;
        const char* message;
    };
    const Case cases[] = {
        {1, "txtStationName", "You must enter the name of your Station"},
        {1, "txtComputerName", "You must enter the name that describes this computers location"},
        {2, "txtDataLocation",
         "You must select a folder for the 'Data location' that will contain the main Tavona files"},
        {2, "txtKRDirectoryLocation", "You must select a folder for the 'Korrin Directory'"},
        {2, "txtClipdeckLocation", "You must select a folder for the 'Clipdeck'"},
        {3, nullptr, "You must select the 'Role' that best describes what this computer will be used for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        open();
        setText("txtStationName", "Radio One");
        setText("txtComputerName", "Studio 1");
        if (c.box) {
            // Blanks alone count as missing, so three spaces are refused just like an empty box.
            setText(c.box, "   ");
        }
        boxes->prompts.clear();
        // The pages before the tested one have to let the user through silently. For a case on
        // page 3 this takes three steps from the welcome page, and the folder boxes pass because
        // they are prefilled with defaults.
        while (page() < c.page) {
            wizard->Wizard()->MoveNext();
        }
        ASSERT_TRUE(boxes->prompts.empty());
        wizard->Wizard()->MoveNext();
        EXPECT_EQ(page(), c.page);
        ASSERT_EQ(boxes->prompts.size(), 1u);
        EXPECT_EQ(boxes->prompts[0], c.message);
        EXPECT_EQ(boxes->styles[0], MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly);
        if (c.box) {
            EXPECT_EQ(wizard->focusWidget(), child(c.box)) << "the focus goes where the message points";
        }
        // Only going forward is checked: Back leaves the same incomplete page and the number of
        // prompts stays at one.
        wizard->Wizard()->MoveBack();
        EXPECT_EQ(page(), c.page - 1);
        EXPECT_EQ(boxes->prompts.size(), 1u);
    }
}

TEST_F(SetupWizardTest, SeveralLocationsAreCheckedThroughAdvanced) {
    auto answer = std::make_shared<LocationsAnswer>();
    // The second location is a single blank, so the store has two locations of which one is
    // unusable. The box shows just the hint in that state, so the check must look at the list
    // itself and the message sends the user to 'Advanced'.
    answer->locations = {clipdeck, " "};
    PlayoutDialogs::install(answer);
    open();
    setText("txtStationName", "Radio One");
    setText("txtComputerName", "Studio 1");
    wizard->Wizard()->MoveNext();
    wizard->Wizard()->MoveNext();
    child<QPushButton>("cmdAdvancedClipdeckLocation")->click();
    EXPECT_TRUE(child("txtClipdeckLocation")->isReadOnly());
    EXPECT_EQ(textOf("txtClipdeckLocation"), "(Click 'Advanced' for Details)");
    EXPECT_FALSE(child<QPushButton>("cmdClipdeckLocation")->isEnabled());
    wizard->Wizard()->MoveNext();
    EXPECT_EQ(page(), frmSetupWizard::kPageDataLocations);
    ASSERT_EQ(boxes->prompts.size(), 1u);
    EXPECT_EQ(boxes->prompts[0],
              "You must select a folder for each location that the 'Clipdeck' uses - click "
              "'Advanced' to see a full list");

    // With one location left the box becomes an ordinary editable field again, showing that
    // folder, and the page lets the user continue.
    answer->locations = {clipdeck};
    child<QPushButton>("cmdAdvancedClipdeckLocation")->click();
    EXPECT_FALSE(child("txtClipdeckLocation")->isReadOnly());
    EXPECT_EQ(textOf("txtClipdeckLocation"), clipdeck);
    wizard->Wizard()->MoveNext();
    EXPECT_EQ(page(), frmSetupWizard::kPageRoles);
}

// The wizard sets the store up: its proposed folders, not made yet, are no lost store to warn of or ask
// about.
TEST_F(SetupWizardTest, AdvancedLocationsOfANewStoreAskNothing) {
    // The real dialogs are used here, because the question is whether they show a warning label or
    // ask before accepting.
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    open();
    setText("txtStationName", "Radio One");
    setText("txtComputerName", "Studio 1");
    wizard->Wizard()->MoveNext();
    wizard->Wizard()->MoveNext();
    setText("txtClipdeckLocation", clipdeck);
    // noted starts as true so that the test fails if the dialog never appears and the callback
    // below does not run.
    bool noted = true, asked = false;
    WhenModal<QDialog>([&](QDialog& dialog) {
        noted = dialog.findChild<QLabel*>("lblMissing") != nullptr;
        // The timer belongs to this object. If Return opens a message box, the timer fires inside
        // that box's own loop and rejects it; if not, scope is destroyed when the callback ends
        // and the timer is dropped with it.
        QObject scope;
        QTimer::singleShot(0, &scope, [&asked] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                box->reject();
            }
        });
        QTest::keyClick(&dialog, Qt::Key_Return);
        // A dialog that Return did not close is rejected here, otherwise the click that opened it
        // would not come back.
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });
    child<QPushButton>("cmdAdvancedClipdeckLocation")->click();
    EXPECT_FALSE(noted);
    EXPECT_FALSE(asked);
    EXPECT_EQ(textOf("txtClipdeckLocation"), clipdeck);
}

TEST_F(SetupWizardTest, BrowseReplacesTheBoxOnlyWhenAFolderIsChosen) {
    open();
    setText("txtDataLocation", data);
    // An empty answer stands for a cancelled browse, and the text already in the box has to
    // survive it.
    browseAnswer = "";
    child<QPushButton>("cmdDataLocation")->click();
    EXPECT_EQ(textOf("txtDataLocation"), data);
    browseAnswer = "/srv/other";
    child<QPushButton>("cmdKRDirectoryLocation")->click();
    child<QPushButton>("cmdClipdeckLocation")->click();
    EXPECT_EQ(textOf("txtKRDirectoryLocation"), "/srv/other");
    EXPECT_EQ(textOf("txtClipdeckLocation"), "/srv/other");
    const std::vector<std::string> titles = {"Select the Data Location folder",
                                             "Select the Korrin Directory's folder",
                                             "Select the Clipdeck Location folder"};
    EXPECT_EQ(browseTitles, titles);
}

TEST_F(SetupWizardTest, SummaryForEachRole) {
    const std::string crlf = "\r\n";
    const std::string db = "You will be asked to select a Station Database as Tavona loads" + crlf;
    // Both on-air roles share these lines. They begin with the database line, which the other two
    // roles show as well.
    const std::string onAir = db + "You will be warned before playing audio from the Mini Segue Editor" +
                              crlf + "You will not be able to quit from Tavona if you are not logged in" +
                              crlf;
    struct Case {
        const char* option;
        std::string lines;
    };
    const Case cases[] = {
        {"optOnAirExclusive", "Role : On-Air Studio - always 'On-Air'" + crlf + crlf +
                                  "On-Air mode will be set to 'Always'" + crlf + onAir},
        {"optOnAirShared", "Role : On-Air Studio - not always 'On-Air'" + crlf + crlf +
                               "On-Air mode will be set to 'Simple'" + crlf + onAir},
        {"optProduction", "Role : Production Use - never 'On-Air'" + crlf + crlf +
                              "On-Air mode will be set to 'Never'" + crlf + db},
        {"optAdministration",
         "Role : Administration Computer" + crlf + crlf + "On-Air mode will be set to 'Never'" + crlf + db +
             "Tavona will try to log you in with your Windows(TM) username when it loads" + crlf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        open();
        // Two locations make the summary list one indented line for each. The box on the folders
        // page can enter only one, so the second has to come through 'Advanced'.
        auto answer = std::make_shared<LocationsAnswer>();
        answer->locations = {clipdeck, clipdeck + "2"};
        PlayoutDialogs::install(answer);
        fillAndWalkToSummary(c.option);
        // Two steps back lead from the summary to the folders page. Walking forward again must
        // rebuild the text, since the second location was added after the first summary.
        wizard->Wizard()->MoveBack();
        wizard->Wizard()->MoveBack();
        child<QPushButton>("cmdAdvancedClipdeckLocation")->click();
        wizard->Wizard()->MoveNext();
        wizard->Wizard()->MoveNext();
        const std::string expected =
            "When you click next, the following settings will be applied:" + crlf + crlf + c.lines + crlf +
            "The main Tavona System files will be stored: " + crlf + "\t" + data + crlf + crlf +
            "The Korrin Directory will be stored in: " + crlf + "\t" + directory + crlf + crlf +
            "The Clipdeck will be stored in: " + crlf + "\t" + clipdeck + crlf + "\t" + clipdeck + "2" + crlf;
        EXPECT_EQ(wizard->SummaryText(), expected);
        // The text widget hands its contents back with plain line feeds, so the carriage returns
        // of SummaryText cannot be expected here.
        EXPECT_NE(child<QPlainTextEdit>("txtSummary")->toPlainText().toStdString().find("\t" + data + "\n"),
                  std::string::npos);
    }
}

// One apply run: the role and station mode to choose, the databases already in the data folder,
// and the settings and files expected afterwards. The name becomes the suffix of the generated
// test, so it may hold only letters and digits here.
struct ApplyCase {
    const char* name;
    const char* role;
    bool single;
    std::vector<std::string> existing;
    int32_t onAir;
    int32_t stationMode;
    bool createsTavona3;
    std::string databaseName;
};

class SetupWizardApplyTest : public SetupWizardTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(SetupWizardApplyTest, AppliesRoleAndFindsOrCreatesStationDatabase) {
    const ApplyCase& c = GetParam();
    // The databases need the folder before the wizard has had a chance to make it.
    fs::create_directories(data);
    for (const auto& name : c.existing) {
        makeDatabase(name);
    }
    open();
    fillAndWalkToSummary(c.role, c.single);
    wizard->Wizard()->MoveNext();
    // The first prompt is added to the failure text, because a refused apply explains itself
    // there.
    ASSERT_EQ(page(), cWizardManager::kFinishPage) << (boxes->prompts.empty() ? "" : boxes->prompts[0]);
    EXPECT_TRUE(boxes->prompts.empty());
    EXPECT_EQ(wizard->Wizard()->FinishHeadline(), "Finished Setting up Tavona v3");
    EXPECT_EQ(
        wizard->Wizard()->FinishText(),
        "Your Tavona system has now been set up using the information you supplied in this Wizard.\r\n\r\n"
        "You should now check the various groups of settings are set correctly and add any other "
        "settings you need such as Hardware Lines and Time Synchronisation.\r\n");
    // Once the settings are applied there is nothing to go back to or cancel, so Next is the only
    // way on.
    EXPECT_FALSE(wizard->Wizard()->BackEnabled());
    EXPECT_FALSE(wizard->Wizard()->CancelEnabled());
    EXPECT_TRUE(wizard->Wizard()->NextEnabled());

    const TavonaSettings s = stored();
    EXPECT_FLOAT_EQ(s.SettingsVersion, 3.0f);
    EXPECT_EQ(s.DataLocation, data);
    EXPECT_EQ(s.OnAirMode, c.onAir);
    EXPECT_EQ(s.StationMode, c.stationMode);
    // Both on-air roles store a mode other than 0, while production and administration store 0.
    // The segue warning and the login needed to quit follow that difference.
    const bool onAirRole = c.onAir != 0;
    EXPECT_EQ(s.SegueEditorWarning, onAirRole);
    EXPECT_EQ(s.QuitNeedsLogin, onAirRole);
    EXPECT_EQ(s.WindowsLogin, std::string(c.role) == "optAdministration");
    EXPECT_EQ(s.DatabaseName, c.databaseName);
    // The library in memory must agree with the stored profile, as the running program goes on
    // with it without loading it again.
    EXPECT_EQ(gTavonaLibrary->Settings()->DatabaseName, c.databaseName);
    EXPECT_EQ(fs::exists(data + "/Tavona3.mdb"), c.createsTavona3);
    if (!s.DatabaseName.empty()) {
        EXPECT_TRUE(fs::exists(data + "/" + s.DatabaseName));
    }
    if (c.createsTavona3) {
        DatabaseInfo info;
        ASSERT_EQ(ReadDatabaseInfo(data + "/Tavona3.mdb", info, false, ""), 0);
        // A newly made database takes the station name typed in the wizard as its description.
        EXPECT_EQ(info.Description, "Radio One");
        EXPECT_EQ(info.Type, StationDatabaseType);
    }

    EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key(), "StationName", "?"), "Radio One");
    EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key(), "ComputerName", "?"), "Studio 1");
    // The expected number is taken from the button group, so the test holds whatever ids the roles
    // have, as long as the stored value matches the button.
    const int32_t role = child<QRadioButton>(c.role)->group()->id(child<QRadioButton>(c.role));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key() + "\\SetupWizard", "Role", -1), role);
    ClipdeckInterface store;
    store.LoadProfile(kProfile);
    EXPECT_EQ(store.LocationList(), clipdeck);
    EXPECT_TRUE(fs::exists(directory + "/" + DirectoryInterface::kFileName));
    DirectoryInterface dir;
    dir.Profile = kProfile;
    EXPECT_EQ(dir.DirectoryLocation(), directory);
}

// For a single station, no database means Tavona3.mdb is made and chosen, one is chosen as it is,
// and two leave the name empty because neither stands out. With several stations the name stays
// empty in every case, even when Tavona3.mdb has just been made. The production role neither makes
// nor chooses one, so its empty folder stays without a database.
INSTANTIATE_TEST_SUITE_P(
    RolesAndDatabases, SetupWizardApplyTest,
    ::testing::Values(
        ApplyCase{"OnAirSingleNoDatabase", "optOnAirExclusive", true, {}, 255, 2, true, "Tavona3.mdb"},
        ApplyCase{
            "OnAirSingleOneDatabase", "optOnAirExclusive", true, {"Other.mdb"}, 255, 2, false, "Other.mdb"},
        ApplyCase{
            "OnAirSingleTwoDatabases", "optOnAirExclusive", true, {"A.mdb", "B.mdb"}, 255, 2, false, ""},
        ApplyCase{"SharedSeveralNoDatabase", "optOnAirShared", false, {}, 50, 1, true, ""},
        ApplyCase{"SharedSeveralOneDatabase", "optOnAirShared", false, {"Other.mdb"}, 50, 1, false, ""},
        ApplyCase{"ProductionNeverLooks", "optProduction", true, {}, 0, 0, false, ""},
        ApplyCase{"AdministrationSeveral", "optAdministration", true, {}, 0, 1, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupWizardTest, FolderBoxesAreUsedWithoutSurroundingBlanks) {
    open();
    fillAndWalkToSummary("optProduction");
    wizard->Wizard()->MoveBack();
    wizard->Wizard()->MoveBack();
    setText("txtDataLocation", "  " + data + " ");
    setText("txtKRDirectoryLocation", " " + directory + "  ");
    wizard->Wizard()->MoveNext();
    wizard->Wizard()->MoveNext();
    // The summary repeats the text as typed, blanks included. They are removed when the settings
    // are applied, as the stored folder below shows.
    EXPECT_NE(wizard->SummaryText().find("\t  " + data + " \r\n"), std::string::npos);
    wizard->Wizard()->MoveNext();
    ASSERT_EQ(page(), cWizardManager::kFinishPage);
    EXPECT_EQ(stored().DataLocation, data);
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(fs::exists(directory + "/" + DirectoryInterface::kFileName));
}

TEST_F(SetupWizardTest, FailingStationDatabaseKeepsProfileAndReturnsToSummary) {
    fs::create_directories(data);
    // A file with the expected name but no database in it makes the creation fail.
    std::ofstream(data + "/Tavona3.mdb") << "not a database at all";
    open();
    fillAndWalkToSummary("optOnAirExclusive");
    wizard->Wizard()->MoveNext();
    EXPECT_EQ(page(), frmSetupWizard::kPageSummary);
    ASSERT_FALSE(boxes->prompts.empty());
    // The last prompt is compared, since other messages may come before it.
    EXPECT_EQ(boxes->prompts.back(),
              "The wizard could not create a new Station Database in \"" + data + "/Tavona3.mdb\"");
    EXPECT_TRUE(wizard->Wizard()->BackEnabled());
    EXPECT_TRUE(wizard->Wizard()->CancelEnabled());
    EXPECT_TRUE(wizard->Wizard()->NextEnabled());

    // The station database is dealt with before anything is stored. When it fails, the profile,
    // the library in memory, the station name, the role and the directory file must all be as they
    // were.
    const TavonaSettings s = stored();
    EXPECT_FLOAT_EQ(s.SettingsVersion, 0.0f);
    EXPECT_EQ(s.DataLocation, "");
    EXPECT_EQ(s.OnAirMode, 0);
    EXPECT_EQ(gTavonaLibrary->Settings()->SettingsVersion, 0.0f);
    EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key(), "StationName", "none"), "none");
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, key() + "\\SetupWizard", "Role", -1), -1);
    EXPECT_FALSE(fs::exists(directory + "/" + DirectoryInterface::kFileName));

    // Corrected, the apply runs again from the start.
    fs::remove(data + "/Tavona3.mdb");
    wizard->Wizard()->MoveNext();
    EXPECT_EQ(page(), cWizardManager::kFinishPage);
    EXPECT_EQ(stored().DatabaseName, "Tavona3.mdb");
}

TEST_F(SetupWizardTest, FolderThatCannotBeCreatedIsNamedAndChangeable) {
    // An ordinary file stands where a folder would be needed, so no folder can be made beneath it.
    std::ofstream(root.path() + "/blocker") << "x";
    for (const char* box : {"txtDataLocation", "txtKRDirectoryLocation", "txtClipdeckLocation"}) {
        SCOPED_TRACE(box);
        open();
        fillAndWalkToSummary("optOnAirExclusive");
        const std::string bad = root.path() + "/blocker/sub";
        wizard->Wizard()->MoveBack();
        wizard->Wizard()->MoveBack();
        setText(box, bad);
        wizard->Wizard()->MoveNext();
        wizard->Wizard()->MoveNext();
        boxes->prompts.clear();
        wizard->Wizard()->MoveNext();
        // The user lands on the folders page, where the path can be changed, and not on the
        // summary as with a failed database.
        EXPECT_EQ(page(), frmSetupWizard::kPageDataLocations);
        ASSERT_EQ(boxes->prompts.size(), 1u);
        EXPECT_EQ(boxes->prompts[0], "The wizard could not create the folder \"" + bad + "\"");
        EXPECT_FLOAT_EQ(stored().SettingsVersion, 0.0f);
        EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key(), "StationName", "none"), "none");
        // This holds for the clipdeck box too, so all three folders are made before the database
        // is, and a bad one stops the run in time.
        EXPECT_FALSE(fs::exists(data + "/Tavona3.mdb"));
    }
}

TEST_F(SetupWizardTest, CancelStoresNothingAndReturnsFalse) {
    wizard = std::make_unique<frmSetupWizard>();
    // DisplaySetupWizard blocks until the window closes. The steps are queued beforehand and run
    // inside its loop, and tying the timer to the wizard drops them if it is destroyed first.
    QTimer::singleShot(0, wizard.get(), [this] {
        fillAndWalkToSummary("optOnAirExclusive");
        wizard->Wizard()->cancelButton()->click();
    });
    EXPECT_FALSE(wizard->DisplaySetupWizard());
    EXPECT_TRUE(wizard->Cancelled());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FLOAT_EQ(stored().SettingsVersion, 0.0f);
    EXPECT_EQ(RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, key(), "StationName", "none"), "none");
    // Walking as far as the summary makes no folders; that happens only when the summary is
    // confirmed.
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(SetupWizardTest, CloseBoxReturnsFalse) {
    wizard = std::make_unique<frmSetupWizard>();
    QTimer::singleShot(0, wizard.get(), [this] {
        wizard->Wizard()->MoveNext();
        wizard->close();
    });
    EXPECT_FALSE(wizard->DisplaySetupWizard());
    EXPECT_TRUE(wizard->Cancelled());
}

TEST_F(SetupWizardTest, FinishingReturnsTrueWithAUsableStation) {
    wizard = std::make_unique<frmSetupWizard>();
    QTimer::singleShot(0, wizard.get(), [this] {
        fillAndWalkToSummary("optOnAirExclusive");
        // The first step applies the settings and shows the finish page; the click on Next there
        // closes the window as completed.
        wizard->Wizard()->MoveNext();
        wizard->Wizard()->nextButton()->click();
    });
    EXPECT_TRUE(wizard->DisplaySetupWizard());
    EXPECT_FALSE(wizard->Cancelled());

    // What start-up does next with the profile: load it and open its station database.
    loadLibrary();
    int32_t result = 0;
    gTavonaLibrary->CheckSettings(true, false, result);
    EXPECT_EQ(result, 2);
    ClipdeckInterface store;
    store.LoadProfile(kProfile);
    store.CheckSettings(result);
    EXPECT_EQ(result, 2) << "the audio store's folder is made with the others";
    const std::string chosen = gTavonaLibrary->ChooseDatabase(data, StationDatabaseType, true, nullptr);
    EXPECT_EQ(chosen, "Tavona3.mdb");
    DirectoryInterface dir;
    dir.Profile = kProfile;
    // Starts as true, so the check fails unless the call itself reports success.
    bool failed = true;
    dir.OpenDefaultDirectory(true, failed);
    EXPECT_FALSE(failed);
}

// The window keeps one size on every page, so Back, Next and Cancel never move under the pointer; the
// welcome and finish pages carry their side picture where the host pages have their fields.
TEST_F(SetupWizardTest, OneSizeOnEveryPageAndSidePicturesOnTheOwnPages) {
    open();
    wizard->show();
    // If this variable names a folder, a picture of each page is saved there for viewing. The
    // checks are the same without it.
    const char* shots = std::getenv("TAVONA_SCREENSHOT_DIR");
    const auto snapshot = [&](const std::string& name) {
        // Pending layout and paint events are handled first, so the sizes and positions measured
        // are the settled ones.
        QCoreApplication::processEvents();
        if (shots) {
            wizard->grab().save(QString::fromStdString(std::string(shots) + "/wizard-" + name + ".png"));
        }
        // Button positions are measured relative to the window, so equal tuples mean an unchanged
        // size and unmoved buttons, wherever the window stands on the screen.
        return std::tuple{wizard->size(), wizard->Wizard()->nextButton()->mapTo(wizard.get(), QPoint()),
                          wizard->Wizard()->backButton()->mapTo(wizard.get(), QPoint()),
                          wizard->Wizard()->cancelButton()->mapTo(wizard.get(), QPoint())};
    };
    const auto lit = [&](QWidget* page) {
        auto* picture = page->findChild<QWidget*>("picSide");
        EXPECT_NE(picture, nullptr);
        // EXPECT_NE reports a lacking picture but carries on, so the pointer is tested before it
        // is used.
        if (!picture) {
            return false;
        }
        const QImage image = picture->grab().toImage();
        // The picture counts as drawn when it has a real size and its middle pixel is not white.
        // An empty white panel would fail.
        return image.width() >= 100 && image.height() > 100 &&
               image.pixel(image.width() / 2, image.height() / 2) != QColor(Qt::white).rgb();
    };
    const auto welcome = snapshot("0-welcome");
    EXPECT_TRUE(lit(wizard->Wizard()->findChild<QStackedWidget*>()->currentWidget()));
    fs::create_directories(data);
    setText("txtStationName", "Radio One");
    setText("txtComputerName", "Studio 1");
    for (int page = 1; page <= 4; ++page) {
        // The boxes are filled while the page before them is still showing, so they are ready when
        // that page is checked on the next click.
        if (page == 2) {
            setText("txtDataLocation", data);
            setText("txtKRDirectoryLocation", directory);
            setText("txtClipdeckLocation", clipdeck);
        }
        if (page == 3) {
            child<QRadioButton>("optProduction")->setChecked(true);
        }
        wizard->Wizard()->nextButton()->click();
        // The loop variable hides the fixture's page(), hence the explicit this.
        ASSERT_EQ(this->page(), page);
        EXPECT_EQ(snapshot(std::to_string(page)), welcome) << "page " << page;
    }
    wizard->Wizard()->nextButton()->click();
    ASSERT_EQ(this->page(), cWizardManager::kFinishPage) << (boxes->prompts.empty() ? "" : boxes->prompts[0]);
    EXPECT_EQ(snapshot("5-finish"), welcome);
    EXPECT_TRUE(lit(wizard->Wizard()->findChild<QStackedWidget*>()->currentWidget()));
}

// The folders page tabs row by row: each folder's box, then its Browse button, then the next row.
TEST_F(SetupWizardTest, FoldersPageTabsRowByRow) {
    open();
    wizard->show();
    setText("txtStationName", "Radio One");
    setText("txtComputerName", "Studio 1");
    wizard->Wizard()->nextButton()->click();
    wizard->Wizard()->nextButton()->click();
    ASSERT_EQ(page(), frmSetupWizard::kPageDataLocations);
    wizard->activateWindow();
    // Tab moves the focus only in an active window, and activation may take a while, so the test
    // waits up to ten seconds before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get(), 10000));
    child("txtDataLocation")->setFocus();
    std::vector<std::string> order;
    // Six presses from the data box visit its Browse button, the two widgets of the directory row
    // and the three of the clipdeck row.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"cmdDataLocation", "txtKRDirectoryLocation",
                                               "cmdKRDirectoryLocation", "txtClipdeckLocation",
                                               "cmdClipdeckLocation", "cmdAdvancedClipdeckLocation"}));
}

// Enter presses the button that has the focus: a Browse button reached by Tab browses and the page stays;
// Cancel reached by Tab ends the wizard as cancelled.
TEST_F(SetupWizardTest, EnterPressesTheFocusedButton) {
    wizard = std::make_unique<frmSetupWizard>();
    // Starts at a number no page has, so the final check fails if the queued steps stop before
    // they reach the browse.
    int32_t pageAfterBrowse = -1;
    QTimer::singleShot(0, wizard.get(), [&] {
        setText("txtStationName", "Radio One");
        setText("txtComputerName", "Studio 1");
        wizard->Wizard()->MoveNext();
        wizard->Wizard()->MoveNext();
        ASSERT_EQ(page(), frmSetupWizard::kPageDataLocations);
        browseAnswer = "/srv/chosen";
        ASSERT_TRUE(TabTo(wizard.get(), child<QPushButton>("cmdDataLocation")));
        PressKeys(wizard.get(), {Qt::Key_Return});
        pageAfterBrowse = page();
        ASSERT_TRUE(TabTo(wizard.get(), wizard->Wizard()->cancelButton()));
        PressKeys(wizard.get(), {Qt::Key_Return});
    });
    EXPECT_FALSE(wizard->DisplaySetupWizard());
    EXPECT_TRUE(wizard->Cancelled());
    // Exactly one browse may be recorded: the second Enter must press Cancel and not the Browse
    // button again.
    EXPECT_EQ(browseTitles, std::vector<std::string>{"Select the Data Location folder"});
    EXPECT_EQ(textOf("txtDataLocation"), "/srv/chosen");
    EXPECT_EQ(pageAfterBrowse, frmSetupWizard::kPageDataLocations);
}

// A folder that is not absolute would be made under the working folder of this start and not be found by a
// start from another: the folders page refuses it with the reason, the focus back in its box, at every
// Enter, so nothing is made or stored.
TEST_F(SetupWizardTest, AFolderThatIsNotAbsoluteIsRefusedWithTheReason) {
    const struct {
        const char* box;
        // The single key that replaces the whole path. Sent without Shift it types a small letter,
        // so Key_S gives the relative path "s" quoted in the message.
        Qt::Key typed;
        std::string message;
    } cases[] = {
        {"txtDataLocation", Qt::Key_S, "The folder for the 'Data location', \"s\", cannot be used"},
        {"txtKRDirectoryLocation", Qt::Key_D, "The folder for the 'Korrin Directory', \"d\", cannot be used"},
        {"txtClipdeckLocation", Qt::Key_A, "The folder for the 'Clipdeck', \"a\", cannot be used"},
    };
    TempFolder working;
    // Returns the process to its former folder when the test ends, also after a failed assertion.
    // It is declared after the temporary folder and so destroyed before it, which means the
    // process has left that folder by the time it is removed.
    struct WorkingFolder {
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } restore;
    fs::current_path(working.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        wizard = std::make_unique<frmSetupWizard>();
        boxes->prompts.clear();
        int32_t pageAfter = -1;
        QWidget* focusAfter = nullptr;
        QTimer::singleShot(0, wizard.get(), [&] {
            setText("txtStationName", "Radio One");
            setText("txtComputerName", "Studio 1");
            // A role is chosen in advance so that nothing but the folder can hold the wizard back.
            // If the page let it through, the three Enters would go to roles, to the summary and
            // then apply everything.
            child<QRadioButton>("optOnAirExclusive")->setChecked(true);
            wizard->Wizard()->MoveNext();
            wizard->Wizard()->MoveNext();
            setText("txtDataLocation", data);
            setText("txtKRDirectoryLocation", directory);
            setText("txtClipdeckLocation", clipdeck);
            // Reached by Tab its whole text is selected: one key replaces it.
            if (TabTo(wizard.get(), child(c.box))) {
                PressKeys(wizard.get(), {c.typed, Qt::Key_Return, Qt::Key_Return, Qt::Key_Return});
            }
            // Page and focus are noted before the window closes, since closing changes the focus.
            pageAfter = page();
            focusAfter = QApplication::focusWidget();
            // The close box ends it on any page, the finish page too.
            wizard->close();
        });
        wizard->DisplaySetupWizard();
        EXPECT_EQ(pageAfter, frmSetupWizard::kPageDataLocations);
        EXPECT_EQ(boxes->prompts,
                  std::vector<std::string>(
                      3, c.message + ": it is not an absolute path.\r\nPlease choose a different folder"));
        EXPECT_EQ(focusAfter, child(c.box));
        EXPECT_TRUE(fs::is_empty(working.path())) << "made under the working folder";
        EXPECT_EQ(stored().DataLocation, "");
    }
}

// Calls the filter directly, one key at a time. It returns the key to keep it and 0 to drop it.
TEST_F(SetupWizardTest, StationNameKeyFilter) {
    struct Case {
        int32_t key;
        int32_t charset;
        int32_t expected;
    };
    // With charset 0, letters, digits, blanks and - _ @ pass, while '!', '#' and 0xE9 are dropped.
    // With another charset the same keys pass: '!' under 1 and 0xE9 under 238.
    const Case cases[] = {{'-', 0, '-'}, {'_', 0, '_'}, {'@', 0, '@'},    {'a', 0, 'a'},
                          {'7', 0, '7'}, {' ', 0, ' '}, {'!', 0, 0},      {'#', 0, 0},
                          {'!', 1, '!'}, {0xE9, 0, 0},  {0xE9, 238, 0xE9}};
    for (const Case& c : cases) {
        frmSetupWizard::setLocaleCharsetSource([&c] { return c.charset; });
        EXPECT_EQ(frmSetupWizard::filterStationNameKey(c.key), c.expected) << c.key << " " << c.charset;
    }
}

TEST_F(SetupWizardTest, StationNameFilterAppliesToTypedAndPastedText) {
    // A stored name goes into the box unfiltered, so the brackets are still there after loading.
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, key(), "StationName", "Kiss (FM)");
    open();
    QLineEdit* box = child("txtStationName");
    EXPECT_EQ(box->text().toStdString(), "Kiss (FM)");
    box->setCursorPosition(static_cast<int>(box->text().size()));
    // Of the three typed keys '!' is dropped, while 1 and - are added at the end.
    QTest::keyClicks(box, "!1-");
    EXPECT_EQ(box->text().toStdString(), "Kiss (FM)1-");

    // From this text '#', the tab and the accented letter are dropped, while the leading blank
    // stays, so " Radio2@" is added.
    QApplication::clipboard()->setText(QStringLiteral(" Radio#2\t@é"));
    box->paste();
    EXPECT_EQ(box->text().toStdString(), "Kiss (FM)1- Radio2@");

    // The source is asked again while the box is in use: the same paste now keeps '#' and the
    // accented letter. The tab is still left out.
    frmSetupWizard::setLocaleCharsetSource([] { return 1; });
    box->paste();
    EXPECT_EQ(box->text().toStdString(), "Kiss (FM)1- Radio2@ Radio#2@é");
}

} // namespace
