// Keys on a real X display, as the keyboard gives them: a key the focused control uses acts in that control
// only, and only a key nobody took reaches the window's default or cancel control. A wizard page holding a
// date-range picker and a multi-line edit, and the picker in a dialog with a default button.
#include "platform/controlhost/cControlHostWidget.h"
#include "tests/support/LargeFontDesktop.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/TempRegistry.h"
#include "tests/widgets/SixteenPointDesktop.h"
#include "widgets/cWidgetFrame.h"
#include "widgets/daterange/uDateRange.h"
#include "widgets/dialogs/cWizardPage.h"
#include "widgets/dialogs/uWizard.h"
#include "widgets/hoverbutton/uHoverButton.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace krWidgets3;

namespace {

int32_t dayOf(int year, int month, int day) {
    return static_cast<int32_t>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

// A picker ranging over 2005 and 2006, its start on 10 March 2005 and its end on 12 March 2005, and the parts
// of it and of its calendar a user reaches.
class PickerParts {
public:
    explicit PickerParts(QWidget* parent) {
        Host = new cControlHostWidget(Picker.query<IUnknown>(), parent);
        Host->InitProperties();
        Host->resize(300, 71);
        Picker->SetEarliestDate({dayOf(2005, 1, 1), 0});
        Picker->SetLatestDate({dayOf(2006, 12, 31), 0});
        tyDateTime start{dayOf(2005, 3, 10), 0};
        Picker->SetStartDate(start);
        tyDateTime end{dayOf(2005, 3, 12), 23 * 3600};
        Picker->SetEndDate(end);
    }

    template <typename T = QWidget> T* Part(const char* name) const { return Host->findChild<T*>(name); }
    QCalendarWidget* Calendar() const { return Part<QCalendarWidget>("monthPicker"); }
    QPushButton* To() const { return Part<QPushButton>("chkEndDate"); }
    QString EndDate() const { return Part<QLineEdit>("txtEndDate")->text(); }
    QToolButton* CalendarButton(const char* name) const { return Calendar()->findChild<QToolButton*>(name); }
    QSpinBox* YearBox() const { return Calendar()->findChild<QSpinBox*>(); }
    // Where the calendar shows that day of the month on view: its first cell of that number, from the top,
    // but for the previous month's last days in the first row.
    QPoint DayCell(int day) const {
        auto* view = Calendar()->findChild<QTableView*>();
        for (int row = 1; row < view->model()->rowCount(); ++row) {
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                const QModelIndex index = view->model()->index(row, column);
                if (index.data().toInt() == day && (row > 1 || day < 20)) {
                    return view->visualRect(index).center();
                }
            }
        }
        ADD_FAILURE() << "no cell for day " << day;
        return {};
    }
    QWidget* Days() const { return Calendar()->findChild<QTableView*>()->viewport(); }
    bool CalendarHasFocus() const { return Calendar()->isAncestorOf(QApplication::focusWidget()); }

    ComPtr<uDateRange> Picker = MakeObject<uDateRange>();
    cControlHostWidget* Host = nullptr;
};

class KeysOnADesktop : public SixteenPointDesktop {
protected:
    // Runs the action inside the next popup menu's own loop, once it is on the screen.
    static void InTheMenu(std::function<void(QMenu*)> action) {
        QTimer::singleShot(0, [action = std::move(action)] {
            QMenu* menu = nullptr;
            const bool shown = QTest::qWaitFor(
                [&] {
                    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return menu && menu->isVisible();
                },
                kPatienceMs);
            if (!shown) {
                ADD_FAILURE() << "no menu came";
                return;
            }
            action(menu);
        });
    }

    TempRegistry m_registry;
};

// ---- The picker in a dialog whose OK button is its default ------------------------------------------------

class PickerInADialog : public KeysOnADesktop {
protected:
    void SetUp() override {
        KeysOnADesktop::SetUp();
        if (IsSkipped()) {
            return;
        }
        auto* ok = new QPushButton("OK", &Dialog);
        ok->setDefault(true);
        ok->move(20, 420);
        Picker = std::make_unique<PickerParts>(&Dialog);
        Picker->Host->move(10, 10);
        QObject::connect(&Dialog, &QDialog::finished, [this](int result) { Ended.push_back(result); });
        Dialog.resize(520, 470);
        Dialog.show();
        Dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog, kPatienceMs));
    }

    // "To:" clicked: the calendar opens on the end row's day with the focus on its days.
    void OpenTo() {
        RealClick(Picker->To(), QPoint(5, 5));
        ASSERT_TRUE(Picker->Calendar()->isVisible());
        ASSERT_TRUE(Picker->CalendarHasFocus());
    }

    QDialog Dialog;
    std::unique_ptr<PickerParts> Picker;
    std::vector<int> Ended;
};

