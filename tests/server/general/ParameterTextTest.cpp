/*
 * Fixes the text format of name=value lists from both sides. The reader tests feed handwritten
 * lists to GetParameterValue and ExtractParameterValue, and the writer tests build lists with
 * AddParameter and AddParameterLine and read them back. A value written with the quoting flag set
 * is read with the flag set too, which is what lets whole lists travel as values inside other
 * lists.
 */
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string valueOf(const std::string& text, const std::string& name, bool post = false) {
    return GetParameterValue(text, name, "=", post, " ");
}

TEST(ParameterReader, FindsItemsByTheReadingRules) {
    // The rows below keep pointers into this string, so it must outlive them.
    const std::string request = "HUBC_CONNECT msgid=12 params=\"a=1 b=\"";
    // An absent name and an empty value both give "", so the result cannot tell them apart. A name
    // must match as a whole: "ms" does not find msgid. An empty value ends at the delimiter, so
    // "a= b=2" gives "" for a, while a quote that is never closed lets the value run to the end of
    // the text.
    struct Case {
        const char* text;
        const char* name;
        const char* expected;
        bool post = false;
    } cases[] = {
        {request.c_str(), "msgid", "12"},
        {request.c_str(), "params", "a=1 b="},
        {request.c_str(), "MSGID", "12"},
        {request.c_str(), "ms", ""},
        {"a=1 b=", "b", ""},
        {"count=1 default=1", "count", "1"},
        {"count=1 default=1", "format1", ""},
        {"a= b=2", "a", ""},
        {"a= b=2", "b", "2"},
        {"x=\"never closed y=3", "x", "never closed y=3"},
        // The first occurrence counts, also inside an earlier quoted value.
        {"list=\"x=1 y=2\" y=3", "y", "2\"", false},
        {"list=\"x=1 y=2\" y=3", "y", "2", true},
        {" lead=1", "lead", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueOf(c.text, c.name, c.post), c.expected) << c.text << " / " << c.name;
    }
}

TEST(ParameterReader, ExtractKeepsTheDelimiterOnTheCallersStrings) {
    // Both arguments are changed: each gets the delimiter in front, so that the first item can be
    // found in the same way as later ones. A caller that still needs its strings must pass copies
    // or use GetParameterValue.
    std::string text = "a=1 b=2";
    std::string name = "b";
    EXPECT_EQ(ExtractParameterValue(text, name, "=", false, " "), "2");
    EXPECT_EQ(text, " a=1 b=2");
    EXPECT_EQ(name, " b");

    const std::string before = "a=1";
    EXPECT_EQ(GetParameterValue(before, "a", "=", false, " "), "1");
    EXPECT_EQ(before, "a=1");
}

TEST(ParameterWriter, BuildsItemsWithDelimiterOnlyBetweenThem) {
    std::string list = GeneralUtility.AddParameter("", "op", "compress", "=", false, " ");
    list = GeneralUtility.AddParameter(list, "prg", "40", "=", false, " ");
    EXPECT_EQ(list, "op=compress prg=40");
    EXPECT_EQ(GeneralUtility.AddParameter("HUBS_OK", "messageid", "7", "=", true, " "), "HUBS_OK messageid=\"7\"");
}

// Values that once broke a reader: quotes, line ends, blanks and text that looks like another item.
TEST(ParameterWriter, QuotedValuesRoundTripThroughAnyNesting) {
    // The percent row holds text that looks like an escape, once complete and once cut short. It
    // must come back as it was and not be decoded.
    const std::string hostile[] = {
        "",
        "plain",
        "say \"hi\"",
        "line one\r\nline two",
        " name=evil",
        "a=1 b=2 msgid=99",
        "100% sure %22 %2",
        "\"",
        "=",
        "caf\xC3\xA9 \xE2\x82\xAC",
    };
    for (const auto& value : hostile) {
        // Three levels: value inside a list, inside a list, inside a request line.
        std::string inner = GeneralUtility.AddParameter("", "name", "decoy", "=", true, " ");
        inner = GeneralUtility.AddParameter(inner, "value", value, "=", true, " ");
        std::string middle = GeneralUtility.AddParameter("", "item1", inner, "=", true, " ");
        middle = GeneralUtility.AddParameter(middle, "count", "1", "=", false, " ");
        std::string line = GeneralUtility.AddParameter("HUBC_X", "msgid", "5", "=", true, " ");
        line = GeneralUtility.AddParameter(line, "params", middle, "=", true, " ");

        EXPECT_EQ(valueOf(line, "msgid", true), "5") << value;
        // Copies, because ExtractParameterValue puts a delimiter in front of both strings and line
        // is searched again below.
        std::string params = line;
        std::string key = "params";
        const std::string readMiddle = ExtractParameterValue(params, key, "=", true, " ");
        EXPECT_EQ(readMiddle, middle) << value;
        EXPECT_EQ(valueOf(readMiddle, "count", true), "1") << value;
        const std::string readInner = valueOf(readMiddle, "item1", true);
        EXPECT_EQ(readInner, inner) << value;
        EXPECT_EQ(valueOf(readInner, "value", true), value);
        EXPECT_EQ(valueOf(readInner, "name", true), "decoy") << value;
        // No value can make the reader find an item the writer did not write.
        EXPECT_EQ(valueOf(line, "evil"), "") << value;
        // The value "a=1 b=2 msgid=99" does contain an item b, but once written with the flag set
        // it must stay invisible to a search.
        EXPECT_EQ(valueOf(readInner, "b"), "") << value;
    }
}

TEST(ParameterWriter, RandomBytesRoundTrip) {
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 39 and the bytes from 0 to 255, so empty values and embedded zero
        // bytes are possible.
        std::string value(rng() % 40, '\0');
        for (char& c : value) {
            c = static_cast<char>(rng() % 256);
        }
        const std::string list = GeneralUtility.AddParameter("x=1", "v", value, "=", true, " ");
        EXPECT_EQ(valueOf(list, "v", true), value);
        EXPECT_EQ(valueOf(list, "x", true), "1");
    }
}

TEST(ParameterWriter, LinesKeepEveryItemFindable) {
    std::string list = "Name=Station";
    list = GeneralUtility.AddParameterLine(list, "SegueVoiceLinkStartCartNumber", "100", "=", false);
    list = GeneralUtility.AddParameterLine(list, "SegueVoiceLinkEndCartNumber", "200", "=", false);
    EXPECT_NE(list.find("\r\n"), std::string::npos);
    // The items stand on separate lines, yet valueOf searches with a blank as delimiter. The value
    // must still end before the CR LF.
    EXPECT_EQ(valueOf(list, "Name"), "Station");
    EXPECT_EQ(valueOf(list, "SegueVoiceLinkStartCartNumber"), "100");
    EXPECT_EQ(valueOf(list, "SegueVoiceLinkEndCartNumber"), "200");
}

} // namespace
