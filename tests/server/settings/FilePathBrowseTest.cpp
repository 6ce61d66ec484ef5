/*
 * Drives a uFilePathBrowse control as its user and its host form would, and checks its layout,
 * dialogs, change signals, colours and stored properties. The fixture shows a new control for each
 * test, counts its Changed signals, and puts a handler in place of the real dialogs that records
 * each request and returns answer. A test therefore sets answer first, triggers the browse, then
 * looks at requests and FilePath.
 */
#include "platform/controlhost/cPropertyBag.h"
#include "platform/utility/cDialogUtility.h"
#include "platform/utility/cFileUtility.h"
#include "server/settings/uFilePathBrowse.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Red is in the lowest byte and blue in the third: 0xFFC0C0 gives red 0xC0, green 0xC0 and blue
// 0xFF.
QColor colourOf(int rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

class FilePathBrowse : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application must exist before any widget is made. That is why control is an
        // optional filled here and not a plain member, which would be built before SetUp runs.
        ensureQtApp(true);
        control.emplace();
        control->resize(320, 91);
        control->show();
        // Connected after the control is built and shown, so changes counts only what a test
        // causes.
        QObject::connect(&*control, &uFilePathBrowse::Changed, [this] { ++changes; });
        cDialogUtility::setHandler([this](const cDialogUtility::Request& r) {
            requests.push_back(r);
            return answer;
        });
    }
    // The handler is static and captures this, so it has to go before the fixture does.
    void TearDown() override { cDialogUtility::setHandler(nullptr); }

    // These three look the children up by object name and give null if none matches, so a child
    // renamed in the control must be renamed here too.
    QLabel* label() { return control->findChild<QLabel*>("lblCaption"); }
    QLineEdit* text() { return control->findChild<QLineEdit*>("txtPath"); }
    QToolButton* button() { return control->findChild<QToolButton*>("cmdBrowse"); }

    std::optional<uFilePathBrowse> control;
    std::vector<cDialogUtility::Request> requests;
    // What the handler returns for the next dialog; an empty text stands for a cancelled one.
    std::string answer;
    int changes = 0;
};

TEST_F(FilePathBrowse, StartsAsAFileOpenerAskingForAFilename) {
    // Orientation 1 puts the caption above the box and 0 puts it to the left. BrowserType 0 opens
    // a file, 1 saves one and 2 picks a folder.
    EXPECT_EQ(control->Orientation(), 1);
    EXPECT_EQ(control->BrowserType(), 0);
    EXPECT_EQ(control->Caption(), "Please enter a filename");
    EXPECT_TRUE(control->Enabled());
}

TEST_F(FilePathBrowse, CaptionAboveLaysTheBoxUnderItAndTheButtonBeside) {
    control->Caption("Audio Cache Folder:");
    control->Orientation(1);
    EXPECT_EQ(label()->pos(), QPoint(0, 0));
    EXPECT_GT(label()->width(), 0);
    EXPECT_EQ(text()->x(), 0);
    // A pixel is 15 twips here, so 30 twips are 2 pixels, and the button's 345 x 330 twips are 23
    // x 22.
    EXPECT_EQ(text()->y(), label()->height() + 2) << "30 twips below the caption";
    // At a width of 320 the box gets 320 - 23 - 2 = 295 pixels. The button then starts at 297 and
    // ends exactly at the control's right edge.
    EXPECT_EQ(text()->width(), control->width() - button()->width() - 2);
    EXPECT_EQ(button()->pos(), QPoint(text()->x() + text()->width() + 2, text()->y()));
    EXPECT_EQ(button()->size(), QSize(23, 22)) << "345 x 330 twips";

    control->resize(500, 91);
    EXPECT_EQ(text()->width(), 500 - button()->width() - 2) << "a resize lays out again";
}

TEST_F(FilePathBrowse, CaptionLeftPutsTheBoxAfterItWithAGap) {
    struct Case {
        const char* caption;
        int gap;
    };
    // The gap of 8 belongs to the caption: with an empty caption it goes too, and the box starts
    // at 0.
    for (const Case c : {Case{"Store Log Files here:", 8}, Case{"", 0}}) {
        SCOPED_TRACE(c.caption);
        control->Caption(c.caption);
        control->Orientation(0);
        EXPECT_EQ(label()->pos(), QPoint(0, 3)) << "45 twips down";
        if (*c.caption == '\0') {
            EXPECT_EQ(label()->width(), 0);
        }
        const int left = label()->width() + c.gap;
        EXPECT_EQ(text()->pos(), QPoint(left, 0));
        // This layout takes off 4 where the other takes off 2, yet the button still follows the
        // box by 2. With no caption and a 23-pixel button in a width of 320, the box is 293 wide
        // and the button ends at 318, leaving 2 pixels free on the right.
        EXPECT_EQ(text()->width(), control->width() - button()->width() - left - 4);
        EXPECT_EQ(button()->pos(), QPoint(text()->x() + text()->width() + 2, 0));
    }
}