// In the year box Enter sets the year and the calendar stays open on it; Esc there drops what was typed;
// Enter on the days then takes the day on view, in the year set. The dialog's OK never hears those keys.
TEST_F(PickerInADialog, TheYearBoxTakesEnterAndEscAndStaysInTheCalendar) {
    OpenTo();
    RealClick(Picker->CalendarButton("qt_calendar_yearbutton"), QPoint(5, 5));
    ASSERT_TRUE(Picker->YearBox()->isVisible());
    PressKeys(&Dialog, {Qt::Key_2, Qt::Key_0, Qt::Key_0, Qt::Key_6, Qt::Key_Return});
    EXPECT_TRUE(Picker->Calendar()->isVisible());
    EXPECT_FALSE(Picker->YearBox()->isVisible());
    EXPECT_EQ(Picker->Calendar()->yearShown(), 2006);
    EXPECT_TRUE(Picker->CalendarHasFocus());
    EXPECT_TRUE(Picker->To()->isChecked());
    EXPECT_FALSE(Picker->Part<QPushButton>("chkStartDate")->isChecked());

    RealClick(Picker->CalendarButton("qt_calendar_yearbutton"), QPoint(5, 5));
    ASSERT_TRUE(Picker->YearBox()->isVisible());
    PressKeys(&Dialog, {Qt::Key_2, Qt::Key_0, Qt::Key_0, Qt::Key_5, Qt::Key_Escape});
    EXPECT_TRUE(Picker->Calendar()->isVisible()) << "Esc closed the year box only";
    EXPECT_EQ(Picker->Calendar()->yearShown(), 2006);
    EXPECT_TRUE(Picker->CalendarHasFocus());

    PressKeys(&Dialog, {Qt::Key_Return});
    EXPECT_FALSE(Picker->Calendar()->isVisible());
    EXPECT_EQ(Picker->EndDate().toStdString(), "12 March 2006");
    EXPECT_EQ(QApplication::focusWidget(), Picker->Part("txtEndDate"));
    EXPECT_TRUE(Ended.empty()) << "the dialog's OK took no key";
}

// A year typed, then a click on a day: the day of the typed year is taken, as any click on a day.
TEST_F(PickerInADialog, AClickOnADayAfterAYearTypedTakesThatDay) {
    OpenTo();
    RealClick(Picker->CalendarButton("qt_calendar_yearbutton"), QPoint(5, 5));
    ASSERT_TRUE(Picker->YearBox()->isVisible());
    PressKeys(&Dialog, {Qt::Key_2, Qt::Key_0, Qt::Key_0, Qt::Key_6});
    // March 2006 begins a weekday later than March 2005: the 8th will stand where the 9th stands now.
    ASSERT_EQ(Picker->Calendar()->monthShown(), 3);
    ASSERT_EQ(QDate(2006, 3, 1).dayOfWeek(), QDate(2005, 3, 1).dayOfWeek() + 1);
    const QPoint cell = Picker->DayCell(9);
    RealClick(Picker->Days(), cell);
    EXPECT_FALSE(Picker->Calendar()->isVisible());
    EXPECT_FALSE(Picker->To()->isChecked());
    EXPECT_EQ(Picker->EndDate().toStdString(), "08 March 2006");
    EXPECT_EQ(QApplication::focusWidget(), Picker->Part("txtEndDate"));
    EXPECT_TRUE(Ended.empty());
}

// Esc closes the innermost thing open: the month menu, then the calendar, whose button gets the focus back.
TEST_F(PickerInADialog, EscClosesTheMonthMenuThenTheCalendar) {
    OpenTo();
    bool menuClosed = false;
    InTheMenu([&](QMenu* menu) {
        PressKeys(menu, {Qt::Key_Escape});
        menuClosed = QTest::qWaitFor([menu] { return !menu->isVisible(); }, kPatienceMs);
        // Its loop must end for the test to go on.
        menu->close();
    });
    RealClick(Picker->CalendarButton("qt_calendar_monthbutton"), QPoint(5, 5));
    EXPECT_TRUE(menuClosed);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(Picker->Calendar()->isVisible()) << "the calendar stays under the menu closed";
    EXPECT_TRUE(Picker->To()->isChecked());

    PressKeys(&Dialog, {Qt::Key_Escape});
    EXPECT_FALSE(Picker->Calendar()->isVisible());
    EXPECT_FALSE(Picker->To()->isChecked());
    EXPECT_EQ(Picker->EndDate().toStdString(), "12 March 2005");
    EXPECT_TRUE(Ended.empty()) << "the dialog stays";
}

