#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Reading and writing the parameter texts of the stand-in's items (docs/playout.md).
namespace PlayoutText {

// The decoded value of name; nullopt when the text has no such item.
std::optional<std::string> value(const std::string& text, const std::string& name);
// A whole decimal number in int32 range; nullopt when absent or not such a number.
std::optional<int32_t> integer(const std::string& text, const std::string& name);
// A finite decimal number; nullopt when absent or not a number.
std::optional<double> number(const std::string& text, const std::string& name);
// Shortest text that reads back as the same value.
std::string numberText(double value);

} // namespace PlayoutText
