#include "tests/support/FixtureStation.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/playout/StationDatabase.h"
#include "platform/playout/StationSettings.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaProfiles.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/TitleBar.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Runs fill on the dialog that the next modal call opens, then accepts or cancels it.
void answerNextDialog(std::function<void(QDialog&)> fill, bool accept) {
    WhenModal<QDialog>([fill = std::move(fill), accept](QDialog& dialog) {
        fill(dialog);
        accept ? dialog.accept() : dialog.reject();
    });
}

// The box warned while OK runs: its text, answered; "" when no box came.
std::string warningDuringOk(QDialog& dialog) {
    std::string warning;
    // Without a box the answer goes with this call instead of waiting for some later modal window.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warning = box->text().toStdString();
            EXPECT_EQ(box->parentWidget(), &dialog) << "the warning belongs to the dialog";
            box->accept();
        }
    });
    dialog.accept();
    return warning;
}

// The dialog's child of type T that shows this text; nullptr when there is none.
template <typename T> T* childWithText(QDialog& dialog, const QString& text) {
    for (auto* child : dialog.findChildren<T*>()) {
        if (child->text() == text) {
            return child;
        }
    }
    return nullptr;
}

class QtPlayoutDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApp(true); }
    QtPlayoutDialogs dialogs;
};

TEST_F(QtPlayoutDialogsTest, LibrarySettingsChangeOnlyWhenConfirmed) {
    TavonaSettings settings;
    settings.DataLocation = "/old";
    settings.StationMode = TavonaSettings::smSingleStation;
    auto edit = [](QDialog& d) {
        d.findChildren<QLineEdit*>().at(0)->setText("/new/data");
        auto* mode = d.findChildren<QComboBox*>().at(0);
        mode->setCurrentIndex(mode->findData(TavonaSettings::smSeveralStations));
    };
    answerNextDialog(edit, false);
    EXPECT_FALSE(dialogs.editLibrarySettings(settings));
    EXPECT_EQ(settings.DataLocation, "/old");
    answerNextDialog(edit, true);
    EXPECT_TRUE(dialogs.editLibrarySettings(settings));
    EXPECT_EQ(settings.DataLocation, "/new/data");
    EXPECT_EQ(settings.StationMode, TavonaSettings::smSeveralStations);
}

