/*
 * Exercises cDateRangeModel without a window: its calls stand in for typing, focus moves, layout
 * passes and calendar clicks, and the results are read back as item texts, records and sizes. The
 * fixture fixes the clock before it builds a model, then hooks events and messages into one
 * string, so a test can compare their order as well as their content. A table of small lambdas
 * covers the date rules on fresh models, while layout, drop-down, focus, colours and persistence
 * have tests of their own. Several of those keep one model through a sequence of steps, so later
 * expectations rest on earlier ones.
 */
#include "platform/controlhost/cStdFont.h"
#include "widgets/daterange/cDateRangeModel.h"
#include "widgets/localisation/LocalisationFN.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using krWidgets3::cDateRangeModel;
using Part = cDateRangeModel::Part;

namespace {

// Counts days from 30 December 1899, which is itself day 0; 6 July 2009 comes out as 40000. QDate
// gives 0 for an invalid date, so an impossible argument here would look like day 0.
int32_t dayOf(int year, int month, int day) {
    return static_cast<int32_t>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

// Renders a record as date+seconds, so a whole record compares as one string: day 40000 with 82800
// seconds reads "2009-07-06+82800". The cast drops any fraction of a second.
std::string text(const tyDateTime& record) {
    return QDate(1899, 12, 30).addDays(record.Day).toString("yyyy-MM-dd").toStdString() + "+" +
           std::to_string(static_cast<int64_t>(record.Seconds));
}

// A model with English names, a fixed today and a log of its events and messages.
class DateRangeModelTest : public ::testing::Test {
public:
    // Month and weekday names in the expected texts come from the default locale, which is
    // process-wide, so it is set before the first model exists.
    static void SetUpTestSuite() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void SetUp() override {
        // The clock must be replaced before the model is built, because creation reads it to fill
        // both rows. The hooks come after, so nothing raised during creation reaches the log.
        cDateRangeModel::TodayClock() = [] { return dayOf(2005, 3, 10); };
        Model = std::make_unique<cDateRangeModel>();
        auto& hooks = Model->HookSet();
        hooks.Raise = [this](int event) {
            // The event number indexes this table directly. Events count from 1, which is why slot
            // 0 is an empty string; a new event needs its name added here.
            static const char* names[] = {"", "StartChanged", "EndChanged", "Resize"};
            Log += std::string(Log.empty() ? "" : " ") + names[event];
        };
        hooks.Message = [this](const std::string& prompt) {
            Log += std::string(Log.empty() ? "" : " ") + "<" + prompt + ">";
        };
    }
    void TearDown() override {
        // The clock is static and outlives the model, so a fixed day is put back for whatever runs
        // next. 1 January 2026 lies past day 40000, so a model created under it still starts
        // clamped to the latest date.
        cDateRangeModel::TodayClock() = [] { return dayOf(2026, 1, 1); };
    }

    cDateRangeModel& M() { return *Model; }
    std::string Row(Part date, Part hour) { return M().Item(date).Text + " " + M().Item(hour).Text; }

    std::unique_ptr<cDateRangeModel> Model;
    std::string Log;
};

// The initial range runs from day 36892 (1 January 2001) to day 40000 (6 July 2009). A today
// inside it is taken as it is; 17 December 2026 lies beyond it, so both rows land on the last day
// at hour 23.
TEST_F(DateRangeModelTest, CreationClampsTodayIntoTheInitialRange) {
    EXPECT_EQ(Row(cDateRangeModel::txtStartDate, cDateRangeModel::txtStartHour), "10 March 2005 00");
    cDateRangeModel::TodayClock() = [] { return dayOf(2026, 12, 17); };
    cDateRangeModel late;
    EXPECT_EQ(late.Item(cDateRangeModel::txtStartDate).Text, "06 July 2009");
    EXPECT_EQ(late.Item(cDateRangeModel::txtStartHour).Text, "23");
    EXPECT_EQ(late.Item(cDateRangeModel::txtEndDate).Text, "06 July 2009");
    EXPECT_EQ(late.Item(cDateRangeModel::txtEndHour).Text, "23");
    EXPECT_EQ(late.Item(cDateRangeModel::lblStartDay).Text, "Monday");
    EXPECT_EQ(text(late.StartRecord()), "2009-07-06+82800");
    // An end record covers its whole hour: 23 * 3600 + 3599 = 86399, whereas a start record at the
    // same hour gives 82800.
    EXPECT_EQ(text(late.EndRecord()), "2009-07-06+86399");
    EXPECT_EQ(late.CalendarMinDay(), 36892);
    EXPECT_EQ(late.CalendarMaxDay(), 40000);
}

// One row of the table below: an action on a fresh model, the string it returns and the log it
// must leave. The action returns text so that flags, records and box contents can be checked
// together.
struct DateCase {
    const char* name;
    // Runs on a model whose rows hold 10 March 2005 00 to 10 March 2005 23; returns what it observed.
    std::function<std::string(cDateRangeModel&)> run;
    const char* expected;
    // The events and messages, in order.
    const char* log;
};

std::string records(cDateRangeModel& m) {
    return text(m.StartRecord()) + ".." + text(m.EndRecord());
}

const DateCase dateCases[] = {
    {"ImpossibleDayIsNoDate",
     [](cDateRangeModel& m) {
         // Both rows are bad, yet one message appears: the check stops at the first failure, the
         // start date. The records keep their earlier values.
         m.TextEdited(cDateRangeModel::txtStartDate, "31 February 2004");
         m.TextEdited(cDateRangeModel::txtEndDate, "no date");
         // The result is stored first because the operands of + have no fixed evaluation order,
         // and the records must be read after the check has run.
         const bool valid = m.CheckDates(false, true, true);
         return std::to_string(valid) + " " + records(m);
     },
     "0 2005-03-10+0..2005-03-10+86399", "<You must enter a valid Start Date>"},
    {"Hour24IsNoHour",
     [](cDateRangeModel& m) {
         m.TextEdited(cDateRangeModel::txtStartHour, "24");
         return std::to_string(m.CheckDates(false, true, true));
     },
     "0", "<You must enter a valid Start hour>"},
    {"EndHourChecked",
     [](cDateRangeModel& m) {
         m.TextEdited(cDateRangeModel::txtEndHour, "-1");
         // A true first argument suppresses the message, so two failing calls leave a single entry
         // in the log.
         const bool silent = m.CheckDates(true, true, true);
         return std::to_string(silent) + std::to_string(m.CheckDates(false, true, true));
     },
     "00", "<You must enter a valid End hour>"},
    {"EmptyHourIsHourZero",
     [](cDateRangeModel& m) {
         m.TextEdited(cDateRangeModel::txtStartHour, "");
         const bool valid = m.CheckDates(false, true, true);
         return std::to_string(valid) + " " + records(m);
     },
     "1 2005-03-10+0..2005-03-10+86399", ""},
    {"SameDayAtFourteen",
     [](cDateRangeModel& m) {
         // Equal hours on one day are a valid range, since the end runs to the close of its hour:
         // 14 * 3600 = 50400 to 50400 + 3599 = 53999.
         m.TextEdited(cDateRangeModel::txtStartHour, "14");
         m.TextEdited(cDateRangeModel::txtEndHour, "14");
         const bool valid = m.CheckDates(false, true, true);
         return std::to_string(valid) + " " + records(m);
     },
     "1 2005-03-10+50400..2005-03-10+53999", ""},
    {"NoRowTestedChangesNothing",
     [](cDateRangeModel& m) {
         m.TextEdited(cDateRangeModel::txtStartDate, "31 February 2004");
         // The second and third arguments select the start and end rows. With neither selected the
         // check succeeds even over an impossible date, and the records stay untouched.
         const bool first = m.CheckDates(true, false, false);
         const bool second = m.CheckDates(false, false, false);
         return std::to_string(first) + std::to_string(second) + " " + records(m);
     },
     "11 2005-03-10+0..2005-03-10+86399", ""},
    {"EndTypedBeforeStart",
     [](cDateRangeModel& m) {
         // Unlike an unreadable date, a readable one in the wrong order does reach the record: the
         // end reads 9 March although the check returns false.
         m.TextEdited(cDateRangeModel::txtEndDate, "09 March 2005");
         const bool valid = m.CheckDates(false, true, true);
         return std::to_string(valid) + " " + records(m);
     },
     "0 2005-03-10+0..2005-03-09+86399", "<The start time must be before the end time>"},
    {"StartBeforeEarliestIsClamped",
     [](cDateRangeModel& m) {
         m.SetEarliestDate({dayOf(2005, 3, 1), 7200.0f});
         // The setter takes the caller's variable by reference and writes the clamped value back.
         // 1 January 2004 at 01:00 becomes the earliest moment, 1 March 2005 with 7200 seconds,
         // hence hour 02.
         tyDateTime value{dayOf(2004, 1, 1), 3600.0f};
         m.SetStartDate(value);
         return text(value) + " " + m.Item(cDateRangeModel::txtStartDate).Text + " " +
                m.Item(cDateRangeModel::txtStartHour).Text;
     },
     "2005-03-01+7200 01 March 2005 02", "StartChanged"},
    {"OnlyTheHourSurvives",
     [](cDateRangeModel& m) {
         // The rows hold whole hours: 5400 seconds is 01:30, the box shows 01 and the record reads
         // back as 3600.
         tyDateTime value{dayOf(2005, 3, 10), 5400.0f};
         m.SetStartDate(value);
         return m.Item(cDateRangeModel::txtStartHour).Text + " " + text(m.StartRecord());
     },
     "01 2005-03-10+3600", "StartChanged"},
    {"StartPushedPastEnd",
     [](cDateRangeModel& m) {
         // A start later than the end takes the end date along. The end hour 23 already lies after
         // 05 and stays, and EndChanged is raised before StartChanged.
         tyDateTime value{dayOf(2005, 3, 12), 5 * 3600.0f};
         m.SetStartDate(value);
         return m.Item(cDateRangeModel::txtEndDate).Text + " " + m.Item(cDateRangeModel::txtEndHour).Text +
                " " + m.Item(cDateRangeModel::lblEndDay).Text + " " + records(m);
     },
     "12 March 2005 23 Saturday 2005-03-12+18000..2005-03-12+86399", "EndChanged StartChanged"},
    {"EndPulledBeforeStartPullsTheHour",
     [](cDateRangeModel& m) {
         tyDateTime start{dayOf(2005, 3, 10), 20 * 3600.0f};
         m.SetStartDate(start);
         // Pulling the start back to 8 March is not enough here, as its hour 20 would still follow
         // the end hour 6, so the hour drops to 6 as well. The first StartChanged in the log
         // belongs to the earlier SetStartDate.
         tyDateTime end{dayOf(2005, 3, 8), 6 * 3600.0f};
         m.SetEndDate(end);
         return records(m);
     },
     "2005-03-08+21600..2005-03-08+25199", "StartChanged StartChanged EndChanged"},
    {"EqualSetRaisesNothing",
     [](cDateRangeModel& m) {
         tyDateTime value = m.StartRecord();
         m.SetStartDate(value);
         tyDateTime end = m.EndRecord();
         m.SetEndDate(end);
         return records(m);
     },
     "2005-03-10+0..2005-03-10+86399", ""},
    {"BoundsMoveEachOther",
     [](cDateRangeModel& m) {
         // An earliest date past the latest one carries the latest along, and the reverse holds
         // for SetLatestDate. The rows are not clamped again at that moment: they still hold 10
         // March 2005, outside both new ranges.
         m.SetEarliestDate({41000, 10.0f});
         std::string seen = text(m.GetLatestDate()) + " " + std::to_string(m.CalendarMaxDay() == 41000);
         m.SetLatestDate({30000, 0.0f});
         return seen + " " + text(m.GetEarliestDate()) + " " + std::to_string(m.CalendarMinDay() == 30000) +
                " " + records(m);
     },
     "2012-04-01+10 1 1982-02-18+0 1 2005-03-10+0..2005-03-10+86399", ""},
    {"GetStartDateOnABadText",
     [](cDateRangeModel& m) {
         m.TextEdited(cDateRangeModel::txtStartDate, "someday");
         // A text that cannot be read yields day 0 with 0 seconds, without a message or an event,
         // so callers must tell that value from a real date themselves.
         const std::string start = text(m.GetStartDate());
         return start + " " + text(m.GetEndDate());
     },
     "1899-12-30+0 2005-03-10+86399", ""},
    {"IsoDateIsADate",
     [](cDateRangeModel& m) {
         m.TextEdited(cDateRangeModel::txtStartDate, "2005-03-07");
         // Read before the label, so that the weekday is checked after the typed text has been
         // taken in. Neither step raises StartChanged.
         const std::string start = text(m.GetStartDate());
         return m.Item(cDateRangeModel::lblStartDay).Text + " " + start;
     },
     "Monday 2005-03-07+0", ""},
};

// Joins the fixture with the table, so SetUp gives each case its own model and no case sees
// another's edits.
class DateRangeDates : public DateRangeModelTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateRangeDates, Case) {
    const DateCase& c = GetParam();
    Log.clear();
    EXPECT_EQ(c.run(M()), c.expected);
    EXPECT_EQ(Log, c.log);
}

// The case name becomes part of the test name, so names in the table must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Edges, DateRangeDates, ::testing::ValuesIn(dateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The layout in twips, the model acting as its own container.
struct LayoutCase {
    int32_t width;
    // Expected positions, shared by the start and end rows. Extra width shifts the right-hand
    // parts and widens the check buttons: 6000 - 4155 = 1845, so 3720 becomes 5565 and 480 becomes
    // 2325.
    int32_t minutesLeft, hourLeft, dateLeft, labelLeft, checkWidth;
};

TEST_F(DateRangeModelTest, LayoutKeepsTheRowsRightAligned) {
    for (const LayoutCase& c :
         {LayoutCase{3000, 3720, 3375, 1695, 630, 480}, LayoutCase{4155, 3720, 3375, 1695, 630, 480},
          LayoutCase{6000, 5565, 5220, 3540, 2475, 2325}}) {
        SCOPED_TRACE(c.width);
        Log.clear();
        // A width of 3000 is raised to the minimum of 4155, which is why the first two cases
        // expect the same numbers.
        M().Layout(c.width, 1095);
        EXPECT_EQ(Log, "Resize") << "one pass raises Resize, at the widened size";
        EXPECT_EQ(M().Width(), std::max(c.width, 4155));
        EXPECT_EQ(M().Item(cDateRangeModel::fraRange).Width, M().Width());
        for (auto [start, end, left] :
             {std::tuple{cDateRangeModel::txtStartMinutes, cDateRangeModel::txtEndMinutes, c.minutesLeft},
              std::tuple{cDateRangeModel::txtStartHour, cDateRangeModel::txtEndHour, c.hourLeft},
              std::tuple{cDateRangeModel::txtStartDate, cDateRangeModel::txtEndDate, c.dateLeft},
              std::tuple{cDateRangeModel::lblStartDay, cDateRangeModel::lblEndDay, c.labelLeft}}) {
            EXPECT_EQ(M().Item(start).Left, left);
            EXPECT_EQ(M().Item(end).Left, left);
        }
        EXPECT_EQ(M().Item(cDateRangeModel::chkStartDate).Width, c.checkWidth);
        EXPECT_EQ(M().Item(cDateRangeModel::chkEndDate).Width, c.checkWidth);
        // The right edge adds up from the minutes box: 3720 + 315 + 120 = 4155, the last 120 being
        // the margin to the control's edge.
        EXPECT_EQ(M().Item(cDateRangeModel::txtStartMinutes).Left + 315 + 120, M().Width());
    }
}

TEST_F(DateRangeModelTest, DropDownGrowsAndShrinksTheControl) {
    M().Layout(4155, 5000);
    EXPECT_EQ(M().Height(), 1095) << "a height set by the host is undone";
    M().TextEdited(cDateRangeModel::txtStartDate, "not a date");
    M().SetEarliestDate({dayOf(2001, 2, 3), 0.0f});
    Log.clear();
    // The focus moves to the button before it is checked, as with a real click. Checking it then
    // hands the focus on to the calendar.
    M().FocusMoved(cDateRangeModel::chkStartDate);
    M().SetChecked(cDateRangeModel::chkStartDate, true);
    EXPECT_EQ(M().Height(), 2760);
    EXPECT_EQ(M().CalendarShownDay(), dayOf(2001, 2, 3)) << "no date opens on the earliest day";
    EXPECT_EQ(M().ActivePart(), cDateRangeModel::monthPicker);
    EXPECT_EQ(M().Item(cDateRangeModel::monthPicker).Top, 270);
    // Checking "To:" takes the focus from the calendar first, which closes "From:".
    M().FocusMoved(cDateRangeModel::chkEndDate);
    EXPECT_FALSE(M().Item(cDateRangeModel::chkStartDate).Checked);
    EXPECT_EQ(M().Height(), 1065);
    Log.clear();
    M().SetChecked(cDateRangeModel::chkEndDate, true);
    // The end row lies 360 twips below the start row, so its calendar needs that much more height
    // than the 2760 of the start row.
    EXPECT_EQ(M().Height(), 3120);
    EXPECT_EQ(Log, "Resize Resize") << "the pass that sets the height and the pass it starts";
    EXPECT_EQ(M().CalendarShownDay(), dayOf(2005, 3, 10));
    // The handler takes the key by reference and sets it to 0 to consume it, so it needs a
    // variable rather than a literal.
    int16_t key = 27;
    M().CalendarKeyPress(key);
    EXPECT_EQ(key, 0) << "Esc goes no further";
    EXPECT_EQ(M().ActivePart(), cDateRangeModel::chkEndDate) << "the button that opened the calendar";
    EXPECT_FALSE(M().Item(cDateRangeModel::chkEndDate).Checked);
    EXPECT_FALSE(M().Item(cDateRangeModel::monthPicker).Visible);
    EXPECT_EQ(M().Height(), 1065);
}

TEST_F(DateRangeModelTest, ClickedDateFillsTheRowAndClosesTheCalendar) {
    M().FocusMoved(cDateRangeModel::chkEndDate);
    M().SetChecked(cDateRangeModel::chkEndDate, true);
    Log.clear();
    // 8 March is before the start on 10 March, so the click moves both rows: the start's event
    // comes first, then the end's, then the two layout passes of the closing calendar. The end
    // hour stays 23.
    M().CalendarClicked(dayOf(2005, 3, 8));
    EXPECT_EQ(Log, "StartChanged EndChanged Resize Resize");
    EXPECT_EQ(Row(cDateRangeModel::txtEndDate, cDateRangeModel::txtEndHour), "08 March 2005 23");
    EXPECT_EQ(M().Item(cDateRangeModel::lblEndDay).Text, "Tuesday");
    EXPECT_EQ(M().Item(cDateRangeModel::txtStartDate).Text, "08 March 2005") << "the start is pulled back";
    EXPECT_EQ(M().ActivePart(), cDateRangeModel::txtEndDate);
    EXPECT_EQ(M().Item(cDateRangeModel::txtEndDate).SelLength, 13);
    EXPECT_FALSE(M().Item(cDateRangeModel::chkEndDate).Checked);
    EXPECT_FALSE(M().Item(cDateRangeModel::monthPicker).Visible);
    // A double click (after its click) only closes the calendar into the row's date box.
    M().FocusMoved(cDateRangeModel::chkStartDate);
    M().SetChecked(cDateRangeModel::chkStartDate, true);
    // 1 March is passed in but not taken over; the start row keeps 08 March 2005.
    M().CalendarDoubleClicked(dayOf(2005, 3, 1));
    EXPECT_EQ(M().ActivePart(), cDateRangeModel::txtStartDate);
    EXPECT_EQ(M().Item(cDateRangeModel::txtStartDate).Text, "08 March 2005");
    EXPECT_FALSE(M().Item(cDateRangeModel::monthPicker).Visible);
    EXPECT_EQ(M().Height(), 1065);
    // Focus leaving the control altogether closes an open calendar.
    M().FocusMoved(cDateRangeModel::chkStartDate);
    M().SetChecked(cDateRangeModel::chkStartDate, true);
    M().FocusMoved(cDateRangeModel::None);
    EXPECT_FALSE(M().Item(cDateRangeModel::chkStartDate).Checked);
    EXPECT_EQ(M().Height(), 1065);
}

TEST_F(DateRangeModelTest, BoxesAreLimitedWhenLeft) {
    M().SetLatestDate({dayOf(2005, 6, 30), 0.0f});
    struct Typed {
        Part box;
        const char* typed;
        const char* left;
    };
    // These entries run in order on one model, and the checks after the loop depend on what they
    // leave behind.
    for (const Typed& t :
         {Typed{cDateRangeModel::txtStartHour, "7", "07"}, Typed{cDateRangeModel::txtStartHour, "99", "23"},
          Typed{cDateRangeModel::txtEndHour, "", "00"},
          Typed{cDateRangeModel::txtStartDate, "2009-01-01", "30 June 2005"},
          Typed{cDateRangeModel::txtStartDate, "someday", "someday"}}) {
        SCOPED_TRACE(t.typed);
        M().FocusMoved(t.box);
        M().TextEdited(t.box, t.typed);
        // Limiting happens on leaving the box, not while typing, so the focus has to enter the box
        // first and then move away.
        M().FocusMoved(cDateRangeModel::None);
        EXPECT_EQ(M().Item(t.box).Text, t.left);
    }
    // 30 June 2005, set by the entry before "someday", is a Thursday.
    EXPECT_EQ(M().Item(cDateRangeModel::lblStartDay).Text, "Thursday")
        << "a text that is no date keeps the label";
    EXPECT_EQ(Row(cDateRangeModel::txtEndDate, cDateRangeModel::txtEndHour), "30 June 2005 00")
        << "the end row was pushed by the start";
    // Digits and backspace pass unchanged; a letter is refused by setting the key to 0.
    for (auto [typed, kept] : {std::pair{'5', '5'}, std::pair{'a', '\0'}, std::pair{'\b', '\b'}}) {
        int16_t key = typed;
        M().HourKeyPress(key);
        EXPECT_EQ(key, kept);
    }
}

// The forms a person types, read with English names (the user's locale here is en_GB, whose short
// September is "Sept"); anything else is no date.
TEST_F(DateRangeModelTest, TypedDateForms) {
    struct Typed {
        const char* text;
        int32_t day;
    };
    const int32_t july6 = dayOf(2009, 7, 6);
    // An expected 0 means no date, matching value_or(0) below; none of the valid entries falls on
    // day 0. Incomplete forms such as "6 July" are refused rather than completed with the current
    // year.
    for (const Typed& t : {Typed{"06 July 2009", july6}, Typed{"6 July 2009", july6}, Typed{"06 Jul 2009", july6},
                           Typed{"6 jul 2009", july6}, Typed{"06 JULY 2009", july6},
                           Typed{"  6   July 2009 ", july6}, Typed{"2009-07-06", july6}, Typed{"2009-7-6", july6},
                           Typed{"28 Sept 2005", dayOf(2005, 9, 28)}, Typed{"28 Sep 2005", dayOf(2005, 9, 28)},
                           Typed{"31 February 2004", 0}, Typed{"July 2009", 0}, Typed{"6 July", 0},
                           Typed{"6 Jly 2009", 0}, Typed{"2009-13-01", 0}, Typed{"", 0}}) {
        SCOPED_TRACE(std::string("'") + t.text + "'");
        const auto day = cDateRangeModel::ParseDay(t.text);
        EXPECT_EQ(day.value_or(0), t.day);
    }
    // A typed form is written back in the control's own on leaving.
    M().FocusMoved(cDateRangeModel::txtStartDate);
    M().TextEdited(cDateRangeModel::txtStartDate, "6 Mar 2005");
    M().FocusMoved(cDateRangeModel::None);
    EXPECT_EQ(M().Item(cDateRangeModel::txtStartDate).Text, "06 March 2005");
    EXPECT_EQ(M().Item(cDateRangeModel::lblStartDay).Text, "Sunday");
}

TEST_F(DateRangeModelTest, EnabledSetsTheBoxBackgrounds) {
    M().LetEnabled(false);
    for (Part box :
         {cDateRangeModel::txtStartDate, cDateRangeModel::txtStartHour, cDateRangeModel::txtEndDate,
          cDateRangeModel::txtEndHour, cDateRangeModel::txtEndMinutes}) {
        // The cast is needed because the literal does not fit a signed 32-bit integer and would
        // otherwise be unsigned.
        EXPECT_EQ(M().Item(box).BackColour, static_cast<int32_t>(0x8000000F));
        EXPECT_FALSE(M().Item(box).Enabled);
    }
    M().LetEnabled(true);
    EXPECT_EQ(M().Item(cDateRangeModel::txtStartHour).BackColour, static_cast<int32_t>(0x80000005));
    // The minutes boxes keep the disabled colour even when the control is enabled. They follow
    // LetBackColour instead, which leaves the hour boxes alone.
    EXPECT_EQ(M().Item(cDateRangeModel::txtEndMinutes).BackColour, static_cast<int32_t>(0x8000000F));
    M().LetBackColour(0x123456);
    EXPECT_EQ(M().Item(cDateRangeModel::txtEndMinutes).BackColour, 0x123456);
    EXPECT_EQ(M().Item(cDateRangeModel::txtEndHour).BackColour, static_cast<int32_t>(0x80000005));
}

TEST_F(DateRangeModelTest, PersistenceStoresOnlyWhatDiffers) {
    std::vector<std::string> notified;
    // Hooked before InitProperties, since the first "Caption" in the final list arrives before any
    // setter is called.
    M().HookSet().PropertyChanged = [&](const std::string& name) { notified.push_back(name); };
    M().InitProperties();
    cPropertyBag bag;
    M().WriteProperties(bag);
    // These three keys are written even for a freshly initialised model; caption and enabled state
    // join them once they are changed.
    EXPECT_EQ(bag.Count(), 3u);
    for (const char* key : {"BackColour", "ForeColour", "FrameFont"}) {
        EXPECT_TRUE(bag.Contains(key)) << key;
    }
    auto font = cStdFont::New();
    font->SetCharset(77);
    // The model keeps the caller's font object itself, not a copy, and overwrites its charset with
    // the locale's, so the 77 is gone afterwards.
    M().SetFrameFont(font);
    EXPECT_EQ(M().FrameFont().get(), font.get());
    EXPECT_EQ(font->Charset(), LocalisationFN::state().LocaleCharset);
    M().SetFrameFont(nullptr);
    EXPECT_EQ(M().FrameFont().get(), font.get()) << "no font keeps the one there is";
    M().LetCaption("Range");
    M().LetEnabled(false);
    M().LetForeColour(0xFF);
    // Changed through the shared object after it was handed over: the new name is saved, but no
    // notification follows.
    font->SetName("Courier");
    cPropertyBag saved;
    M().WriteProperties(saved);
    cDateRangeModel loaded;
    loaded.ReadProperties(saved);
    EXPECT_EQ(loaded.Caption(), "Range");
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_EQ(loaded.ForeColour(), 0xFF);
    EXPECT_EQ(loaded.FrameFont()->Name(), "Courier");
    // Setting a null font and changing Enabled add no entry, and loading into the second model
    // does not reach this hook.
    EXPECT_EQ(notified, (std::vector<std::string>{"Caption", "FrameFont", "Caption", "ForeColour"}));
}

} // namespace
