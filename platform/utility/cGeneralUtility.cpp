/*
 * Gathers process-wide helpers: a single-instance lock, parameter texts, dates as text, filters,
 * log lines and colours. The instance calls share one lock descriptor and one flag, so
 * PreviousInstance has to run before the two description calls have any effect. Parameter lists
 * are built by AddParameter and cut apart by readParameter through ExtractText, with one escape
 * table serving both writing and decoding. Dates pass through day numbers counted from 1970 in
 * both directions, and DateToText proves each calendar text by reading it back with tryTextToDate.
 */
#include "platform/utility/cGeneralUtility.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/RegistryStore.h"
#include "platform/utility/cApplication.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string cGeneralUtility::LogPath;
thread_local cGeneralUtility GeneralUtility;

namespace {

// The lock is held by the open descriptor for the life of the process; the kernel drops it on exit, so a
// crashed instance never blocks the next one.
int g_lockFd = -1;
// Set once another process is found to hold the lock; later calls then answer from it without
// trying again.
bool g_previous = false;

// One lock per configuration store: instances on other data folders run beside each other. The store's path
// is folded to a fixed-length name (64-bit FNV-1a) so that any path makes a valid file name.
std::filesystem::path lockFile() {
    // The runtime folder belongs to one user but the temporary folder is shared, which is why the
    // user id is part of the file name below.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path folder = (runtime && *runtime) ? runtime : std::filesystem::temp_directory_path();
    std::error_code ec;
    // Resolving links and ".." first gives two spellings of one folder the same hash, so instances
    // on the same store meet at one lock. The weak form also accepts a path whose last parts do
    // not exist yet.
    std::string store = std::filesystem::weakly_canonical(RegistryStore::folder(), ec).string();
    if (ec) {
        store = RegistryStore::folder();
    }
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : store) {
        // The exclusive or comes before the multiplication, and the product wraps modulo 2^64 as
        // FNV-1a requires. Any change here alters the file name, so instances with the old and the
        // new rule would not see each other.
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string name = (GeneralUtility.App ? GeneralUtility.App->EXEName : ::App().EXEName);
    return folder / (name + "-" + std::to_string(getuid()) + "-" + hex + ".lock");
}

} // namespace

