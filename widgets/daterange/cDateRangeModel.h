#pragma once

#include "platform/com/ComPtr.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/utility/tyDateTime.h"
#include "widgets/control/cPropertyTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace krWidgets3 {

// The date-range picker without widgets: the texts of its rows, its four records, the drop-down state, the
// layout of its parts in twips and its persisted properties. A view (or a test) drives it through the part
// handlers below and shows what the parts hold.
class cDateRangeModel {
public:
    enum Part : int {
        fraRange,
        lblStartDay,
        txtStartDate,
        txtStartHour,
        txtStartMinutes,
        lblEndDay,
        txtEndDate,
        txtEndHour,
        txtEndMinutes,
        monthPicker,
        chkStartDate,
        chkEndDate,
        PartCount,
        None = PartCount,
    };
    enum Row { StartRow, EndRow };

    struct tyPart {
        int32_t Left = 0;
        int32_t Top = 0;
        int32_t Width = 0;
        int32_t Height = 0;
        std::string Text;
        bool Visible = true;
        bool Enabled = true;
        bool Checked = false;
        int32_t BackColour = static_cast<int32_t>(0x8000000F);
        int32_t ForeColour = static_cast<int32_t>(0x80000012);
        int32_t SelStart = 0;
        int32_t SelLength = 0;
    };

    // What the model asks of the control that holds it. Unset hooks do nothing, except RequestSize and
    // Focus, which then act on the model alone (as a container would answer).
    struct Hooks {
        std::function<void(int event)> Raise;
        std::function<void(const std::string& prompt)> Message;
        std::function<void(int32_t widthTwips, int32_t heightTwips)> RequestSize;
        std::function<void(Part)> Focus;
        std::function<void()> Changed;
        std::function<void(const std::string&)> PropertyChanged;
        // The control's size (twips) as its container has it now, which a hidden window's control hears of
        // only when shown; unset or none: the size of the last layout pass.
        std::function<std::optional<std::pair<int32_t, int32_t>>()> CurrentSize;
    };
    enum Event { evStartChanged = 1, evEndChanged = 2, evResize = 3 };

    static constexpr int32_t kMinWidth = 4155;
    static constexpr float kLastSecond = 86399.9921875f;
    inline static const std::string DefaultCaption = "Date and Time Range:";

    // Today's day number; replaceable so that tests can fix it.
    static std::function<int32_t()>& TodayClock();

    // Runs the creation steps (the start and end set to today through the clamp).
    explicit cDateRangeModel(Hooks hooks = {});

    Hooks& HookSet() { return m_hooks; }
    const tyPart& Item(Part part) const { return m_parts[part]; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t FrameHeight() const { return m_parts[fraRange].Height; }
    Part ActivePart() const { return m_focus; }
    // Counts the selections the model made in its text boxes, so that a view applies each once.
    uint32_t SelectionCount() const { return m_selections; }
    int32_t CalendarMinDay() const { return m_calMin; }
    int32_t CalendarMaxDay() const { return m_calMax; }
    int32_t CalendarShownDay() const { return m_calShown; }

    // Dates.
    bool CheckDates(bool silentMode, bool testStart, bool testEnd);
    tyDateTime GetEarliestDate() const { return m_earliest; }
    void SetEarliestDate(const tyDateTime& value);
    tyDateTime GetLatestDate() const { return m_latest; }
    void SetLatestDate(const tyDateTime& value);
    tyDateTime GetStartDate();
    void SetStartDate(tyDateTime& value);
    tyDateTime GetEndDate();
    void SetEndDate(tyDateTime& value);
    tyDateTime StartRecord() const { return m_start; }
    tyDateTime EndRecord() const { return m_end; }

    // Appearance. The picker takes input while both its own Enabled and its container's (the surface's) say
    // so; Enabled reads that, the bag keeps its own.
    bool Enabled() const { return m_enabled && m_containerEnabled; }
    bool OwnEnabled() const { return m_enabled; }
    void LetEnabled(bool value);
    void LetContainerEnabled(bool value);
    int32_t BackColour() const { return m_backColour; }
    void LetBackColour(int32_t colour);
    int32_t ForeColour() const { return m_foreColour; }
    void LetForeColour(int32_t colour);
    ComPtr<_StdFont> FrameFont() const { return m_font; }
    void SetFrameFont(const ComPtr<_StdFont>& font);
    std::string Caption() const { return m_parts[fraRange].Text; }
    void LetCaption(const std::string& caption);

    // Persistence.
    static const cPropertyTable<cDateRangeModel>& Properties();
    void InitProperties();
    void ReadProperties(const cPropertyBag& bag);
    void WriteProperties(cPropertyBag& bag);

    // The layout pass, on every change of the control's size (twips).
    void Layout(int32_t widthTwips, int32_t heightTwips);
    // The calendar's own size (twips), which the view measures in its font; the drop-down reads it.
    void SetCalendarSize(int32_t widthTwips, int32_t heightTwips);
    // Where the frame's caption ends below the frame's top (twips), as the view measures it in the frame font.
    // The rows keep their design places under a caption of the design font's height and move down, the frame
    // growing with them, under a taller one.
    void SetCaptionBottom(int32_t twips);

    // Handlers of the parts, as a view (or a test) calls them.
    void TextEdited(Part part, const std::string& text);
    void SetChecked(Part box, bool checked);
    void FocusMoved(Part to);
    // Code 0 afterwards: the key is discarded.
    void HourKeyPress(int16_t& keyAscii);
    void CalendarKeyPress(int16_t& keyAscii);
    void CalendarClicked(int32_t day);
    void CalendarDoubleClicked(int32_t day);

    // Date texts: a day, a full or short month name (this locale's or English) and a year, or "yyyy-mm-dd".
    static std::optional<int32_t> ParseDay(const std::string& text);
    static std::string FormatDay(int32_t day);
    static std::string FormatWeekday(int32_t day);
    // The number at the start of an hour text; 0 when there is none.
    static double HourNumber(const std::string& text);

private:
    void setText(Part part, const std::string& text);
    void textChanged(Part part);
    void startEdited();
    void endEdited();
    void clampToRange(tyDateTime& value) const;
    void dropDownChanged(Part box);
    std::pair<int32_t, int32_t> containerSize() const;
    void dateLostFocus(Part box);
    void hourLostFocus(Part box);
    void calendarLostFocus(Part active);
    void focus(Part part);
    void select(Part part, int32_t start, int32_t length);
    void showEnabled();
    void requestSize(int32_t width, int32_t height);
    void raise(Event event);
    void changed();
    void notify(const std::string& name);
    Row rowOf(Part part) const;

    Hooks m_hooks;
    std::array<tyPart, PartCount> m_parts;
    tyDateTime m_earliest{36892, 0.0f};
    tyDateTime m_latest{40000, kLastSecond};
    tyDateTime m_start;
    tyDateTime m_end;
    int32_t m_width = 4140;
    int32_t m_height = 1095;
    Row m_side = StartRow;
    Part m_focus = None;
    int32_t m_calMin = 0;
    int32_t m_calMax = 0;
    int32_t m_calShown = 0;
    uint32_t m_selections = 0;
    int32_t m_rowShift = 0;
    bool m_enabled = true;
    bool m_containerEnabled = true;
    int32_t m_backColour = static_cast<int32_t>(0x8000000F);
    int32_t m_foreColour = static_cast<int32_t>(0x80000012);
    ComPtr<_StdFont> m_font;
};

} // namespace krWidgets3
