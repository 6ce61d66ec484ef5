#include "server/protocol/ParameterText.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cGeneralUtility.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

std::string addQuoted(const std::string& list, const std::string& key, const std::string& value) {
    return GeneralUtility.AddParameter(list, key, value, "=", true, " ");
}

std::string flagText(bool value) {
    return value ? "1" : "0";
}

namespace {

// strtod reads "0x..." as hexadecimal; a client's number is decimal, so that text is the number 0.
bool startsHex(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    if (*text == '+' || *text == '-') {
        ++text;
    }
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace

// The numeric value at the start of the text, rounded to a whole number with halves to the even neighbour;
// 0 for an empty text or words.
int32_t leadingWholeNumber(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value) || startsHex(start)) {
        return 0;
    }
    const double rounded = std::nearbyint(value);
    if (rounded > INT32_MAX || rounded < INT32_MIN) {
        return 0;
    }
    return static_cast<int32_t>(rounded);
}

// A whole 32-bit number, the whole text (blanks around it allowed); false for anything else.
bool wholeNumber(const std::string& text, int32_t& value) {
    const std::string t = AnsiText::trim(text);
    if (t.empty() || startsHex(t.c_str())) {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || std::nearbyint(v) > INT32_MAX || std::nearbyint(v) < INT32_MIN) {
        return false;
    }
    value = static_cast<int32_t>(std::nearbyint(v));
    return true;
}

// The number at the start of the text (blanks before it skipped); 0 when there is none.
double leadingDecimal(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return 0;
    }
    const size_t start = i;
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    const size_t digitsFrom = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
    }
    if (i == digitsFrom || (i == digitsFrom + 1 && text[digitsFrom] == '.')) {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
            i = j;
        }
    }
    // Beyond the range of a double it is infinite, which every caller's bound takes care of.
    return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

// Whole number, halves to the even neighbour.
double roundHalfEven(double value) {
    return std::nearbyint(value);
}
