/*
 * Reads tab-separated text files into a per-thread list of languages and selects one by country
 * code. InitLocalisation(bool) resets the selection, reads the system's locale facts and, if
 * asked, runs LoadLanguages, which fills the list once per thread and ends in SelectLanguage. The
 * overload without arguments fills only the process-wide record of locale facts. Entry 0 of the
 * list is a placeholder, so a language index of 0 means that none is selected.
 */
#include "widgets/localisation/LocalisationFN.h"

#include "platform/utility/AnsiText.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "widgets/localisation/SystemLocale.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

thread_local tyLocalisationState t_state;
// Shared by all threads, unlike t_state.
tyLocaleFacts g_processState;
// Empty until setLibraryFolder is called; libraryFolder then works the folder out itself.
std::string g_libraryFolder;

// The numeric value of the leading number of a text (blanks before it allowed), 0 when there is none.
double leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    size_t end = i;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) {
        ++end;
    }
    const size_t digits = end;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        ++end;
    }
    // A sign alone is no number. For "-12abc" the scan stops at 3 with digits at 1, and "-12" is
    // converted.
    if (end == digits) {
        return 0;
    }
    // The scan also lets through a lone ".", for which stod throws; "1.2.3" gives 1.2, as stod
    // stops at the second point.
    try {
        return std::stod(text.substr(i, end - i));
    } catch (...) {
        return 0;
    }
}

// A code missing, below 1 or beyond the 16-bit range counts as 1.
int16_t countryCodeOf(const std::string& text) {
    const double value = std::nearbyint(leadingNumber(text));
    // The range is checked before the cast, because converting a double that does not fit an
    // int16_t is undefined.
    if (value < 1 || value > 32767) {
        return 1;
    }
    return static_cast<int16_t>(value);
}

// A line with n tabs gives n + 1 fields, empty ones included, so the result has at least one field
// and callers may read field 0 unchecked. "a", two tabs and "b" give "a", "" and "b".
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    while (true) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) {
            return fields;
        }
        from = tab + 1;
    }
}

// Lines without their line end; false at the end of the file. Overlong lines come back empty (skipped).
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) {
        return false;
    }
    // The files are opened in binary mode, so a CR before the line feed is still there.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // An emptied line has row number 0 and is passed over; an emptied header has no language
    // columns, so its file adds nothing.
    if (line.size() > LocalisationFN::kMaxLineLength) {
        line.clear();
    }
    return true;
}

// The text number of a row, 0 when the line is not a row.
int32_t rowNumber(const std::string& firstField) {
    // Both passes of LoadLanguages number rows through this function, so no number in the second
    // pass exceeds the maximum found in the first.
    const double value = std::nearbyint(leadingNumber(firstField));
    if (value < 1 || value > LocalisationFN::kMaxTextNumber) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

std::vector<std::string> matches(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec, which skips the loop and returns an empty list
    // instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Nine is the length of "lang-" plus ".txt", so prefix and suffix cannot overlap and the
        // substr start cannot wrap below 0. The comparison is case-sensitive.
        if (name.size() >= 9 && name.rfind("lang-", 0) == 0 && name.substr(name.size() - 4) == ".txt") {
            names.push_back(name);
        }
    }
    // The file system lists in no fixed order; sorted, the load order is the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

void readLocaleFacts(tyLocaleFacts& facts) {
    using namespace SystemLocale;
    const auto read = [](int32_t item) {
        // A failed read leaves the blank buffer, which counts as no answer.
        std::string buffer(256, ' ');
        if (!GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, item, buffer)) {
            return std::string();
        }
        return TrimAtNull(buffer);
    };
    // An unanswered query gives an empty text and so the code 0.
    facts.LocaleCountryCode = static_cast<int32_t>(std::nearbyint(leadingNumber(read(LOCALE_ICOUNTRY))));
    facts.LocaleCountryName = read(LOCALE_SCOUNTRY);
    facts.LocaleNativeCountryName = read(LOCALE_SNATIVECTRYNAME);
    facts.LocaleAnsiCodePage = read(LOCALE_IDEFAULTANSICODEPAGE);
    facts.LocaleCharset = CharsetFromCodePage(facts.LocaleAnsiCodePage);
}

} // namespace

namespace LocalisationFN {

tyLocalisationState& state() {
    return t_state;
}

tyLocaleFacts& processState() {
    return g_processState;
}

std::string libraryFolder() {
    if (!g_libraryFolder.empty()) {
        return g_libraryFolder;
    }
    Dl_info info{};
    // The cast selects one of the two InitLocalisation overloads. Its address lies in the module
    // holding this code, so dladdr names that file and not necessarily the host program.
    if (::dladdr(reinterpret_cast<void*>(static_cast<void (*)(bool)>(&InitLocalisation)), &info) != 0 &&
        info.dli_fname) {
        std::error_code ec;
        const fs::path file = fs::canonical(info.dli_fname, ec);
        if (!ec) {
            return file.parent_path().string();
        }
    }
    return {};
}

void setLibraryFolder(const std::string& folder) {
    g_libraryFolder = folder;
}

} // namespace LocalisationFN

