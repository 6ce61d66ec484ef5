#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One language of a language file: a column of the file.
struct tyLanguage {
    std::string Name;
    int16_t CountryCode = 1;
    std::string FileName;
    // Texts by text number; index 0 and numbers without a row stay empty.
    std::vector<std::string> Strings;
};

// The facts of the system locale that the controls (and the server program) need.
struct tyLocaleFacts {
    int16_t LocaleCharset = 0;
    std::string LocaleAnsiCodePage;
    int32_t LocaleCountryCode = 0;
    std::string LocaleCountryName;
    std::string LocaleNativeCountryName;
};

// The control library's localisation state, one per thread.
struct tyLocalisationState : tyLocaleFacts {
    // Indexed from 1 (element 0 unused); no value until the first language is loaded.
    std::optional<std::vector<tyLanguage>> Languages;
    int32_t LanguageCountryCode = 0;
    bool LanguagesLoaded = false;
    int16_t CurrentLanguage = 0;
};

// The localisation set-up. The control library's form keeps its state per thread and loads the language
// files beside the library; the server program's reduced form keeps only the locale facts, once per process.
namespace LocalisationFN {

// Bounds of the language files: longer lines and larger text numbers are skipped, further columns ignored.
constexpr size_t kMaxLineLength = 64 * 1024;
constexpr int32_t kMaxTextNumber = 65535;
constexpr int32_t kMaxLanguages = 32767;

tyLocalisationState& state();
// The reduced form's state.
tyLocaleFacts& processState();

// The folder the language files are looked for in: the folder of the file this code is linked into, unless
// set (an empty text puts that back).
std::string libraryFolder();
void setLibraryFolder(const std::string& folder);

} // namespace LocalisationFN

// Control library form: refreshes this thread's locale facts; with bLoadLanguages also loads the languages
// (once per thread) and selects one.
void InitLocalisation(bool bLoadLanguages);
// Server program form: the locale facts and the character set only, once for the whole process.
void InitLocalisation();

int16_t CharsetFromCodePage(const std::string& codePage);
std::string TrimAtNull(const std::string& text);
void LoadLanguages();
void SelectLanguage(int32_t countryCode);
int16_t FindLanguage(int32_t countryCode);

// True exactly when the list has never been given storage.
template <class T> bool IsArrayUninitialised(const std::optional<std::vector<T>>& list) {
    return !list.has_value();
}

// The value written after Name and Separator in Text (the name found without regard to case); a value that
// starts with a double quote runs to the closing quote, any other to Delimiter. An empty Separator reads from
// right after Name.
std::string GetDelimitedValue(const std::string& Text, const std::string& Name, const std::string& Separator,
                              bool PostProcess, const std::string& Delimiter);
