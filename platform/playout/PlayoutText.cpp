/*
 * Finds name=value items in a space-separated text and converts them. The numeric readers build on
 * value, trim its result and accept it only when all of it parses, so "12x" gives nullopt, not 12.
 */
#include "platform/playout/PlayoutText.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cGeneralUtility.h"

#include <charconv>
#include <cmath>

namespace PlayoutText {

std::optional<std::string> value(const std::string& text, const std::string& name) {
    // The added space lets the first item match and keeps "id" from being found inside "grid=5".
    if (AnsiText::findNoCase(" " + text, " " + name + "=") == std::string::npos) {
        return std::nullopt;
    }
    std::string t = text;
    std::string n = name;
    return GeneralUtility.ProcessValue(cGeneralUtility::readParameter(t, n, "=", " "));
}

std::optional<int32_t> integer(const std::string& text, const std::string& name) {
    const auto v = value(text, name);
    if (!v) {
        return std::nullopt;
    }
    const std::string t = AnsiText::trim(*v);
    int32_t n = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) {
        return std::nullopt;
    }
    return n;
}

std::optional<double> number(const std::string& text, const std::string& name) {
    const auto v = value(text, name);
    if (!v) {
        return std::nullopt;
    }
    const std::string t = AnsiText::trim(*v);
    double d = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), d);
    // from_chars also accepts "inf" and "nan", hence the finite test.
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

std::string numberText(double value) {
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

} // namespace PlayoutText
