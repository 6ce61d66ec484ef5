/*
 * Answers questions about the system locale by item number. GetLocaleInfoA is the way in: a source
 * function, once set, answers on its own, and its refusal is final. Without one, the locale's name
 * is taken from the environment and looked up in glibc's data, or in a table of languages for the
 * code page. The source is one variable for the whole process.
 */
#include "widgets/localisation/SystemLocale.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

namespace SystemLocale {

namespace {

Source g_source;

struct CodePage {
    std::string_view language;
    std::string_view codePage;
};

// Keys are bare lower-case language codes, compared exactly. Chinese, Thai and Vietnamese are
// missing because ansiCodePageOf settles them before it searches here.
constexpr CodePage kCodePages[] = {
    {"af", "1252"}, {"ca", "1252"}, {"da", "1252"}, {"de", "1252"}, {"en", "1252"}, {"es", "1252"},
    {"eu", "1252"}, {"fi", "1252"}, {"fo", "1252"}, {"fr", "1252"}, {"ga", "1252"}, {"gl", "1252"},
    {"id", "1252"}, {"is", "1252"}, {"it", "1252"}, {"ms", "1252"}, {"nb", "1252"}, {"nl", "1252"},
    {"nn", "1252"}, {"no", "1252"}, {"pt", "1252"}, {"sq", "1252"}, {"sv", "1252"}, {"sw", "1252"},
    {"cy", "1252"}, {"cs", "1250"}, {"hr", "1250"}, {"hu", "1250"}, {"pl", "1250"}, {"ro", "1250"},
    {"sk", "1250"}, {"sl", "1250"}, {"bs", "1250"}, {"be", "1251"}, {"bg", "1251"}, {"kk", "1251"},
    {"mk", "1251"}, {"ru", "1251"}, {"sr", "1251"}, {"uk", "1251"}, {"el", "1253"}, {"tr", "1254"},
    {"az", "1254"}, {"he", "1255"}, {"ar", "1256"}, {"fa", "1256"}, {"ur", "1256"}, {"et", "1257"},
    {"lt", "1257"}, {"lv", "1257"}, {"ja", "932"},  {"ko", "949"},
};

// Reads one item from glibc's data for the locale; "" when the locale is not installed.
std::string fromGlibc(const std::string& name, nl_item item) {
    // A locale object of its own leaves the process's current locale untouched.
    locale_t loc = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        return {};
    }
    const char* value = ::nl_langinfo_l(item, loc);
    // Copied before freelocale, because the text belongs to the locale object.
    std::string text = value ? value : "";
    ::freelocale(loc);
    return text;
}

} // namespace

std::string systemLocaleName() {
    for (const char* name : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, so an empty LC_ALL lets LANG decide.
        if (value && *value) {
            return value;
        }
    }
    return "C";
}

std::string ansiCodePageOf(const std::string& localeName) {
    const std::string_view name = localeName;
    // "de_DE.UTF-8" is cut at the underscore to "de"; a name with none of the three marks is taken
    // whole.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    if (language == "C" || language == "POSIX" || language.empty()) {
        return "1252";
    }
    if (language == "zh") {
        // "zh_TW.UTF-8" gives "950", while "zh_CN" and a bare "zh" give "936".
        const bool traditional = name.find("_TW") != std::string_view::npos ||
                                 name.find("_HK") != std::string_view::npos ||
                                 name.find("_MO") != std::string_view::npos;
        return traditional ? "950" : "936";
    }
    if (language == "th") {
        return "874";
    }
    if (language == "vi") {
        return "1258";
    }
    for (const auto& entry : kCodePages) {
        if (entry.language == language) {
            return std::string(entry.codePage);
        }
    }
    return "0";
}

void setSource(Source source) {
    g_source = std::move(source);
}

bool GetLocaleInfoA(int32_t /*locale*/, int32_t item, std::string& buffer) {
    std::string answer;
    if (g_source) {
        if (!g_source(item, answer)) {
            return false;
        }
    } else {
        const std::string name = systemLocaleName();
        switch (item) {
        case LOCALE_ICOUNTRY:
            answer = fromGlibc(name, _NL_TELEPHONE_INT_PREFIX);
            break;
        case LOCALE_SCOUNTRY:
            answer = fromGlibc(name, _NL_IDENTIFICATION_TERRITORY);
            break;
        case LOCALE_SNATIVECTRYNAME:
            answer = fromGlibc(name, _NL_ADDRESS_COUNTRY_NAME);
            break;
        case LOCALE_IDEFAULTANSICODEPAGE:
            answer = ansiCodePageOf(name);
            break;
        default:
            return false;
        }
    }
    // The NUL counts in the string's length: "49" comes back with size 3. A locale that is not
    // installed still succeeds, with the NUL alone.
    buffer = answer + '\0';
    return true;
}

} // namespace SystemLocale
