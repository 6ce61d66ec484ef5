// The operator's windows at a large desktop font (16 pt), shown on a real X display and read back from the
// screen: no text is cut. A program of its own, since its application runs on Xvfb, not offscreen.
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/QtAudioBrowser.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/playout/TavonaLibraries.h"
#include "platform/playout/TavonaSettings.h"
#include "platform/utility/QtMessageBoxPresenter.h"
#include "platform/utility/TitleBar.h"
#include "server/app/HistoryWriter.h"
#include "server/app/frmAbout.h"
#include "server/app/frmAudioBrowser.h"
#include "server/app/frmCacheSeed.h"
#include "server/app/frmCacheSeedCalc.h"
#include "server/app/frmMain.h"
#include "server/app/wizard/cWizardManager.h"
#include "server/app/wizard/frmSetupWizard.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/frmHUBServerSettings.h"
#include "tests/support/FixtureStation.h"
#include "tests/support/LargeFontDesktop.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr double kPoints = 16;

// A clock whose times differ in width ("8:48:48 PM", "10:48:48 PM"), as many operators' desktops have: set
// before the application reads the system's locale.
const bool kTwelveHourClock = [] { return ::setenv("LC_ALL", "en_US.UTF-8", 1) == 0; }();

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

// The cell shows its text whole once the list is scrolled to it: its column is as wide as the text and the
// cell's margins, and on the screen its ink neither ends in "..." nor touches the cell's right edge.
void expectCellWhole(QTreeWidget* list, QTreeWidgetItem* row, int column) {
    const std::string name =
        "column " + std::to_string(column) + " \"" + row->text(column).toStdString() + "\"";
    const QModelIndex index = list->indexFromItem(row, column);
    list->scrollTo(index);
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    EXPECT_GE(list->header()->sectionSize(column),
              list->fontMetrics().horizontalAdvance(row->text(column)) + margins)
        << name;
    const QRect cell = list->visualRect(index);
    ASSERT_TRUE(list->viewport()->rect().contains(cell)) << name << " cannot be seen whole";
    const QImage pixels = ScreenPixels(list->viewport()).copy(cell);
    EXPECT_FALSE(EndsInThreeDots(pixels, 160)) << name;
    const QRect ink = InkBox(pixels, 160);
    EXPECT_FALSE(ink.isEmpty()) << name;
    EXPECT_LT(ink.right(), cell.width() - 1) << name;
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

// The size estimate's one useful line, what the range needs and what the cache folder has, shows whole after
// a real scan: on the screen its light text ends inside the label, above and below, with the title whole
// beside the title bar's buttons.
TEST_F(LargeFont, TheSeedSizeEstimateShowsItsWholeResult) {
    FixtureStation station;
    const FixtureStation::Objects objects = station.open();
    gPlayoutAudio = objects.playout;
    struct Release {
        ~Release() { gPlayoutAudio.reset(); }
    } release;
    cHUBServerSettings settings;
    settings.CacheFolder = folder.path();
    settings.SongFormat(cHUBServerSettings::defaultDownloadFormat());
    frmCacheSeedCalc calc;
    calc.StartCart = "1001";
    calc.EndCart = "9999";
    calc.Settings = &settings;
    calc.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calc));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calc.okShown() || calc.failShown(); }, kPatienceMs));
    QApplication::processEvents();
    QLabel* result = calc.lblDiskSpace();
    ASSERT_NE(result->text().indexOf("available"), -1) << result->text().toStdString();
    EXPECT_EQ(joined(CutTexts(&calc)), "");
    // White text on blue in a white box: the text's pixels are those near white inside the box's line.
    const QImage pixels = ScreenPixels(result).convertToFormat(QImage::Format_RGB32);
    const int line = result->frameWidth();
    int top = pixels.height(), bottom = -1;
    for (int y = line; y < pixels.height() - line; ++y) {
        for (int x = line; x < pixels.width() - line; ++x) {
            if (qGray(pixels.pixel(x, y)) > 235) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(bottom, top) << "no text on the screen";
    EXPECT_GT(top, line) << "the text is cut at the top";
    EXPECT_LT(bottom, pixels.height() - line - 1) << "the text is cut at the bottom";
    // Every line the text takes at the label's width is there: the light pixels span all but a line's
    // leading of the laid-out height.
    const QFontMetrics metrics(result->font());
    const QRect laidOut =
        metrics.boundingRect(result->contentsRect(), Qt::TextWordWrap, result->text().remove('\r'));
    EXPECT_GE(bottom - top + 1, laidOut.height() - metrics.lineSpacing()) << "a line is missing";
    EXPECT_GE(calc.width(), TitleBarWidth(calc)) << "the title bar cuts the title";
    expectFitsSmallScreen(&calc);
    SaveScreenshot(&calc, "seed-size");
    calc.close();
}

// A box with a short message ("Cache Cleared") is wide enough for the title bar to show the program's title
// beside its buttons, and shows its text whole.
TEST_F(LargeFont, AShortMessageBoxLeavesItsTitleWhole) {
    int width = 0;
    int needed = 0;
    std::string cut = "never shown";
    WhenModal([&](QWidget* box) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        width = box->width();
        needed = TitleBarWidth(*box);
        cut = joined(CutTexts(box));
        SaveScreenshot(box, "cache-cleared");
        static_cast<QDialog*>(box)->accept();
    });
    QtMessageBoxPresenter().present("Cache Cleared", MsgBoxStyle::vbInformation, "TavonaHub3");
    EXPECT_GE(width, needed);
    EXPECT_EQ(cut, "");
}

