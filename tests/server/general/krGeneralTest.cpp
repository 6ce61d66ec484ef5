/*
 * Tests the general server helpers: the trace log, the start-up debug level, problem messages,
 * temporary files, byte copies and memory counters. The trace tests write through DebugLog or
 * RoutineTrace and then read the log file back line by line. They depend on state shared by the
 * whole process, namely DebugLevel, LogPath and the indent, so the Trace fixture puts a registry
 * and a capture around each test. The debug level test likewise changes the application's command
 * line and puts it back at the end.
 */
#include "server/general/krGeneral.h"
#include "platform/utility/LinuxFolders.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cGeneralUtility.h"
#include "platform/utility/cRegistryUtility.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// Opens in binary mode so that the CR before each LF stays visible and can be checked, then strips
// it. A file that does not exist gives an empty list, not an error.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << "lines end in CR LF";
        line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class Trace : public ::testing::Test {
protected:
    std::vector<std::string> lines() { return readLines(TraceCapture::FileIn(cGeneralUtility::LogPath)); }

    // Members are built in this order and destroyed in reverse, so the registry is there for the
    // whole life of the capture. Each test then sets the DebugLevel it needs.
    TempRegistry m_registry;
    TraceCapture m_trace{0};
};

TEST_F(Trace, LevelZeroWritesNothingAndKeepsTheIndent) {
    GeneralUtility.DebugLevel = 0;
    // The message asks for an indent, but a message that is not written must not move it, or later
    // lines would be shifted.
    DebugLog("Start X", dbmNormal, krIndent);
    EXPECT_EQ(traceIndent(), 0);
    EXPECT_FALSE(std::filesystem::exists(TraceCapture::FileIn(cGeneralUtility::LogPath)));
}

TEST_F(Trace, FiltersByLevelWithoutTouchingTheIndent) {
    // Level 5 lets default and normal messages through and drops verbose ones.
    GeneralUtility.DebugLevel = 5;
    DebugLog("verbose", dbmVerbose, krIndent);
    EXPECT_EQ(traceIndent(), 0);
    DebugLog("default", dbmDefault, krNoIndent);
    DebugLog("normal", dbmNormal, krNoIndent);
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    // Nine characters are skipped: eight for the time and one blank.
    EXPECT_EQ(l[0].substr(9), "default");
    EXPECT_EQ(l[1].substr(9), "normal");
}

TEST_F(Trace, IndentsFourColumnsPerLevelAndNeverBelowZero) {
    GeneralUtility.DebugLevel = -1;
    // An outdent at level 0 stays at 0, so "Start A" below still begins in the first column. A
    // krIndent line is written at the old level and only then raises it, which puts "step" and
    // "Start B" four columns in. The reset takes effect on its own line already.
    DebugLog("End early", dbmNormal, krOutdent);
    DebugLog("Start A", dbmNormal, krIndent);
    DebugLog("step", dbmDefault, krNoIndent);
    DebugLog("Start B", dbmNormal, krIndent);
    DebugLog("reset", dbmNormal, krResetIndent);
    DebugLog("after", dbmVerbose, krNoIndent);
    const auto l = lines();
    ASSERT_EQ(l.size(), 6u);
    // "hh:nn:ss", then the indent, then one blank: level -1 writes no memory figures.
    EXPECT_EQ(l[0].substr(8), " End early");
    EXPECT_EQ(l[1].substr(8), " Start A");
    EXPECT_EQ(l[2].substr(8), "     step");
    EXPECT_EQ(l[3].substr(8), "     Start B");
    EXPECT_EQ(l[4].substr(8), " reset");
    EXPECT_EQ(l[5].substr(8), " after");
    EXPECT_EQ(l[0][2], ':');
    EXPECT_EQ(l[0][5], ':');
}

TEST_F(Trace, MaximumLevelAddsMemoryFigures) {
    GeneralUtility.DebugLevel = 10;
    DebugLog("with memory", dbmVerbose, krNoIndent);
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    // time, blank, ten-wide working set, blank, ten-wide pagefile usage, blank, text
    ASSERT_EQ(l[0].size(), 8 + 1 + 10 + 1 + 10 + 1 + std::string("with memory").size());
    EXPECT_GT(std::stol(l[0].substr(9, 10)), 0);
    // The text begins after 8 + 1 + 10 + 1 + 10 + 1 = 31 characters.
    EXPECT_EQ(l[0].substr(31), "with memory");
}

