#include "tests/widgets/WidgetsTest.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdFont.h"
#include "tests/support/Patience.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/RealWindow.h"
#include "tests/support/ShippedFont.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTest>

#include <algorithm>

using namespace krWidgets3;

namespace {

int32_t dayOf(int year, int month, int day) {
    return static_cast<int32_t>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

class DateRangeTest : public WidgetsTest {
public:
    static void SetUpTestSuite() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    static ComPtr<_uDateRange> NewPicker() { return CreateObject<_uDateRange>(DateRangeProgId); }

    void Watch(_uDateRange& picker) {
        auto& events = picker.Events();
        Log.Connections.push_back(events.StartChanged.Connect([this] { Log.Add("StartChanged"); }));
        Log.Connections.push_back(events.EndChanged.Connect([this] { Log.Add("EndChanged"); }));
        Log.Connections.push_back(events.Resize.Connect([this] { Log.Add("Resize"); }));
    }

    EventLog Log;
};

TEST_F(DateRangeTest, ANewPickerByProgIdSizesItselfAndSavesOnlyItsColoursAndFont) {
    Hosted<_uDateRange> picker(NewPicker(), 276, 73);
    const tyDateTime start = picker->GetStartDate();
    const tyDateTime end = picker->GetEndDate();
    EXPECT_EQ(start.Day, 40000);
    EXPECT_EQ(start.Seconds, 23 * 3600.0f) << "today lies after the initial latest date";
    EXPECT_EQ(end.Day, 40000);
    EXPECT_EQ(end.Seconds, 23 * 3600.0f + 3599);
    EXPECT_EQ(picker->Caption(), "Date and Time Range:");

    Watch(*picker);
    picker.Control().SetSizeTwips(3000, 1095);
    EXPECT_EQ(picker.Site.ExtenderValues.Width, 4155);
    EXPECT_EQ(picker.Control().ScaleWidth(), 277);
    EXPECT_EQ(Log.Text(), "Resize");
    Log.Clear();
    picker.Control().SetSizeTwips(6000, 3000);
    EXPECT_EQ(picker.Site.ExtenderValues.Height, 1095) << "the picker is as tall as its frame";
    EXPECT_EQ(picker.Control().ScaleHeight(), 73);

    cPropertyBag bag;
    picker.Control().WriteProperties(bag);
    EXPECT_EQ(bag.Count(), 3u);
    for (const char* key : {"BackColour", "ForeColour", "FrameFont"}) {
        EXPECT_TRUE(bag.Contains(key)) << key;
    }
    const int16_t localeCharset = picker->FrameFont()->Charset();
    auto font = cStdFont::New();
    font->SetCharset(static_cast<int16_t>(localeCharset + 1));
    picker->SetFrameFont(font);
    EXPECT_EQ(picker->FrameFont().get(), font.get());
    EXPECT_EQ(font->Charset(), localeCharset);
    picker->SetFrameFont(nullptr);
    EXPECT_EQ(picker->FrameFont().get(), font.get());
    EXPECT_EQ(picker.Site.ChangedProperties, (std::vector<std::string>{"Caption", "FrameFont"}));
}

TEST_F(DateRangeTest, TheCallersRecordIsClampedAcrossTheInterface) {
    Hosted<_uDateRange> picker(NewPicker(), 277, 71);
    tyDateTime start{dayOf(2005, 3, 10), 0};
    picker->SetStartDate(start);
    EXPECT_TRUE(picker->CheckDates(false, true, true));
    tyDateTime late{dayOf(2030, 1, 1), 0};
    picker->SetEndDate(late);
    EXPECT_EQ(late.Day, 40000) << "the caller's record is clamped";
}

// A window host that records its message boxes instead of showing them.
class RecordingHost : public cControlHostWidget {
public:
    using cControlHostWidget::cControlHostWidget;
    int32_t MsgBox(const std::string& prompt, int32_t style, const std::string&) override {
        Messages.push_back(prompt + "/" + std::to_string(style));
        return 1;
    }
    std::vector<std::string> Messages;
};

class DateRangeWindowTest : public DateRangeTest {
public:
    void SetUp() override {
        DateRangeTest::SetUp();
        ensureQtApp(true);
        Build(QApplication::font(), 277);
        Show();
    }
    void TearDown() override {
        Log.Connections.clear();
        Form.reset();
    }

    // A form in the given font holding a picker of the given width, not yet shown.
    void Build(const QFont& font, int width) {
        Log.Connections.clear();
        Form.reset();
        Picker = NewPicker();
        Form = std::make_unique<QWidget>();
        Form->setFont(font);
        Form->resize(400, 300);
        Host = new RecordingHost(Picker.query<IUnknown>(), Form.get());
        Host->InitProperties();
        Host->resize(width, 71);
        Other = new QLineEdit(Form.get());
        Other->move(0, 250);
        Picker->SetEarliestDate({dayOf(2005, 1, 1), 0});
        Picker->SetLatestDate({dayOf(2005, 12, 31), 0});
        tyDateTime start{dayOf(2005, 3, 10), 0};
        Picker->SetStartDate(start);
        tyDateTime end{dayOf(2005, 3, 12), 23 * 3600};
        Picker->SetEndDate(end);
        Watch(*Picker);
    }
    void Show() {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), kPatienceMs));
    }

    template <typename T> T* Part(const char* name) {
        T* widget = Host->findChild<T*>(name);
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    QCalendarWidget* Calendar() { return Part<QCalendarWidget>("monthPicker"); }
    // The calendar's days as the user sees them: the last column (Sunday) whole inside the calendar.
    void ExpectWholeDays() {
        auto* days = Calendar()->findChild<QTableView*>();
        ASSERT_TRUE(days);
        const int columns = days->model()->columnCount();
        EXPECT_EQ(columns, 7) << "no week numbers";
        EXPECT_LE(days->visualRect(days->model()->index(1, columns - 1)).right(), days->viewport()->width() - 1);
        EXPECT_GE(Calendar()->width(), Calendar()->minimumSizeHint().width());
        EXPECT_LT(Calendar()->geometry().right(), Part<QLineEdit>("txtEndHour")->x()) << "the hours stay in sight";
        EXPECT_LE(Calendar()->geometry().bottom(), Host->height() - 1);
    }
    void Type(const char* box, const char* keys) {
        QLineEdit* edit = Part<QLineEdit>(box);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, keys);
    }
    void LeaveTo(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    ComPtr<_uDateRange> Picker;
    std::unique_ptr<QWidget> Form;
    RecordingHost* Host = nullptr;
    QLineEdit* Other = nullptr;
};

