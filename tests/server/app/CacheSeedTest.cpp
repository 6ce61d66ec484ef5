/*
 * Tests the pre-seeding of the audio cache from the menu down: the main window's walk over a range
 * of references, the dialog that asks for the range, its disk space estimate and its audio picker.
 * Modal dialogs block the line that opens them, so the steps to carry out inside are queued with
 * WhenModal beforehand, and many results are copied into locals and checked after closing. A walk
 * also blocks its caller but lets events through, so a timer can inspect or end it midway. The
 * fixture loads the main window on a temporary station and unloads it after the test.
 */
#include "tests/server/app/AppTestSupport.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/QtAudioBrowser.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/app/CacheSeedWalk.h"
#include "server/app/frmAudioBrowser.h"
#include "server/app/frmCacheSeed.h"
#include "server/app/frmCacheSeedCalc.h"
#include "server/app/frmMain.h"
#include "server/settings/cHUBServerSettings.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

void click(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(name);
    // A failed assertion leaves only this helper: the test is marked as failed, but its caller
    // goes on.
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

void typeInto(QLineEdit* box, const QString& text) {
    for (const QChar c : text) {
        // Sends the characters one by one as key presses, since setText would bypass the filtering
        // of typed input. The key code is 0 because the text alone matters here.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

// The rows come top to bottom, and the tests below count on the latest entry being the last.
std::vector<std::string> historyTexts(frmMain& window) {
    std::vector<std::string> rows;
    for (int i = 0; i < window.lvwHistory()->topLevelItemCount(); ++i) {
        rows.push_back(window.lvwHistory()->topLevelItem(i)->text(1).toStdString());
    }
    return rows;
}

class CacheSeed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.Form_Load());
        // Drops prompts from loading, so that tests can compare the whole list with just their
        // own.
        app.boxes->prompts.clear();
    }
    // Also runs after the two mid-run exit tests, whose window is unloaded by then, so Form_Unload
    // must bear a second call.
    void TearDown() override { window.Form_Unload(); }

    QAction* action(const char* name) { return window.findChild<QAction*>(name); }
    // Opens the pre-seed from the menu with the range typed and OK pressed.
    void seedFromMenu(const QString& start, const QString& end, bool clear = false) {
        WhenModal<frmCacheSeed>([=](frmCacheSeed& dialog) {
            dialog.txtStartRef()->setText(start);
            dialog.txtEndRef()->setText(end);
            dialog.chkForceReCache()->setChecked(clear);
            click(&dialog, "cmdSeed");
        });
        // Returns only when the dialog has closed and the walk has ended, so callers can check the
        // outcome on the next line. This is also why the dialog's steps are queued above.
        action("mnuPreseedCache")->trigger();
    }
    // Calls fn once, at the first moment a walk is running.
    void duringRun(std::function<void()> fn) {
        // Belongs to the window, so a timer that never sees a walk goes when the window does.
        auto* timer = new QTimer(&window);
        timer->setInterval(1);
        QObject::connect(timer, &QTimer::timeout, [this, timer, fn] {
            if (window.preSeed()) {
                // Stopped before fn is called, because fn may let events run, and another tick
                // would then call it a second time.
                timer->stop();
                timer->deleteLater();
                fn();
            }
        });
        timer->start();
    }
    // The cached name comes from the title of the item's audio file and not from the reference, so
    // this needs the global playout object to be alive.
    std::string cachedIntro(const std::string& ref) {
        return window.ServerSettings->CacheFolder + "/" +
               FileUtility.FileTitleOf(gPlayoutAudio->AudioFilePath(ref, 0)) + "_intro.wma";
    }

    void endMidRun(bool signal);

    // Declared before the window, so that the settings and globals are there when the window is
    // built and outlive it.
    AppStation app;
    frmMain window;
};

// Menu entries that must be off while a walk runs. The first test expects exactly four answers, so
// a change to this list means changing its count too.
const char* const kGuarded[] = {"mnuPreseedCache", "mnuToolsClearCache", "mnuClipdeckFileLocations",
                                "mnuProgramSettings"};