// The calendar paged by its next-month arrow or its month menu: Enter takes the day on view, the row's day in
// the month shown.
TEST_F(PickerInADialog, EnterAfterPagingTakesTheDayOnView) {
    const struct {
        const char* how;
        std::string taken;
    } cases[] = {{"next-month arrow", "12 April 2005"}, {"month menu", "12 June 2005"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        tyDateTime end{dayOf(2005, 3, 12), 23 * 3600};
        Picker->Picker->SetEndDate(end);
        OpenTo();
        if (std::string(c.how) == "month menu") {
            InTheMenu([](QMenu* menu) {
                for (QAction* action : menu->actions()) {
                    if (action->text() == "June") {
                        RealClick(menu, menu->actionGeometry(action).center());
                        return;
                    }
                }
                ADD_FAILURE() << "no June in the menu";
                menu->close();
            });
            RealClick(Picker->CalendarButton("qt_calendar_monthbutton"), QPoint(5, 5));
        } else {
            RealClick(Picker->CalendarButton("qt_calendar_nextmonth"), QPoint(5, 5));
        }
        ASSERT_TRUE(Picker->Calendar()->isVisible());
        ASSERT_TRUE(Picker->CalendarHasFocus());
        PressKeys(&Dialog, {Qt::Key_Return});
        EXPECT_FALSE(Picker->Calendar()->isVisible());
        EXPECT_EQ(Picker->EndDate().toStdString(), c.taken);
    }
    EXPECT_TRUE(Ended.empty());
}

// Esc in the calendar opened from "To:" gives the focus back to "To:": Space there opens the end row again.
TEST_F(PickerInADialog, EscGivesTheFocusBackToTheButtonThatOpenedTheCalendar) {
    ASSERT_TRUE(TabTo(&Dialog, Picker->To()));
    PressKeys(&Dialog, {Qt::Key_Space});
    ASSERT_TRUE(Picker->Calendar()->isVisible());
    PressKeys(&Dialog, {Qt::Key_Escape});
    EXPECT_FALSE(Picker->Calendar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Picker->To());
    PressKeys(&Dialog, {Qt::Key_Space});
    EXPECT_TRUE(Picker->To()->isChecked());
    EXPECT_FALSE(Picker->Part<QPushButton>("chkStartDate")->isChecked());
    EXPECT_EQ(Picker->Calendar()->selectedDate(), QDate(2005, 3, 12)) << "the end row's day";
}

// ---- A wizard page ----------------------------------------------------------------------------------------

// A wizard in a dialog; its one page, on view, holds a date-range picker and a multi-line edit beside it.
class WizardPage : public KeysOnADesktop {
protected:
    void SetUp() override {
        KeysOnADesktop::SetUp();
        if (IsSkipped()) {
            return;
        }
        Host = new cControlHostWidget(Wizard.query<IUnknown>(), &Dialog);
        Host->InitProperties();
        Host->move(10, 10);
        auto* frame = new QWidget(&Dialog);
        frame->resize(620, 330);
        Picker = std::make_unique<PickerParts>(frame);
        Edit = new QPlainTextEdit(frame);
        Edit->setGeometry(320, 0, 290, 120);
        Page = MakeObject<cWizardPage>();
        Page->LetPageReference(7);
        Page->SetPageFrame(MakeObject<cWidgetFrame>(frame));
        ASSERT_TRUE(Wizard->AddPage(Page));
        m_connections.push_back(
            Wizard->Events().PageChanged.Connect([this](ComPtr<_cWizardPage>& page, enWizDirection&) {
                Log.push_back("Changed " + std::to_string(page->PageReference()));
            }));
        m_connections.push_back(Wizard->Events().Finished.Connect(
            [this](bool& early) { Log.push_back(early ? "Finished True" : "Finished False"); }));
        Dialog.resize(660, 480);
        Dialog.show();
        Dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog, kPatienceMs));
        Wizard->StartWizard();
        RealClick(Host->findChild<QWidget*>("cmdNext"), QPoint(10, 10));
        ASSERT_EQ(Wizard->CurrentPage().get(), Page.get());
        Log.clear();
    }
    void TearDown() override { m_connections.clear(); }

    void OpenToByKeys() {
        ASSERT_TRUE(TabTo(&Dialog, Picker->To()));
        PressKeys(&Dialog, {Qt::Key_Space});
        ASSERT_TRUE(Picker->Calendar()->isVisible());
        ASSERT_TRUE(Picker->CalendarHasFocus());
    }

    QDialog Dialog;
    ComPtr<uWizard> Wizard = MakeObject<uWizard>();
    cControlHostWidget* Host = nullptr;
    std::unique_ptr<PickerParts> Picker;
    QPlainTextEdit* Edit = nullptr;
    ComPtr<_cWizardPage> Page;
    std::vector<std::string> Log;