// OK with a Data Location that is empty or not absolute says why and keeps the dialog open, the focus in the
// box; the settings keep their folder.
TEST_F(QtPlayoutDialogsTest, LibrarySettingsRefuseAnEmptyOrRelativeDataLocation) {
    const std::string empty = "You must enter a Data Location: the folder that holds the station databases.";
    const struct {
        const char* typed;
        std::string warning;
    } cases[] = {
        {"", empty},
        {"   ", empty},
        {"x", "The Data Location \"x\" cannot be used: it is not an absolute path.\n"
              "Please choose a different folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        TavonaSettings settings;
        settings.DataLocation = "/old";
        std::string warning;
        bool stillOpen = false;
        bool focused = false;
        answerNextDialog(
            [&](QDialog& d) {
                QLineEdit* box = d.findChildren<QLineEdit*>().at(0);
                box->setText(c.typed);
                warning = warningDuringOk(d);
                stillOpen = d.isVisible();
                focused = d.focusWidget() == box;
            },
            false);
        EXPECT_FALSE(dialogs.editLibrarySettings(settings));
        EXPECT_EQ(warning, c.warning);
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(focused);
        EXPECT_EQ(settings.DataLocation, "/old");
    }
}

TEST_F(QtPlayoutDialogsTest, ClipdeckLocationsAreEditedInPlaceAndMadeOnOk) {
    TempFolder root;
    const std::string a = root.file("a"), b = root.file("b"), c = root.file("new/c");
    std::filesystem::create_directory(a);
    ClipdeckInterface clipdeck;
    clipdeck.setLocations({a, b});
    answerNextDialog(
        [&](QDialog& d) {
            d.findChild<QListWidget*>()->item(1)->setText(QString::fromStdString(c));
            d.findChild<QSpinBox*>()->setValue(500);
        },
        true);
    ASSERT_TRUE(dialogs.editClipdeckLocations(clipdeck));
    EXPECT_EQ(clipdeck.LocationList(), a + "|" + c);
    EXPECT_EQ(clipdeck.CartCount(), 500);
    EXPECT_TRUE(std::filesystem::is_directory(c)) << "a missing location is made, with its parents";
    EXPECT_FALSE(std::filesystem::exists(b));
    int32_t check = 0;
    clipdeck.CheckSettings(check);
    EXPECT_EQ(check, 2) << "the store is usable at the next start";
}

TEST_F(QtPlayoutDialogsTest, ClipdeckLocationThatCannotBeMadeKeepsTheDialogOpen) {
    TempFolder root;
    const std::string blocker = root.file("a file");
    std::ofstream(blocker) << "x";
    ClipdeckInterface clipdeck;
    clipdeck.setLocations({root.file("fine")});
    std::string warning;
    bool stillOpen = false;
    answerNextDialog(
        [&](QDialog& d) {
            d.findChild<QListWidget*>()->item(0)->setText(QString::fromStdString(blocker + "/store"));
            // The warning comes while OK runs; answer it, then see the dialog still there.
            warning = warningDuringOk(d);
            stillOpen = d.isVisible();
        },
        false);
    EXPECT_FALSE(dialogs.editClipdeckLocations(clipdeck));
    EXPECT_TRUE(stillOpen);
    EXPECT_NE(warning.find("\"" + blocker + "/store\" does not exist and could not be created"),
              std::string::npos)
        << warning;
    EXPECT_EQ(clipdeck.LocationList(), root.file("fine"));
}

TEST_F(QtPlayoutDialogsTest, OkWithoutAPrimaryLocationSaysSoAndStaysOpen) {
    TempFolder root;
    ClipdeckInterface clipdeck;
    clipdeck.setLocations({root.file("a"), root.file("b")});
    const struct {
        const char* name;
        std::function<void(QListWidget*)> edit;
        const char* advice;
    } cases[] = {
        {"primary row emptied", [](QListWidget* list) { list->item(0)->setText("  "); },
         "Type the folder of the audio store in the first row."},
        {"every row removed", [](QListWidget* list) { list->clear(); },
         "Add the folder of the audio store with Add."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string warning;
        bool stillOpen = false;
        answerNextDialog(
            [&](QDialog& d) {
                c.edit(d.findChild<QListWidget*>());
                warning = warningDuringOk(d);
                stillOpen = d.isVisible();
            },
            false);
        EXPECT_FALSE(dialogs.editClipdeckLocations(clipdeck));
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(warning, std::string("The primary audio location is missing.\n") + c.advice);
        EXPECT_EQ(clipdeck.LocationList(), root.file("a") + "|" + root.file("b"));
    }
}

// Remove takes the row the operator selected, the primary one too (the next row becomes primary); with no
// row selected it is off.
TEST_F(QtPlayoutDialogsTest, RemoveTakesTheSelectedRow) {
    TempFolder root;
    const std::string a = root.file("a"), b = root.file("b"), c = root.file("c");
    for (const auto& folder : {a, b, c}) {
        std::filesystem::create_directory(folder);
    }
    const struct {
        int selected;
        std::string kept;
    } cases[] = {{0, b + "|" + c}, {1, a + "|" + c}, {2, a + "|" + b}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.selected);
        ClipdeckInterface clipdeck;
        clipdeck.setLocations({a, b, c});
        bool offWithoutSelection = false;
        answerNextDialog(
            [&](QDialog& d) {
                auto* list = d.findChild<QListWidget*>();
                QPushButton* remove = childWithText<QPushButton>(d, "Re&move");
                ASSERT_NE(remove, nullptr);
                offWithoutSelection = !remove->isEnabled();
                // The operator clicks the row, then Remove.
                const QRect row = list->visualItemRect(list->item(t.selected));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
                QTest::mouseClick(remove, Qt::LeftButton);
            },
            true);
        ASSERT_TRUE(dialogs.editClipdeckLocations(clipdeck));
        EXPECT_TRUE(offWithoutSelection);
        EXPECT_EQ(clipdeck.LocationList(), t.kept);
    }
}

TEST_F(QtPlayoutDialogsTest, DataLocationLabelLeadsToItsBox) {
    TavonaSettings settings;
    answerNextDialog(
        [](QDialog& d) {
            QLabel* label = childWithText<QLabel>(d, "&Data Location:");
            ASSERT_NE(label, nullptr);
            // With its buddy the "&" marks the access key instead of showing.
            EXPECT_EQ(label->buddy(), d.findChildren<QLineEdit*>().at(0));
        },
        false);
    dialogs.editLibrarySettings(settings);
}

// With no profile there is nothing to choose from: the window says so and takes the first profile's name,
// which the library makes (so the setup wizard follows); Cancel makes nothing.
TEST_F(QtPlayoutDialogsTest, WithoutAProfileTheChooserNamesTheFirstOne) {
    TempRegistry registry;
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    TavonaLibraries library;
    WhenShown("frmFirstProfile", [](QWidget* window) { static_cast<QDialog*>(window)->reject(); });
    EXPECT_EQ(library.ChooseProfile("", true), "");
    EXPECT_TRUE(TavonaProfiles::names().empty());

    bool validOnly = true;
    WhenShown("frmFirstProfile", [&](QWidget* window) {
        auto* name = window->findChild<QLineEdit*>("txtProfileName");
        auto* buttons = window->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        name->clear();
        validOnly = !ok->isEnabled();
        QTest::keyClicks(name, "Back\\Door");
        validOnly = validOnly && !ok->isEnabled();
        name->clear();
        QTest::keyClicks(name, "Morning Studio");
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(library.ChooseProfile("", true), "Morning Studio");
    EXPECT_TRUE(validOnly) << "OK waits for a name that can be a profile";
    EXPECT_EQ(TavonaProfiles::names(), std::vector<std::string>{"Morning Studio"});
    TavonaSettings made;
    bool ok = false;
    made.LoadProfile("Morning Studio", ok);
    EXPECT_TRUE(ok);
    EXPECT_LT(made.SettingsVersion, 3.0f) << "a new profile, for the setup wizard";
    PlayoutDialogs::install(nullptr);
}

// One profile leaves nothing to choose: it is the answer and no window waits for a person, so an unattended
// restart goes straight on.
TEST_F(QtPlayoutDialogsTest, WithOneProfileTheChooserShowsNothing) {
    std::vector<std::string> shown;
    // Any window that opens is noted and closed, so that a wrong chooser fails the test instead of waiting.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown.push_back(modal->windowTitle().toStdString());
            modal->close();
        }
    });
    closer.start(10);
    EXPECT_EQ(dialogs.chooseProfile({"Studio"}), "Studio");
    EXPECT_TRUE(shown.empty()) << shown.front();
}

