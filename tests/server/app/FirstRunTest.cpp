#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/DirectoryInterface.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/cRegistryUtility.h"
#include "server/app/SetupWizardSeam.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmMain.h"
#include "server/app/wizard/cWizardManager.h"
#include "server/app/wizard/frmSetupWizard.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/frmHUBServerSettings.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// The role option the wizard is answered with.
const char* g_role = "optOnAirExclusive";

// The wizard as a new operator answers it: names and a role typed in, every folder left as proposed.
bool answerTheWizard() {
    frmSetupWizard wizard;
    QTimer::singleShot(0, &wizard, [&wizard] {
        wizard.findChild<QLineEdit*>("txtStationName")->setText("Radio Fresh");
        wizard.findChild<QLineEdit*>("txtComputerName")->setText("Studio 1");
        wizard.findChild<QRadioButton*>(g_role)->setChecked(true);
        // Welcome, the four pages, then Finish.
        for (int i = 0; i < 6; ++i) {
            wizard.Wizard()->nextButton()->click();
        }
    });
    return wizard.DisplaySetupWizard();
}

// A profile that has never been set up goes through the wizard (and the server's settings dialog, accepted
// as proposed) once; the next start needs no dialog at all.
TEST(FirstRun, FreshProfileThroughTheWizardStartsNextTimeWithoutAnyDialog) {
    AppStation app;
    const std::string profile = "Fresh";
    TavonaSettings fresh;
    bool ok = false;
    fresh.LoadProfile(profile, ok);
    fresh.SaveProfile(profile, ok);
    ASSERT_TRUE(ok);
    const std::string settingsKey = ProgramRootKey + "\\Profiles\\" + profile;
    const uint16_t port = freeDialogPort();
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, settingsKey, "CommandPort", port);
    RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, settingsKey, "DataPort", freeDialogPort(port));
    app.commandLine({"/Profile=" + profile, "/NOPREVCHECK"});

    installSetupWizard(&answerTheWizard);
    frmHUBServerSettings::install();
    QTimer okSettings;
    okSettings.setInterval(20);
    int clicks = 0;
    QObject::connect(&okSettings, &QTimer::timeout, [&clicks] {
        if (auto* dialog = qobject_cast<frmHUBServerSettings*>(QApplication::activeModalWidget())) {
            // OK once; a refusal would leave it open, so the second time it is closed.
            ++clicks == 1 ? dialog->findChild<QPushButton*>("cmdOK")->click() : (void)dialog->close();
        }
    });
    okSettings.start();
    {
        frmMain first;
        ASSERT_TRUE(first.Form_Load()) << (app.boxes->prompts.empty() ? "" : app.boxes->prompts.front());
        first.Form_Unload();
    }
    okSettings.stop();
    EXPECT_TRUE(app.boxes->prompts.empty()) << app.boxes->prompts.front();

    // Nothing can be shown now: every dialog answers "not confirmed" and the wizard is not there.
    installSetupWizard(nullptr);
    cHUBServerSettings::setDialog(nullptr);
    ClipdeckInterface store;
    store.LoadProfile(profile);
    int32_t check = 0;
    store.CheckSettings(check);
    EXPECT_EQ(check, 2) << store.LocationList();
    frmMain second;
    EXPECT_TRUE(second.Form_Load());
    EXPECT_EQ(AppStation::livingObjects(), "LDAPS");
    EXPECT_TRUE(app.boxes->prompts.empty()) << app.boxes->prompts.front();
    second.Form_Unload();
}

// The role "Production Use" makes no station database: the history says so, where the summary spoke of
// selecting one. An on-air role makes one and says nothing of it.
TEST(FirstRun, AWizardThatMadeNoStationDatabaseSaysSoInTheHistory) {
    for (const char* role : {"optProduction", "optOnAirExclusive"}) {
        SCOPED_TRACE(role);
        AppStation app;
        const std::string profile = "Fresh";
        TavonaSettings fresh;
        ASSERT_TRUE(fresh.SaveProfile(profile));
        app.commandLine({"/Profile=" + profile, "/NOPREVCHECK"});
        g_role = role;
        installSetupWizard(&answerTheWizard);
        const bool up = InitialiseTavona({}, true, ProgramRootKey);
        installSetupWizard(nullptr);
        g_role = "optOnAirExclusive";
        ASSERT_TRUE(up) << (app.boxes->prompts.empty() ? "" : app.boxes->prompts.front());
        const std::string folder = gTavonaLibrary->Settings()->DataFolder();
        const bool production = std::string(role) == "optProduction";
        EXPECT_EQ(std::filesystem::exists(folder + "/Tavona3.mdb"), !production);
        const auto rows = TakeStartUpHistory();
        EXPECT_EQ(rows, production
                            ? std::vector<std::string>{"The setup wizard made no station database (the "
                                                       "role \"Production Use\" has none): clients can "
                                                       "select only station databases already in " +
                                                       folder}
                            : std::vector<std::string>{});
    }
}

