/*
 * Keeps a start and an end moment as the texts of two rows, and derives from those texts the
 * records a host reads. Setters, calendar clicks and focus changes write a row's texts and then
 * run startEdited or endEdited, which pushes the other row along if the order would break,
 * re-reads the texts through CheckDates and raises an event when a record moved. Typing alone
 * changes just the text and the weekday label; the record follows when the box loses the focus or
 * a getter is called. The drop-down calendar serves whichever row opened it last, and opening or
 * closing it changes the frame's height, which Layout then asks the container for. Layout, focus
 * and check handlers call each other, so their early returns on an unchanged state are what end
 * the recursion.
 */
#include "widgets/daterange/cDateRangeModel.h"

#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "widgets/localisation/LocalisationFN.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace krWidgets3 {

namespace {

// With the high bit set these are system colour indexes and not RGB values, so whatever paints the
// parts has to resolve them.
constexpr int32_t kWindowBackground = static_cast<int32_t>(0x80000005);
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000F);
constexpr int32_t kButtonText = static_cast<int32_t>(0x80000012);
constexpr int32_t kWindowText = static_cast<int32_t>(0x80000008);

// Day numbers count from this date: 0 is 30 December 1899 and 36892, the initial earliest day, is
// 1 January 2001. ParseDay and the two formatters share it, so a day survives the trip through
// text.
const QDate& dayZero() {
    static const QDate zero(1899, 12, 30);
    return zero;
}

} // namespace

// The clock is handed out by reference, so assigning to it changes the day for each model made
// afterwards; a model reads it once, in its constructor. The floor drops the time of day.
std::function<int32_t()>& cDateRangeModel::TodayClock() {
    static std::function<int32_t()> clock = [] {
        return static_cast<int32_t>(std::floor(DateTimeUtility.Now()));
    };
    return clock;
}

cDateRangeModel::cDateRangeModel(Hooks hooks) : m_hooks(std::move(hooks)) {
    struct Design {
        Part part;
        int32_t left, top, width, height;
    };
    // Places are in twips and stored by part, so the order of the entries is free. The first full
    // Layout pass recomputes the left edges from the control's width.
    static constexpr Design design[] = {
        {fraRange, 0, 0, 4155, 1095},           {lblStartDay, 660, 270, 1035, 315},
        {txtStartDate, 1740, 270, 1620, 315},   {txtStartHour, 3420, 270, 315, 315},
        {txtStartMinutes, 3720, 270, 315, 315}, {lblEndDay, 660, 630, 1035, 315},
        {txtEndDate, 1740, 630, 1620, 315},     {txtEndHour, 3420, 630, 315, 315},
        {txtEndMinutes, 3720, 630, 315, 315},   {monthPicker, 660, 840, 2700, 2370},
        {chkStartDate, 120, 270, 495, 315},     {chkEndDate, 120, 630, 495, 315},
    };
    for (const auto& d : design) {
        tyPart& part = m_parts[d.part];
        part.Left = d.left;
        part.Top = d.top;
        part.Width = d.width;
        part.Height = d.height;
    }
    for (Part box : {txtStartDate, txtStartHour, txtEndDate, txtEndHour}) {
        m_parts[box].BackColour = kWindowBackground;
        m_parts[box].ForeColour = kWindowText;
    }
    // The minutes are fixed texts that no method here parses: CheckDates adds nothing to a start
    // hour and 3599 seconds to an end hour.
    m_parts[txtStartMinutes].Text = "00";
    m_parts[txtEndMinutes].Text = "59";
    m_parts[monthPicker].Visible = false;
    m_parts[chkStartDate].Text = "From:";
    m_parts[chkEndDate].Text = "To:";

    // The font has to exist before ReadProperties runs, which sets the character set on m_font
    // without testing it.
    TextFont font;
    font.Charset = LocalisationFN::state().LocaleCharset;
    m_font = cStdFont::New(font);

    // The start goes first, while the end date is still empty: startEdited cannot read an end and
    // so pushes nothing. Hooks passed to the constructor are already called from here.
    const int32_t today = TodayClock()();
    tyDateTime start{today, 0.0f};
    SetStartDate(start);
    tyDateTime end{today, kLastSecond};
    SetEndDate(end);
    m_calMin = m_earliest.Day;
    m_calMax = m_latest.Day;
}

