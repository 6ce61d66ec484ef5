#pragma once

#include "platform/utility/tyDateTime.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class cApplication;

// General helpers shared by the programs and the control library: trace settings, start-up options,
// parameter text, dates as text, clamps, key and text filters and colour parts.
class cGeneralUtility {
public:
    // Process-wide: 0 until the program sets it.
    static inline std::atomic<int32_t> DebugLevel{0};
    // Trace folder, ending with "/" once set.
    static std::string LogPath;
    cApplication* App = nullptr;
    // Upper-cased command line followed by one blank.
    std::string StartupOptions;

    // True when another process of the same program (same executable name and user) runs on the same
    // configuration store (docs/linux.md).
    bool PreviousInstance();
    // Writes what a later start is to be told of this instance (its profile) beside its lock; nothing when
    // this process does not hold the lock.
    void DescribeInstance(const std::string& text);
    // What the instance that holds the lock wrote with DescribeInstance; "" when none, or nothing written.
    std::string PreviousInstanceDescription();

    // Parameter text. With quote set the value is written between double quotes and escaped so that it holds
    // no double quote, CR, LF, blank or "=" (see docs/protocol.md); Unquote and ProcessValue undo it and drop
    // any raw double quote, which can only be the edge of a quoted value that a cut ran into.
    std::string AddParameter(const std::string& list, const std::string& key, const std::string& value,
                             const std::string& separator = "=", bool quote = false,
                             const std::string& delimiter = " ");
    std::string SetParameter(const std::string& list, const std::string& key, const std::string& value,
                             const std::string& separator = "=", bool quote = false,
                             const std::string& delimiter = " ");
    // The item on a line of its own; lines are joined by " \r\n " so the blank-delimited readers still find
    // every item and no plain value takes in the line end.
    std::string AddParameterLine(const std::string& list, const std::string& key, const std::string& value,
                                 const std::string& separator = "=", bool quote = false);
    // The reading rule of parameter text (docs/protocol.md), without the decoding post-step: a delimiter is put
    // in front of text and name, the first " name=" counts, a quoted value runs to the next quote.
    static std::string readParameter(std::string& text, std::string& name, const std::string& separator,
                                     const std::string& delimiter);
    std::string ProcessValue(const std::string& text);
    std::string Unquote(const std::string& text);
    static std::string escapeQuoted(const std::string& value);
    // Appends value as escapeQuoted writes it, applied twice over when twice is set (a value quoted inside a
    // quoted value), in one pass.
    static void appendEscaped(std::string& out, std::string_view value, bool twice = false);
    static std::string unescapeQuoted(const std::string& value);

    // Text from the 1-based start to the next delimiter (or the end); found := the delimiter's 1-based
    // position, 0 when there is none.
    std::string ExtractText(const std::string& text, int32_t start, const std::string& delimiter, int32_t& found,
                            bool ignoreCase = true, bool toEndWhenMissing = true);

    // "yyyy-mm-dd hh:nn:ss" with as many decimals of the seconds as the exact value needs; a value the
    // calendar form cannot carry exactly is written "#" and its 17 significant digits.
    std::string DateToText(Date date);
    // 0 for text it cannot read.
    Date TextToDate(const std::string& text);
    static bool tryTextToDate(const std::string& text, Date& date);

    // Pads on the left with the first character of pad until the text is width long.
    std::string PadText(const std::string& text, int32_t width, const std::string& pad = " ");
    int32_t Limit(int32_t value, int32_t minimum, int32_t maximum);
    double LimitDouble(double value, double minimum, double maximum);
    int32_t MinLong(int32_t a, int32_t b) { return a < b ? a : b; }
    int32_t MaxLong(int32_t a, int32_t b) { return a > b ? a : b; }
    double MaxDouble(double a, double b) { return a > b ? a : b; }
    double LargeToDouble(int64_t count) { return static_cast<double>(count); }

    // Key filters for text boxes: 1 digits, 2 letters and digits, 4 name characters (letters, digits,
    // blank). Editing keys (backspace, tab, enter, escape and the Ctrl clipboard keys) always pass.
    int32_t FilterKeyAscii(int32_t keyAscii, int32_t mode);
    // Mode 2: only ASCII letters and digits are kept.
    std::string FilterText(const std::string& text, int32_t mode);
    // Bytes as a readable size ("512 bytes", "1.5 KB" ... up to the unit index maxUnit: 1 KB .. 4 TB).
    std::string FormatSize(double bytes, int32_t maxUnit = 5, int32_t decimals = 1);

    void DebugOutput(const std::string& text);
    // Appends text and CR LF; creates the file (and its folder) when bCreate is set.
    bool AppendToLogFile(const std::string& path, bool bCreate, const std::string& text);

    // Colours are laid out &HBBGGRR; system colours have the high bit set and an index in the low byte.
    void SplitColour(int32_t colour, int16_t& red, int16_t& green, int16_t& blue);
    int32_t RedOf(int32_t colour) { return colour & 0xFF; }
    int32_t GreenOf(int32_t colour) { return (colour >> 8) & 0xFF; }
    int32_t BlueOf(int32_t colour) { return (colour >> 16) & 0xFF; }
    int32_t TranslateColour(int32_t oleColour);
    std::string TranslateText(const std::string& text) { return text; }
};

extern thread_local cGeneralUtility GeneralUtility;
