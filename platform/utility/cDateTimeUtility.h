#pragma once

#include "platform/utility/tyDateTime.h"

#include <string>

// Dates and times. Dates are local time; file times are UTC, converted with the local zone's offset at
// that instant.
class cDateTimeUtility {
public:
    // The present local date and time.
    Date Now();

    void DateToDateTime(Date date, tyDateTime& dateTime);
    Date DateTimeToDate(const tyDateTime& dateTime);
    Date FileTimeToDate(FileTime fileTime);
    FileTime DateToFileTime(Date date);

    // Reads "yyyy-mm-dd hh:nn:ss[.fff]" (also with "/" in the date or "T" before the time), a date alone, or
    // the "#" form of DateToText; false, and the record left as it was, for anything else.
    bool ParseDateTime(const std::string& text, tyDateTime& dateTime);

    // Time texts: 1 and 2 "hh:nn:ss" (hours go on past 23), 4 and 12 "hh:nn" of the time of day,
    // 202 "m:ss" below an hour and "h:mm:ss" above. Fractions are dropped; negative values get a "-".
    std::string FormatTime(double seconds, int32_t style);

    // The day of the date as the environment's locale writes a long date (weekday, day, month name, year).
    std::string LongDate(Date date);

    // Sleeps for the time (seconds); processEvents is accepted and has no effect here.
    void Wait(double seconds, bool processEvents = false);

    bool IsAfter(const tyDateTime& a, const tyDateTime& b);
    bool IsBefore(const tyDateTime& a, const tyDateTime& b);
    bool IsSameDateTime(const tyDateTime& a, const tyDateTime& b);
};

extern thread_local cDateTimeUtility DateTimeUtility;