// ---- Date texts ----

std::optional<int32_t> cDateRangeModel::ParseDay(const std::string& text) {
    // The forms a person types: a day of one or two digits, a full or short month name (letter case aside),
    // a four-digit year, blanks as they come; or ISO with or without leading zeros.
    const QString qtext = QString::fromStdString(text).simplified();
    // The first form that gives a valid date wins: ISO, then the default locale's month names,
    // then the English ones. Text that fits none, the empty text included, gives no value instead
    // of day 0, which is a real date.
    QDate date = QDate::fromString(qtext, QStringLiteral("yyyy-M-d"));
    for (const QLocale& locale : {QLocale(), QLocale(QLocale::English)}) {
        for (const auto* format : {"d MMMM yyyy", "d MMM yyyy"}) {
            if (!date.isValid()) {
                date = locale.toDate(qtext, QString::fromLatin1(format));
            }
        }
    }
    if (!date.isValid()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(dayZero().daysTo(date));
}

// This text is parsed again to fill the records, so ParseDay must keep accepting what is written
// here. Day 36892 reads "01 January 2001" in an English locale.
std::string cDateRangeModel::FormatDay(int32_t day) {
    return QLocale().toString(dayZero().addDays(day), QStringLiteral("dd MMMM yyyy")).toStdString();
}

std::string cDateRangeModel::FormatWeekday(int32_t day) {
    return QLocale().toString(dayZero().addDays(day), QStringLiteral("dddd")).toStdString();
}

// Reads blanks, one sign, then digits and points, and stops at the first other character: "7h"
// gives 7 and "1e5" gives 1. A text without a number, such as "abc" or a lone "-", gives 0, so an
// empty hour box counts as midnight.
double cDateRangeModel::HourNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    const size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
        ++i;
    }
    double value = 0.0;
    if (i > start && std::sscanf(text.substr(start, i - start).c_str(), "%lf", &value) != 1) {
        value = 0.0;
    }
    return value;
}

// ---- Dates ----

bool cDateRangeModel::CheckDates(bool silentMode, bool testStart, bool testEnd) {
    // Every refusal goes through here, so silent callers get the result without a prompt. A
    // refused row keeps the record it had, but a start already accepted stays stored when the end
    // is refused after it.
    auto fail = [&](const char* message) {
        if (!silentMode) {
            if (m_hooks.Message) {
                m_hooks.Message(message);
            }
        }
        return false;
    };
    if (testStart) {
        const auto day = ParseDay(m_parts[txtStartDate].Text);
        if (!day) {
            return fail("You must enter a valid Start Date");
        }
        const double hour = HourNumber(m_parts[txtStartHour].Text);
        if (hour < 0 || hour > 23) {
            return fail("You must enter a valid Start hour");
        }
        // The record is rebuilt from the texts: hour 7 gives 25200 seconds.
        m_start = {*day, static_cast<float>(hour * 3600)};
    }
    if (testEnd) {
        const auto day = ParseDay(m_parts[txtEndDate].Text);
        if (!day) {
            return fail("You must enter a valid End Date");
        }
        const double hour = HourNumber(m_parts[txtEndHour].Text);
        if (hour < 0 || hour > 23) {
            return fail("You must enter a valid End hour");
        }
        // The end covers its whole hour: hour 7 gives 28799 seconds, and 23 gives 86399, the last
        // whole second of the day. The same day and hour in both rows is therefore a valid range
        // of one hour.
        m_end = {*day, static_cast<float>(hour * 3600 + 3599)};
    }
    // Compared only when both rows were read in this call, and after both records were stored, so
    // a failure here still leaves the new values in them.
    if (testStart && testEnd && DateTimeUtility.IsBefore(m_end, m_start)) {
        return fail("The start time must be before the end time");
    }
    return true;
}

// Works because SetEarliestDate and SetLatestDate keep the earliest from passing the latest; with
// crossed limits the second test would undo the first.
void cDateRangeModel::clampToRange(tyDateTime& value) const {
    if (DateTimeUtility.IsBefore(value, m_earliest)) {
        value = m_earliest;
    }
    if (DateTimeUtility.IsAfter(value, m_latest)) {
        value = m_latest;
    }
}

