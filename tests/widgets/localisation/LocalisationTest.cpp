/*
 * Tests the reading of locale facts and language files, and the small text helpers they rest on.
 * The fixture points the library folder at a temporary folder and the system locale at a map, so a
 * test decides both by writing files and editing the map. Most fixture tests then run
 * InitLocalisation on a new thread and read the outcome from LocalisationFN::state(). The list of
 * languages has an entry 0 that comes from no file, so every expected size is one more than the
 * languages loaded.
 */
#include "tests/support/TempFolder.h"
#include "widgets/localisation/LocalisationFN.h"
#include "widgets/localisation/SystemLocale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

void write(const std::string& path, const std::string& text) {
    // Creates folders such as Languages on the way, because opening a stream does not.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps the \r\n and \n endings exactly as the test gives them. The temporary
    // stream closes at the end of the statement, so the file is complete before anything loads it.
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh thread has fresh localisation state; the test runs its body there.
template <class F> void onNewThread(F body) {
    // Joining before the return lets a body use the fixture through this. A failed ASSERT in the
    // body leaves only the body, not the test that started it.
    std::thread(body).join();
}

// Replaces two process inputs, the library folder and the locale source, for the length of one
// test. The source looks into m_locale at each call, so a test may change the map after SetUp and
// before it starts the localisation.
class Localisation : public ::testing::Test {
protected:
    void SetUp() override {
        LocalisationFN::setLibraryFolder(m_folder.path());
        SystemLocale::setSource([this](int32_t item, std::string& answer) {
            // An item missing from the map is reported as unreadable, which is how a test
            // simulates a locale that cannot be read.
            const auto it = m_locale.find(item);
            if (it == m_locale.end()) {
                return false;
            }
            answer = it->second;
            return true;
        });
    }
    void TearDown() override {
        // The source installed in SetUp holds this, so it must be gone before the fixture and its
        // map are destroyed.
        SystemLocale::setSource(nullptr);
        LocalisationFN::setLibraryFolder("");
    }

    TempFolder m_folder;
    // The code page deliberately does not match the country: charset 204 can only come from 1251,
    // not from Germany.
    std::map<int32_t, std::string> m_locale = {{SystemLocale::LOCALE_ICOUNTRY, "49"},
                                               {SystemLocale::LOCALE_SCOUNTRY, "Germany"},
                                               {SystemLocale::LOCALE_SNATIVECTRYNAME, "Deutschland"},
                                               {SystemLocale::LOCALE_IDEFAULTANSICODEPAGE, "1251"}};
};

TEST(CharsetFromCodePage, FollowsTheTableAndGivesZeroOtherwise) {
    // The page is matched as a whole text, not as a number, so a leading blank or zero gives 0.
    // For 1252 the 0 is the same answer that an unlisted page gets.
    const std::pair<const char*, int16_t> cases[] = {
        {"932", 128}, {"936", 134},  {"949", 129},  {"950", 136},  {"1250", 238}, {"1251", 204},
        {"1252", 0},  {"1253", 161}, {"1254", 162}, {"1255", 177}, {"1256", 178}, {"1257", 186},
        {"874", 0},   {"", 0},       {" 1251", 0},  {"01251", 0}};
    for (const auto& [page, charset] : cases) {
        EXPECT_EQ(CharsetFromCodePage(page), charset) << "'" << page << "'";
    }
}

TEST(TrimAtNull, CutsAtTheFirstNul) {
    // The length is passed because a string built from the bare literal would end at the first NUL
    // and test nothing.
    EXPECT_EQ(TrimAtNull(std::string("\0abc", 4)), "");
    EXPECT_EQ(TrimAtNull("abc"), "abc");
    EXPECT_EQ(TrimAtNull(std::string("ab\0c\0", 5)), "ab");
}

TEST(SystemLocale, CodePageFollowsTheLanguage) {
    // The encoding suffix plays no part: pl_PL has none and still gets 1250. The region does,
    // since zh_CN and zh_TW differ, and hi_IN shows the answer "0".
    const std::pair<const char*, const char*> cases[] = {
        {"en_GB.UTF-8", "1252"}, {"ru_RU.UTF-8", "1251"}, {"pl_PL", "1250"},   {"zh_CN.UTF-8", "936"},
        {"zh_TW.UTF-8", "950"},  {"ja_JP.UTF-8", "932"},  {"C.UTF-8", "1252"}, {"hi_IN", "0"}};
    for (const auto& [name, page] : cases) {
        EXPECT_EQ(SystemLocale::ansiCodePageOf(name), page) << name;
    }
}

TEST_F(Localisation, ServerFormReadsTheLocaleFactsOnly) {
    // This runs on the test's own thread. The last two checks hold because the other tests load
    // languages only on threads of their own.
    InitLocalisation();
    const tyLocaleFacts& facts = LocalisationFN::processState();
    EXPECT_EQ(facts.LocaleCountryCode, 49);
    EXPECT_EQ(facts.LocaleCountryName, "Germany");
    EXPECT_EQ(facts.LocaleNativeCountryName, "Deutschland");
    EXPECT_EQ(facts.LocaleAnsiCodePage, "1251");
    EXPECT_EQ(facts.LocaleCharset, 204);
    EXPECT_FALSE(LocalisationFN::state().LanguagesLoaded);
    EXPECT_EQ(LocalisationFN::state().LanguageCountryCode, 0);
}

TEST_F(Localisation, UnreadableLocaleGivesEmptyFacts) {
    m_locale.clear();
    onNewThread([] {
        InitLocalisation(false);
        const auto& s = LocalisationFN::state();
        EXPECT_EQ(s.LocaleCountryCode, 0);
        EXPECT_EQ(s.LocaleCountryName, "");
        EXPECT_EQ(s.LocaleCharset, 0);
        // The language code is 44 although the locale's country code is 0, so the two must not be
        // taken from one another.
        EXPECT_EQ(s.LanguageCountryCode, 44);
    });
}

TEST_F(Localisation, SubFolderFilesWinOverFilesBesideTheLibrary) {
    // The first file has \r\n endings, a gap between text numbers and a surplus column. "Hello"
    // must come out without its \r, "extra" must be dropped, and the unused number 0 must read as
    // an empty text.
    write(m_folder.file("Languages/lang-44-uk.txt"), "Id\tEnglish\r\n12\tHello\r\n3\tThree\textra\r\n");
    write(m_folder.file("lang-33.txt"), "Id\tFrancais\n12\tBonjour\n");
    onNewThread([this] {
        InitLocalisation(true);
        const auto& s = LocalisationFN::state();
        ASSERT_FALSE(IsArrayUninitialised(s.Languages));
        // Entry 0 plus English: the French file beside the library is not loaded once the
        // subfolder has supplied one.
        ASSERT_EQ(s.Languages->size(), 2u);
        const tyLanguage& english = (*s.Languages)[1];
        EXPECT_EQ(english.Name, "English");
        EXPECT_EQ(english.CountryCode, 44);
        EXPECT_EQ(english.FileName, m_folder.file("Languages/lang-44-uk.txt"));
        EXPECT_EQ(english.Strings.at(12), "Hello");
        EXPECT_EQ(english.Strings.at(3), "Three");
        EXPECT_EQ(english.Strings.at(0), "");
        EXPECT_EQ(s.CurrentLanguage, 1);
        EXPECT_EQ(s.LanguageCountryCode, 44);
    });
}

TEST_F(Localisation, SingleFileTakesCodesFromHeadingsAndSkipsNonRows) {
    // Each heading after the first makes one language, with its code taken from the parentheses;
    // "Plain" has none and gets 1. Row 7 has two more columns than there are headings, and they
    // are dropped. The second row 12 has one text only, so it replaces the English "word" but
    // leaves the German "Wort".
    write(m_folder.file("language.txt"), "Label\tEnglish (44)\tDeutsch (49)\tPlain\n"
                                         "12\tword\tWort\n"
                                         "0\tzero\n"
                                         "x\tletter\n"
                                         "7\ta\tb\tc\td\te\n"
                                         "12\tlater\n");
    onNewThread([] {
        InitLocalisation(true);
        const auto& s = LocalisationFN::state();
        ASSERT_EQ(s.Languages->size(), 4u);
        EXPECT_EQ((*s.Languages)[1].CountryCode, 44);
        EXPECT_EQ((*s.Languages)[2].CountryCode, 49);
        EXPECT_EQ((*s.Languages)[3].CountryCode, 1);
        EXPECT_EQ((*s.Languages)[1].Strings.at(12), "later");
        EXPECT_EQ((*s.Languages)[2].Strings.at(12), "Wort");
        EXPECT_EQ((*s.Languages)[3].Strings.at(7), "c");
        // Text numbers index the list directly, so a highest number of 12 makes 13 entries, 0 to
        // 12.
        EXPECT_EQ((*s.Languages)[1].Strings.size(), 13u);
        EXPECT_EQ(s.CurrentLanguage, 1);
        EXPECT_EQ(FindLanguage(49), 2);
    });
}

TEST_F(Localisation, NoLanguageFor44Or1LeavesNoSelection) {
    write(m_folder.file("lang-33.txt"), "Id\tFrancais\n1\tun\n");
    write(m_folder.file("lang-49.txt"), "Id\tDeutsch\n1\teins\n");
    onNewThread([this] {
        InitLocalisation(true);
        const auto& s = LocalisationFN::state();
        EXPECT_EQ(s.Languages->size(), 3u);
        // Index 0 means that nothing is selected. The locale's country 49 does not select the
        // German file by itself; that takes the SelectLanguage call below.
        EXPECT_EQ(s.CurrentLanguage, 0);
        EXPECT_EQ(s.LanguageCountryCode, 1);
        // A second set-up reads no file again but selects again.
        write(m_folder.file("lang-44.txt"), "Id\tEnglish\n1\tone\n");
        InitLocalisation(true);
        // Still entry 0 and two files, although lang-44.txt now exists. The reference s stays
        // usable throughout, since it refers to this thread's state.
        EXPECT_EQ(s.Languages->size(), 3u);
        EXPECT_EQ(s.LanguageCountryCode, 1);
        SelectLanguage(49);
        EXPECT_EQ(s.CurrentLanguage, 2);
    });
}

TEST_F(Localisation, UnopenableFileEndsTheLoadingWithoutASelection) {
    // Permission bits do not stop root, so the file made unreadable below would open and the case
    // could not arise.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root opens any file";
    }
    write(m_folder.file("lang-44.txt"), "Id\tEnglish\n1\tone\n");
    write(m_folder.file("lang-49.txt"), "Id\tDeutsch\n1\teins\n");
    write(m_folder.file("lang-50.txt"), "Id\tOther\n1\tother\n");
    std::filesystem::permissions(m_folder.file("lang-49.txt"), std::filesystem::perms::none);
    onNewThread([] {
        LoadLanguages();
        const auto& s = LocalisationFN::state();
        EXPECT_TRUE(s.LanguagesLoaded);
        ASSERT_FALSE(IsArrayUninitialised(s.Languages));
        // Entry 0 plus a single file: loading stops at the one that cannot be opened and does not
        // go on to the rest. LanguagesLoaded is set all the same.
        EXPECT_EQ(s.Languages->size(), 2u);
        EXPECT_EQ(s.CurrentLanguage, 0);
    });
}

