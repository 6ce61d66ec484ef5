#include "tests/server/app/AppTestSupport.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/QtPlayoutDialogs.h"
#include "platform/playout/TavonaSettings.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/app/frmAbout.h"
#include "server/app/frmAudioBrowser.h"
#include "server/app/frmCacheSeed.h"
#include "server/app/frmCacheSeedCalc.h"
#include "server/app/frmMain.h"
#include "server/app/frmPrintPreview.h"
#include "server/app/wizard/cWizardManager.h"
#include "server/app/wizard/frmSetupWizard.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/frmHUBServerSettings.h"
#include "server/settings/uFilePathBrowse.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// The letter that Alt (or, in a menu, the letter alone) takes to the item: the one after a single "&".
QChar mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return {};
}

using Letters = std::map<QChar, QStringList>;

// Each letter that more than one item of one scope takes, with those items.
std::string clashes(const std::string& scope, const Letters& letters) {
    std::string found;
    for (const auto& [letter, texts] : letters) {
        if (texts.size() > 1) {
            found +=
                scope + ": '" + QString(letter).toStdString() + "' " + texts.join(" / ").toStdString() + "\n";
        }
    }
    return found;
}

// The clashes of one window as the operator meets it now: its shown widgets that take a letter (buttons,
// labels with a buddy, group boxes, tabs) and its menu bar share the Alt letters; each menu has its own.
std::string windowClashes(QWidget* window) {
    const std::string name =
        window->windowTitle().toStdString() + " (" + window->objectName().toStdString() + ")";
    Letters letters;
    std::string found;
    const auto add = [&letters](const QString& text) {
        if (const QChar c = mnemonicOf(text); !c.isNull()) {
            letters[c] << text;
        }
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled()) {
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(button->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->buddy()) {
                add(label->text());
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            add(group->title());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i));
            }
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* entry : bar->actions()) {
                if (entry->isVisible()) {
                    add(entry->text());
                }
            }
        }
    }
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        Letters entries;
        for (QAction* entry : menu->actions()) {
            if (entry->isVisible() && !entry->isSeparator()) {
                if (const QChar c = mnemonicOf(entry->text()); !c.isNull()) {
                    entries[c] << entry->text();
                }
            }
        }
        found += clashes(name + " menu " + menu->title().toStdString(), entries);
    }
    return clashes(name, letters) + found;
}

// The clashes of the modal dialog that call opens, taken from inside its loop, which then ends.
std::string modalClashes(const std::function<void()>& call) {
    std::string found = "(no dialog came)";
    WhenModal([&found](QWidget* dialog) {
        found = windowClashes(dialog);
        dialog->close();
    });
    call();
    return found;
}

// Every window of the program and of its setup wizard: no Alt letter (nor letter of a menu) does two things.
TEST(Mnemonics, NoWindowGivesOneLetterTwoItems) {
    AppStation app;
    {
        // The walk sees a clash where there is one: a button and a labelled box on one letter.
        QWidget probe;
        new QPushButton("&Remove", &probe);
        auto* label = new QLabel("Number of audio &references:", &probe);
        label->setBuddy(new QLineEdit(&probe));
        EXPECT_NE(windowClashes(&probe).find("'r' &Remove / Number of audio &references:"), std::string::npos)
            << windowClashes(&probe);
    }
    ASSERT_TRUE(InitialiseTavona({}, false, ProgramRootKey));
    PlayoutDialogs::install(std::make_shared<QtPlayoutDialogs>());
    struct Restore {
        ~Restore() { PlayoutDialogs::install(nullptr); }
    } restore;

    // The wizard, page by page as the operator walks it.
    {
        frmSetupWizard wizard;
        ASSERT_TRUE(wizard.LoadWizard());
        wizard.show();
        wizard.findChild<QLineEdit*>("txtStationName")->setText("Radio Fresh");
        wizard.findChild<QLineEdit*>("txtComputerName")->setText("Studio 1");
        wizard.findChild<QRadioButton*>("optOnAirExclusive")->setChecked(true);
        // The welcome page and the four pages up to the summary (Next there would finish).
        for (int page = 0; page <= 4; ++page) {
            SCOPED_TRACE("wizard page " + std::to_string(page));
            QApplication::processEvents();
            EXPECT_EQ(windowClashes(&wizard), "");
            if (page < 4) {
                wizard.Wizard()->nextButton()->click();
            }
        }
        EXPECT_EQ(wizard.Wizard()->CurrentPage()->PageNumber(), frmSetupWizard::kPageSummary);
        wizard.hide();
    }

    const auto shown = [](QWidget& window) {
        window.show();
        QApplication::processEvents();
        const std::string found = windowClashes(&window);
        window.hide();
        return found;
    };
    const struct {
        const char* name;
        std::function<std::string()> clashes;
    } windows[] = {
        {"main window",
         [&] {
             frmMain window;
             return shown(window);
         }},
        {"settings",
         [&] {
             frmHUBServerSettings window;
             return shown(window);
         }},
        {"about",
         [&] {
             frmAbout window;
             return shown(window);
         }},
        {"update viewer",
         [&] {
             frmPrintPreview window;
             return shown(window);
         }},
        {"pre-seed",
         [&] {
             frmCacheSeed window;
             return shown(window);
         }},
        {"pre-seed size",
         [&] {
             frmCacheSeedCalc window;
             return shown(window);
         }},
        {"audio picker",
         [&] {
             frmAudioBrowser window;
             return shown(window);
         }},
        {"first profile", [] { return modalClashes([] { QtPlayoutDialogs().chooseProfile({}); }); }},
        {"Tavona Settings",
         [] {
             return modalClashes([] {
                 TavonaSettings settings;
                 QtPlayoutDialogs().editLibrarySettings(settings);
             });
         }},
        {"Clipdeck Locations",
         [] {
             return modalClashes([] {
                 ClipdeckInterface store;
                 store.setLocations({"/nowhere/at/all"});
                 QtPlayoutDialogs().editClipdeckLocations(store);
             });
         }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.clashes(), "");
    }
}