// The edited row wins: an end that would fall before the start is moved onto it. With a start of
// 10 March 08 and an end of 5 March 06, the end becomes 10 March 08. An unreadable start date
// changes nothing, and an unreadable end date is left alone.
void cDateRangeModel::startEdited() {
    const auto start = ParseDay(m_parts[txtStartDate].Text);
    if (!start) {
        return;
    }
    if (const auto end = ParseDay(m_parts[txtEndDate].Text)) {
        bool pushed = false;
        if (*start > *end) {
            setText(txtEndDate, m_parts[txtStartDate].Text);
            pushed = true;
        }
        // The dates are parsed again because the step above may just have made them equal; hours
        // matter only within one day.
        if (ParseDay(m_parts[txtStartDate].Text) == ParseDay(m_parts[txtEndDate].Text) &&
            HourNumber(m_parts[txtEndHour].Text) < HourNumber(m_parts[txtStartHour].Text)) {
            setText(txtEndHour, m_parts[txtStartHour].Text);
            pushed = true;
        }
        // endEdited stores the moved end and raises its event before the start's own. It finds the
        // rows in order, pushes nothing back, and so the mutual calls end.
        if (pushed) {
            endEdited();
        }
    }
    // CheckDates overwrites the record, so the old one is copied first. If the hour is refused the
    // record stays and no event is raised.
    const tyDateTime before = m_start;
    CheckDates(true, true, false);
    if (!DateTimeUtility.IsSameDateTime(before, m_start)) {
        raise(evStartChanged);
    }
}

// The mirror of startEdited: here the end wins and a later start is pulled back to it.
void cDateRangeModel::endEdited() {
    const auto end = ParseDay(m_parts[txtEndDate].Text);
    if (!end) {
        return;
    }
    if (const auto start = ParseDay(m_parts[txtStartDate].Text)) {
        bool pushed = false;
        if (*end < *start) {
            setText(txtStartDate, m_parts[txtEndDate].Text);
            pushed = true;
        }
        if (ParseDay(m_parts[txtStartDate].Text) == ParseDay(m_parts[txtEndDate].Text) &&
            HourNumber(m_parts[txtStartHour].Text) > HourNumber(m_parts[txtEndHour].Text)) {
            setText(txtStartHour, m_parts[txtEndHour].Text);
            pushed = true;
        }
        if (pushed) {
            startEdited();
        }
    }
    const tyDateTime before = m_end;
    CheckDates(true, false, true);
    if (!DateTimeUtility.IsSameDateTime(before, m_end)) {
        raise(evEndChanged);
    }
}

// Moves the latest limit along when the new earliest passes it, so the pair never crosses. The
// calendar's limits are copies of the two days and must change with them. The rows' texts and
// records are not touched here.
void cDateRangeModel::SetEarliestDate(const tyDateTime& value) {
    if (DateTimeUtility.IsAfter(value, m_latest)) {
        m_latest = value;
        m_calMax = m_latest.Day;
    }
    m_earliest = value;
    m_calMin = m_earliest.Day;
    changed();
}

void cDateRangeModel::SetLatestDate(const tyDateTime& value) {
    if (DateTimeUtility.IsBefore(value, m_earliest)) {
        m_earliest = value;
        m_calMin = m_earliest.Day;
    }
    m_latest = value;
    m_calMax = m_latest.Day;
    changed();
}

// Reads the boxes afresh, so text typed but not yet left is included, and stores it in m_start
// without raising an event. Unreadable text gives day 0 and 0 seconds.
tyDateTime cDateRangeModel::GetStartDate() {
    return CheckDates(true, true, false) ? m_start : tyDateTime{0, 0.0f};
}

tyDateTime cDateRangeModel::GetEndDate() {
    return CheckDates(true, false, true) ? m_end : tyDateTime{0, 0.0f};
}

// The clamp is written back into the caller's variable. Only the first two characters of the
// formatted time reach the hour box, and startEdited builds the record from that, so minutes and
// seconds of the given value are dropped.
void cDateRangeModel::SetStartDate(tyDateTime& value) {
    clampToRange(value);
    setText(txtStartDate, FormatDay(value.Day));
    setText(txtStartHour, DateTimeUtility.FormatTime(value.Seconds, 12).substr(0, 2));
    startEdited();
    changed();
}