TEST_F(FilePathBrowse, FolderBrowserTakesWhatTheHostChangesAndReportsTheChoice) {
    TempFolder folder;
    control->BrowserType(2);
    control->FilePath("/old/path");
    // Setting the path has already signalled, so the count starts again before the browse.
    changes = 0;
    // The signal passes references, so what the slot writes is what the control reads once the
    // signal returns. The values that arrive are the control's own defaults.
    auto connection = QObject::connect(&*control, &uFilePathBrowse::GetFolderBrowserInfo,
                                       [&](bool& newStyle, std::string& title, std::string& initDir) {
                                           EXPECT_TRUE(newStyle);
                                           EXPECT_EQ(title, "Select a folder...");
                                           EXPECT_EQ(initDir, "/old/path");
                                           title = "Pick the cache";
                                           initDir = folder.path();
                                       });
    // This folder is never created: the control takes the dialog's answer as it stands.
    answer = folder.path() + "/chosen";
    control->browse();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, cDialogUtility::Kind::Folder);
    EXPECT_EQ(requests[0].title, "Pick the cache");
    EXPECT_EQ(requests[0].startFolder, folder.path());
    EXPECT_EQ(control->FilePath(), answer);
    EXPECT_GE(changes, 1);

    // The slot expects the old path as the starting folder, but the control now holds the chosen
    // one, so the slot must go before the second browse.
    QObject::disconnect(connection);
    answer.clear();
    changes = 0;
    control->browse();
    EXPECT_EQ(control->FilePath(), folder.path() + "/chosen") << "a cancelled dialog keeps the path";
    EXPECT_EQ(changes, 0);
}

TEST_F(FilePathBrowse, FileBrowsersOfferEveryFileFromThePathsFolder) {
    TempFolder folder;
    const std::string current = folder.path() + "/hub.log";
    struct Case {
        int32_t type;
        cDialogUtility::Kind kind;
        const char* title;
    };
    for (const Case c : {Case{0, cDialogUtility::Kind::Open, "Select a file to open..."},
                         Case{1, cDialogUtility::Kind::Save, "Select a file to save..."}}) {
        SCOPED_TRACE(c.type);
        // Both cases use the same control, so the first one's request must not be counted in the
        // second.
        requests.clear();
        control->BrowserType(c.type);
        control->FilePath(current);
        int32_t seenFlags = 0;
        auto connection = QObject::connect(&*control, &uFilePathBrowse::GetFileBrowserInfo,
                                           [&](std::string& title, std::string& defExt, std::string& filter,
                                               int32_t& flags, std::string& initFile, std::string& initDir) {
                                               EXPECT_EQ(title, c.title);
                                               EXPECT_EQ(defExt, "");
                                               // The explicit length keeps the embedded NULs: 15
                                               // characters and a NUL, then 3 characters and a NUL,
                                               // make 20.
                                               EXPECT_EQ(filter, std::string("All Files (*.*)\0*.*\0", 20));
                                               EXPECT_EQ(initFile, current);
                                               EXPECT_EQ(initDir, FileUtility.DialogStartFolder(current));
                                               // Copied before the slot adds its own bit, so the
                                               // check further down sees the control's default
                                               // flags.
                                               seenFlags = flags;
                                               defExt = "log";
                                               flags |= 0x200;
                                           });
        answer = folder.path() + "/other.log";
        control->browse();
        QObject::disconnect(connection);
        EXPECT_EQ(seenFlags, 0x80000);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, c.kind);
        EXPECT_EQ(requests[0].defaultExtension, "log");
        EXPECT_EQ(requests[0].initialFile, current);
        EXPECT_EQ(control->FilePath(), answer);
    }
}

