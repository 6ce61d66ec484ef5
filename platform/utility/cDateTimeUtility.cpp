/*
 * Converts between three forms of time: FileTime ticks in UTC, Date as days in local time with the
 * time of day as fraction, and tyDateTime as a whole day plus seconds. Date is the middle form:
 * Now gets it through FileTimeToDate, and ParseDateTime passes it to DateToDateTime.
 * FileTimeToDate and DateToFileTime cross between UTC and local time with the zone offset from
 * offsetSecondsAt. The rest formats, waits and compares.
 */
#include "platform/utility/cDateTimeUtility.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cGeneralUtility.h"

#include <QDate>
#include <QLocale>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

thread_local cDateTimeUtility DateTimeUtility;

namespace {

// 1899-12-30 to 1970-01-01.
constexpr long double kUnixEpochSerial = 25569.0L;
constexpr long double kTicksPerDay = 864000000000.0L;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochTicks = 11644473600LL * kTicksPerSecond;

// Seconds east of UTC in the local zone at that moment, summer time included. The zeroed tm makes
// the offset 0 when the time cannot be converted.
int64_t offsetSecondsAt(time_t utc) {
    tm local{};
    localtime_r(&utc, &local);
    return local.tm_gmtoff;
}

} // namespace

Date cDateTimeUtility::Now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 10;
    // Whole milliseconds, so that the value has a short exact text.
    return FileTimeToDate(static_cast<FileTime>(ticks / 10000 * 10000 + kUnixEpochTicks));
}

// Rounds the day down, so the seconds count forward even before day 0: -1.25 gives Day -2 and
// Seconds 64800, which DateTimeToDate turns back into -1.25.
void cDateTimeUtility::DateToDateTime(Date date, tyDateTime& dateTime) {
    const double day = std::floor(date);
    double seconds = (date - day) * 86400.0;
    // Values made from whole seconds come back as whole seconds despite the float.
    const double whole = std::round(seconds);
    if (std::fabs(seconds - whole) < 1e-4) {
        seconds = whole;
    }
    dateTime.Day = static_cast<int32_t>(day);
    dateTime.Seconds = static_cast<float>(seconds);
}

Date cDateTimeUtility::DateTimeToDate(const tyDateTime& dateTime) {
    return static_cast<double>(dateTime.Day) + static_cast<double>(dateTime.Seconds) / 86400.0;
}

Date cDateTimeUtility::FileTimeToDate(FileTime fileTime) {
    const int64_t utcTicks = static_cast<int64_t>(fileTime) - kUnixEpochTicks;
    // Rounds down, since plain division would move a moment before 1970 to the later second: -1
    // tick gives second -1, not 0.
    const int64_t utcSeconds = utcTicks >= 0 ? utcTicks / kTicksPerSecond : -((-utcTicks + kTicksPerSecond - 1) / kTicksPerSecond);
    const int64_t localTicks = utcTicks + offsetSecondsAt(static_cast<time_t>(utcSeconds)) * kTicksPerSecond;
    return static_cast<double>(kUnixEpochSerial + static_cast<long double>(localTicks) / kTicksPerDay);
}

FileTime cDateTimeUtility::DateToFileTime(Date date) {
    const auto localTicks = static_cast<int64_t>(std::llround((static_cast<long double>(date) - kUnixEpochSerial) * kTicksPerDay));
    const int64_t localSeconds = localTicks / kTicksPerSecond;
    int64_t offset = offsetSecondsAt(static_cast<time_t>(localSeconds));
    // The first lookup took local seconds for UTC and can miss a clock change nearby. Where the
    // offset goes from -5 h to -4 h at 07:00 UTC, local 04:00 first finds -5 h, then looks at
    // 09:00 UTC and gets -4 h.
    const int64_t second = offsetSecondsAt(static_cast<time_t>(localSeconds - offset));
    if (second != offset) {
        offset = second;
    }
    const int64_t ticks = localTicks - offset * kTicksPerSecond + kUnixEpochTicks;
    return ticks > 0 ? static_cast<FileTime>(ticks) : 0;
}

bool cDateTimeUtility::ParseDateTime(const std::string& text, tyDateTime& dateTime) {
    std::string normal = AnsiText::trim(text);
    if (normal.size() >= 10 && normal[4] == '/' && normal[7] == '/') {
        normal[4] = '-';
        normal[7] = '-';
    }
    Date date = 0;
    if (!cGeneralUtility::tryTextToDate(normal, date)) {
        return false;
    }
    DateToDateTime(date, dateTime);
    return true;
}

// Fractions of a second are cut off. For 90061 seconds styles 4 and 12 wrap at the day and give
// 01:01, the others 25:01:01; for 75 seconds style 202 gives 1:15 and the default 00:01:15.
std::string cDateTimeUtility::FormatTime(double seconds, int32_t style) {
    const bool negative = seconds < 0;
    auto total = static_cast<long long>(std::floor(std::fabs(seconds)));
    if (style == 4 || style == 12) {
        total %= 86400;
    }
    const long long h = total / 3600;
    const long long m = (total / 60) % 60;
    const long long s = total % 60;
    char buf[48];
    switch (style) {
    case 4:
    case 12:
        std::snprintf(buf, sizeof buf, "%s%02lld:%02lld", negative ? "-" : "", h, m);
        break;
    case 202:
        if (h > 0) {
            std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld", negative ? "-" : "", h, m, s);
        } else {
            std::snprintf(buf, sizeof buf, "%s%lld:%02lld", negative ? "-" : "", m, s);
        }
        break;
    default:
        std::snprintf(buf, sizeof buf, "%s%02lld:%02lld:%02lld", negative ? "-" : "", h, m, s);
        break;
    }
    return buf;
}

std::string cDateTimeUtility::LongDate(Date date) {
    const QDate day = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(date)));
    return QLocale::system().toString(day, QLocale::LongFormat).toStdString();
}

// Blocks the calling thread for the whole time; zero or less returns at once.
void cDateTimeUtility::Wait(double seconds, bool /*processEvents*/) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

bool cDateTimeUtility::IsAfter(const tyDateTime& a, const tyDateTime& b) {
    return a.Day > b.Day || (a.Day == b.Day && a.Seconds > b.Seconds);
}

bool cDateTimeUtility::IsBefore(const tyDateTime& a, const tyDateTime& b) {
    return a.Day < b.Day || (a.Day == b.Day && a.Seconds < b.Seconds);
}

// Compares the floats exactly; the rounding in DateToDateTime lets equal whole seconds match.
bool cDateTimeUtility::IsSameDateTime(const tyDateTime& a, const tyDateTime& b) {
    return a.Day == b.Day && a.Seconds == b.Seconds;
}