void cDateRangeModel::SetEndDate(tyDateTime& value) {
    clampToRange(value);
    setText(txtEndDate, FormatDay(value.Day));
    setText(txtEndHour, DateTimeUtility.FormatTime(value.Seconds, 12).substr(0, 2));
    endEdited();
    changed();
}

// ---- Appearance and persistence ----

void cDateRangeModel::LetEnabled(bool value) {
    m_enabled = value;
    showEnabled();
}

void cDateRangeModel::LetContainerEnabled(bool value) {
    m_containerEnabled = value;
    showEnabled();
}

// Both flags decide, so either setter ends up here. The minutes boxes are not recoloured, since
// they follow the picker's own colours.
void cDateRangeModel::showEnabled() {
    const bool value = Enabled();
    for (auto& part : m_parts) {
        part.Enabled = value;
    }
    for (Part box : {txtStartDate, txtStartHour, txtEndDate, txtEndHour}) {
        m_parts[box].BackColour = value ? kWindowBackground : kButtonFace;
    }
    if (!value) {
        // The focus leaves a disabled picker, and with it goes an open drop-down, as the focus rule closes it
        // (also where the window had no focus to lose).
        FocusMoved(None);
        // FocusMoved returns at once when no part had the focus, so the buttons are released here
        // as well; SetChecked ignores one that is already up.
        SetChecked(chkStartDate, false);
        SetChecked(chkEndDate, false);
    }
    changed();
}

namespace {
// The four entry boxes are left out: their background shows the enabled state, and a host's colour
// would hide that.
constexpr cDateRangeModel::Part kColouredParts[] = {
    cDateRangeModel::fraRange,      cDateRangeModel::chkStartDate, cDateRangeModel::chkEndDate,
    cDateRangeModel::lblStartDay,   cDateRangeModel::lblEndDay,    cDateRangeModel::txtStartMinutes,
    cDateRangeModel::txtEndMinutes,
};
}

void cDateRangeModel::LetBackColour(int32_t colour) {
    m_backColour = colour;
    for (Part part : kColouredParts) {
        m_parts[part].BackColour = colour;
    }
    changed();
    notify("BackColour");
}

void cDateRangeModel::LetForeColour(int32_t colour) {
    m_foreColour = colour;
    for (Part part : kColouredParts) {
        m_parts[part].ForeColour = colour;
    }
    changed();
    notify("ForeColour");
}

void cDateRangeModel::SetFrameFont(const ComPtr<_StdFont>& font) {
    // Given no font, keep the one there is.
    if (!font) {
        return;
    }
    // The caller's font object is shared, not copied, so the character set changes for everyone
    // who holds it.
    m_font = font;
    m_font->SetCharset(LocalisationFN::state().LocaleCharset);
    changed();
    notify("FrameFont");
}

void cDateRangeModel::LetCaption(const std::string& caption) {
    m_parts[fraRange].Text = caption;
    changed();
    notify("Caption");
}

// Every value is loaded through its property. The colours and the font have no default when written (a
// missing key reads as the button face and text); a new picker sets only Enabled and Caption.
const cPropertyTable<cDateRangeModel>& cDateRangeModel::Properties() {
    using M = cDateRangeModel;
    using P = cPropertyTable<M>;
    // The stored Enabled is the picker's own flag while access by name reads the combined one, so
    // a disabled container is not saved as a disabled picker.
    static const P table{
        P::Access("Enabled", &M::OwnEnabled, true).Let(&M::LetEnabled).ByName(&M::Enabled, &M::LetEnabled),
        P::Access("BackColour", &M::BackColour, kButtonFace)
            .Let(&M::LetBackColour)
            .With(pfAlwaysWritten)
            .NoNew(),
        P::Access("ForeColour", &M::ForeColour, kButtonText)
            .Let(&M::LetForeColour)
            .With(pfAlwaysWritten)
            .NoNew(),
        P::Font("FrameFont", &M::m_font).Let(&M::SetFrameFont).With(pfAlwaysWritten),
        P::Access("Caption", &M::Caption, DefaultCaption).Let(&M::LetCaption),
    };
    return table;
}

void cDateRangeModel::InitProperties() {
    Properties().Init(*this);
}