// The small choosers are wide enough for a window manager's title bar to show their titles whole, with the
// icon and buttons beside them.
TEST_F(QtPlayoutDialogsTest, ChoosersAreWideEnoughForTheirTitles) {
    const auto titleFits = [](QDialog& dialog) {
        QFont bold = dialog.font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + kTitleBarDecorations;
        EXPECT_GE(dialog.width(), needed) << dialog.windowTitle().toStdString();
    };
    QString profilesTitle, databasesTitle;
    answerNextDialog(
        [&](QDialog& d) {
            profilesTitle = d.windowTitle();
            titleFits(d);
        },
        true);
    EXPECT_EQ(dialogs.chooseProfile({"Studio", "Production"}), "Studio");
    answerNextDialog(
        [&](QDialog& d) {
            databasesTitle = d.windowTitle();
            titleFits(d);
        },
        false);
    EXPECT_EQ(dialogs.chooseDatabase({"a.mdb", "b.mdb"}, "", nullptr), "");
    EXPECT_EQ(profilesTitle, "Tavona Profiles");
    EXPECT_EQ(databasesTitle, "Station Databases");
}

TEST_F(QtPlayoutDialogsTest, StationSettingsAreSavedToTheDatabase) {
    FixtureStation station;
    auto o = station.open();
    answerNextDialog(
        [](QDialog& d) {
            auto* table = d.findChild<QTableWidget*>();
            for (int i = 0; i < table->rowCount(); ++i) {
                if (table->item(i, 0)->text() == "BeenSet") {
                    table->item(i, 1)->setText("0");
                }
            }
        },
        true);
    int32_t result = -1;
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    o.database->ShowSettingsDialog(result);
    PlayoutDialogs::install(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_NE(o.database->GetSettings()->SettingsText.find("BeenSet=\"0\""), std::string::npos);
}

TEST_F(QtPlayoutDialogsTest, ChoosingADatabaseStartsAtThePreferredOne) {
    answerNextDialog([](QDialog&) {}, true);
    EXPECT_EQ(dialogs.chooseDatabase({"a.mdb", "b.mdb", "c.mdb"}, "B.MDB", nullptr), "b.mdb");
    answerNextDialog([](QDialog&) {}, false);
    EXPECT_EQ(dialogs.chooseDatabase({"a.mdb"}, "", nullptr), "");
}

} // namespace