TEST_F(Trace, RoutineTraceClosesEveryStart) {
    GeneralUtility.DebugLevel = 5;
    {
        // The constructor writes the Start line and the destructor the End line, which is why the
        // blocks matter here. After exit() the destructor adds nothing more, so two routines give
        // four lines, and the Exit line stands in the same column as its Start.
        RoutineTrace outer("cX::Outer");
        {
            RoutineTrace inner("cX::Inner");
            inner.exit("nothing to do");
        }
    }
    const auto l = lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].substr(9), "Start cX::Outer");
    EXPECT_EQ(l[1].substr(9), "    Start cX::Inner");
    EXPECT_EQ(l[2].substr(9), "    Exit cX::Inner (nothing to do)");
    EXPECT_EQ(l[3].substr(9), "End cX::Outer");
    EXPECT_EQ(traceIndent(), 0);
}

TEST_F(Trace, DebugPathIsReadOnceAndGetsItsSlash) {
    GeneralUtility.DebugLevel = 5;
    // An empty LogPath makes the next DebugLog look for DebugPath, so the registry value has to be
    // written before that call. The folder found is then kept in LogPath with a slash added.
    cGeneralUtility::LogPath.clear();
    TempFolder debugPath;
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin", "DebugPath", debugPath.path());
    DebugLog("into the debug path", dbmNormal, krNoIndent);
    EXPECT_EQ(cGeneralUtility::LogPath, debugPath.path() + "/");
    EXPECT_EQ(readLines(TraceCapture::FileIn(debugPath.path() + "/")).size(), 1u);
}

TEST_F(Trace, WithoutDebugPathTheProgramsLogFolderTakesTheTraceAndTheRegistryIsNotAskedAgain) {
    GeneralUtility.DebugLevel = 5;
    cGeneralUtility::LogPath.clear();
    DebugLog("first", dbmNormal, krNoIndent);
    TempFolder late;
    // Written after the first message on purpose: the lookup has already found nothing, and the
    // second message must still go to the program's own log folder. LogPath stays empty
    // throughout.
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin", "DebugPath", late.path());
    DebugLog("second", dbmNormal, krNoIndent);
    EXPECT_TRUE(cGeneralUtility::LogPath.empty());
    const std::string folder = LinuxFolders::logFolder() + "/";
    // rfind with position 0 tests for a prefix, so this checks that the log folder lies below the
    // test's data folder.
    EXPECT_EQ(folder.rfind(m_registry.dataFolder(), 0), 0u);
    EXPECT_EQ(readLines(TraceCapture::FileIn(folder)).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(TraceCapture::FileIn(late.path() + "/")));
}