private:
    std::vector<EventConnection> m_connections;
};

// Esc in the open calendar closes the calendar and nothing else; the next Esc, which nobody on the page
// takes, is the wizard's Cancel.
TEST_F(WizardPage, EscInTheOpenCalendarClosesOnlyTheCalendar) {
    OpenToByKeys();
    PressKeys(&Dialog, {Qt::Key_Escape});
    EXPECT_EQ(Log, std::vector<std::string>());
    EXPECT_FALSE(Picker->Calendar()->isVisible());
    EXPECT_EQ(Picker->EndDate().toStdString(), "12 March 2005");
    EXPECT_TRUE(Dialog.isVisible());
    PressKeys(&Dialog, {Qt::Key_Escape});
    EXPECT_EQ(Log, std::vector<std::string>({"Finished True"}));
}

// Enter in the open calendar takes the day on view and leaves the wizard on its page; Enter from the date
// box, which leaves it, is the wizard's Next.
TEST_F(WizardPage, EnterInTheOpenCalendarTakesTheDay) {
    OpenToByKeys();
    PressKeys(&Dialog, {Qt::Key_Left, Qt::Key_Return});
    EXPECT_EQ(Log, std::vector<std::string>());
    EXPECT_FALSE(Picker->Calendar()->isVisible());
    EXPECT_EQ(Picker->EndDate().toStdString(), "11 March 2005");
    EXPECT_EQ(Picker->Picker->GetEndDate().Day, dayOf(2005, 3, 11));
    EXPECT_EQ(QApplication::focusWidget(), Picker->Part("txtEndDate"));
    EXPECT_EQ(Wizard->CurrentPage().get(), Page.get());
    PressKeys(&Dialog, {Qt::Key_Return});
    EXPECT_EQ(Log, std::vector<std::string>({"Changed 65535"}));
}

