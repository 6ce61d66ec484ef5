#include "FixtureStation.h"

#include "ClipdeckInterface.h"
#include "QtPlayoutDialogs.h"
#include "QtTestApp.h"
#include "StationDatabase.h"
#include "StationSettings.h"
#include "TavonaSettings.h"
#include "TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Runs fill on the dialog that the next modal call opens, then accepts or cancels it.
void answerNextDialog(std::function<void(QDialog&)> fill, bool accept) {
    QTimer::singleShot(0, [fill = std::move(fill), accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
        accept ? dialog->accept() : dialog->reject();
    });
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
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                warning = box->text().toStdString();
                box->accept();
            });
            d.accept();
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
