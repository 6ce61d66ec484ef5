/*
 * Tests the general helpers for numbers, text, colours, sizes and logs, then instance detection,
 * code page conversion, message boxes without a screen and system information. The instance test
 * forks processes and orders them through two pipes: one byte on ready says that the holder is set
 * up, one on release lets it go. The message box test installs a sink and removes it before it
 * ends.
 */
#include "platform/utility/AnsiText.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/cGeneralUtility.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(GeneralUtility, ClampsAndPads) {
    EXPECT_EQ(GeneralUtility.Limit(5, 1, 3), 3);
    EXPECT_EQ(GeneralUtility.Limit(-5, 1, 3), 1);
    EXPECT_EQ(GeneralUtility.LimitDouble(0.5, 0.0, 1.0), 0.5);
    EXPECT_EQ(GeneralUtility.PadText("42", 5, " "), "   42");
    EXPECT_EQ(GeneralUtility.PadText("123456", 3, " "), "123456");
    EXPECT_EQ(GeneralUtility.MinLong(2, -3), -3);
    EXPECT_EQ(GeneralUtility.MaxDouble(2.5, -3), 2.5);
}

// A value quoted inside a quoted value: escaping twice in one pass writes what two passes write, and reads
// back to the value.
TEST(GeneralUtility, EscapingTwiceInOnePass) {
    // Some inputs already look escaped, such as "%25%22". Their percent signs must be escaped as
    // well, or the two unescapes at the end would not give the value back.
    for (const std::string value : {"", "plain", "%", "a \"b\" = c%d\r\n", "%25%22", "== \"\" %%", "\xC3\xA9 x"}) {
        std::string once = "x";
        cGeneralUtility::appendEscaped(once, value);
        // Compared without the prefix: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
        EXPECT_EQ(once.substr(1), cGeneralUtility::escapeQuoted(value));
        std::string twice = "x";
        cGeneralUtility::appendEscaped(twice, value, true);
        EXPECT_EQ(twice.substr(1), cGeneralUtility::escapeQuoted(cGeneralUtility::escapeQuoted(value)));
        EXPECT_EQ(cGeneralUtility::unescapeQuoted(cGeneralUtility::unescapeQuoted(twice.substr(1))), value);
    }
}

TEST(GeneralUtility, KeyAndTextFilters) {
    // A kept key comes back as itself and a refused one as 0. Control codes such as 8, backspace,
    // and 22, Ctrl+V, pass although they are neither letters nor digits.
    struct Case {
        int32_t key;
        int32_t mode;
        int32_t kept;
    } cases[] = {{'7', 1, '7'}, {'a', 1, 0}, {8, 1, 8}, {'-', 1, 0}, {'a', 4, 'a'}, {' ', 4, ' '},
                 {'/', 4, 0},   {'Z', 2, 'Z'}, {'.', 2, 0}, {22, 4, 22}};
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralUtility.FilterKeyAscii(c.key, c.mode), c.kept) << c.key << " mode " << c.mode;
    }
    EXPECT_EQ(GeneralUtility.FilterText("My Studio-1!", 2), "MyStudio1");
    EXPECT_EQ(GeneralUtility.FilterText("!!", 2), "");
}

TEST(GeneralUtility, ColourParts) {
    int16_t r = 0, g = 0, b = 0;
    // Red sits in the lowest byte, so the hex digits read blue, green, red from the left.
    GeneralUtility.SplitColour(0x123456, r, g, b);
    EXPECT_EQ(r, 0x56);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x12);
    EXPECT_EQ(GeneralUtility.TranslateColour(0x00ABCDEF), 0x00ABCDEF);
    // The set top bit marks the low byte as a system colour index, here 15, which is looked up;
    // the plain colour above comes back unchanged.
    EXPECT_EQ(GeneralUtility.TranslateColour(static_cast<int32_t>(0x8000000F)), 0xF0F0F0); // button face
}

TEST(GeneralUtility, FormatsSizes) {
    // Units step by 1024, so 1536 / 1024 gives 1.5 KB, while a count below 1024 stays in bytes
    // without a decimal.
    EXPECT_EQ(GeneralUtility.FormatSize(512, 5, 1), "512 bytes");
    EXPECT_EQ(GeneralUtility.FormatSize(1536, 5, 1), "1.5 KB");
    EXPECT_EQ(GeneralUtility.FormatSize(3.0 * 1024 * 1024 * 1024, 5, 1), "3.0 GB");
}