// The caption is read before the font, which then takes the locale's character set once more.
void cDateRangeModel::ReadProperties(const cPropertyBag& bag) {
    Properties().Read(*this, bag, {"Enabled", "BackColour", "ForeColour", "Caption", "FrameFont"});
    m_font->SetCharset(LocalisationFN::state().LocaleCharset);
}

void cDateRangeModel::WriteProperties(cPropertyBag& bag) {
    Properties().Write(*this, bag);
}

// ---- Layout and drop-down ----

void cDateRangeModel::Layout(int32_t widthTwips, int32_t heightTwips) {
    m_width = widthTwips;
    m_height = heightTwips;
    // A width below the minimum is not laid out. The pass ends here and the container's answer, or
    // without a hook a direct call, starts another with kMinWidth.
    if (widthTwips < kMinWidth) {
        requestSize(kMinWidth, heightTwips);
        return;
    }
    // The frame dictates the height. The pass goes on after asking, because the places below
    // depend on the width alone; an answer with the frame's height does not ask again.
    if (heightTwips != m_parts[fraRange].Height) {
        requestSize(widthTwips, m_parts[fraRange].Height);
    }
    auto& p = m_parts;
    p[fraRange].Width = widthTwips;
    // Places run from the right edge leftwards, each from the one before, so the order of these
    // lines matters. At 4155 wide the minutes stand at 3720, the hours at 3375, the dates at 1695
    // and the labels at 630, which leaves the check boxes 480.
    p[txtStartMinutes].Left = widthTwips - 120 - p[txtEndMinutes].Width;
    p[txtEndMinutes].Left = p[txtStartMinutes].Left;
    p[txtStartHour].Left = p[txtStartMinutes].Left - 30 - p[txtStartHour].Width;
    p[txtEndHour].Left = p[txtStartHour].Left;
    p[txtStartDate].Left = p[txtStartHour].Left - 60 - p[txtStartDate].Width;
    p[txtEndDate].Left = p[txtStartDate].Left;
    p[lblStartDay].Left = p[txtStartDate].Left - 30 - p[lblStartDay].Width;
    p[lblEndDay].Left = p[lblStartDay].Left;
    p[chkStartDate].Width = p[lblStartDay].Left - 30 - p[chkStartDate].Left;
    p[chkEndDate].Width = p[chkStartDate].Width;
    changed();
    raise(evResize);
}

void cDateRangeModel::SetChecked(Part box, bool checked) {
    // Closing is asked for from several places at once, and this return makes the repeats
    // harmless.
    if (m_parts[box].Checked == checked) {
        return;
    }
    m_parts[box].Checked = checked;
    dropDownChanged(box);
}

// A hidden window's control hears of a new size only when shown: what is laid out before follows the
// container's size as it is now.
std::pair<int32_t, int32_t> cDateRangeModel::containerSize() const {
    const auto current = m_hooks.CurrentSize ? m_hooks.CurrentSize() : std::nullopt;
    return current.value_or(std::pair{m_width, m_height});
}

void cDateRangeModel::dropDownChanged(Part box) {
    // The calendar opens at a label's place, which follows the container's width.
    const auto [width, height] = containerSize();
    if (width != m_width) {
        Layout(width, height);
    }
    auto& calendar = m_parts[monthPicker];
    if (m_parts[box].Checked) {
        // The calendar handlers take their row from m_side, which keeps its value after closing
        // until a calendar is opened again.
        m_side = rowOf(box);
        const tyPart& label = m_parts[m_side == StartRow ? lblStartDay : lblEndDay];
        calendar.Left = label.Left;
        calendar.Top = label.Top;
        // The frame grows to hold the calendar: opened from the start row at its design place it
        // is 270 + 2370 + 120 = 2760 high. Closing brings it back to 630 + 315 + 120 = 1065.
        m_parts[fraRange].Height = calendar.Top + calendar.Height + 120;
        const auto day = ParseDay(m_parts[m_side == StartRow ? txtStartDate : txtEndDate].Text);
        m_calShown = day ? *day : m_earliest.Day;
        // The calendar is made visible and reported before the focus is asked for, since a hidden
        // widget cannot take it.
        calendar.Visible = true;
        changed();
        focus(monthPicker);
    } else {
        calendar.Visible = false;
        m_parts[fraRange].Height = m_parts[lblEndDay].Top + m_parts[lblEndDay].Height + 120;
    }
    // The size is unchanged, but the frame's height is not, so this pass is what asks the
    // container for the new height.
    Layout(m_width, m_height);
}