TEST_F(DateRangeWindowTest, TheCalendarOpensUnderARowAndClosesOnEscOrLeaving) {
    QTest::mouseClick(Part<QPushButton>("chkStartDate"), Qt::LeftButton);
    EXPECT_TRUE(Calendar()->isVisible());
    EXPECT_EQ(Host->height(), 2760 / 15);
    EXPECT_EQ(Calendar()->selectedDate(), QDate(2005, 3, 10));
    EXPECT_EQ(Calendar()->y(), 270 / 15);

    QTest::mouseClick(Part<QPushButton>("chkEndDate"), Qt::LeftButton);
    EXPECT_FALSE(Part<QPushButton>("chkStartDate")->isChecked());
    EXPECT_TRUE(Part<QPushButton>("chkEndDate")->isChecked());
    EXPECT_EQ(Host->height(), 3120 / 15);
    EXPECT_EQ(Calendar()->selectedDate(), QDate(2005, 3, 12));
    ASSERT_TRUE(Calendar()->isAncestorOf(QApplication::focusWidget()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Part<QPushButton>("chkEndDate")->isChecked());
    EXPECT_FALSE(Calendar()->isVisible());
    EXPECT_EQ(Host->height(), 1065 / 15);
    EXPECT_TRUE(Form->isVisible()) << "Esc went no further";

    QTest::mouseClick(Part<QPushButton>("chkStartDate"), Qt::LeftButton);
    ASSERT_TRUE(Calendar()->isVisible());
    LeaveTo(Other);
    EXPECT_FALSE(Part<QPushButton>("chkStartDate")->isChecked()) << "the focus left the control";
    EXPECT_FALSE(Calendar()->isVisible());
    EXPECT_EQ(Host->height(), 1065 / 15);
}

// Resized to no height, the picker keeps its width and takes its frame's height back.
TEST_F(DateRangeWindowTest, AtZeroHeightItKeepsItsWidth) {
    Host->resize(300, 0);
    QApplication::processEvents();
    EXPECT_EQ(Host->size(), QSize(300, 1095 / 15));
    EXPECT_EQ(Part<QLineEdit>("txtEndMinutes")->geometry().right(), 300 - 120 / 15 - 1);
}

// Disabled while its calendar is open, the picker closes it and lets the focus go; enabled again it opens,
// takes Esc and closes as before. A click on the disabled picker focuses nothing of it.
TEST_F(DateRangeWindowTest, DisabledWhileTheCalendarIsOpenItCloses) {
    QTest::mouseClick(Part<QPushButton>("chkStartDate"), Qt::LeftButton);
    ASSERT_TRUE(Calendar()->isVisible());
    ASSERT_TRUE(Calendar()->isAncestorOf(QApplication::focusWidget()));

    Picker->LetEnabled(false);
    QApplication::processEvents();
    EXPECT_FALSE(Calendar()->isVisible());
    EXPECT_FALSE(Part<QPushButton>("chkStartDate")->isChecked());
    EXPECT_EQ(Host->height(), 1065 / 15);
    EXPECT_EQ(QApplication::focusWidget(), Other) << "the focus goes on to the next Tab stop";

    Other->setFocus();
    QApplication::processEvents();
    RealClick(Part<QLineEdit>("txtStartDate"), QPoint(5, 5));
    RealClick(Host, QPoint(Host->width() - 3, 3));
    EXPECT_EQ(QApplication::focusWidget(), Other) << "the disabled picker takes no focus";

    Picker->LetEnabled(true);
    QTest::mouseClick(Part<QPushButton>("chkEndDate"), Qt::LeftButton);
    ASSERT_TRUE(Calendar()->isVisible());
    ASSERT_TRUE(Calendar()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Calendar()->isVisible());
    EXPECT_FALSE(Part<QPushButton>("chkEndDate")->isChecked());
}

// Disabled by its container (the surface, as the extender sets it), the picker is disabled as by its own
// Enabled: Enabled reads False, also by name, its calendar does not open, its boxes take no typing and are
// greyed. Enabled again, it opens as before; its own Enabled was never changed, so the bag keeps no key.
TEST_F(DateRangeWindowTest, DisabledByItsContainerItTakesNoInputAndReadsDisabled) {
    QLineEdit* date = Part<QLineEdit>("txtStartDate");
    const QString before = date->text();
    Host->Control().SetEnabled(false);
    QApplication::processEvents();
    EXPECT_FALSE(Picker->Enabled());
    PropertyValue byName;
    ASSERT_TRUE(Host->Control().GetPropertyByName("Enabled", byName));
    EXPECT_FALSE(std::get<bool>(byName));
    EXPECT_FALSE(date->isEnabled());
    RealClick(Part<QPushButton>("chkEndDate"), QPoint(5, 5));
    EXPECT_FALSE(Calendar()->isVisible());
    RealClick(date, QPoint(5, 5));
    PressKeys(Form.get(), {Qt::Key_1, Qt::Key_2});
    EXPECT_EQ(date->text(), before);
    cPropertyBag bag;
    Host->WriteProperties(bag);
    EXPECT_FALSE(bag.Contains("Enabled")) << "its own Enabled stays True";

    Host->Control().SetEnabled(true);
    EXPECT_TRUE(Picker->Enabled());
    RealClick(Part<QPushButton>("chkEndDate"), QPoint(5, 5));
    EXPECT_TRUE(Calendar()->isVisible());
}

// The picker's boxes are its Tab stops, the host widget none of its own: Tab from the box before it lands in
// its start date box, Shift+Tab from there goes back, and the host's SetFocus gives that box the focus.
TEST_F(DateRangeWindowTest, TabReachesTheStartDateBoxWithoutAStopBeforeIt) {
    Other->setFocus();
    PressKeys(Form.get(), {Qt::Key_Tab});
    EXPECT_EQ(QApplication::focusWidget(), Part<QLineEdit>("txtStartDate"));
    QTest::keyClick(Form->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Other);
    Host->Extender()->SetFocus();
    EXPECT_EQ(QApplication::focusWidget(), Part<QLineEdit>("txtStartDate"));
    EXPECT_EQ(Host->focusPolicy(), Qt::NoFocus);
}

TEST_F(DateRangeWindowTest, AClickedDateFillsTheRowAndLeavesTheFocusInItsDateBox) {
    QTest::mouseClick(Part<QPushButton>("chkEndDate"), Qt::LeftButton);
    auto* view = Calendar()->findChild<QTableView*>();
    ASSERT_TRUE(view);
    QModelIndex eighth;
    for (int row = 1; row < view->model()->rowCount() && !eighth.isValid(); ++row) {
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            const QModelIndex index = view->model()->index(row, column);
            if (index.data().toInt() == 8) {
                eighth = index;
                break;
            }
        }
    }
    ASSERT_TRUE(eighth.isValid());
    Log.Clear();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(eighth).center());
    QLineEdit* endDate = Part<QLineEdit>("txtEndDate");
    EXPECT_EQ(endDate->text(), "08 March 2005");
    EXPECT_EQ(Part<QLabel>("lblEndDay")->text(), "Tuesday");
    EXPECT_EQ(Part<QLineEdit>("txtStartDate")->text(), "08 March 2005") << "the start is pulled back";
    EXPECT_EQ(Log.Text(), "StartChanged EndChanged Resize Resize");
    EXPECT_EQ(QApplication::focusWidget(), endDate);
    EXPECT_EQ(endDate->selectedText(), endDate->text());
    EXPECT_FALSE(Calendar()->isVisible());
    EXPECT_FALSE(Part<QPushButton>("chkEndDate")->isChecked());
    const tyDateTime end = Picker->GetEndDate();
    EXPECT_EQ(end.Day, dayOf(2005, 3, 8));
}