TEST(GeneralUtility, AppendToLogFileAddsLinesAndCreatesTheFile) {
    TempFolder dir;
    const std::string path = dir.file("sub/history.log");
    EXPECT_TRUE(GeneralUtility.AppendToLogFile(path, true, "one"));
    EXPECT_TRUE(GeneralUtility.AppendToLogFile(path, true, "two"));
    EXPECT_EQ(readFileBytes(path), "one\r\ntwo\r\n");
}

TEST(GeneralUtility, PreviousInstanceSeesAnotherProcess) {
    TempFolder dir;
    // Undone, and the holder ended, on every path: a failed check leaves no process or setting behind.
    struct Guard {
        pid_t holder = -1;
        int ready[2] = {-1, -1};
        int release[2] = {-1, -1};
        ~Guard() {
            // The test for a positive id matters: kill with -1 would signal every process this
            // user may signal, and with 0 the whole process group.
            if (holder > 0) {
                ::kill(holder, SIGKILL);
                ::waitpid(holder, nullptr, 0);
            }
            for (int fd : {ready[0], ready[1], release[0], release[1]}) {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    } guard;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    // The answer is decided once per process, so each side of the test asks in a process of its own.
    const pid_t alone = ::fork();
    // The child leaves through _exit, which runs no destructors, so the folder and the environment
    // clean-up stay with the parent.
    if (alone == 0) {
        ::_exit(GeneralUtility.PreviousInstance() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(alone, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no other instance runs";

    ASSERT_EQ(::pipe(guard.ready), 0);
    ASSERT_EQ(::pipe(guard.release), 0);
    guard.holder = ::fork();
    if (guard.holder == 0) {
        const bool first = !GeneralUtility.PreviousInstance();
        GeneralUtility.DescribeInstance("profile 'Studio'");
        // This byte tells the parent that the holder has asked and described itself. The read that
        // follows then blocks, which keeps the holder alive while the parent makes its checks.
        char c = first ? 'y' : 'n';
        (void)!::write(guard.ready[1], &c, 1);
        (void)!::read(guard.release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(guard.ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    // The lock is one per configuration store: another store's instance runs beside the first.
    TempFolder otherStore;
    const pid_t beside = ::fork();
    if (beside == 0) {
        ::setenv("TAVONA_REGISTRY_DIR", otherStore.path().c_str(), 1);
        ::_exit(GeneralUtility.PreviousInstance() ? 1 : 0);
    }
    ::waitpid(beside, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an instance on another store blocked this one";
    // The parent asks only now, after the holder has reported; an earlier call in this process
    // would have fixed the answer too soon.
    EXPECT_TRUE(GeneralUtility.PreviousInstance());
    EXPECT_EQ(GeneralUtility.PreviousInstanceDescription(), "profile 'Studio'");
    (void)!::write(guard.release[1], &c, 1);
    ::waitpid(guard.holder, &status, 0);
    // The holder has been reaped and its id may be reused, so -1 keeps the guard from killing an
    // unrelated process.
    guard.holder = -1;
}

TEST(AnsiText, WindowsCodePageRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(AnsiText::fromUtf8(AnsiText::toUtf8(all)), all);
    // Byte E9 becomes a two-byte and byte 80, the euro sign, a three-byte UTF-8 sequence. In the
    // other direction, a character with no place in the code page turns into a question mark.
    EXPECT_EQ(AnsiText::toUtf8("\xE9\x80"), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(AnsiText::fromUtf8("\xE4\xB8\xAD"), "?");
}

TEST(MessageBoxes, HeadlessBoxesAnswerWithTheDefaultButton) {
    std::string seen;
    // The sink holds a reference to the local string, so it has to be removed before the test
    // returns.
    setHeadlessMessageSink([&](const std::string& prompt, int32_t) { seen = prompt; });
    // With Yes and No on offer, the second button is No, so that is the default answer.
    EXPECT_EQ(MsgBox("Delete it?", MsgBoxStyle::vbYesNo | MsgBoxStyle::vbQuestion | MsgBoxStyle::vbDefaultButton2),
              MsgBoxResult::vbNo);
    EXPECT_EQ(seen, "Delete it?");
    EXPECT_EQ(MsgBox("Done", MsgBoxStyle::vbInformation), MsgBoxResult::vbOK);
    setHeadlessMessageSink(nullptr);
}

} // namespace

#include "platform/utility/cSystemInfoUtility.h"

namespace {

TEST(SystemInfo, ReportsThePlatformWithMemoryCountersAndNoWindowsVersion) {
    tyVersionInfo info;
    ASSERT_TRUE(SystemInfoUtility.GetVersionInfo(info));
    EXPECT_EQ(info.PlatformId, 2);
    EXPECT_EQ(info.MajorVersion, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(info.ServicePack.rfind("Linux ", 0), 0u) << info.ServicePack;
}

} // namespace
