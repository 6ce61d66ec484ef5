#pragma once

#include <string>
#include <string_view>

// Program text is UTF-8; the wire and the password digest speak ANSI (Windows-1252, one byte per character).
// toUtf8 and fromUtf8 convert at those edges. Case folding is ASCII only, which keeps UTF-8 sequences intact
// and is what every key, switch and parameter name needs.
namespace AnsiText {

std::string toUtf8(std::string_view ansi);
// Characters that Windows-1252 cannot show become "?" (code 63).
std::string fromUtf8(std::string_view utf8);

char toLower(char c);
char toUpper(char c);
std::string lower(std::string_view text);
std::string upper(std::string_view text);
bool equalNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// Position of needle in haystack at or after from, without regard to case; npos when absent.
size_t findNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);

// Blanks (space only, as the design's Trim) removed at both ends.
std::string trim(std::string_view text);

} // namespace AnsiText