// The history's time and the picker's reference, title and artist show whole; the history's event column
// keeps the width the time leaves.
TEST_F(LargeFont, TheHistoryAndThePickerColumnsShowALongRowsText) {
    {
        ASSERT_TRUE(kTwelveHourClock);
        frmMain window;
        window.prepareHistoryAndUser();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.AddToHistory("User presenter's attempt to log in failed: 1024");
        QTreeWidget* list = window.lvwHistory();
        // The widest time the clock writes: two digits of month, day and hour.
        const QDateTime widest(QDate(2000, 12, 28), QTime(22, 48, 48));
        auto* row = new QTreeWidgetItem(
            list, {QString::fromStdString(HistoryWriter::generalDate(widest)), "Command Status: Listening"});
        // A resize lays the window out again, as the operator's own would.
        window.resize(window.size() + QSize(1, 0));
        QApplication::processEvents();
        expectCellWhole(list, list->topLevelItem(0), 0);
        expectCellWhole(list, row, 0);
        EXPECT_GE(list->header()->sectionPosition(1) + list->header()->sectionSize(1),
                  list->viewport()->width())
            << "the event column keeps the rest";
        SaveScreenshot(&window, "main-history");
    }
    {
        frmAudioBrowser picker;
        picker.ctlBrowser()->Initialise();
        auto* list = picker.findChild<QTreeWidget*>("lstItems");
        auto* row = new QTreeWidgetItem(
            list, {"10001", "Late Train Northbound (Extended Mix)", "The Harbour Lights Orchestra"});
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        for (int column = 0; column < 3; ++column) {
            expectCellWhole(list, row, column);
        }
        // The search box's placeholder shows whole at the window's narrowest: Qt ends a cut one in "...",
        // which its last letters show (they have no descenders, which the dots are told apart by).
        picker.resize(picker.minimumSize());
        auto* search = picker.findChild<QLineEdit*>("txtSearch");
        const QImage box = ScreenPixels(search);
        const QImage text = box.copy(box.rect().adjusted(4, 4, -4, -4));
        const QRect ink = InkBox(text, 200);
        ASSERT_FALSE(ink.isEmpty()) << "no placeholder on the screen";
        const int tail = search->fontMetrics().horizontalAdvance("ence");
        EXPECT_FALSE(EndsInThreeDots(text.copy(ink.right() - tail, 0, tail + 1, text.height()), 200))
            << "the placeholder is cut";
        SaveScreenshot(&picker, "picker");
        picker.Unload();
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