TEST_F(Localisation, LaterFileWithFewerRowsKeepsEarlierTexts) {
    write(m_folder.file("lang-44.txt"), "Id\tEnglish\n900\tlast\n");
    write(m_folder.file("lang-49.txt"), "Id\tDeutsch\n2\tzwei\n");
    onNewThread([] {
        InitLocalisation(true);
        // Text 900 must survive a later file whose highest number is 2, so the lists may grow for
        // a new file but not shrink. The at call would throw if the entry were gone.
        EXPECT_EQ((*LocalisationFN::state().Languages)[1].Strings.at(900), "last");
    });
}

TEST_F(Localisation, OverlongLinesAndHugeTextNumbersAreSkipped) {
    write(m_folder.file("lang-44.txt"), "Id\tEnglish\n99999999\thuge\n5\t" +
                                            std::string(LocalisationFN::kMaxLineLength, 'x') + "\n6\tsix\n");
    onNewThread([] {
        InitLocalisation(true);
        const auto& english = (*LocalisationFN::state().Languages)[1];
        // Numbers 0 to 6 make seven entries. Accepting 99999999 would have stretched the list to a
        // hundred million.
        EXPECT_EQ(english.Strings.size(), 7u);
        EXPECT_EQ(english.Strings.at(5), "");
        EXPECT_EQ(english.Strings.at(6), "six");
    });
}

TEST(GetDelimitedValue, ReadsPlainQuotedAndParenthesisedValues) {
    // The cases show that the name is found whatever its case, that quotes protect a blank that
    // would otherwise end the value, that the separator may be empty, and that a value with no
    // delimiter after it runs to the end of the text.
    const struct {
        const char* text;
        const char* name;
        const char* separator;
        const char* delimiter;
        const char* value;
    } cases[] = {
        {"a=1 Name=two c=3", "name", "=", " ", "two"},
        {"a=1 name=\"two words\" c=3", "name", "=", " ", "two words"},
        {"English (44)", "(", "", ")", "44"},
        {"a=1", "name", "=", " ", ""},
        {"name=last", "name", "=", " ", "last"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetDelimitedValue(c.text, c.name, c.separator, false, c.delimiter), c.value) << c.text;
    }
}

TEST(IsArrayUninitialised, TrueUntilTheListHasStorage) {
    std::optional<std::vector<int>> list;
    EXPECT_TRUE(IsArrayUninitialised(list));
    // A list with storage but no elements already counts as initialised, so the test is for
    // storage and not for size.
    list.emplace();
    EXPECT_FALSE(IsArrayUninitialised(list));
}

} // namespace