// From the keyboard: "To:" opened with Space, a day to the left with the arrow, then Enter or Space takes the
// day on view as a click on it does (the end date and its weekday, the focus in the end date box, the
// calendar closed); Esc drops it.
TEST_F(DateRangeWindowTest, EnterOrSpaceInTheCalendarTakesTheDayOnView) {
    QLineEdit* endDate = Part<QLineEdit>("txtEndDate");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        tyDateTime end{dayOf(2005, 3, 12), 23 * 3600};
        Picker->SetEndDate(end);
        ASSERT_TRUE(TabTo(Form.get(), Part<QPushButton>("chkEndDate")));
        PressKeys(Form.get(), {Qt::Key_Space});
        ASSERT_TRUE(Calendar()->isVisible());
        ASSERT_TRUE(Calendar()->isAncestorOf(QApplication::focusWidget()));
        EXPECT_EQ(Calendar()->selectedDate(), QDate(2005, 3, 12)) << "the calendar shows the row's day";
        PressKeys(Form.get(), {Qt::Key_Left, key});
        EXPECT_FALSE(Calendar()->isVisible());
        EXPECT_FALSE(Part<QPushButton>("chkEndDate")->isChecked());
        if (key == Qt::Key_Escape) {
            EXPECT_EQ(endDate->text().toStdString(), "12 March 2005");
            EXPECT_EQ(Picker->GetEndDate().Day, dayOf(2005, 3, 12));
            continue;
        }
        EXPECT_EQ(endDate->text().toStdString(), "11 March 2005");
        EXPECT_EQ(Part<QLabel>("lblEndDay")->text().toStdString(), "Friday");
        EXPECT_EQ(Picker->GetEndDate().Day, dayOf(2005, 3, 11));
        EXPECT_EQ(QApplication::focusWidget(), endDate);
    }
}