// Every menu title and entry of the main window (sub-menus included) takes a letter, none taken twice in
// one menu, so the whole menu is worked from the keyboard.
TEST(Mnemonics, EveryMenuEntryOfTheMainWindowHasALetterOfItsOwn) {
    ensureQtApp(true);
    frmMain window;
    std::string found;
    const auto check = [&found](const QString& scope, const QList<QAction*>& entries) {
        Letters letters;
        for (QAction* entry : entries) {
            if (!entry->isVisible() || entry->isSeparator()) {
                continue;
            }
            if (const QChar c = mnemonicOf(entry->text()); !c.isNull()) {
                letters[c] << entry->text();
            } else {
                found += scope.toStdString() + ": \"" + entry->text().toStdString() + "\" has no letter\n";
            }
        }
        found += clashes(scope.toStdString(), letters);
    };
    check("menu bar", window.menuBar()->actions());
    const QList<QMenu*> menus = window.findChildren<QMenu*>();
    EXPECT_GE(menus.size(), 5) << "File, Tools, Settings, Help and its web sub-menu";
    for (QMenu* menu : menus) {
        check("menu " + menu->title(), menu->actions());
    }
    EXPECT_EQ(found, "");
}

// The settings and pre-seed dialogs worked from the keyboard: the settings open on their first field, each
// labelled box and check box has an access key, and a check box comes before the controls it governs.
TEST(Mnemonics, TheSettingsAndPreSeedDialogsAreWorkedFromTheKeyboard) {
    AppStation app;
    ASSERT_TRUE(InitialiseTavona({}, false, ProgramRootKey));
    const auto alt = [](QWidget* window, Qt::Key key) {
        QTest::keyClick(window->windowHandle(), key, Qt::AltModifier);
        QApplication::processEvents();
    };
    const auto active = [](QWidget& window) {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window, kPatienceMs);
    };
    {
        cHUBServerSettings settings;
        settings.LogsFolder = app.logs.path();
        settings.CacheFolder = app.cache.path();
        settings.SongFormat(cHUBServerSettings::defaultDownloadFormat());
        settings.LinkFormat(cHUBServerSettings::defaultUploadFormat());
        frmHUBServerSettings dialog;
        dialog.findChild<QTabWidget*>("tbsSettings")->setCurrentIndex(2);
        dialog.fill(settings, false);
        ASSERT_TRUE(active(dialog));
        EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QLineEdit*>("txtCmdPort"))
            << "the first field";
        // A box's key takes the focus to it; a check box's key also clicks it (once its click has shown).
        const struct {
            Qt::Key key;
            const char* focus;
        } keys[] = {{Qt::Key_D, "txtDataPort"},
                    {Qt::Key_C, "txtCmdPort"},
                    {Qt::Key_I, "chkIdleTimeout"},
                    {Qt::Key_K, "chkAllowCaching"},
                    {Qt::Key_A, nullptr},
                    {Qt::Key_M, "chkNormaliseLink"},
                    {Qt::Key_U, "chkOverrideVoiceLinkRange"},
                    {Qt::Key_B, "txtVoiceLinkStartCart"},
                    {Qt::Key_R, "txtVoiceLinkEndcart"},
                    {Qt::Key_O, nullptr},
                    {Qt::Key_B, "chkAllowBlankPasswords"},
                    {Qt::Key_M, "chkMinimiseToTray"}};
        for (const auto& k : keys) {
            SCOPED_TRACE(k.focus ? k.focus : "a tab");
            auto* box = k.focus ? dialog.findChild<QCheckBox*>(k.focus) : nullptr;
            const bool was = box && box->isChecked();
            alt(&dialog, k.key);
            if (box) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return box->isChecked() != was; }, kPatienceMs));
            }
            if (k.focus) {
                ASSERT_TRUE(QApplication::focusWidget());
                EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), k.focus);
            }
        }
        // The caching box is followed by the folder it governs.
        auto* caching = dialog.findChild<QCheckBox*>("chkAllowCaching");
        caching->setChecked(true);
        dialog.findChild<QTabWidget*>("tbsSettings")->setCurrentIndex(0);
        caching->setFocus();
        PressKeys(&dialog, {Qt::Key_Tab});
        EXPECT_EQ(QApplication::focusWidget(),
                  dialog.findChild<uFilePathBrowse*>("uFilePathBrowse1")->focusProxy());
        dialog.hide();
    }
    {
        frmCacheSeed dialog;
        ASSERT_TRUE(active(dialog));
        alt(&dialog, Qt::Key_E);
        EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QLineEdit*>("txtEndRef"));
        alt(&dialog, Qt::Key_S);
        EXPECT_EQ(QApplication::focusWidget(), dialog.findChild<QLineEdit*>("txtStartRef"));
        alt(&dialog, Qt::Key_L);
        auto* force = dialog.findChild<QCheckBox*>("chkForceReCache");
        EXPECT_TRUE(QTest::qWaitFor([&] { return force->isChecked(); }, kPatienceMs));
        dialog.hide();
    }
}

} // namespace
