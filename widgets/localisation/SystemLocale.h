#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The system locale's facts that the localisation set-up reads, by the item numbers of the locale calls.
namespace SystemLocale {

constexpr int32_t LOCALE_SYSTEM_DEFAULT = 0x800;
constexpr int32_t LOCALE_ICOUNTRY = 5;
constexpr int32_t LOCALE_SCOUNTRY = 6;
constexpr int32_t LOCALE_SNATIVECTRYNAME = 8;
constexpr int32_t LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

// Fills buffer with the answer followed by a NUL; false (buffer left as it was) when the item cannot be read.
bool GetLocaleInfoA(int32_t locale, int32_t item, std::string& buffer);

// The locale's name as the environment gives it (LC_ALL, else LANG, else "C").
std::string systemLocaleName();
// The Windows ANSI code page of a locale name such as "de_DE.UTF-8": by its language (and, for Chinese, its
// territory); "1252" for C and POSIX; "0" for a language that has none.
std::string ansiCodePageOf(const std::string& localeName);

// Tests answer the items themselves; an empty function puts the system back.
using Source = std::function<bool(int32_t item, std::string& answer)>;
void setSource(Source source);

} // namespace SystemLocale
