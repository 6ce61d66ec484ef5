// The operator's windows at a large desktop font (16 pt), shown on a real X display and read back from the
// screen: no text is cut. A program of its own, since its application runs on Xvfb, not offscreen.
#include "platform/playout/QtPlayoutDialogs.h"
#include "server/app/frmMain.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/frmHUBServerSettings.h"
#include "tests/support/LargeFontDesktop.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QApplication>
#include <QLabel>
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

} // namespace