void InitLocalisation(bool bLoadLanguages) {
    tyLocalisationState& s = t_state;
    // Set before loading, since LoadLanguages hands this code on to SelectLanguage.
    s.LanguageCountryCode = 44;
    s.CurrentLanguage = 0;
    readLocaleFacts(s);
    if (bLoadLanguages) {
        LoadLanguages();
        // On a repeated call LoadLanguages returns at once, so the lookup is made here as well. If
        // 44 is not loaded the code itself changes to 1, and the index stays 0 if 1 is missing
        // too.
        s.CurrentLanguage = FindLanguage(s.LanguageCountryCode);
        if (s.CurrentLanguage == 0) {
            s.LanguageCountryCode = 1;
            s.CurrentLanguage = FindLanguage(1);
        }
    }
}

void InitLocalisation() {
    readLocaleFacts(g_processState);
}

// A code page not in the table, the empty text included, gives 0, the same as "1252".
int16_t CharsetFromCodePage(const std::string& codePage) {
    struct Entry {
        const char* codePage;
        int16_t charset;
    };
    static constexpr Entry kTable[] = {
        {"932", 128}, {"936", 134},  {"949", 129},  {"950", 136},  {"1250", 238}, {"1251", 204},
        {"1252", 0},  {"1253", 161}, {"1254", 162}, {"1255", 177}, {"1256", 178}, {"1257", 186},
    };
    for (const auto& e : kTable) {
        if (codePage == e.codePage) {
            return e.charset;
        }
    }
    return 0;
}

std::string TrimAtNull(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

void LoadLanguages() {
    tyLocalisationState& s = t_state;
    if (s.LanguagesLoaded) {
        return;
    }
    // Set before any file is read, so a load that fails or finds nothing is not repeated by the
    // next call.
    s.LanguagesLoaded = true;

    const fs::path library = LocalisationFN::libraryFolder();
    std::vector<std::string> files;
    fs::path folder;
    bool singleFile = false;
    // The first place with a match wins and the places are not mixed: the Languages subfolder,
    // then the library's own folder, then the single file language.txt.
    if (auto names = matches(library / "Languages"); !names.empty()) {
        folder = library / "Languages";
        files = std::move(names);
    } else if (auto here = matches(library); !here.empty()) {
        folder = library;
        files = std::move(here);
    } else {
        folder = library;
        files = {"language.txt"};
        singleFile = true;
    }

    for (const std::string& name : files) {
        const std::string path = (folder / name).string();
        // The number of languages already loaded, without placeholder 0; this file's columns
        // follow after it.
        const auto count = static_cast<int32_t>(s.Languages ? s.Languages->size() - 1 : 0);
        if (FileUtility.FileLength(path) > 0) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                // Loading ends here, keeping what was read, and selects nothing.
                return;
            }
            std::string line;
            readLine(in, line);
            const std::vector<std::string> header = splitTabs(line);
            int32_t h = static_cast<int32_t>(header.size()) - 1;
            // Field 0 of the header is the number column, so the languages are one fewer than the
            // fields. When the list is full, h becomes 0 and the file is skipped.
            h = std::min(h, LocalisationFN::kMaxLanguages - count);
            if (h >= 1) {
                if (!s.Languages) {
                    s.Languages.emplace(1);
                }
                auto& languages = *s.Languages;
                // With 2 languages loaded and 3 in this file the size becomes 6, and entries 3 to
                // 5 are the new ones.
                languages.resize(static_cast<size_t>(count + h + 1));
                const std::string title = FileUtility.FileTitleOf(path);
                for (int32_t i = 1; i <= h; ++i) {
                    tyLanguage& language = languages[static_cast<size_t>(count + i)];
                    language.FileName = path;
                    language.Name = header[static_cast<size_t>(i)];
                    if (singleFile) {
                        // Here the code stands in brackets in the column name: "English (44)"
                        // gives 44.
                        language.CountryCode =
                            countryCodeOf(GetDelimitedValue(language.Name, "(", "", false, ")"));
                    } else {
                        int32_t found = 0;
                        // Position 6, counted from 1, is the first character after "lang-", so the
                        // title "lang-44-x" gives 44. All columns of one file share that code.
                        language.CountryCode =
                            countryCodeOf(GeneralUtility.ExtractText(title, 6, "-", found));
                    }
                }

                // The second pass reads the header line too, so its number counts here as well.
                int32_t maxId = GeneralUtility.MaxLong(1, rowNumber(header[0]));
                while (readLine(in, line)) {
                    maxId = GeneralUtility.MaxLong(maxId, rowNumber(splitTabs(line)[0]));
                }
                // Languages only grow: a later file with fewer rows never cuts an earlier file's texts.
                for (size_t i = 1; i < languages.size(); ++i) {
                    auto& strings = languages[i].Strings;
                    // Sizes can differ between languages: a file with rows up to 100 followed by
                    // one up to 50 leaves 101 and 51 texts.
                    strings.resize(std::max(strings.size(), static_cast<size_t>(maxId) + 1));
                }

                // The first pass ended with the fail bit set, and seekg does nothing until it is
                // cleared.
                in.clear();
                in.seekg(0);
                while (readLine(in, line)) {
                    const std::vector<std::string> fields = splitTabs(line);
                    const int32_t id = rowNumber(fields[0]);
                    if (id == 0) {
                        continue;
                    }
                    for (size_t j = 1; j < fields.size(); ++j) {
                        const size_t index = static_cast<size_t>(count) + j;
                        // A row may have more fields than the header or than the language limit
                        // allowed; the surplus is dropped. A shorter row leaves the remaining
                        // texts as they were.
                        if (index >= languages.size()) {
                            break;
                        }
                        // When a row number is repeated within the file, the later row wins.
                        languages[index].Strings[static_cast<size_t>(id)] = fields[j];
                    }
                }
            }
        }
        if (singleFile) {
            break;
        }
    }
    SelectLanguage(s.LanguageCountryCode);
}