// Enter in a multi-line edit makes a new line there; an access key, which the edit does not use, still
// reaches the wizard's Back from it.
TEST_F(WizardPage, EnterInAMultiLineEditMakesANewLine) {
    RealClick(Edit, QPoint(20, 20));
    ASSERT_EQ(QApplication::focusWidget(), Edit);
    PressKeys(&Dialog, {Qt::Key_A, Qt::Key_Return, Qt::Key_B});
    EXPECT_EQ(Edit->toPlainText().toStdString(), "a\nb");
    EXPECT_EQ(Log, std::vector<std::string>());
    EXPECT_EQ(Wizard->CurrentPage().get(), Page.get());
    QTest::keyClick(Dialog.windowHandle(), Qt::Key_B, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(Log, std::vector<std::string>({"Changed 0"}));
    EXPECT_EQ(Edit->toPlainText().toStdString(), "a\nb");
}

// ---- The picker in a dialog with no usable default of its own ---------------------------------------------

// Enter in the dialog's own line edit never opens the picker's calendar, whatever default the dialog lacks:
// none at all, a drawn default that is disabled, a wizard page whose Next is disabled. "From:" and "To:" are
// check boxes of the control, never the dialog's default button.
TEST_F(KeysOnADesktop, EnterInTheDialogsOwnBoxLeavesThePickersCalendarClosed) {
    enum class Default { None, DisabledButton, DisabledDrawnButton, WizardNextDisabled };
    const struct {
        const char* name;
        Default given;
    } cases[] = {{"no default button", Default::None},
                 {"a disabled default push button", Default::DisabledButton},
                 {"a disabled drawn default button", Default::DisabledDrawnButton},
                 {"a wizard page whose Next is disabled", Default::WizardNextDisabled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* frame = new QWidget(&dialog);
        frame->setGeometry(10, 10, 620, 330);
        auto* box = new QLineEdit(frame);
        box->setGeometry(320, 0, 290, 40);
        PickerParts picker(frame);
        ComPtr<uWizard> wizard;
        ComPtr<_cWizardPage> page;
        if (c.given == Default::DisabledButton) {
            auto* ok = new QPushButton("OK", &dialog);
            ok->setDefault(true);
            ok->setEnabled(false);
            ok->move(20, 420);
        } else if (c.given == Default::DisabledDrawnButton) {
            const ComPtr<uHoverButton> ok = MakeObject<uHoverButton>();
            auto* host = new cControlHostWidget(ok.query<IUnknown>(), &dialog);
            host->InitProperties();
            host->setGeometry(20, 420, 100, 30);
            host->Extender()->Default = true;
            ok->LetEnabled(false);
        } else if (c.given == Default::WizardNextDisabled) {
            wizard = MakeObject<uWizard>();
            auto* host = new cControlHostWidget(wizard.query<IUnknown>(), &dialog);
            host->InitProperties();
            host->move(10, 10);
            page = MakeObject<cWizardPage>();
            page->LetPageReference(7);
            page->LetNextEnabled(false);
            page->SetPageFrame(MakeObject<cWidgetFrame>(frame));
            ASSERT_TRUE(wizard->AddPage(page));
        }
        dialog.resize(660, 480);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kPatienceMs));
        if (wizard) {
            wizard->StartWizard();
            RealClick(dialog.findChild<QWidget*>("cmdNext"), QPoint(10, 10));
            ASSERT_EQ(wizard->CurrentPage().get(), page.get());
            ASSERT_FALSE(wizard->NextEnabled());
        }
        RealClick(box, QPoint(10, 10));
        ASSERT_EQ(QApplication::focusWidget(), box);
        PressKeys(&dialog, {Qt::Key_A, Qt::Key_Return});
        EXPECT_FALSE(picker.Calendar()->isVisible()) << "Enter opened the calendar";
        for (const char* part : {"chkStartDate", "chkEndDate"}) {
            EXPECT_FALSE(picker.Part<QPushButton>(part)->isDefault()) << part;
            EXPECT_FALSE(picker.Part<QPushButton>(part)->isChecked()) << part;
        }
        EXPECT_EQ(box->text().toStdString(), "a");
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_TRUE(dialog.isVisible());
    }
}

// Enter on a focused "From:" is the window's default, as on any check box: a dialog's OK push button, or a
// drawn default button in a plain window (which gives a push button no default role); the calendar stays
// shut.
TEST_F(KeysOnADesktop, EnterOnAFocusedFromGoesToTheWindowsDefault) {
    for (const bool dialogWindow : {true, false}) {
        SCOPED_TRACE(dialogWindow ? "a dialog's OK" : "a drawn default in a plain window");
        std::unique_ptr<QWidget> window =
            dialogWindow ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
        PickerParts picker(window.get());
        picker.Host->move(10, 10);
        int defaults = 0;
        const ComPtr<uHoverButton> drawn = MakeObject<uHoverButton>();
        EventConnection clicked;
        if (dialogWindow) {
            auto* ok = new QPushButton("OK", window.get());
            ok->setDefault(true);
            ok->move(20, 420);
            QObject::connect(ok, &QPushButton::clicked, [&defaults] { ++defaults; });
        } else {
            auto* host = new cControlHostWidget(drawn.query<IUnknown>(), window.get());
            host->InitProperties();
            host->setGeometry(20, 420, 100, 30);
            host->Extender()->Default = true;
            clicked = drawn->Events().Click.Connect([&defaults] { ++defaults; });
        }
        window->resize(520, 470);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kPatienceMs));
        QPushButton* from = picker.Part<QPushButton>("chkStartDate");
        ASSERT_TRUE(TabTo(window.get(), from));
        PressKeys(window.get(), {Qt::Key_Return});
        EXPECT_EQ(defaults, 1);
        EXPECT_FALSE(picker.Calendar()->isVisible());
        EXPECT_FALSE(from->isChecked());
    }
}

} // namespace
