#include "server/protocol/ParameterText.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/general/krGeneral.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

std::string paramValue(const std::string& params, const char* name, bool postProcess) {
    std::string text = params;
    std::string key = name;
    return ExtractParameterValue(text, key, "=", postProcess, " ");
}

bool paramFlag(const std::string& params, const char* name) {
    // The decimal number at the start, as every number from the client: "0x1" is 0.
    return leadingDecimal(paramValue(params, name)) == 1.0;
}

bool paramReference(const std::string& params, const char* name, Date& reference) {
    return cGeneralUtility::tryTextToDate(paramValue(params, name), reference);
}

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

namespace {

// A character written at some depth of escaping: raw at depth 0, "%" and its two hex digits at depth 1, with
// one "25" more for each further depth. Its length (0 when the text there is not that character) and depth.
struct Escaped {
    size_t length = 0;
    size_t depth = 0;
};

Escaped escapedAt(const std::string& text, size_t pos, char raw, const char* code) {
    if (pos >= text.size()) {
        return {};
    }
    if (text[pos] == raw) {
        return {1, 0};
    }
    if (text[pos] != '%') {
        return {};
    }
    size_t i = pos + 1;
    size_t depth = 1;
    while (i + 2 <= text.size()) {
        const std::string two = AnsiText::upper(text.substr(i, 2));
        if (two == code) {
            return {i + 2 - pos, depth};
        }
        if (two != "25") {
            return {};
        }
        i += 2;
        ++depth;
    }
    return {};
}

Escaped firstOf(const std::string& text, size_t pos,
                std::initializer_list<std::pair<char, const char*>> chars) {
    for (const auto& [raw, code] : chars) {
        if (const Escaped e = escapedAt(text, pos, raw, code); e.length > 0) {
            return e;
        }
    }
    return {};
}

Escaped separatorAt(const std::string& text, size_t pos) {
    return firstOf(text, pos, {{'=', "3D"}, {'"', "22"}});
}

Escaped terminatorAt(const std::string& text, size_t pos) {
    return firstOf(text, pos, {{' ', "20"}, {'"', "22"}, {'\r', "0D"}, {'\n', "0A"}});
}

} // namespace

std::string maskPasswords(const std::string& text) {
    std::string out = text;
    size_t from = 0;
    while (true) {
        const size_t at = AnsiText::findNoCase(out, "password", from);
        if (at == std::string::npos) {
            return out;
        }
        size_t pos = at + 8;
        const Escaped first = separatorAt(out, pos);
        if (first.length == 0) {
            from = pos;
            continue;
        }
        for (Escaped sep = first; sep.length > 0; sep = separatorAt(out, pos)) {
            pos += sep.length;
        }
        // The value is written at the depth of its "=": a blank, quote or line end escaped deeper is part of
        // it, one at that depth or shallower ends it.
        size_t end = pos;
        while (end < out.size()) {
            const Escaped t = terminatorAt(out, end);
            if (t.length > 0 && t.depth <= first.depth) {
                break;
            }
            ++end;
        }
        if (end > pos) {
            out.replace(pos, end - pos, std::string(end - pos, '*'));
        }
        from = end;
    }
}
