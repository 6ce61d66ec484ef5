/*
 * Checks that dates held as doubles, counted in days from 1899-12-30 with the time as the
 * fraction, come back unchanged from text, from a day-and-seconds record and from a file time. The
 * comparisons are exact, so a rounding slip of one step fails. Further tests cover rejected text,
 * ordering and the styles for a duration in seconds. One test changes the process-wide locale and
 * restores it before it ends.
 */
#include "platform/utility/cDateTimeUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <random>

namespace {

TEST(DateText, WholeSecondsUseThePlainCalendarForm) {
    struct Case {
        Date date;
        const char* text;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {1.5, "1899-12-31 12:00:00"},
        {45000.0 + 3723.0 / 86400.0, "2023-03-15 01:02:03"},
        {2958465.0, "9999-12-31 00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralUtility.DateToText(c.date), c.text);
        EXPECT_EQ(GeneralUtility.TextToDate(c.text), c.date) << c.text;
    }
}

TEST(DateText, EveryValueRoundTripsExactly) {
    // A fixed seed gives the same dates on each run, so a failure can be repeated. The range ends
    // within 9999-12-31, which is day 2958465.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> any(-700000.0, 2958465.9);
    // Near day 45000 neighbouring doubles lie about 0.63 microseconds apart, so the nextafter
    // value needs more than whole seconds in its text. The two values of size 1e300 lie far beyond
    // any four-digit year and must still return unchanged.
    std::vector<Date> dates = {-1.25, -0.5, 0.5, 1e-9, 36526.999999999, std::nextafter(45000.0, 50000.0),
                               1e300, -1e300};
    for (int i = 0; i < 2000; ++i) {
        dates.push_back(any(rng));
    }
    for (Date d : dates) {
        const std::string text = GeneralUtility.DateToText(d);
        EXPECT_EQ(GeneralUtility.TextToDate(text), d) << text;
    }
}

TEST(DateText, DoesNotDependOnTheLocale) {
    const Date dates[] = {45000.25, -1e300, 0.1 / 3};
    std::vector<std::string> before;
    for (Date d : dates) {
        before.push_back(GeneralUtility.DateToText(d));
    }
    // A locale whose decimal separator is a comma, compiled into a private folder.
    TempFolder locales;
    // The output folder carries the locale's name because setlocale looks for that name under
    // LOCPATH. If localedef fails, comma stays false and the test ends as skipped.
    const std::string make = "localedef -i de_DE -f UTF-8 " + locales.file("de_DE.UTF-8") + " >/dev/null 2>&1";
    bool comma = false;
    if (std::system(make.c_str()) == 0) {
        ::setenv("LOCPATH", locales.path().c_str(), 1);
        comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // The probe proves that the comma is in force; without it the comparisons below could pass
    // under an unchanged locale.
    if (comma) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5") << "the locale should write a decimal comma";
    }
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(GeneralUtility.DateToText(dates[i]), before[i]);
        EXPECT_EQ(GeneralUtility.TextToDate(before[i]), dates[i]) << before[i];
    }
    // Restored before the skip, since GTEST_SKIP returns at once and later tests in this process
    // would inherit the locale.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    if (!comma) {
        GTEST_SKIP() << "no locale with a decimal comma could be made (localedef and the locales package)";
    }
}

TEST(DateText, SlashesReadAsDashes) {
    for (const char* text : {"2026/12/17 02:00:00", "2026/12/17", "2026/12/17 02:00:00.25"}) {
        std::string dashed = text;
        dashed[4] = dashed[7] = '-';
        EXPECT_EQ(GeneralUtility.TextToDate(text), GeneralUtility.TextToDate(dashed)) << text;
        // Unreadable text gives 0, so two failed readings would also compare equal; this check
        // rules that out.
        EXPECT_NE(GeneralUtility.TextToDate(text), 0.0) << text;
    }
}

TEST(DateText, UnreadableTextGivesZero) {
    for (const char* text : {"", "yesterday", "2023-02-30 00:00:00", "2023-01-01 24:00:00", "2023-01-01 1:2:3",
                             "#", "#abc", "2023-01-01 00:00:00.", "2023-01-01 00:00:00junk",
                             "2023/01-01 00:00:00", "2023-01/01 00:00:00", "2023.01.01 00:00:00"}) {
        Date d = 123;
        // Zero is also the valid date 1899-12-30 00:00:00, so only this result tells a failure
        // from that date.
        EXPECT_FALSE(cGeneralUtility::tryTextToDate(text, d)) << text;
        EXPECT_EQ(GeneralUtility.TextToDate(text), 0.0) << text;
    }
}

TEST(DateTimeRecord, ConversionsAreInverses) {
    for (Date d : {0.0, 45000.5, 45000.0 + 1.0 / 86400.0, 36526.75}) {
        tyDateTime dt;
        DateTimeUtility.DateToDateTime(d, dt);
        EXPECT_EQ(DateTimeUtility.DateTimeToDate(dt), d);
    }
    for (Date d : {45000.5, 45000.123456789, DateTimeUtility.Now()}) {
        const FileTime ft = DateTimeUtility.DateToFileTime(d);
        EXPECT_EQ(DateTimeUtility.FileTimeToDate(ft), d);
    }
}

TEST(DateTimeRecord, ComparesDayThenSeconds) {
    const tyDateTime a{10, 5.0f}, b{10, 6.0f}, c{11, 0.0f};
    EXPECT_TRUE(DateTimeUtility.IsBefore(a, b));
    EXPECT_TRUE(DateTimeUtility.IsAfter(c, b));
    EXPECT_FALSE(DateTimeUtility.IsAfter(a, a));
    EXPECT_TRUE(DateTimeUtility.IsSameDateTime(a, tyDateTime{10, 5.0f}));
}

TEST(DateTimeRecord, ParsesTheTextForms) {
    tyDateTime dt{7, 7.0f};
    EXPECT_TRUE(DateTimeUtility.ParseDateTime("2024/01/02 03:04:05", dt));
    EXPECT_EQ(DateTimeUtility.DateTimeToDate(dt), GeneralUtility.TextToDate("2024-01-02 03:04:05"));
    EXPECT_TRUE(DateTimeUtility.ParseDateTime("2024-01-02T03:04:05", dt));
    tyDateTime untouched{7, 7.0f};
    EXPECT_FALSE(DateTimeUtility.ParseDateTime("soon", untouched));
    EXPECT_EQ(untouched.Day, 7);
}

TEST(TimeText, Styles) {
    // 3723.9 seconds loses its fraction instead of rounding up to 04. Style 2 lets 90000 seconds
    // run on to 25 hours, while style 12 wraps 93600 seconds, 26 hours, to 02:00. Style 202 leaves
    // out the hours for 65 seconds and shows them for 3725.
    struct Case {
        double seconds;
        int32_t style;
        const char* text;
    } cases[] = {
        {3723.9, 1, "01:02:03"}, {90000, 2, "25:00:00"}, {3723, 4, "01:02"}, {86400 + 7200, 12, "02:00"},
        {65, 202, "1:05"},       {3725, 202, "1:02:05"}, {-5, 202, "-0:05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeUtility.FormatTime(c.seconds, c.style), c.text) << c.seconds << " " << c.style;
    }
}

} // namespace