bool cGeneralUtility::PreviousInstance() {
    // The lock must not be tried again once held: flock treats a second open of the file as
    // another owner, so the process would take itself for the previous instance.
    if (g_lockFd >= 0 || g_previous) {
        return g_previous;
    }
    const auto path = lockFile();
    // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
    // the lock after this process has ended.
    g_lockFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file there is no proof of another instance, so the answer is false and the
    // next call tries again.
    if (g_lockFd < 0) {
        return false;
    }
    if (::flock(g_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
        g_previous = (errno == EWOULDBLOCK);
    } else {
        // What an earlier instance wrote is no longer true.
        (void)!::ftruncate(g_lockFd, 0);
    }
    return g_previous;
}

void cGeneralUtility::DescribeInstance(const std::string& text) {
    // Only the holder of the lock writes; a second instance would replace the first one's
    // description.
    if (g_lockFd < 0) {
        return;
    }
    // Emptied first, so that a shorter text leaves no tail of a longer one behind.
    if (::ftruncate(g_lockFd, 0) == 0) {
        (void)!::pwrite(g_lockFd, text.data(), text.size(), 0);
    }
}

std::string cGeneralUtility::PreviousInstanceDescription() {
    if (!g_previous) {
        return {};
    }
    // flock is advisory, so the file can be read while the other instance holds its lock.
    std::ifstream in(lockFile(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A text above 1000 bytes is dropped whole, not cut.
    return text.size() > 1000 ? std::string() : text;
}

// ---- parameter text

namespace {

struct Escape {
    char c;
    const char* code;
};
// "%" has to be in the table itself, or a value that holds "%20" as plain text would come back as
// a space.
constexpr std::array<Escape, 6> kEscapes = {
    {{'%', "%25"}, {'"', "%22"}, {'\r', "%0D"}, {'\n', "%0A"}, {' ', "%20"}, {'=', "%3D"}}};

} // namespace

namespace {

// For each byte, 1 + its index in kEscapes, or 0 when it is written as it is.
constexpr std::array<uint8_t, 256> kEscapeIndex = [] {
    std::array<uint8_t, 256> index{};
    for (size_t i = 0; i < kEscapes.size(); ++i) {
        index[static_cast<unsigned char>(kEscapes[i].c)] = static_cast<uint8_t>(i + 1);
    }
    return index;
}();

} // namespace

// Copies runs of plain bytes in one go, with plainFrom at the first byte not yet copied. For "a b"
// the space at index 1 adds the run "a" and then "%20", and the append after the loop adds "b".
void cGeneralUtility::appendEscaped(std::string& out, std::string_view value, bool twice) {
    out.reserve(out.size() + value.size() + 16);
    size_t plainFrom = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // Where char is signed, a byte above 127 would be a negative index without the cast.
        const uint8_t code = kEscapeIndex[static_cast<unsigned char>(value[i])];
        if (code == 0) {
            continue;
        }
        out.append(value.data() + plainFrom, i - plainFrom);
        const char* text = kEscapes[code - 1].code;
        // Escaped again, "%XX" is "%25XX": only its "%" is special.
        if (twice) {
            out += "%25";
            out.append(text + 1, 2);
        } else {
            out.append(text, 3);
        }
        plainFrom = i + 1;
    }
    out.append(value.data() + plainFrom, value.size() - plainFrom);
}

std::string cGeneralUtility::escapeQuoted(const std::string& value) {
    std::string out;
    appendEscaped(out, value);
    return out;
}

std::string cGeneralUtility::unescapeQuoted(const std::string& value) {
    if (value.find_first_of("%\"") == std::string::npos) {
        return value;
    }
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A raw quote is never part of a written value: it is the edge of a quoted value the cut ran into.
        if (value[i] == '"') {
            continue;
        }
        // A code needs two characters after its "%". A short tail, as in "5%", or a code outside
        // the table, such as "%41", stays as plain text.
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string code = AnsiText::upper(value.substr(i, 3));
            bool matched = false;
            for (const auto& e : kEscapes) {
                if (code == e.code) {
                    out += e.c;
                    // The loop's own step passes the third character. Decoded text is not looked
                    // at again, so "%2520" becomes "%20" and not a space.
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Key "k", value "a b", separator "=" and quote on append k="a%20b". An unquoted value is written
// raw, so one that contains the delimiter is cut there when it is read back.
std::string cGeneralUtility::AddParameter(const std::string& list, const std::string& key, const std::string& value,
                                          const std::string& separator, bool quote, const std::string& delimiter) {
    std::string out = list;
    if (!out.empty()) {
        out += delimiter;
    }
    out += key;
    out += separator;
    if (quote) {
        out += '"';
        appendEscaped(out, value);
        out += '"';
    } else {
        out += value;
    }
    return out;
}

std::string cGeneralUtility::SetParameter(const std::string& list, const std::string& key, const std::string& value,
                                          const std::string& separator, bool quote, const std::string& delimiter) {
    return AddParameter(list, key, value, separator, quote, delimiter);
}

std::string cGeneralUtility::AddParameterLine(const std::string& list, const std::string& key,
                                              const std::string& value, const std::string& separator, bool quote) {
    const std::string item = AddParameter("", key, value, separator, quote, " ");
    // The space before the line break ends an unquoted value when " " is the delimiter, and the
    // space after it lets readParameter find the new key.
    return list.empty() ? item : list + " \r\n " + item;
}

// Looks for delimiter, name and separator as one piece, so that "id" is not found inside "grid".
// Both text and name may be changed for the caller: each gets a leading delimiter if it lacks one,
// which lets the first item match like the others. The value is returned still escaped.
std::string cGeneralUtility::readParameter(std::string& text, std::string& name, const std::string& separator,
                                           const std::string& delimiter) {
    if (!delimiter.empty()) {
        if (!AnsiText::startsWithNoCase(text, delimiter)) {
            text = delimiter + text;
        }
        if (!AnsiText::startsWithNoCase(name, delimiter)) {
            name = delimiter + name;
        }
    }
    // With ";" and "=", text "a=1;b=2" and name "b" become ";a=1;b=2" and ";b". The match is at 4,
    // the separator at 6 and the value at 7, which is 8 in ExtractText's count from 1.
    const size_t at = AnsiText::findNoCase(text, name + separator);
    if (at == std::string::npos) {
        return {};
    }
    const size_t sep = AnsiText::findNoCase(text, separator, at);
    const size_t valueStart = sep + separator.size();
    int32_t found = 0;
    // Quotes within a written value are "%22", so the next raw quote is its end. The start is one
    // further on to pass the opening quote.
    if (valueStart < text.size() && text[valueStart] == '"') {
        return GeneralUtility.ExtractText(text, static_cast<int32_t>(valueStart + 2), "\"", found);
    }
    return GeneralUtility.ExtractText(text, static_cast<int32_t>(valueStart + 1), delimiter, found);
}

std::string cGeneralUtility::ProcessValue(const std::string& text) {
    return unescapeQuoted(text);
}

std::string cGeneralUtility::Unquote(const std::string& text) {
    return unescapeQuoted(text);
}

// Positions count from 1, and found is 0 when the delimiter is not met. "ab;c" from 1 with ";"
// gives "ab" and found 3. An empty delimiter counts as not met.
std::string cGeneralUtility::ExtractText(const std::string& text, int32_t start, const std::string& delimiter,
                                         int32_t& found, bool ignoreCase, bool toEndWhenMissing) {
    found = 0;
    if (start < 1) {
        start = 1;
    }
    const auto from = static_cast<size_t>(start - 1);
    if (from >= text.size()) {
        return {};
    }
    size_t pos = std::string::npos;
    if (!delimiter.empty()) {
        pos = ignoreCase ? AnsiText::findNoCase(text, delimiter, from) : text.find(delimiter, from);
    }
    if (pos == std::string::npos) {
        return toEndWhenMissing ? text.substr(from) : std::string();
    }
    found = static_cast<int32_t>(pos + 1);
    return text.substr(from, pos - from);
}

// ---- dates as text

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's civil calendar algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before, which puts the leap day at the end of the
    // year and lets one formula cover the month starts.
    y -= m <= 2;
    // Integer division rounds toward zero; taking 399 off negative years makes it round down, so
    // that yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts on 1 March: that day gives 0, and 1 April gives (153 + 2) / 5 =
    // 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take the leap days out of doe, so that the last day of a leap year is not
    // counted to the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February, for which the year goes
    // up by one at the end.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += (m <= 2);
}

// Day 0 of the Date type, 25569 days before 1970-01-01.
const int64_t kEpochOffset = daysFromCivil(1899, 12, 30);

// Takes exactly len digits, without sign or blanks, and leaves out untouched on failure.
bool parseUInt(const std::string& s, size_t pos, size_t len, unsigned& out) {
    if (pos + len > s.size()) {
        return false;
    }
    unsigned v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
    }
    out = v;
    return true;
}

std::optional<std::string> calendarText(Date date, int decimals) {
    // The bounds are 1 January 100 and the day after 31 December 9999; the first test also turns
    // away infinities and NaN.
    if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) {
        return std::nullopt;
    }
    // Negative values keep the time of day as a positive fraction below their day, as the Date type does.
    const double whole = std::trunc(date);
    // -1.25 is day -1, 1899-12-29, at 06:00.
    const double fraction = std::fabs(date - whole);
    const double scale = std::pow(10.0, decimals);
    auto units = static_cast<int64_t>(std::llround(fraction * 86400.0 * scale));
    const auto perDay = static_cast<int64_t>(86400.0 * scale);
    // Rounding can reach a full day, as 23:59:59.7 does with 0 decimals; that would print hour 24,
    // which tryTextToDate refuses.
    if (units >= perDay) {
        return std::nullopt;
    }
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(static_cast<int64_t>(whole) + kEpochOffset, y, m, d);
    if (y < 100 || y > 9999) {
        return std::nullopt;
    }
    const auto pow10 = static_cast<int64_t>(scale);
    const int64_t secs = units / pow10;
    const int64_t frac = units % pow10;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                          static_cast<long long>(secs / 3600), static_cast<long long>((secs / 60) % 60),
                          static_cast<long long>(secs % 60));
    std::string text(buf, static_cast<size_t>(n));
    if (decimals > 0) {
        // Leading zeros are needed: 50 thousandths are ".050", not ".50".
        n = std::snprintf(buf, sizeof buf, ".%0*lld", decimals, static_cast<long long>(frac));
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

} // namespace

// Checks each part by its position and sets date only when the whole text is valid, so the
// caller's value survives a failure.
bool cGeneralUtility::tryTextToDate(const std::string& input, Date& date) {
    const std::string text = AnsiText::trim(input);
    if (text.size() > 1 && text[0] == '#') {
        double v = 0;
        const auto res = std::from_chars(text.data() + 1, text.data() + text.size(), v);
        // The number has to use up the text and be finite, so "#12x" and "#inf" both fail.
        if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) {
            return false;
        }
        date = v;
        return true;
    }
    unsigned y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0;
    // "-" as written here, or "/" as the current hour and the database list write it; one kind per date.
    const char sep = text.size() > 4 && text[4] == '/' ? '/' : '-';
    if (!parseUInt(text, 0, 4, y) || text.size() < 10 || text[4] != sep || !parseUInt(text, 5, 2, m) ||
        text[7] != sep || !parseUInt(text, 8, 2, d)) {
        return false;
    }
    double fraction = 0.0;
    if (text.size() > 10) {
        if (text.size() < 19 || (text[10] != ' ' && text[10] != 'T') || !parseUInt(text, 11, 2, hh) ||
            text[13] != ':' || !parseUInt(text, 14, 2, nn) || text[16] != ':' || !parseUInt(text, 17, 2, ss)) {
            return false;
        }
        if (text.size() > 19) {
            if (text[19] != '.' || text.size() == 20) {
                return false;
            }
            for (size_t i = 20; i < text.size(); ++i) {
                if (text[i] < '0' || text[i] > '9') {
                    return false;
                }
            }
            // Starts at the dot, so ".25" gives 0.25. The loop above let only digits through,
            // which rules out an exponent.
            std::from_chars(text.data() + 19, text.data() + text.size(), fraction);
        }
    }
    if (y < 100 || m < 1 || m > 12 || d < 1 || hh > 23 || nn > 59 || ss > 59) {
        return false;
    }
    int64_t cy = 0;
    unsigned cm = 0, cd = 0;
    const int64_t days = daysFromCivil(y, m, d);
    // Converting there and back replaces a table of month lengths: 2023-02-30 returns as 2 March,
    // so month and day differ.
    civilFromDays(days, cy, cm, cd);
    if (cm != m || cd != d) {
        return false; // 31 February and the like
    }
    const auto serial = static_cast<double>(days - kEpochOffset);
    const double time = (hh * 3600.0 + nn * 60.0 + ss + fraction) / 86400.0;
    // Below day 0 the time is subtracted, the mirror of calendarText: 1899-12-29 06:00 is -1 -
    // 0.25 = -1.25.
    date = serial >= 0 ? serial + time : serial - time;
    return true;
}

// Takes the fewest decimals whose text reads back as exactly the same number, so 1.5 gives
// "1899-12-31 12:00:00". Other values become "#" and 17 significant digits, enough to restore any
// finite double exactly.
std::string cGeneralUtility::DateToText(Date date) {
    for (int decimals = 0; decimals <= 9; ++decimals) {
        const auto text = calendarText(date, decimals);
        if (!text) {
            break;
        }
        Date back = 0;
        // The comparison also catches -0.5: its calendar text is that of 0.5 and reads back as
        // 0.5, so it takes the "#" form.
        if (tryTextToDate(*text, back) && back == date) {
            return *text;
        }
    }
    // to_chars, unlike printf, ignores the locale's decimal separator.
    char buf[40] = "#";
    const auto res = std::to_chars(buf + 1, buf + sizeof buf, date, std::chars_format::general, 17);
    return std::string(buf, res.ptr);
}

// Invalid text gives 0, which is also the value of 1899-12-30 00:00; tryTextToDate tells the two
// apart.
Date cGeneralUtility::TextToDate(const std::string& text) {
    Date date = 0;
    return tryTextToDate(text, date) ? date : 0.0;
}

// ---- small helpers

std::string cGeneralUtility::PadText(const std::string& text, int32_t width, const std::string& pad) {
    const char p = pad.empty() ? ' ' : pad[0];
    // A width of 0 or less is caught before the cast, which would turn a negative one into a huge
    // size. Longer texts are not cut.
    if (width <= 0 || text.size() >= static_cast<size_t>(width)) {
        return text;
    }
    return std::string(static_cast<size_t>(width) - text.size(), p) + text;
}

int32_t cGeneralUtility::Limit(int32_t value, int32_t minimum, int32_t maximum) {
    if (value < minimum) {
        return minimum;
    }
    return value > maximum ? maximum : value;
}

double cGeneralUtility::LimitDouble(double value, double minimum, double maximum) {
    // NaN fails both comparisons and is returned unchanged.
    if (value < minimum) {
        return minimum;
    }
    return value > maximum ? maximum : value;
}

int32_t cGeneralUtility::FilterKeyAscii(int32_t keyAscii, int32_t mode) {
    // Backspace, tab, enter, escape and Ctrl+A/C/V/X/Z keep a filtered box editable.
    switch (keyAscii) {
    case 1: case 3: case 8: case 9: case 13: case 22: case 24: case 26: case 27:
        return keyAscii;
    default:
        break;
    }
    const bool digit = keyAscii >= '0' && keyAscii <= '9';
    const bool letter = (keyAscii >= 'A' && keyAscii <= 'Z') || (keyAscii >= 'a' && keyAscii <= 'z');
    // A refused key becomes 0; modes other than 1, 2 and 4 let every key through.
    switch (mode) {
    case 1: return digit ? keyAscii : 0;
    case 2: return (digit || letter) ? keyAscii : 0;
    case 4: return (digit || letter || keyAscii == ' ') ? keyAscii : 0;
    default: return keyAscii;
    }
}

std::string cGeneralUtility::FilterText(const std::string& text, int32_t mode) {
    if (mode != 2) {
        return text;
    }
    std::string out;
    for (char c : text) {
        // Plain ranges keep the result independent of the locale, and bytes above 127 drop out.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += c;
        }
    }
    return out;
}