// The height counts for the frame when a calendar is next opened; nothing is laid out here.
void cDateRangeModel::SetCalendarSize(int32_t widthTwips, int32_t heightTwips) {
    m_parts[monthPicker].Width = widthTwips;
    m_parts[monthPicker].Height = heightTwips;
}

void cDateRangeModel::SetCaptionBottom(int32_t twips) {
    // The design places the start row 3 pixels below a caption in the design font.
    constexpr int32_t kRowTop = 270;
    constexpr int32_t kCaptionGap = 45;
    // A caption ending at 225 or above needs no shift; one ending at 300 needs 300 + 45 - 270 =
    // 75. Only the difference from the shift already applied is added, so repeated calls do not
    // add up, and a smaller caption moves the rows back.
    const int32_t shift = std::max(0, twips + kCaptionGap - kRowTop);
    const int32_t delta = shift - m_rowShift;
    if (delta == 0) {
        return;
    }
    m_rowShift = shift;
    // Starts after the frame, which keeps its top and grows instead.
    for (int part = fraRange + 1; part < PartCount; ++part) {
        m_parts[part].Top += delta;
    }
    m_parts[fraRange].Height += delta;
    changed();
    // The frame's new height is asked for at the width the container gave, not the last one laid out.
    const auto [width, height] = containerSize();
    Layout(width, height);
}

void cDateRangeModel::CalendarClicked(int32_t day) {
    const Row row = m_side;
    const Part dateBox = row == StartRow ? txtStartDate : txtEndDate;
    setText(dateBox, FormatDay(day));
    // The row is brought into order and its event raised before the focus moves, so a handler sees
    // the chosen day.
    row == StartRow ? startEdited() : endEdited();
    // Leaving the calendar releases the button through calendarLostFocus, which also shrinks the
    // frame. The calendar is hidden below in any case, even if the focus hook has not reported the
    // move yet.
    focus(dateBox);
    m_parts[monthPicker].Visible = false;
    changed();
}

// The day is not used: CalendarClicked is what writes a day into the row, and this only closes the
// calendar.
void cDateRangeModel::CalendarDoubleClicked(int32_t) {
    focus(m_side == StartRow ? txtStartDate : txtEndDate);
    m_parts[monthPicker].Visible = false;
    changed();
}

// Esc gives the focus back to the button that opened the calendar, which closes it there.
void cDateRangeModel::CalendarKeyPress(int16_t& keyAscii) {
    if (keyAscii == 27 && m_focus == monthPicker) {
        keyAscii = 0;
        const Part box = m_side == StartRow ? chkStartDate : chkEndDate;
        focus(box);
        // When the focus move has been reported by now, the button is already released and this
        // does nothing; otherwise it closes the calendar itself.
        SetChecked(box, false);
    }
}

// The button that opened the calendar is excepted because FocusMoved releases it on arrival.
void cDateRangeModel::calendarLostFocus(Part active) {
    if (m_side == StartRow && active != chkStartDate) {
        SetChecked(chkStartDate, false);
    } else if (m_side == EndRow && active != chkEndDate) {
        SetChecked(chkEndDate, false);
    }
}

// ---- Text boxes and focus ----

void cDateRangeModel::TextEdited(Part part, const std::string& text) {
    // The other row and the records wait until the focus leaves, so a half-typed date pushes
    // nothing.
    setText(part, text);
    changed();
}

// Changes the text and weekday only; callers that want the record to follow must call startEdited
// or endEdited.
void cDateRangeModel::setText(Part part, const std::string& text) {
    if (m_parts[part].Text == text) {
        return;
    }
    m_parts[part].Text = text;
    textChanged(part);
}

// While a date is unreadable the label keeps the last weekday.
void cDateRangeModel::textChanged(Part part) {
    if (part != txtStartDate && part != txtEndDate) {
        return;
    }
    if (const auto day = ParseDay(m_parts[part].Text)) {
        m_parts[part == txtStartDate ? lblStartDay : lblEndDay].Text = FormatWeekday(*day);
    }
}