// The primary audio store is gone at start: the locations dialog names it, and OK makes a new, empty store
// there only when the operator answers Yes; that leaves a history row. No keeps the dialog open and Cancel
// ends the start with nothing made.
TEST(FirstRun, MissingAudioStoreIsNamedAndRemadeOnlyOnYes) {
    AppStation app;
    ClipdeckInterface store;
    store.LoadProfile(app.station.profile());
    const std::string primary = store.Location(1);
    ASSERT_FALSE(primary.empty());
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    struct Restore {
        ~Restore() { PlayoutDialogs::install(nullptr); }
    } restore;

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No, then Cancel");
        std::filesystem::remove_all(primary);
        std::string note, question;
        bool openAfterNo = false;
        WhenModal<QDialog>([&](QDialog& dialog) {
            if (auto* label = dialog.findChild<QLabel*>("lblMissing")) {
                note = label->text().toStdString();
            }
            WhenModal<QMessageBox>([&](QMessageBox& box) {
                question = box.text().toStdString();
                QTest::keyClick(&box, yes ? Qt::Key_Y : Qt::Key_N);
            });
            QTest::keyClick(&dialog, Qt::Key_Return);
            openAfterNo = dialog.isVisible();
            if (!yes) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            }
        });
        frmMain window;
        EXPECT_EQ(window.Form_Load(), yes);
        EXPECT_NE(note.find("The primary audio location \"" + primary + "\" is missing."), std::string::npos)
            << note;
        EXPECT_NE(question.find(primary), std::string::npos) << question;
        EXPECT_EQ(std::filesystem::is_directory(primary), yes);
        if (!yes) {
            EXPECT_TRUE(openAfterNo);
            continue;
        }
        std::vector<std::string> rows;
        for (int i = 0; i < window.lvwHistory()->topLevelItemCount(); ++i) {
            rows.push_back(window.lvwHistory()->topLevelItem(i)->text(1).toStdString());
        }
        EXPECT_NE(
            std::find(rows.begin(), rows.end(),
                      "Audio store location " + primary + " was missing: a new, empty one was made there"),
            rows.end());
        window.Form_Unload();
    }
}

// The user directory is gone from its folder at start: the operator is asked, naming it, before a new, empty
// one is made (No, the default, ends the start with nothing made); Yes leaves a history row.
TEST(FirstRun, MissingUserDirectoryIsNamedAndRemadeOnlyOnYes) {
    AppStation app;
    const std::string folder = app.station.station().directoryFolder;
    std::filesystem::rename(folder, folder + ".away");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        app.boxes->prompts.clear();
        app.boxes->answer = [yes](const std::string&, int32_t style) {
            EXPECT_EQ(defaultAnswer(style), MsgBoxResult::vbNo) << "No is the default";
            return int32_t{yes ? MsgBoxResult::vbYes : MsgBoxResult::vbNo};
        };
        frmMain window;
        EXPECT_EQ(window.Form_Load(), yes);
        ASSERT_EQ(app.boxes->prompts.size(), 1u);
        EXPECT_EQ(app.boxes->prompts[0].rfind("The user directory of the profile \"Demo\" is missing:\n" +
                                                  folder + "\n\nMake a new, empty user directory there?",
                                              0),
                  0u)
            << app.boxes->prompts[0];
        EXPECT_EQ(std::filesystem::exists(folder + "/directory.db"), yes);
        if (!yes) {
            continue;
        }
        const auto rows = historyRows(window);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "Command Status: Listening") << "the first row of every start";
        EXPECT_EQ(rows[1], "User directory " + folder + " was missing: a new, empty one was made there");
        EXPECT_TRUE(gDirectory->Contacts().empty());
        window.Form_Unload();
    }
}

} // namespace