TEST_F(DateRangeWindowTest, BoxesAreLimitedWhenLeft) {
    Type("txtStartHour", "7");
    LeaveTo(Other);
    EXPECT_EQ(Part<QLineEdit>("txtStartHour")->text(), "07");
    Type("txtStartHour", "99");
    LeaveTo(Other);
    EXPECT_EQ(Part<QLineEdit>("txtStartHour")->text(), "23");
    Type("txtEndHour", "a1b");
    EXPECT_EQ(Part<QLineEdit>("txtEndHour")->text(), "1") << "letters are refused";
    LeaveTo(Other);

    Log.Clear();
    Type("txtStartDate", "2006-05-05");
    LeaveTo(Other);
    EXPECT_EQ(Part<QLineEdit>("txtStartDate")->text(), "31 December 2005");
    EXPECT_EQ(Part<QLineEdit>("txtEndDate")->text(), "31 December 2005");
    EXPECT_EQ(Log.Text(), "EndChanged StartChanged");

    Log.Clear();
    Type("txtStartDate", "garbage");
    LeaveTo(Other);
    EXPECT_EQ(Part<QLineEdit>("txtStartDate")->text(), "garbage");
    EXPECT_EQ(Log.Text(), "");
    EXPECT_FALSE(Picker->CheckDates(false, true, true));
    EXPECT_EQ(Host->Messages, (std::vector<std::string>{"You must enter a valid Start Date/64"}));
}