// The tests' own capture: a body that throws must not leave the next test tracing.
TEST_F(Trace, ACaptureGivesBackTheLevelAndFolderEvenWhenItsBodyThrows) {
    GeneralUtility.DebugLevel = 5;
    const std::string folder = cGeneralUtility::LogPath;
    // The body raises the indent and throws before anything lowers it, so traceOf itself must
    // bring back the indent as well as the level and the folder. The second traceOf below shows
    // that capturing still works afterwards.
    EXPECT_THROW(traceOf([] {
                     DebugLog("Start inside", dbmNormal, krIndent);
                     throw std::runtime_error("the body failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(GeneralUtility.DebugLevel.load(), 5);
    EXPECT_EQ(cGeneralUtility::LogPath, folder);
    EXPECT_EQ(traceIndent(), 0);
    EXPECT_NE(traceOf([] { DebugLog("Start inside", dbmNormal, krIndent); }).find("Start inside"),
              std::string::npos);
    EXPECT_TRUE(lines().empty()) << "nothing reached the folder that was set before";
}

TEST(DebugLevel, FromCommandLineAndRegistry) {
    TempRegistry registry;
    // The command line wins over the registry, even when it switches tracing off: "/DEBUG=OFF"
    // with a registry value of 7 gives 0. A word it does not know, such as "2", counts as the
    // maximum of 10, just like a bare "/debug". The registry value is used only when the command
    // line has no debug switch.
    struct Case {
        const char* command;
        int registryValue; // -100: no value
        int32_t level;
    } cases[] = {
        {"/debug", -100, 10},
        {"/DEBUG=normal", -100, 5},
        {"/Debug=Medium", -100, 5},
        {"/DEBUG=OFF", 7, 0},
        {"/DEBUG=NONE", -100, 0},
        {"/DEBUG=MAX", -100, 10},
        {"/DEBUG=2", -100, 10},
        {"/Profile=\"My Studio\" /DEBUG=NORMAL", -100, 5},
        {"", -100, 0},
        {"", 5, 5},
        {"/NOPREVCHECK", -1, -1},
    };
    const std::string saved = App().Command;
    TraceCapture trace(0);
    for (const auto& c : cases) {
        // The value is written even for -100 and the key deleted afterwards, so no row can see the
        // value of the row before it.
        RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin", "DebugMode", c.registryValue);
        if (c.registryValue == -100) {
            RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korrin");
        }
        App().Command = c.command;
        // Needed for each row, because InitialiseDebugLevel keeps a level that is not 0.
        GeneralUtility.DebugLevel = 0;
        InitialiseDebugLevel();
        EXPECT_EQ(GeneralUtility.DebugLevel.load(), c.level) << c.command << " / " << c.registryValue;
    }
    // Set once: a later call keeps a level that is not 0.
    App().Command = "/DEBUG=NORMAL";
    GeneralUtility.DebugLevel = 10;
    InitialiseDebugLevel();
    EXPECT_EQ(GeneralUtility.DebugLevel.load(), 10);
    App().Command = saved;
}

TEST(ReportProblem, BuildsTheMessage) {
    // Both texts are trimmed first, so a description of blanks alone counts as none and the second
    // half of the sentence is left out.
    EXPECT_EQ(ReportProblem("  opening the file ", "   ", true), "There was a problem opening the file");
    EXPECT_EQ(ReportProblem("opening the file", " Disk full ", true),
              "There was a problem opening the file and the error's description was reported as : \n\n\"Disk full\"");
    EXPECT_EQ(ReportError("saving", 0, true), "There was a problem saving");
    EXPECT_EQ(ReportError("saving", 53, true),
              "There was a problem saving and the error's description was reported as : \n\n\"File not found\"");
    // The stored description is used only if its number matches the one reported. For 31001 the
    // text appears with the number behind it, while 31002 gets no description.
    Err() = {31001, "Engine refused", "db"};
    EXPECT_EQ(ReportError("saving", 31001, true),
              "There was a problem saving and the error's description was reported as : \n\n\"Engine refused (31001)\"");
    EXPECT_EQ(ReportError("saving", 31002, true), "There was a problem saving");
    // Err is shared, so it is cleared to keep this error out of later tests.
    Err() = {};
}

TEST(GetTempFile, ReservesUniqueNamesWithTheExtension) {
    TempRegistry registry;
    TempFolder dir;
    std::set<std::string> names;
    for (int i = 0; i < 300; ++i) {
        const std::string name = GetTempFile(dir.path(), "WAV");
        ASSERT_FALSE(name.empty());
        // The dot is added by GetTempFile, and the extension keeps its case.
        EXPECT_EQ(name.substr(name.size() - 4), ".WAV");
        EXPECT_EQ(name.rfind(dir.path() + "/", 0), 0u);
        // Reserved: the empty file exists, so no one else can take the name.
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

TEST(GetTempFile, WithoutAFolderUsesAPrivateOne) {
    const std::string name = GetTempFile("", "TMP");
    ASSERT_FALSE(name.empty());
    const auto folder = std::filesystem::path(name).parent_path();
    EXPECT_EQ(folder.string(), LinuxFolders::privateTempFolder());
    const auto perms = std::filesystem::status(folder).permissions();
    // The mask keeps only the bits for group and others, and none of them may be set, so the
    // folder is open to its owner alone.
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // The file lies outside a TempFolder, so the test removes it itself.
    std::filesystem::remove(name);
    // A folder that does not exist gives an empty name, with no exception and no move to the
    // private folder.
    EXPECT_EQ(GetTempFile("/nonexistent/folder", "TMP"), "");
}

TEST(CopyStringToBytes, FillsAndCuts) {
    // Starts with nines so that bytes left untouched would show. A short text is filled up with
    // zeros, and a long one is cut at four bytes with no terminating zero, so readers must go by
    // the array's size.
    std::array<uint8_t, 4> bytes{9, 9, 9, 9};
    CopyStringToBytes(bytes, "AB");
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{65, 66, 0, 0}));
    CopyStringToBytes(bytes, "ABCDEF");
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{65, 66, 67, 68}));
    CopyStringToBytes(bytes, "");
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(ProcessMemory, ReportsOwnCounters) {
    int32_t workingSet = 0, pagefile = 0;
    GetProcessMemory(workingSet, pagefile);
    EXPECT_GT(workingSet, 0);
    EXPECT_GT(pagefile, 0);
}

} // namespace
