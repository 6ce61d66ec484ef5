// The operator's windows at a large desktop font (16 pt), shown on a real X display and read back from the
// screen: no text is cut. A program of its own, since its application runs on Xvfb, not offscreen.
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "server/app/frmAbout.h"
#include "server/app/frmCacheSeed.h"
#include "server/app/frmMain.h"
#include "server/app/wizard/cWizardManager.h"
#include "server/app/wizard/frmSetupWizard.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/frmHUBServerSettings.h"
#include "tests/support/LargeFontDesktop.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr double kPoints = 16;

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& t : texts) {
        all += t + "\n";
    }
    return all;
}

// Each label's text lies inside the label as the screen shows it: a text cut at the label's right or
// bottom edge has ink in the last column or row there.
void expectInkInside(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() != window || !label->isVisibleTo(window) || label->text().trimmed().isEmpty() ||
            label->frameShape() != QFrame::NoFrame) {
            continue;
        }
        const QRect ink = InkBox(ScreenPixels(label), 160);
        const std::string name =
            label->objectName().toStdString() + " \"" + label->text().toStdString() + "\"";
        if (ink.isEmpty()) {
            continue; // white text on a dark frame: its ink is light
        }
        EXPECT_LT(ink.right(), label->width() - 1) << name;
        EXPECT_LT(ink.bottom(), label->height() - 1) << name;
    }
}

// The window fits the smallest screen an operator is expected to have.
void expectFitsSmallScreen(const QWidget* window) {
    EXPECT_LE(window->frameGeometry().width(), 1024);
    EXPECT_LE(window->frameGeometry().height(), 768);
}

class LargeFont : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LargeFontDesktop(kPoints)) {
            GTEST_SKIP() << "no Xvfb display for a large-font desktop";
        }
    }
    TempRegistry registry;
    TempFolder folder;
};

TEST_F(LargeFont, TheSettingsDialogShowsEveryTextOnEveryTab) {
    cHUBServerSettings settings;
    settings.LogsFolder = folder.file("Logs");
    settings.CacheFolder = folder.file("Cache");
    settings.SongFormat(cHUBServerSettings::defaultDownloadFormat());
    settings.LinkFormat(cHUBServerSettings::defaultUploadFormat());
    frmHUBServerSettings dialog;
    dialog.fill(settings, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* tabs = dialog.findChild<QTabWidget*>("tbsSettings");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tabs->tabText(tab).toStdString());
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(joined(CutTexts(&dialog)), "");
        expectInkInside(&dialog);
        SaveScreenshot(&dialog, "settings-" + QString::number(tab));
    }
    EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
}

TEST_F(LargeFont, TheMainWindowShowsEveryText) {
    frmMain window;
    window.prepareHistoryAndUser();
    for (const bool statusButton : {false, true}) {
        SCOPED_TRACE(statusButton ? "with the status button" : "without the status button");
        window.showStatusButton(statusButton);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(joined(CutTexts(&window)), "");
        SaveScreenshot(&window, statusButton ? "main-status" : "main");
    }
    window.hide();
}

TEST_F(LargeFont, TheFirstProfileDialogShowsItsWholeText) {
    std::string cut = "never shown";
    WhenModal([&](QWidget* dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        cut = joined(CutTexts(dialog));
        expectInkInside(dialog);
        SaveScreenshot(dialog, "first-profile");
        // As small as the operator can make it, it still shows every line.
        dialog->resize(dialog->minimumSize());
        QTest::qWait(50);
        cut += joined(CutTexts(dialog));
        expectInkInside(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QtPlayoutDialogs dialogs;
    EXPECT_EQ(dialogs.chooseProfile({}), "");
    EXPECT_EQ(cut, "");
}

TEST_F(LargeFont, ThePreSeedWindowAndTheAboutBoxShowEveryText) {
    frmCacheSeed seed;
    frmAbout about;
    for (QDialog* dialog : {static_cast<QDialog*>(&seed), static_cast<QDialog*>(&about)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(joined(CutTexts(dialog)), "");
        expectInkInside(dialog);
        expectFitsSmallScreen(dialog);
        SaveScreenshot(dialog, dialog->objectName());
        dialog->hide();
    }
}

// The setup wizard is in the desktop's font, and each of its pages shows every text.
TEST_F(LargeFont, TheSetupWizardTakesTheDesktopsFontAndEachPageIsWhole) {
    TavonaSettings profile;
    bool ok = false;
    profile.LoadProfile("Studio", ok);
    profile.SaveProfile("Studio", ok);
    ASSERT_TRUE(ok);
    gTavonaLibrary = std::make_shared<TavonaLibraries>();
    gTavonaLibrary->Settings()->LoadProfile("Studio", ok);
    gProfileName = "Studio";
    struct Release {
        ~Release() {
            gTavonaLibrary.reset();
            gProfileName.clear();
        }
    } release;
    frmSetupWizard wizard;
    ASSERT_TRUE(wizard.LoadWizard());
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    EXPECT_EQ(wizard.findChild<QLabel*>()->font().pointSizeF(), kPoints);
    wizard.findChild<QLineEdit*>("txtStationName")->setText("Radio Fresh");
    wizard.findChild<QLineEdit*>("txtComputerName")->setText("Studio 1");
    wizard.findChild<QRadioButton*>("optOnAirExclusive")->setChecked(true);
    const auto whole = [&](const std::string& page) {
        SCOPED_TRACE(page);
        QApplication::processEvents();
        EXPECT_EQ(joined(CutTexts(&wizard)), "");
        expectInkInside(&wizard);
        expectFitsSmallScreen(&wizard);
        SaveScreenshot(&wizard, QString::fromStdString("wizard-" + page));
    };
    // The welcome page and the four pages up to the summary, then the finish page as it ends.
    for (int page = 0; page <= frmSetupWizard::kPageSummary; ++page) {
        whole(std::to_string(page));
        if (page < frmSetupWizard::kPageSummary) {
            wizard.Wizard()->nextButton()->click();
        }
    }
    ASSERT_EQ(wizard.Wizard()->CurrentPage()->PageNumber(), frmSetupWizard::kPageSummary);
    wizard.Wizard()->FinishHeadline("Finished Setting up Tavona v3");
    wizard.Wizard()->FinishText(
        "Your Tavona system has now been set up using the information you supplied in "
        "this Wizard.\r\n\r\nYou should now check the various groups of settings are set "
        "correctly and add any other settings you need such as Hardware Lines and "
        "Time Synchronisation.\r\n");
    wizard.Wizard()->CurrentPage(wizard.Wizard()->FindPage(cWizardManager::kFinishPage));
    whole("finish");
    wizard.hide();
}

} // namespace