TEST_F(DateRangeWindowTest, DisabledBoxesTakeTheButtonFace) {
    QLineEdit* date = Part<QLineEdit>("txtStartDate");
    QLineEdit* minutes = Part<QLineEdit>("txtStartMinutes");
    EXPECT_NE(date->palette().color(QPalette::Base), minutes->palette().color(QPalette::Base));
    Picker->LetEnabled(false);
    EXPECT_FALSE(date->isEnabled());
    EXPECT_FALSE(Part<QPushButton>("chkEndDate")->isEnabled());
    EXPECT_EQ(date->palette().color(QPalette::Base), minutes->palette().color(QPalette::Base));
    Picker->LetEnabled(true);
    EXPECT_TRUE(date->isEnabled());
    EXPECT_NE(date->palette().color(QPalette::Base), minutes->palette().color(QPalette::Base));

    // The colours reach the frame and the minutes boxes, the caption and font the frame.
    Picker->LetBackColour(0x00FF00);
    Picker->LetCaption("Range:");
    auto font = cStdFont::New();
    font->SetName("Courier");
    font->SetSize(12);
    Picker->SetFrameFont(font);
    auto* frame = Part<QGroupBox>("fraRange");
    EXPECT_EQ(frame->title(), "Range:");
    EXPECT_EQ(frame->font().family(), "Courier");
    EXPECT_EQ(frame->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(minutes->palette().color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_NE(date->font().family(), "Courier") << "the boxes keep the host's font";
}

// What a part shows of its text: each box's text with nothing scrolled or cut at a border, as Qt lays it
// out (the line edit scrolls its text by the cursor, the label and the button centre it and cut both ends).
void ExpectWholeText(QWidget* part) {
    SCOPED_TRACE(part->objectName().toStdString());
    const QFontMetrics metrics(part->font());
    if (auto* edit = qobject_cast<QLineEdit*>(part)) {
        auto cursorX = [edit](int position) {
            edit->setCursorPosition(position);
            edit->repaint();
            return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        };
        const int start = cursorX(0);
        const int end = cursorX(static_cast<int>(edit->text().size()));
        EXPECT_EQ(end - start, metrics.horizontalAdvance(edit->text())) << "scrolled: " << edit->text().toStdString();
        EXPECT_LE(end, edit->width());
    } else if (auto* button = qobject_cast<QPushButton*>(part)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(metrics.horizontalAdvance(button->text()), contents.width()) << button->text().toStdString();
    } else if (auto* label = qobject_cast<QLabel*>(part)) {
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width())
            << label->text().toStdString();
    } else if (auto* frame = qobject_cast<QGroupBox*>(part)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        EXPECT_LE(title.right(), frame->width() - 1);
    }
}

// The widest texts (Wednesday, 28 September 2005) at the narrowest width, in the fonts the system ships: the
// parts keep the host's font where it fits, and a smaller size of it where it does not.
TEST_F(DateRangeWindowTest, EveryTextFitsItsBoxInTheShippedFonts) {
    struct FontCase {
        const char* family;
        double points;
        bool keepsSize;
    };
    for (const FontCase& c : {FontCase{"Liberation Sans", 8, true}, FontCase{"Liberation Sans", 11, false},
                              FontCase{"DejaVu Sans", 9, false}, FontCase{"DejaVu Sans", 14, false}}) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.points));
        QFont font;
        ASSERT_TRUE(ShippedFont(c.family, c.points, font));
        Build(font, 277);
        tyDateTime wednesday{dayOf(2005, 9, 28), 0};
        Picker->SetEndDate(wednesday);
        Picker->SetStartDate(wednesday);
        Show();
        ASSERT_EQ(Part<QLineEdit>("txtStartDate")->text(), "28 September 2005");
        ASSERT_EQ(Part<QLabel>("lblEndDay")->text(), "Wednesday");
        for (QWidget* part : Host->findChildren<QWidget*>()) {
            if (!Calendar()->isAncestorOf(part) && part != Calendar()) {
                ExpectWholeText(part);
            }
        }
        EXPECT_EQ(Part<QLineEdit>("txtStartDate")->font().pointSizeF() == c.points, c.keepsSize);
        QTest::mouseClick(Part<QPushButton>("chkStartDate"), Qt::LeftButton);
        ASSERT_TRUE(Calendar()->isVisible());
        ExpectWholeDays();
    }
}