// The folder picker opens at the path, or the nearest folder above it that exists, or the home folder; never
// in the working folder.
TEST_F(FilePathBrowse, FolderBrowserStartsAtThePathOrHome) {
    TempFolder folder;
    const char* homeVariable = std::getenv("HOME");
    // An unset and an empty HOME are treated alike, and both give the root folder.
    const std::string home = homeVariable && *homeVariable ? homeVariable : "/";
    const struct {
        std::string path;
        std::string start;
    } cases[] = {
        {folder.path(), folder.path()},
        {folder.path() + "/gone/deeper", folder.path()},
        {"", home},
        {"relative/cache", home},
    };
    control->BrowserType(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        requests.clear();
        control->FilePath(c.path);
        // A real click also covers the path from the button to the browse, which the tests that
        // call browse() directly pass by.
        QTest::mouseClick(button(), Qt::LeftButton);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].startFolder, c.start);
    }
}

TEST_F(FilePathBrowse, UnknownBrowserTypeDoesNothing) {
    control->BrowserType(3);
    control->FilePath("/kept");
    // A dialog opened by mistake would put this into the path, so both checks below would notice
    // it.
    answer = "/never";
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(control->FilePath(), "/kept");
}

TEST_F(FilePathBrowse, ChangedFollowsEveryTextChangeAndOnceMoreForFilePath) {
    control->FilePath("/a");
    EXPECT_EQ(changes, 2) << "the text change and the assignment";
    changes = 0;
    control->FilePath("/a");
    EXPECT_EQ(changes, 1) << "the same text changes nothing but is still reported once";
    changes = 0;
    QTest::keyClicks(text(), "bc");
    // Typing changes the text without going through FilePath, so each of the two keys signals
    // once.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(control->FilePath(), "/abc");
}

TEST_F(FilePathBrowse, FocusSelectsTheWholePath) {
    control->FilePath("/var/hub");
    // Clears any selection already there, so the one checked below can come only from the focus
    // event.
    text()->deselect();
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    // Sent straight to the box, so the test doesn't depend on the window system giving the window
    // the focus.
    QApplication::sendEvent(text(), &focus);
    EXPECT_EQ(text()->selectedText(), "/var/hub");
}

TEST_F(FilePathBrowse, DisablingGreysTheBoxAndEnablingRestoresIt) {
    control->Enabled(false);
    EXPECT_FALSE(control->Enabled());
    EXPECT_FALSE(text()->isEnabled());
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_FALSE(label()->isEnabled());
    EXPECT_EQ(text()->palette().color(QPalette::Disabled, QPalette::Base), colourOf(0xF0F0F0))
        << "button face";
    EXPECT_EQ(text()->palette().color(QPalette::Disabled, QPalette::Text), colourOf(0xA0A0A0)) << "grey text";

    control->Enabled(true);
    EXPECT_TRUE(text()->isEnabled());
    EXPECT_TRUE(button()->isEnabled());
    // The Active group is named outright, so the result doesn't depend on whether the window is
    // the active one.
    EXPECT_EQ(text()->palette().color(QPalette::Active, QPalette::Base), colourOf(0xFFFFFF)) << "window";
    EXPECT_EQ(text()->palette().color(QPalette::Active, QPalette::Text), colourOf(0x000000)) << "window text";
}

TEST_F(FilePathBrowse, PersistsOnlyWhatDiffersFromTheDefaults) {
    cPropertyBag bag;
    // Nothing is written for an empty caption, although a new control starts with a caption text.
    // The caption has to be cleared to bring the count to zero.
    control->Caption("");
    control->WriteProperties(bag);
    EXPECT_EQ(bag.Count(), 0u) << "every property at its default";

    control->Orientation(0);
    control->BrowserType(2);
    control->Caption("Store Log Files here:");
    control->Enabled(false);
    control->BackColour(0x00FFC0C0);
    control->ForeColour(0x000000FF);
    control->FilePath("/not/persisted");
    control->WriteProperties(bag);
    // Seven properties were set and six are stored; the path is the one left out.
    EXPECT_EQ(bag.Count(), 6u);

    uFilePathBrowse copy;
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.Orientation(), 0);
    EXPECT_EQ(copy.BrowserType(), 2);
    EXPECT_EQ(copy.Caption(), "Store Log Files here:");
    EXPECT_FALSE(copy.Enabled());
    EXPECT_EQ(copy.BackColour(), 0x00FFC0C0);
    EXPECT_EQ(copy.ForeColour(), 0x000000FF);
    EXPECT_EQ(copy.FilePath(), "");
    // Shows that the colour read from the bag also reaches the widget's palette, with its red and
    // blue in the right places.
    EXPECT_EQ(copy.palette().color(QPalette::Window), colourOf(0xFFC0C0));
}

} // namespace