void cDateRangeModel::HourKeyPress(int16_t& keyAscii) {
    keyAscii = static_cast<int16_t>(GeneralUtility.FilterKeyAscii(keyAscii, 1));
}

void cDateRangeModel::FocusMoved(Part to) {
    const Part from = m_focus;
    if (from == to) {
        return;
    }
    // Stored before the handlers run, so a nested report of the same part returns at once. The
    // part being left is handled first, because committing it may rewrite the box being entered,
    // whose selection is measured on the final text.
    m_focus = to;
    switch (from) {
    case txtStartDate:
    case txtEndDate:
        dateLostFocus(from);
        break;
    case txtStartHour:
    case txtEndHour:
        hourLostFocus(from);
        break;
    case monthPicker:
        calendarLostFocus(to);
        break;
    default:
        break;
    }
    switch (to) {
    case txtStartDate:
    case txtEndDate:
        // Longer than a date text, so select cuts it to the whole text.
        select(to, 0, 40);
        break;
    case txtStartHour:
    case txtEndHour:
        select(to, 0, 3);
        break;
    case chkStartDate:
    case chkEndDate:
        if (m_parts[to].Checked && m_parts[monthPicker].Visible) {
            SetChecked(to, false);
        }
        break;
    default:
        break;
    }
    changed();
}

void cDateRangeModel::dateLostFocus(Part box) {
    // A readable date is limited to the allowed days and rewritten in the standard form: with the
    // initial limits "5 March 1999" becomes 1 January 2001. An unreadable one stays as typed, and
    // the record keeps its value.
    if (const auto day = ParseDay(m_parts[box].Text)) {
        const int32_t limited = GeneralUtility.Limit(*day, m_earliest.Day, m_latest.Day);
        setText(box, FormatDay(limited));
        m_parts[box == txtStartDate ? lblStartDay : lblEndDay].Text = FormatWeekday(limited);
    }
    box == txtStartDate ? startEdited() : endEdited();
}

void cDateRangeModel::hourLostFocus(Part box) {
    // Rounded and cut to -1 to 24 before the cast, since a huge typed number would not fit an
    // int32_t. So "7.6" becomes "08", "-5" becomes "00" and "99999999999" becomes "23".
    const double number = std::clamp(std::nearbyint(HourNumber(m_parts[box].Text)), -1.0, 24.0);
    const int32_t hour = GeneralUtility.Limit(static_cast<int32_t>(number), 0, 23);
    char text[4];
    std::snprintf(text, sizeof text, "%02d", hour);
    setText(box, text);
    box == txtStartHour ? startEdited() : endEdited();
}

void cDateRangeModel::select(Part part, int32_t start, int32_t length) {
    const int32_t size = static_cast<int32_t>(m_parts[part].Text.size());
    m_parts[part].SelStart = std::min(start, size);
    m_parts[part].SelLength = std::min(length, size - m_parts[part].SelStart);
    // Counted even when the range is the same as before, so that a view selects again on each
    // entry.
    ++m_selections;
}

// ---- Hooks ----

void cDateRangeModel::focus(Part part) {
    if (m_hooks.Focus) {
        m_hooks.Focus(part);
    } else {
        FocusMoved(part);
    }
}

void cDateRangeModel::requestSize(int32_t width, int32_t height) {
    if (m_hooks.RequestSize) {
        m_hooks.RequestSize(width, height);
    } else {
        Layout(width, height);
    }
}

void cDateRangeModel::raise(Event event) {
    if (m_hooks.Raise) {
        m_hooks.Raise(event);
    }
}

void cDateRangeModel::changed() {
    if (m_hooks.Changed) {
        m_hooks.Changed();
    }
}

void cDateRangeModel::notify(const std::string& name) {
    if (m_hooks.PropertyChanged) {
        m_hooks.PropertyChanged(name);
    }
}

cDateRangeModel::Row cDateRangeModel::rowOf(Part part) const {
    switch (part) {
    case lblEndDay:
    case txtEndDate:
    case txtEndHour:
    case txtEndMinutes:
    case chkEndDate:
        return EndRow;
    // Parts that belong to no row, such as the frame and the calendar, count as the start row.
    default:
        return StartRow;
    }
}

} // namespace krWidgets3