TEST_F(CacheSeed, TheMenuRunsTheRangeWithTheProgressRowAndTheEntriesOff) {
    std::vector<bool> enabledDuring;
    bool rowShown = false;
    std::string caption, tip;
    QString shown;
    bool fits = false;
    duringRun([&] {
        for (const char* name : kGuarded) {
            enabledDuring.push_back(action(name)->isEnabled());
        }
        rowShown = window.ProgressRowOpen && window.findChild<QPushButton*>("cmdCancel")->isVisible();
        caption = window.currentFileCaption();
        // A narrow window: the caption shows what fits, cut at a word and saying so; hovering shows it whole.
        window.resize(300, window.height());
        // Lets the new width reach the label before its text is read. This runs events inside the
        // walk, which duringRun allows for by stopping its timer first.
        QCoreApplication::processEvents();
        const auto* label = window.findChild<QLabel*>("lblCurrentFile");
        shown = label->text();
        fits = label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width();
        tip = label->toolTip().toStdString();
    });
    seedFromMenu("1001", "1002");
    // An empty list would not match, so this also proves that the check ran during a walk.
    EXPECT_EQ(enabledDuring, std::vector<bool>(4, false));
    EXPECT_TRUE(rowShown);
    // Compares the start only and leaves the last digit open, as either 1001 or 1002 may be in
    // progress at that moment.
    EXPECT_EQ(caption.rfind("Pre-seeding Cart range 1001 to 1002: Currently caching 100", 0), 0u) << caption;
    EXPECT_TRUE(fits) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
    // Without the dots, the kept text must be followed by a space in the full caption.
    // "Pre-seeding Cart" would pass, while "Pre-seeding Car" would fail because a "t" comes next.
    const QString kept = shown.chopped(3);
    EXPECT_TRUE(QString::fromStdString(caption).startsWith(kept + " "))
        << "cut at a word: " << shown.toStdString();
    EXPECT_EQ(tip, caption);
    for (const char* name : kGuarded) {
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(window.ProgressRowOpen);
    EXPECT_TRUE(FileUtility.FileExists(cachedIntro("1001")));
    EXPECT_TRUE(FileUtility.FileExists(cachedIntro("1002")));
    const auto rows = historyTexts(window);
    ASSERT_GE(rows.size(), 2u);
    // The start and completion entries must be neighbours, with nothing logged in between.
    EXPECT_EQ(rows[rows.size() - 2], "Pre-seeding Audio Cache");
    EXPECT_EQ(rows.back(), "Pre-seeding Audio Cache - Completed");
    EXPECT_EQ(app.boxes->prompts, std::vector<std::string>{"Pre-Seed Complete."});
    EXPECT_EQ(window.progressPercent(), 100);
}

TEST_F(CacheSeed, CancelButtonStopsTheRun) {
    duringRun([&] { click(&window, "cmdCancel"); });
    seedFromMenu("1001", "1008");
    EXPECT_EQ(historyTexts(window).back(), "Pre-seeding Audio Cache - Cancelled");
    EXPECT_EQ(app.boxes->prompts, std::vector<std::string>{"Pre-Seed Cancelled"});
    // The last reference of the range has no cached intro, which shows that the walk stopped
    // before its end.
    EXPECT_FALSE(FileUtility.FileExists(cachedIntro("1008")));
    EXPECT_FALSE(window.isUnloaded());
}

// Exit from the window, or a signal's orderly unload, while a walk runs.
void CacheSeed::endMidRun(bool signal) {
    const std::string lastItem = cachedIntro("1008");
    // Stays -1 unless Ended is called, so the later check for 0 also proves that the call came.
    int ended = -1;
    window.Ended = [&](int code) { ended = code; };
    // Starts as true so that the test fails if no walk was ever seen running.
    bool unloadedDuringWalk = true;
    duringRun([&] {
        if (signal) {
            window.requestUnload();
        } else {
            window.close();
        }
        // The walk is still on the call stack here, so the window may only note the request.
        // Unloading now would pull the window from under the code that is running in it.
        unloadedDuringWalk = window.isUnloaded();
    });
    window.PreSeedCache("1001", "1008", true);
    EXPECT_FALSE(unloadedDuringWalk);
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_EQ(ended, 0);
    // An exit ends the walk without the message box that the Cancel button brings up.
    EXPECT_TRUE(app.boxes->prompts.empty());
    EXPECT_FALSE(FileUtility.FileExists(lastItem));
}

TEST_F(CacheSeed, ExitMidRunUnloadsOnceTheWalkHasReturned) {
    endMidRun(false);
}

TEST_F(CacheSeed, SignalMidRunUnloadsOnceTheWalkHasReturned) {
    endMidRun(true);
}

TEST_F(CacheSeed, DialogFiltersRemembersAndCancels) {
    // One dialog object is opened three times, because what it carries over from one opening to
    // the next is being tested.
    frmCacheSeed dialog(&window);
    dialog.Settings = window.ServerSettings.get();
    WhenModal([&](QWidget*) {
        // 9999 references: four digits, letters dropped.
        EXPECT_EQ(dialog.txtStartRef()->maxLength(), 4);
        EXPECT_EQ(dialog.txtStartRef()->text(), "1");
        EXPECT_EQ(dialog.txtEndRef()->text(), "9999");
        dialog.txtStartRef()->clear();
        // The letters and the hyphen drop out, leaving 1, 0, 0 and 3, which just fill the four
        // places.
        typeInto(dialog.txtStartRef(), "1a0b0-3x");
        EXPECT_EQ(dialog.txtStartRef()->text(), "1003");
        // 1002 lies before the start of 1003, so the first OK must bring the prompt and leave the
        // dialog open for correction.
        dialog.txtEndRef()->setText("1002");
        click(&dialog, "cmdSeed");
        EXPECT_EQ(app.boxes->prompts.back(), "The Start Reference must be before the End Reference!");
        EXPECT_TRUE(dialog.isVisible());
        dialog.txtEndRef()->setText("1005");
        dialog.chkForceReCache()->setChecked(true);
        click(&dialog, "cmdSeed");
    });
    dialog.exec();
    EXPECT_EQ(dialog.StartCart, "1003");
    EXPECT_EQ(dialog.EndCart, "1005");
    EXPECT_TRUE(dialog.DeleteExistingCache);

    // The next opening proposes that range; the close box counts as Cancel.
    WhenModal([&](QWidget*) {
        EXPECT_EQ(dialog.txtStartRef()->text(), "1003");
        EXPECT_EQ(dialog.txtEndRef()->text(), "1005");
        dialog.close();
    });
    dialog.exec();
    // An empty start is how a caller recognises a cancelled dialog.
    EXPECT_EQ(dialog.StartCart, "");
    // The picker exists while the dialog is open, as the picker test below relies on, and is gone
    // once it has closed.
    EXPECT_EQ(dialog.audioBrowser(), nullptr);

    // After a Cancel the store's first and last references.
    WhenModal([&](QWidget*) {
        EXPECT_EQ(dialog.txtStartRef()->text(), "1");
        EXPECT_EQ(dialog.txtEndRef()->text(), "9999");
        click(&dialog, "cmdClose");
    });
    dialog.exec();
    EXPECT_EQ(dialog.StartCart, "");
}

// Enter presses the button that has the focus: Cancel reached by Tab cancels, Browse and Calculate open their
// windows and leave the dialog open; from a reference box Enter is OK's.
TEST_F(CacheSeed, EnterPressesTheFocusedButton) {
    // An empty opens marks a control whose Enter ends the dialog. For the two that open a window,
    // Rejected comes from the Cancel pressed afterwards.
    const struct {
        const char* focused;
        const char* opens; // the name of the window the button opens
        int result;
    } cases[] = {{"cmdClose", "", QDialog::Rejected},
                 {"cmdBrowseStart", "frmAudioBrowser", QDialog::Rejected},
                 {"cmdCalcDiskSpace", "frmCacheSeedCalc", QDialog::Rejected},
                 {"txtEndRef", "", QDialog::Accepted}};
    for (const auto& c : cases) {
        frmCacheSeed dialog(&window);
        dialog.Settings = window.ServerSettings.get();
        std::string opened;
        bool leftOpen = false;
        WhenModal([&](QWidget*) {
            ASSERT_TRUE(TabTo(&dialog, dialog.findChild<QWidget*>(c.focused))) << c.focused;
            if (*c.opens) {
                // Queued before Enter is pressed, since that key press doesn't return until the
                // opened window has been closed.
                WhenModal([&](QWidget* other) {
                    opened = other->objectName().toStdString();
                    other->close();
                });
            }
            PressKeys(&dialog, {Qt::Key_Return});
            leftOpen = dialog.isVisible();
            if (leftOpen) {
                click(&dialog, "cmdClose");
            }
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.focused;
        EXPECT_EQ(opened, c.opens) << c.focused;
        EXPECT_EQ(leftOpen, *c.opens != 0) << c.focused;
        // Accepting passes on the proposed 9999 untouched; a cancelled dialog leaves the end
        // empty.
        EXPECT_EQ(dialog.EndCart, c.result == QDialog::Accepted ? "9999" : "") << c.focused;
    }
}

TEST_F(CacheSeed, TheEstimateCountsWholeIntroAndExtroTime) {
    // Gives three items known times. 1004 is also in the range asked for below, but the expected
    // total has no share for it.
    for (const char* ref : {"1001", "1002", "1003"}) {
        auto item = gPlayoutAudio->GetHDItem(ref, 1);
        item->Length = 180;
        item->Intro = 10;
        item->Extro = 170;
        ASSERT_EQ(gPlayoutAudio->SaveHDItem(ref, item, 1, true, false), 0);
    }
    window.ServerSettings->SongFormat()->BitRate(64);
    frmCacheSeedCalc calc(&window);
    calc.StartCart = "1001";
    calc.EndCart = "1004";
    calc.Settings = window.ServerSettings.get();
    std::string shown;
    bool ok = false;
    // The scan runs once the dialog shows and lets the event loop run on its way: its result is in when a
    // picture other than the searching one shows.
    QElapsedTimer scanning;
    scanning.start();
    // Looks again every 5 ms until a result picture shows or the patience runs out. The function
    // refers to itself and to locals by reference, which holds because exec returns before they go
    // out of scope.
    std::function<void()> readWhenScanned = [&] {
        if (!calc.okShown() && !calc.failShown() && !scanning.hasExpired(kPatienceMs)) {
            QTimer::singleShot(5, &calc, readWhenScanned);
            return;
        }
        shown = calc.lblDiskSpace()->text().toStdString();
        ok = calc.okShown() && !calc.failShown();
        // Closes after a timeout as well, so exec returns and the test fails on the text instead
        // of hanging.
        calc.close();
    };
    WhenModal([&](QWidget*) { readWhenScanned(); });
    calc.exec();
    // 64 kbit/s is 8000 bytes a second; three items at 200 seconds each make 3 * 200 * 8000 =
    // 4,800,000 bytes before formatting.
    const std::string needed = GeneralUtility.FormatSize(3 * 200.0 * 8000, 5, 1);
    // Only the start is compared, because the free space named after it depends on the machine.
    EXPECT_EQ(shown.rfind("You need " + needed + " free to seed this cart range\r\n\r\nThere is ", 0), 0u)
        << shown;
    EXPECT_TRUE(ok);
}

TEST_F(CacheSeed, PickerCancelsKeepingTheValueAndChoosesIntoTheBox) {
    frmCacheSeed dialog(&window);
    dialog.Settings = window.ServerSettings.get();
    frmAudioBrowser* first = nullptr;
    QString afterEsc, afterCloseBox, afterChoice, caption, hintShown;
    bool hintInLayout1 = true;
    int width1 = 0, height1 = 0, height2 = 0;
    WhenModal([&](QWidget*) {
        first = dialog.audioBrowser();
        ASSERT_NE(first, nullptr);
        // A value already in the box lets the two cancelled pickers below show that they leave it
        // alone.
        dialog.txtStartRef()->setText("1002");
        // Esc anywhere in the picker.
        WhenModal([&](QWidget* picker) {
            caption = picker->windowTitle();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Sent to the item list and not to the window, to show that Esc works from a child
            // that could have the focus.
            QApplication::sendEvent(first->findChild<QTreeWidget*>("lstItems"), &esc);
        });
        dialog.cmdBrowseStart_Click();
        afterEsc = dialog.txtStartRef()->text();
        EXPECT_TRUE(first->Cancelled);
        // The close box.
        WhenModal([&](QWidget* picker) {
            // The layout the picker opens in has no Choose button, so it says how to choose.
            const auto* hint = picker->findChild<QLabel*>("lblChooseHint");
            hintShown = hint->isVisible() ? hint->text() : QString();
            first->ctlBrowser()->setLayout(1);
            hintInLayout1 = hint->isVisible();
            width1 = picker->width();
            height1 = picker->height();
            first->ctlBrowser()->setLayout(2);
            height2 = picker->height();
            picker->close();
        });
        dialog.cmdBrowseStart_Click();
        afterCloseBox = dialog.txtStartRef()->text();
        // Browsing again reuses the same picker, so the pointer taken at the start stays good for
        // the whole session.
        EXPECT_EQ(dialog.audioBrowser(), first);
        // A choice.
        WhenModal([&](QWidget*) {
            // Makes 1005 the current item, which the Choose button then hands to the end box,
            // because the picker was opened from there.
            first->HDReference("1005");
            click(first, "cmdChoose");
        });
        dialog.cmdBrowseEnd_Click();
        afterChoice = dialog.txtEndRef()->text();
        click(&dialog, "cmdClose");
    });
    dialog.exec();
    EXPECT_EQ(caption, "Audio Browser");
    EXPECT_EQ(afterEsc, "1002");
    EXPECT_EQ(afterCloseBox, "1002");
    EXPECT_EQ(afterChoice, "1005");
    EXPECT_EQ(hintShown, "Double-click an item or press Enter to choose it.");
    EXPECT_FALSE(hintInLayout1) << "layout 1 has its Choose button";
    // 10950 x 9000 twips, then 7060 twips high.
    EXPECT_EQ(width1, 730);
    // 15 twips make a pixel here: 9000 / 15 is 600, and 7060 / 15 is 470.67, which rounds to 471.
    EXPECT_EQ(height1, 600);
    EXPECT_EQ(height2, 471);
}

// Enter in the picker's search box chooses, as its hint says: the current item while the search shows it,
// else the first item the search shows. No layout button is the window's default.
TEST_F(CacheSeed, EnterInThePickersSearchChoosesAnItem) {
    // "Hearts" still shows 1005, so the current item wins. "Copper" hides it, and 1004 is chosen
    // as the first item left.
    const struct {
        const char* name;
        const char* current;
        const char* search;
        const char* chosen;
    } cases[] = {{"no current item", "", "Late Train", "1003"},
                 {"the current item shown", "1005", "Hearts", "1005"},
                 {"the current item searched away", "1005", "Copper", "1004"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmCacheSeed dialog(&window);
        dialog.Settings = window.ServerSettings.get();
        // Starts as true, and the layout as 0, so both checks fail if the picker never opened.
        bool cancelled = true;
        int32_t layout = 0;
        WhenModal([&](QWidget*) {
            WhenModal([&](QWidget* picker) {
                frmAudioBrowser* browser = dialog.audioBrowser();
                if (*c.current) {
                    browser->HDReference(c.current);
                }
                auto* search = picker->findChild<QLineEdit*>("txtSearch");
                // A real click gives the box the focus, so the typing and Enter take the same path
                // as a user's.
                RealClick(search, QPoint(5, 5));
                QTest::keyClicks(search, c.search);
                PressKeys(picker, {Qt::Key_Return});
                cancelled = browser->Cancelled;
                layout = browser->ctlBrowser()->Layout();
                // Still open only if Enter chose nothing. Closing it lets the blocked browse call
                // return, and the checks below report the failure.
                if (picker->isVisible()) {
                    picker->close();
                }
            });
            dialog.cmdBrowseStart_Click();
            click(&dialog, "cmdClose");
        });
        dialog.exec();
        EXPECT_FALSE(cancelled);
        // The picker opens in layout 2, so another number means that Enter pressed a layout
        // button.
        EXPECT_EQ(layout, 2) << "a layout button took Enter";
        EXPECT_EQ(dialog.txtStartRef()->text().toStdString(), c.chosen);
    }
}

// The title gets the room the reference and the artist leave, so a long title shows whole while the artist
// fits; switching layouts changes the shown picker's size about its centre.
TEST_F(CacheSeed, PickerShowsTitlesWholeAndResizesAboutItsCentre) {
    frmAudioBrowser picker;
    picker.ctlBrowser()->Initialise();
    auto* list = picker.findChild<QTreeWidget*>("lstItems");
    // Put into the list by hand, with a long title beside a short artist, so that the columns have
    // to share the width unevenly.
    auto* row = new QTreeWidgetItem(list, {"1001", "Late Train Northbound", "Amy"});
    picker.show();
    picker.move(300, 200);
    QApplication::processEvents();
    // The text and the cell's margins on both sides.
    EXPECT_GE(list->header()->sectionSize(1), list->fontMetrics().horizontalAdvance(row->text(1)) + 12)
        << "the title shows whole";
    EXPECT_LT(list->header()->sectionSize(2), list->header()->sectionSize(1));

    // Starts from layout 2, so with this order each click is a real change of layout.
    for (const char* layout : {"cmdLayout1", "cmdLayout3", "cmdLayout2"}) {
        SCOPED_TRACE(layout);
        // Taken anew for each switch, so that rounding in one doesn't count against the next.
        const QPoint centre = picker.geometry().center();
        QTest::mouseClick(picker.findChild<QPushButton*>(layout), Qt::LeftButton);
        QApplication::processEvents();
        // Allows two pixels in all, since halving an odd difference in width or height can shift
        // the centre slightly.
        EXPECT_LE((picker.geometry().center() - centre).manhattanLength(), 2);
    }
    picker.Unload();
}

TEST_F(CacheSeed, PickerCaptionFollowsTheDescription) {
    frmAudioBrowser picker;
    picker.description("Choose the first cart");
    EXPECT_EQ(picker.windowTitle(), "Choose the first cart");
    EXPECT_EQ(picker.description(), "Choose the first cart");
    // An empty description brings back the default caption and doesn't leave the title bar blank.
    picker.description("");
    EXPECT_EQ(picker.windowTitle(), "Audio Browser");
}

} // namespace