// A frame font taller than the design's moves the rows down under the caption, which shows whole as a bare
// frame of that font shows it; the rows keep their places relative to each other and the picker grows.
TEST_F(DateRangeWindowTest, ALargeFrameFontKeepsTheRowsUnderTheCaption) {
    const char* rows[] = {"chkStartDate", "lblStartDay", "txtStartDate", "txtStartHour", "txtStartMinutes",
                          "chkEndDate",   "lblEndDay",   "txtEndDate",   "txtEndHour",   "txtEndMinutes"};
    EXPECT_EQ(Part<QPushButton>("chkStartDate")->y(), 270 / 15) << "the design font keeps the design places";
    const int designHeight = Host->height();
    TextFont large;
    large.Name = "Arial";
    large.Size = 14;
    Picker->SetFrameFont(cStdFont::New(large));
    QApplication::processEvents();
    auto* frame = Part<QGroupBox>("fraRange");

    QWidget window;
    auto* bare = new QGroupBox(frame->title(), &window);
    bare->setFont(frame->font());
    bare->setGeometry(0, 0, frame->width(), frame->height());
    window.resize(frame->size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const QImage expected = ScreenPixels(bare);
    const QImage shown = ScreenPixels(frame);
    auto ink = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 100; };
    QRect caption;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (ink(expected, x, y)) {
                caption |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_GT(caption.height(), 12) << "a 14-point caption";
    int differing = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x) {
            // Edges of letters may blend into the two frames' backgrounds a little differently.
            const int want = qGray(expected.pixel(x, y));
            const int got = qGray(shown.pixel(x, y));
            differing += (want < 80 && got >= 128) || (got < 80 && want >= 128) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "the caption shows whole, with nothing over it";
    const int shift = Part<QPushButton>("chkStartDate")->y() - 270 / 15;
    EXPECT_GT(shift, 0);
    for (const char* name : rows) {
        QWidget* part = Part<QWidget>(name);
        EXPECT_GT(part->y(), caption.bottom()) << name;
        const int designTop = (std::string(name).find("End") != std::string::npos ? 630 : 270) / 15;
        EXPECT_EQ(part->y(), designTop + shift) << name;
    }
    EXPECT_EQ(Host->height(), designHeight + shift);
    EXPECT_EQ(frame->height(), Host->height());

    // Opened, the calendar lies under its row and the picker grows to hold it.
    QTest::mouseClick(Part<QPushButton>("chkEndDate"), Qt::LeftButton);
    ASSERT_TRUE(Calendar()->isVisible());
    EXPECT_EQ(Calendar()->pos(), Part<QLabel>("lblEndDay")->pos());
    EXPECT_LE(Calendar()->geometry().bottom(), Host->height() - 1);
}

// Opened by the host before the window shows, the calendar follows the width the host gave.
TEST_F(DateRangeWindowTest, TheCalendarOpenedBeforeShowFitsTheShownControl) {
    Build(QApplication::font(), 330);
    Part<QPushButton>("chkEndDate")->click();
    Show();
    EXPECT_EQ(Host->width(), 330);
    ASSERT_TRUE(Calendar()->isVisible());
    EXPECT_EQ(Calendar()->pos(), Part<QLabel>("lblEndDay")->pos());
    EXPECT_EQ(Part<QLineEdit>("txtEndMinutes")->geometry().right(), 330 - 120 / 15 - 1);
    ExpectWholeDays();
}

// Sized by the host before its window shows, the picker keeps that width through a taller frame font or
// caption given before the show: the rows move down under the caption and end at the host's right edge.
TEST_F(DateRangeWindowTest, ATallerCaptionBeforeShowKeepsTheWidthTheHostGave) {
    TextFont large;
    large.Name = "Arial";
    large.Size = 16;
    for (const bool byCaption : {false, true}) {
        SCOPED_TRACE(byCaption ? "caption" : "frame font");
        Build(QApplication::font(), 400);
        if (byCaption) {
            Picker->SetFrameFont(cStdFont::New(large));
            Picker->LetCaption("Date and Time Range of the Whole Week:");
        } else {
            Picker->SetFrameFont(cStdFont::New(large));
        }
        Show();
        QApplication::processEvents();
        EXPECT_EQ(Host->width(), 400);
        EXPECT_EQ(Part<QGroupBox>("fraRange")->width(), 400);
        EXPECT_EQ(Part<QLineEdit>("txtEndMinutes")->geometry().right(), 400 - 120 / 15 - 1);
        EXPECT_GT(Part<QPushButton>("chkStartDate")->y(), 270 / 15) << "the rows moved under the caption";
        EXPECT_EQ(Host->height(), Part<QGroupBox>("fraRange")->height());
    }
}

// The darkest pixel of a part's inside, as the screen shows it.
int darkestInside(QWidget* part) {
    const QImage image = ScreenPixels(part);
    int darkest = 255;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
    }
    return darkest;
}

