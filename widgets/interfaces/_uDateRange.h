#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/utility/tyDateTime.h"

#include <cstdint>
#include <string>

namespace krWidgets3 {

inline constexpr const char* DateRangeProgId = "krWidgets3.uDateRange";

// The date-range picker's events, raised with a handler's error ignored.
struct __uDateRange {
    Event<> StartChanged;
    Event<> EndChanged;
    Event<> Resize;
};

// The date-range picker: a start and an end day, each with a whole hour, within an earliest and a latest
// date. Unlike the drawn controls it is made of real widgets when its container is a window. Records are
// tyDateTime (day number, seconds into the day).
class _uDateRange : public IUnknown {
public:
    static constexpr const char* IID = "krWidgets3._uDateRange";

    // True when the tested rows are valid; refreshes their records. Unless SilentMode, a failure shows a
    // message through the container.
    virtual bool CheckDates(bool SilentMode, bool TestStart, bool TestEnd) = 0;
    virtual tyDateTime GetEarliestDate() = 0;
    virtual void SetEarliestDate(const tyDateTime& sdNewValue) = 0;
    virtual tyDateTime GetLatestDate() = 0;
    virtual void SetLatestDate(const tyDateTime& sdNewValue) = 0;
    // A record of zeros when the row is not valid.
    virtual tyDateTime GetStartDate() = 0;
    // The caller's record is clamped into the allowed range in place.
    virtual void SetStartDate(tyDateTime& sdNewValue) = 0;
    virtual tyDateTime GetEndDate() = 0;
    virtual void SetEndDate(tyDateTime& sdNewValue) = 0;
    virtual bool Enabled() = 0;
    virtual void LetEnabled(bool value) = 0;
    virtual int32_t BackColour() = 0;
    virtual void LetBackColour(int32_t colour) = 0;
    virtual int32_t ForeColour() = 0;
    virtual void LetForeColour(int32_t colour) = 0;
    virtual ComPtr<_StdFont> FrameFont() = 0;
    virtual void SetFrameFont(const ComPtr<_StdFont>& font) = 0;
    virtual std::string Caption() = 0;
    virtual void LetCaption(const std::string& caption) = 0;
    virtual __uDateRange& Events() = 0;

protected:
    ~_uDateRange() = default;
};

} // namespace krWidgets3