std::string cGeneralUtility::FormatSize(double bytes, int32_t maxUnit, int32_t decimals) {
    static const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
    // last bounds the index into kUnits, so a maxUnit above 4 stops at TB.
    const int32_t last = Limit(maxUnit, 0, 4);
    int unit = 0;
    double value = bytes;
    // The absolute value lets negative sizes scale too. 1536 with maxUnit 2 is divided once and
    // gives "1.5 KB" with one decimal.
    while (unit < last && std::fabs(value) >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    char buf[64];
    if (unit == 0) {
        std::snprintf(buf, sizeof buf, "%.0f bytes", value);
    } else {
        std::snprintf(buf, sizeof buf, "%.*f %s", Limit(decimals, 0, 6), value, kUnits[unit]);
    }
    return buf;
}

void cGeneralUtility::DebugOutput(const std::string& text) {
    if (DebugLevel.load() != 0) {
        std::cerr << text << '\n';
    }
}

bool cGeneralUtility::AppendToLogFile(const std::string& path, bool bCreate, const std::string& text) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::exists(p, ec)) {
        if (!bCreate) {
            return false;
        }
        if (p.has_parent_path()) {
            // A failure here is not reported by itself; the stream then cannot open, and that
            // returns false.
            std::filesystem::create_directories(p.parent_path(), ec);
        }
    }
    std::ofstream out(p, std::ios::binary | std::ios::app);
    if (!out) {
        return false;
    }
    out << text << "\r\n";
    return static_cast<bool>(out);
}

// ---- colours

void cGeneralUtility::SplitColour(int32_t colour, int16_t& red, int16_t& green, int16_t& blue) {
    red = static_cast<int16_t>(RedOf(colour));
    green = static_cast<int16_t>(GreenOf(colour));
    blue = static_cast<int16_t>(BlueOf(colour));
}

int32_t cGeneralUtility::TranslateColour(int32_t oleColour) {
    // System colours resolve to the standard scheme's values, so drawing is the same on every machine.
    static constexpr std::array<int32_t, 31> kSystem = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
        0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x544E43, 0xFFFFFF,
        0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
    const auto u = static_cast<uint32_t>(oleColour);
    // A top byte of 0x80 marks a system colour with its index in the low byte: 0x80000005 gives
    // entry 5, 0xFFFFFF. An index past the table gives black.
    if ((u & 0xFF000000u) == 0x80000000u) {
        const uint32_t index = u & 0xFFu;
        return index < kSystem.size() ? kSystem[index] : 0;
    }
    return static_cast<int32_t>(u & 0x00FFFFFFu);
}