TEST_F(DateRangeWindowTest, ADisabledPickerIsGreyedOnTheScreen) {
    const char* parts[] = {"chkStartDate", "lblStartDay", "txtStartDate", "txtStartHour", "txtEndMinutes"};
    for (const char* name : parts) {
        EXPECT_LT(darkestInside(Part<QWidget>(name)), 64) << name << " shows dark text";
    }
    Picker->LetEnabled(false);
    const int grey = qGray(QApplication::palette().color(QPalette::Disabled, QPalette::Text).rgb());
    ASSERT_GT(grey, 100);
    for (const char* name : parts) {
        EXPECT_GE(darkestInside(Part<QWidget>(name)), grey - 16) << name << " is greyed";
    }
}

// Every form a person types is read and written back in the control's own; one that is no date stays as typed
// and the box says so, in red and in its tooltip.
TEST_F(DateRangeWindowTest, ADateBoxReadsTypedFormsAndMarksWhatItCannotRead) {
    QLineEdit* date = Part<QLineEdit>("txtStartDate");
    auto redPixels = [date] {
        const QImage image = ScreenPixels(date);
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        }
        return red;
    };
    struct Typed {
        const char* typed;
        const char* shown;
        const char* weekday;
        bool read;
    };
    for (const Typed& t : {Typed{"6 Mar 2005", "06 March 2005", "Sunday", true},
                           Typed{"6 Mrch 2005", "6 Mrch 2005", "Sunday", false},
                           Typed{"2005-3-7", "07 March 2005", "Monday", true},
                           Typed{"", "", "Monday", false}, Typed{"8 march 2005", "08 March 2005", "Tuesday", true}}) {
        SCOPED_TRACE(t.typed);
        Type("txtStartDate", t.typed);
        EXPECT_EQ(redPixels(), 0) << "no mark while typing";
        LeaveTo(Other);
        EXPECT_EQ(date->text(), t.shown);
        EXPECT_EQ(Part<QLabel>("lblStartDay")->text(), t.weekday);
        EXPECT_EQ(date->toolTip().isEmpty(), t.read);
        EXPECT_EQ(redPixels() > 0, !t.read && *t.shown != '\0');
    }
    EXPECT_TRUE(Host->Messages.empty()) << "a mark, no message box";
}

} // namespace