// Without a loaded list the state stays at code 44 and index 0. The code is taken by value, so a
// caller may pass the state's own LanguageCountryCode although it is overwritten first.
void SelectLanguage(int32_t countryCode) {
    tyLocalisationState& s = t_state;
    s.LanguageCountryCode = 44;
    s.CurrentLanguage = 0;
    if (!s.LanguagesLoaded || IsArrayUninitialised(s.Languages)) {
        return;
    }
    s.LanguageCountryCode = countryCode;
    s.CurrentLanguage = FindLanguage(countryCode);
    if (s.CurrentLanguage == 0) {
        // The requested code is kept while another language stands in: 33 falls back to 44, and 44
        // falls back to 1. The index is 0 if that is missing too.
        s.CurrentLanguage = FindLanguage(countryCode == 44 ? 1 : 44);
    }
}

int16_t FindLanguage(int32_t countryCode) {
    const tyLocalisationState& s = t_state;
    if (!s.LanguagesLoaded || IsArrayUninitialised(s.Languages)) {
        return 0;
    }
    const auto& languages = *s.Languages;
    // Starts after the placeholder. Where several languages share a code, the first loaded wins,
    // which follows from the sorted file names and the column order.
    for (size_t i = 1; i < languages.size(); ++i) {
        if (languages[i].CountryCode == countryCode) {
            return static_cast<int16_t>(i);
        }
    }
    return 0;
}

// Finds Name followed by Separator, ignoring case, and returns the text after it up to Delimiter,
// or up to the closing quote if the value is quoted. For Name="a;b";x=1 with "=" and ";", pos
// becomes 5, the place of the equals sign, the quote is seen at index 5 and reading starts at
// position 7, giving a;b.
std::string GetDelimitedValue(const std::string& Text, const std::string& Name, const std::string& Separator,
                              bool PostProcess, const std::string& Delimiter) {
    std::string value;
    const size_t at = AnsiText::findNoCase(Text, Name + Separator);
    if (at != std::string::npos) {
        // Positions for ExtractText count from 1, so Text[pos] is the character after position
        // pos.
        auto pos = static_cast<int32_t>(at + 1);
        // With an empty Separator the value starts one place after the start of Name, which suits
        // a one-character Name such as "(".
        if (!Separator.empty()) {
            int32_t found = 0;
            value = GeneralUtility.ExtractText(Text, pos, Separator, found);
            pos = found;
        }
        if (pos > 0) {
            int32_t found = 0;
            if (static_cast<size_t>(pos) < Text.size() && Text[static_cast<size_t>(pos)] == '"') {
                value = GeneralUtility.ExtractText(Text, pos + 2, "\"", found);
            } else {
                value = GeneralUtility.ExtractText(Text, pos + 1, Delimiter, found);
            }
        }
    }
    // Also applied to the empty value left when the name was not found.
    if (PostProcess) {
        value = GeneralUtility.ProcessValue(value);
    }
    return value;
}