// A location that is gone when the dialog opens is named; making it anew (an empty store where one was
// expected) waits for the operator's Yes, and the store remembers what it remade.
TEST_F(QtPlayoutDialogsTest, MissingLocationsAreNamedAndRemadeOnlyOnYes) {
    TempFolder root;
    const std::string primary = root.file("store"), second = root.file("more"), typed = root.file("typed");
    std::filesystem::create_directory(second);
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    struct Restore {
        ~Restore() { PlayoutDialogs::install(nullptr); }
    } restore;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        ClipdeckInterface clipdeck;
        clipdeck.setLocations({primary, second, root.file("gone too")});
        std::string note, question;
        bool stillOpen = false;
        WhenModal<QDialog>([&](QDialog& d) {
            note = d.findChild<QLabel*>("lblMissing")->text().toStdString();
            auto* list = d.findChild<QListWidget*>();
            // The operator drops the third location and types a new fourth one: that one is made unasked.
            delete list->takeItem(2);
            list->addItem(QString::fromStdString(typed));
            WhenModal<QMessageBox>([&](QMessageBox& box) {
                question = box.text().toStdString();
                QTest::keyClick(&box, yes ? Qt::Key_Y : Qt::Key_N);
            });
            QTest::keyClick(&d, Qt::Key_Return);
            stillOpen = d.isVisible();
            if (stillOpen) {
                QTest::keyClick(&d, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(clipdeck.LocationsDialog(), yes);
        EXPECT_EQ(note, "The primary audio location \"" + primary + "\" is missing.\nThe audio location \"" +
                            root.file("gone too") +
                            "\" is missing.\nChoose the folder where the audio store is now, or press OK to "
                            "make a new, empty store there.");
        EXPECT_NE(question.find(primary), std::string::npos) << question;
        EXPECT_EQ(question.find(typed), std::string::npos) << "only where a store was expected: " << question;
        EXPECT_EQ(stillOpen, !yes);
        EXPECT_EQ(std::filesystem::is_directory(primary), yes);
        EXPECT_EQ(clipdeck.RemadeLocations(),
                  yes ? std::vector<std::string>{primary} : std::vector<std::string>{});
    }
}

// A store whose folders are all there opens without a note and asks nothing.
TEST_F(QtPlayoutDialogsTest, PresentLocationsAskNothing) {
    TempFolder root;
    ClipdeckInterface clipdeck;
    clipdeck.setLocations({root.path()});
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    struct Restore {
        ~Restore() { PlayoutDialogs::install(nullptr); }
    } restore;
    bool noted = true;
    answerNextDialog([&](QDialog& d) { noted = d.findChild<QLabel*>("lblMissing") != nullptr; }, true);
    EXPECT_TRUE(clipdeck.LocationsDialog());
    EXPECT_FALSE(noted);
    EXPECT_TRUE(clipdeck.RemadeLocations().empty());
}
