/*
 * Drives the registry store through the RegistryUtility calls and checks the results against real
 * database files in a temporary folder that each test gets for itself. The fixture points
 * TAVONA_REGISTRY_DIR at that folder and calls RegistryStore::reset(), so the next access opens
 * files there. Tests reset again where a value must come back from the file rather than from an
 * open connection, or before they alter the files themselves. Tests that need a second process
 * fork one and use pipes to order its steps or carry its answer back. The helpers undo their work
 * in destructors, so a fatal assertion that leaves a test early still restores the environment and
 * ends the child.
 */
#include "platform/utility/RegistryStore.h"
#include "platform/utility/cRegistryUtility.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// HKCU lives in user.db and HKLM in machine.db. The tests that damage or inspect a single file
// depend on this pairing.
constexpr RegistryHive HKCU = HKEY_CURRENT_USER;
constexpr RegistryHive HKLM = HKEY_LOCAL_MACHINE;

// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    // The old value is copied before the variable is set, because the pointer from getenv may not
    // survive a change to the environment.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    // A variable that was not set before goes back to unset rather than to an empty string. Two
    // objects for the same name must end in reverse order of creation, or the wrong value is left
    // behind.
    ~EnvVar() { set(m_old ? m_old->c_str() : nullptr); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

    void set(const char* value) {
        if (value) {
            setenv(m_name.c_str(), value, 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A one-way channel of single bytes between a parent and its forked child. After the fork each
// process must close the end it does not use: a read reports the end of the stream only when every
// copy of the write end is closed, including the reader's own.
class Pipe {
public:
    // If pipe() fails, both ends stay at -1, so signal() and await() return false at once instead
    // of blocking.
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            m_read = fds[0];
            m_write = fds[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void closeRead() { closeFd(m_read); }
    void closeWrite() { closeFd(m_write); }
    // With no reader left, the write raises SIGPIPE, which ends the process by default. The false
    // result is seen only where that signal is ignored.
    bool signal() const {
        const char byte = 1;
        return write(m_write, &byte, 1) == 1;
    }
    // False once the other side is gone, so a crashed peer never leaves us blocked.
    bool await() const {
        char byte = 0;
        return read(m_read, &byte, 1) == 1;
    }

private:
    // Takes the descriptor by reference and sets it to -1, so the destructor does not close it
    // again after an explicit close. By then the number might belong to another open file.
    static void closeFd(int& fd) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    int m_read = -1;
    int m_write = -1;
};

// A forked process running body; its result is the exit status. Killed if the test ends without waiting.
class Child {
public:
    // Only the parent returns from this constructor. The child runs the body and leaves through
    // _exit, so it never unwinds into the test, runs the fixture's TearDown or reports results a
    // second time. A failed fork leaves m_pid at -1, and wait() then gives -1.
    explicit Child(const std::function<int()>& body) : m_pid(fork()) {
        if (m_pid == 0) {
            // This status is what the parent sees when the body throws. It differs from the codes
            // the bodies return themselves.
            int code = 100;
            try {
                code = body();
            } catch (...) {
            }
            // _exit runs no destructors, so the store's connections are closed here first.
            RegistryStore::reset();
            _exit(code);
        }
    }
    // Reached with a live pid when a fatal assertion skipped the call to wait(). Killing and
    // reaping the child here means it no longer writes into the folder when TearDown removes it.
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Gives the exit status, or -1 if the fork failed, the child was already waited for, or a
    // signal ended it. The pid is forgotten afterwards, so the destructor cannot signal a number
    // the system has since given to another process.
    int wait() {
        int status = 0;
        const bool reaped = m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid;
};

// Turns the "|"-joined answer of EnumSubKeys into a set, so a test can count names without
// depending on their order. "K1|K0" gives two names and an empty string gives none.
std::set<std::string> splitNames(const std::string& joined) {
    std::set<std::string> names;
    std::stringstream stream(joined);
    for (std::string name; std::getline(stream, name, '|');) {
        names.insert(name);
    }
    return names;
}

class RegistryStoreTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and m_dir can be
    // taken from the pattern only afterwards. The final reset keeps a connection left by an
    // earlier test out of this one.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "registry-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_env.emplace("TAVONA_REGISTRY_DIR", m_dir.c_str());
        RegistryStore::reset();
    }
    // The connections are closed while their folder still exists, then the variable is restored
    // and the folder removed. The error code keeps a failed removal from throwing.
    void TearDown() override {
        RegistryStore::reset();
        m_env.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
    // Optional because it can be built only once the folder's name is known. Tests move the store
    // with m_env->set(), and the value from before the test is still the one restored.
    std::optional<EnvVar> m_env;
};

// The first pass reads before any reset and the second after one, so the second pass proves that
// the values reached the file. The defaults 77 and "dflt" are not among the written values, so a
// lost value cannot pass as a correct one, not even the empty string.
TEST_F(RegistryStoreTest, ValuesRoundTripThroughTheFile) {
    const std::vector<int32_t> numbers = {0, 1, -1, 123456, INT32_MIN, INT32_MAX};
    // Holds the byte values 1 to 255 once each. In this order the high bytes are not valid UTF-8,
    // so the test fails if the store alters or rejects such text. Byte 0 is left out.
    std::string everyByte;
    for (int c = 1; c <= 255; ++c) {
        everyByte += static_cast<char>(c);
    }
    const std::vector<std::string> texts = {"", "plain", "a|b", "\x80\x9F\xA0\xFF", everyByte};
    const std::string highKey = "Caf\xE9\\\xC4\x80\xFF"; // key and value names with high bytes too

    for (size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, highKey, "n\xE9" + std::to_string(i), numbers[i]));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(RegistryUtility.WriteString(HKCU, highKey, "t\xFF" + std::to_string(i), texts[i]));
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "same connection" : "reopened");
        for (size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, highKey, "n\xE9" + std::to_string(i), 77), numbers[i]);
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(RegistryUtility.ReadString(HKCU, highKey, "t\xFF" + std::to_string(i), "dflt"),
                      texts[i]);
        }
        // highKey has two segments, so listing the first must give back the second, byte for byte.
        EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "Caf\xE9"), "\xC4\x80\xFF");
        RegistryStore::reset();
    }
}

// The four lookups miss in different ways: no such key, a key without that value, a parent that
// exists only because its child was written, and a name that is merely the beginning of a real
// one. A parent must not show its child's value.
TEST_F(RegistryStoreTest, MissingKeysAndValuesGiveTheDefault) {
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "Present\\Child", "Value", 5));
    for (const auto& [key, name] :
         std::vector<std::pair<std::string, std::string>>{{"Absent", "Value"},
                                                          {"Present\\Child", "Other"},
                                                          {"Present", "Value"},
                                                          {"Present\\Chil", "Value"}}) {
        SCOPED_TRACE(key + " / " + name);
        EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, key, name, -3), -3);
        EXPECT_EQ(RegistryUtility.ReadString(HKCU, key, name, "dflt"), "dflt");
    }
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "Absent"), "");
}

// A string reads as a number only if all of it is a decimal int32 with at most one sign. "007" is
// 7, and "2147483647" is accepted while "2147483648", one more, gives the default 99 instead of
// wrapping round. Blanks, hexadecimal and fractions are refused too.
TEST_F(RegistryStoreTest, ValuesConvertBetweenTypes) {
    const std::vector<std::pair<std::string, int32_t>> parsed = {
        {"42", 42}, {"-7", -7}, {"+5", 5}, {"007", 7}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}};
    const std::vector<std::string> rejected = {"2147483648", "-2147483649", "",    " 5",  "5 ",   "5x",
                                               "-",          "+",           "+-1", "--1", "0x10", "1.5"};
    for (const auto& [text, expected] : parsed) {
        ASSERT_TRUE(RegistryUtility.WriteString(HKCU, "Conv", "V", text));
        EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "Conv", "V", 99), expected) << '"' << text << '"';
    }
    for (const auto& text : rejected) {
        ASSERT_TRUE(RegistryUtility.WriteString(HKCU, "Conv", "V", text));
        EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "Conv", "V", 99), 99) << '"' << text << '"';
    }

    // In the other direction a number reads as its plain decimal text, so -12 comes back as "-12"
    // and not as the default.
    for (const int32_t number : {-12, 0, INT32_MIN}) {
        ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "Conv", "V", number));
        EXPECT_EQ(RegistryUtility.ReadString(HKCU, "Conv", "V", "dflt"), std::to_string(number));
    }
    // A later write replaces the type as well as the data.
    ASSERT_TRUE(RegistryUtility.WriteString(HKCU, "Conv", "V", "abc"));
    EXPECT_EQ(RegistryUtility.ReadString(HKCU, "Conv", "V", "dflt"), "abc");
    // The number stored before was INT32_MIN. Getting 99 shows that nothing of it is left to be
    // read once "abc" has replaced it.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "Conv", "V", 99), 99);
}

// Several of the unequal pairs, such as "[" and "{", "@" and "`", or 0xD7 and 0xF7, differ by
// 0x20, just as "A" and "a" do. They catch a comparison that flips that bit without first checking
// that the byte is an ASCII letter.
TEST_F(RegistryStoreTest, NamesCompareWithoutCase) {
    struct Case {
        std::string written, looked;
        bool same;
    };
    // ASCII letters fold; bytes of UTF-8 sequences never do, so "\xC3\xA9" (e acute) and "\xE3\xA9" stay
    // apart.
    const std::vector<Case> cases = {{"Volume", "vOLUME", true},
                                     {"\xC0X", "\xC0x", true},
                                     {"\xC3\xA9", "\xE3\xA9", false},
                                     {"\xC3\x84rger", "\xC3\x84RGER", true},
                                     {"\xD7", "\xF7", false},
                                     {"\xDF", "\xFF", false},
                                     {"[", "{", false},
                                     {"@", "`", false},
                                     {"\x8A", "\x9A", false}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        // Each case has a parent key of its own, so the names of one cannot match those of
        // another. The spelling is tried both as a key, holding 1, and as a value name, holding 2,
        // and a miss reads as 0.
        const std::string base = "Fold" + std::to_string(i);
        ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, base + "\\" + c.written, "v", 1));
        ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, base, c.written, 2));
        EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, base + "\\" + c.looked, "v", 0), c.same ? 1 : 0);
        EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, base, c.looked, 0), c.same ? 2 : 0);
    }

    // Writes under another spelling reach the same key and value, which keep their first spelling.
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "Software\\Tavona\\Audio", "Volume", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "SOFTWARE\\tavona\\AUDIO\\Extra", "x", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "software\\TAVONA\\audio", "VOLUME", 2));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "Software\\Tavona\\Audio", "Volume", 0), 2);
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "software"), "Tavona");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "SOFTWARE\\TAVONA"), "Audio");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "software\\tavona\\audio"), "Extra");
}

// Leading, trailing and doubled backslashes add no segments, so the path written here has just
// two, Software and X. A path with no segments stands for the root of the hive, and its listing
// shows the top-level keys.
TEST_F(RegistryStoreTest, EmptyPathSegmentsAreIgnored) {
    ASSERT_TRUE(RegistryUtility.WriteString(HKCU, "\\Software\\\\X\\", "V", "here"));
    for (const std::string path : {"Software\\X", "Software\\X\\\\", "\\\\Software\\\\\\X"}) {
        EXPECT_EQ(RegistryUtility.ReadString(HKCU, path, "V", "dflt"), "here") << path;
    }
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, ""), "Software");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "\\Software\\"), "X");
}

// Writing one deep value creates each key above it, and each listing shows one level only. The
// names are made in the order B, Z, M, so the expected "B|Z|M" cannot come from alphabetical
// sorting, which would give "B|M|Z".
TEST_F(RegistryStoreTest, WritesCreateParentsAndListingShowsDirectChildrenInCreationOrder) {
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\B\\C\\D", "v", 1));
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, ""), "A");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A"), "B");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A\\B"), "C");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A\\B\\C"), "D");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A\\B\\C\\D"), "");

    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\Z", "v", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\M\\Deep", "v", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "a\\b", "w", 1)); // rewriting must not move it
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A"), "B|Z|M");
}

// The neighbours are chosen to catch a delete that goes too far. "A\BC" begins with the same text
// as "A\B", and "]" is the byte right after the backslash, so "A\B]" sits just past the names that
// start with "A\B\". Both must survive, while C and D below B must go.
TEST_F(RegistryStoreTest, DeleteKeyRemovesTheSubtreeOnly) {
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "", "Root", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A", "v", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\B", "v", 2));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\B\\C\\D", "v", 3));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\BC", "v", 4));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\B]", "v", 5));

    // These paths have no segments and so mean the hive's root. Deleting it is refused, and the
    // value stored there stays readable.
    for (const std::string refused : {"", "\\", "\\\\"}) {
        EXPECT_FALSE(RegistryUtility.DeleteKey(HKCU, refused)) << '"' << refused << '"';
    }
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "", "Root", 0), 1);

    EXPECT_TRUE(RegistryUtility.DeleteKey(HKCU, "a\\b"));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "A\\B", "v", 0), 0);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "A\\B\\C\\D", "v", 0), 0);
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A\\B"), "");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A"), "BC|B]");
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "A", "v", 0), 1);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "A\\BC", "v", 0), 4);
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "A\\B]", "v", 0), 5);

    // Deleting a key that is already gone, or never existed, counts as success.
    EXPECT_TRUE(RegistryUtility.DeleteKey(HKCU, "A\\B"));
    EXPECT_TRUE(RegistryUtility.DeleteKey(HKCU, "Never\\There"));

    // A recreated key starts empty.
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "A\\B", "w", 6));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "A\\B", "v", 0), 0);
    // The recreated B comes last, because its place follows from the new creation and not from the
    // one that was deleted.
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "A"), "BC|B]|B");

    EXPECT_TRUE(RegistryUtility.DeleteKey(HKCU, "A"));
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, ""), "");
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "A\\BC", "v", 0), 0);
    // The value belongs to the root and not to A, so deleting the last top-level key leaves it
    // alone.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "", "Root", 0), 1);
}

// The same key and value names are written to both hives with different data, so a shared file or
// a mixed-up connection would show as the wrong string. Deleting in one hive must leave the
// other's copy readable.
TEST_F(RegistryStoreTest, HivesAreIndependentFiles) {
    ASSERT_TRUE(RegistryUtility.WriteString(HKLM, "Shared", "Who", "machine"));
    ASSERT_TRUE(RegistryUtility.WriteString(HKCU, "Shared", "Who", "user"));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKLM, "Shared\\OnlyMachine", "v", 1));
    EXPECT_EQ(RegistryUtility.ReadString(HKLM, "Shared", "Who", ""), "machine");
    EXPECT_EQ(RegistryUtility.ReadString(HKCU, "Shared", "Who", ""), "user");
    EXPECT_EQ(RegistryUtility.EnumSubKeys(HKCU, "Shared"), "");

    EXPECT_TRUE(RegistryUtility.DeleteKey(HKLM, "Shared"));
    EXPECT_EQ(RegistryUtility.ReadString(HKLM, "Shared", "Who", "gone"), "gone");
    EXPECT_EQ(RegistryUtility.ReadString(HKCU, "Shared", "Who", "gone"), "user");
    EXPECT_TRUE(fs::is_regular_file(m_dir / "machine.db"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "user.db"));
}

// TAVONA_REGISTRY_DIR is used as it stands; next comes TAVONA_DATA_DIR with "/registry" added,
// then XDG_DATA_HOME, then HOME. An empty variable counts as unset, and a relative XDG_DATA_HOME
// is passed over. All four are set or cleared here, so the environment of the test run cannot
// change the outcome.
TEST_F(RegistryStoreTest, FolderComesFromTheEnvironment) {
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", "/home/someone");
    EnvVar data("TAVONA_DATA_DIR", nullptr);
    struct Case {
        const char* tavona;
        const char* xdg;
        std::string expected;
        // Rows that leave this out clear TAVONA_DATA_DIR for their case.
        const char* data = nullptr;
    };
    const std::vector<Case> cases = {
        {"/srv/reg", "/xdg", "/srv/reg"},
        {"", "/xdg", "/xdg/tavona/registry"},
        {nullptr, "/xdg", "/xdg/tavona/registry"},
        {nullptr, "", "/home/someone/.local/share/tavona/registry"},
        {nullptr, "relative/xdg", "/home/someone/.local/share/tavona/registry"},
        // One variable makes a private instance; the store's own variable still wins.
        {nullptr, "/xdg", "/srv/instance/registry", "/srv/instance"},
        {"/srv/reg", "/xdg", "/srv/reg", "/srv/instance"},
        {nullptr, "/xdg", "/xdg/tavona/registry", ""},
    };
    for (const auto& c : cases) {
        m_env->set(c.tavona);
        xdg.set(c.xdg);
        data.set(c.data);
        EXPECT_EQ(RegistryStore::folder(), c.expected);
    }
}

// None of the three levels exists beforehand, so the first write has to create them all. Each must
// have mode 0700 exactly, the parents as well as the last folder.
TEST_F(RegistryStoreTest, FolderIsCreatedPrivateAndFollowsTheVariable) {
    const fs::path nested = m_dir / "a" / "b" / "c";
    m_env->set(nested.c_str());
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKLM, "K", "v", 1));
    for (const fs::path& dir : {m_dir / "a", m_dir / "a" / "b", nested}) {
        struct stat info {};
        ASSERT_EQ(stat(dir.c_str(), &info), 0) << dir;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << dir;
    }
    EXPECT_TRUE(fs::is_regular_file(nested / "machine.db"));

    // No reset: the store must notice the variable changed.
    const fs::path other = m_dir / "other";
    m_env->set(other.c_str());
    // The new folder has no such key, so the default 0 is right; a connection still on the old
    // folder would give 1. The 2 written next must stay in the new folder, which is why the last
    // read finds 1 again.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKLM, "K", "v", 0), 0);
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKLM, "K", "v", 2));
    m_env->set(nested.c_str());
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKLM, "K", "v", 0), 1);
}

// The store fails in two ways here: its folder cannot be created because a parent is a regular
// file, or machine.db is filled with bytes that are no database. Either way writes and deletes
// return false, reads give the default and listings are empty.
TEST_F(RegistryStoreTest, UnusableStorageGivesDefaultsAndFalse) {
    std::ofstream(m_dir / "file") << "not a folder";
    fs::create_directory(m_dir / "corrupt");
    std::ofstream(m_dir / "corrupt" / "machine.db") << std::string(8192, 'x');

    for (const fs::path& dir : {m_dir / "file" / "registry", m_dir / "corrupt"}) {
        SCOPED_TRACE(dir);
        m_env->set(dir.c_str());
        RegistryStore::reset();
        EXPECT_FALSE(RegistryUtility.WriteDWORD(HKLM, "K", "v", 1));
        EXPECT_FALSE(RegistryUtility.WriteString(HKLM, "K", "s", "x"));
        EXPECT_EQ(RegistryUtility.ReadDWORD(HKLM, "K", "v", -9), -9);
        EXPECT_EQ(RegistryUtility.ReadString(HKLM, "K", "s", "dflt"), "dflt");
        EXPECT_EQ(RegistryUtility.EnumSubKeys(HKLM, ""), "");
        EXPECT_FALSE(RegistryUtility.DeleteKey(HKLM, "K"));
    }
    // The other hive beside the corrupt file still works.
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "K", "v", 1));
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "K", "v", 0), 1);

    // Zero is neither of the two hives, so the write fails and the read gives its default.
    EXPECT_FALSE(RegistryUtility.WriteDWORD(static_cast<RegistryHive>(0), "K", "v", 1));
    EXPECT_EQ(RegistryUtility.ReadDWORD(static_cast<RegistryHive>(0), "K", "v", 4), 4);
}

// What stops the store is named with the file or folder and the system's reason, and nothing is written.
TEST_F(RegistryStoreTest, OpenFailureNamesThePathAndTheReasonAndChangesNothing) {
    RegistryStore::reset();
    EXPECT_FALSE(RegistryStore::openFailure()) << "a fresh store opens";

    std::ofstream(m_dir / "file") << "not a folder";
    fs::create_directories(m_dir / "corrupt");
    std::ofstream(m_dir / "corrupt" / "machine.db") << std::string(8192, 'x');
    fs::create_directories(m_dir / "hive-is-folder" / "machine.db");
    {
        // A store written by a newer program is not read as empty.
        EnvVar newer("TAVONA_REGISTRY_DIR", (m_dir / "newer").c_str());
        RegistryStore::reset();
        ASSERT_TRUE(RegistryUtility.WriteDWORD(HKLM, "K", "v", 1));
        // The store lets go of the file before SQLite opens it directly to raise its version
        // number. When the scope ends, the variable points back at the test's own folder.
        RegistryStore::reset();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_dir / "newer" / "machine.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    struct Case {
        fs::path folder;
        fs::path failing;
        std::string reason;
    };
    // The reasons come from different places: the system's error text, SQLite's own message, or
    // the store's check of the schema version. When the folder cannot be made, the path is the
    // folder; otherwise it is the hive's file.
    std::vector<Case> cases = {
        {m_dir / "file" / "registry", m_dir / "file" / "registry", "Not a directory"},
        {m_dir / "corrupt", m_dir / "corrupt" / "machine.db", "file is not a database"},
        {m_dir / "hive-is-folder", m_dir / "hive-is-folder" / "machine.db", "Is a directory"},
        {m_dir / "newer", m_dir / "newer" / "machine.db", "it was written by a newer program (schema 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        m_env->set(c.folder.c_str());
        RegistryStore::reset();
        const auto failure = RegistryStore::openFailure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->path, c.failing.string());
        EXPECT_EQ(failure->reason, c.reason);
    }
    // An unchanged size shows that the damaged file was not replaced by a new database.
    EXPECT_EQ(fs::file_size(m_dir / "corrupt" / "machine.db"), 8192u);
    EXPECT_FALSE(fs::exists(m_dir / "corrupt" / "user.db")) << "the first hive failed; nothing more was made";
}

// A store this user may only read is no store to run on: the system's word for it is given.
TEST_F(RegistryStoreTest, OpenFailureOfAReadOnlyStoreIsPermissionDenied) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser may write anywhere";
    }
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKLM, "K", "v", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "K", "v", 1));
    RegistryStore::reset();
    // Files become 0400 and the folder 0500, so the store can still be found and read but neither
    // changed nor given new files.
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        fs::permissions(entry.path(), fs::perms::owner_read, fs::perm_options::replace);
    }
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const auto failure = RegistryStore::openFailure();
    // The folder is made writable again before any fatal assertion, which would leave the test at
    // once. Otherwise TearDown could not delete the files.
    RegistryStore::reset();
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, (m_dir / "machine.db").string());
    EXPECT_EQ(failure->reason, "Permission denied");
}

// A store on a read-only file system is named with that reason, not with the side file SQLite looked for and
// did not find. The child mounts the store's folder read-only in a mount namespace of its own (root only).
TEST_F(RegistryStoreTest, OpenFailureOnAReadOnlyFileSystemSaysSo) {
    // Both hives must exist before the mount, since nothing can be created on it afterwards. The
    // reset then closes the parent's connections, so the child opens the files afresh.
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKLM, "K", "v", 1));
    ASSERT_TRUE(RegistryUtility.WriteDWORD(HKCU, "K", "v", 1));
    RegistryStore::reset();
    ASSERT_FALSE(fs::exists(m_dir / "machine.db-shm")) << "the last connection took its side files along";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Lets the parent tell a refused mount, which skips the test, from the body's own results 0
    // and 1.
    constexpr int kNoNamespace = 77;
    const std::string dir = m_dir.string();
    Child child([&] {
        close(fds[0]);
        // Mounts are first made private so that later ones do not spread to the rest of the
        // system. The folder is then bound onto itself, which gives it a mount of its own that can
        // be remounted read-only without touching the file system around it. It all vanishes with
        // the child's namespace.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return kNoNamespace;
        }
        const auto failure = RegistryStore::openFailure();
        const std::string said = failure ? failure->path + "\n" + failure->reason : std::string("opened");
        return write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1;
    });
    // The parent's copy of the write end has to go, or the loop below would never see the end of
    // the stream. The loop runs before wait(), so the child cannot get stuck on a full pipe.
    close(fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    const int code = child.wait();
    if (code == kNoNamespace) {
        GTEST_SKIP() << "no mount namespace of its own here (it needs root)";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(said, (m_dir / "machine.db").string() + "\nRead-only file system");
}

// The two processes take turns. In round 3 the child writes 3 and signals, the parent reads 3,
// writes "p3" and signals back, and the child checks for "p3". Neither resets its store between
// rounds, so a stale read on an open connection would show. The child's codes 2, 3 and 4 tell a
// failed write, a lost peer and a wrong value apart.
TEST_F(RegistryStoreTest, ProcessesSeeEachOthersCommitsAtOnce) {
    constexpr int kRounds = 5;
    // Makes a write to a peer that has gone return an error, which signal() reports as false,
    // instead of ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // The parent's connection is open before the fork, so the child must also cope with inheriting it.
    EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "Sync", "FromChild", -1), -1);
    Pipe toParent;
    Pipe toChild;
    Child child([&] {
        toParent.closeRead();
        toChild.closeWrite();
        for (int i = 1; i <= kRounds; ++i) {
            if (!RegistryUtility.WriteDWORD(HKCU, "Sync", "FromChild", i)) {
                return 2;
            }
            if (!toParent.signal() || !toChild.await()) {
                return 3;
            }
            if (RegistryUtility.ReadString(HKCU, "Sync", "FromParent", "") !=
                std::string("p").append(std::to_string(i))) {
                return 4;
            }
        }
        return 0;
    });
    toParent.closeWrite();
    toChild.closeRead();
    for (int i = 1; i <= kRounds; ++i) {
        ASSERT_TRUE(toParent.await());
        EXPECT_EQ(RegistryUtility.ReadDWORD(HKCU, "Sync", "FromChild", -1), i);
        ASSERT_TRUE(RegistryUtility.WriteString(HKCU, "Sync", "FromParent",
                                                std::string("p").append(std::to_string(i))));
        ASSERT_TRUE(toChild.signal());
    }
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(RegistryStoreTest, ConcurrentWritersInTwoProcessesLoseNothing) {
    constexpr int kWrites = 200;
    constexpr int kKeys = 10;
    // Spreads the writes over ten keys that both processes share: number 23 goes to "Load\K3". The
    // value names carry the writer's name, so the processes compete for the same keys but never
    // overwrite each other's values.
    const auto keyFor = [](int i) { return "Load\\K" + std::to_string(i % kKeys); };
    const auto writeAll = [&](const std::string& who) {
        for (int i = 0; i < kWrites; ++i) {
            if (!RegistryUtility.WriteDWORD(HKLM, keyFor(i), who + std::to_string(i), i)) {
                return false;
            }
        }
        return true;
    };
    // Neither process has opened the files yet, so both also race to create them.
    Pipe start;
    // The child waits for the parent's byte, so both begin writing at about the same time. If the
    // parent goes away first, await() returns false and the child ends with 2.
    Child child([&] {
        start.closeWrite();
        return start.await() && writeAll("child") ? 0 : 2;
    });
    start.closeRead();
    ASSERT_TRUE(start.signal());
    EXPECT_TRUE(writeAll("parent"));
    ASSERT_EQ(child.wait(), 0);

    // The child has been reaped by now, so its writes are complete. The reset makes the check read
    // from the files through a new connection.
    RegistryStore::reset();
    int missing = 0;
    for (int i = 0; i < kWrites; ++i) {
        for (const std::string who : {"child", "parent"}) {
            // The comparison adds 1 for each value that is absent or wrong, so a failure reports
            // how many were lost instead of one message for each.
            missing += RegistryUtility.ReadDWORD(HKLM, keyFor(i), who + std::to_string(i), -1) != i;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(splitNames(RegistryUtility.EnumSubKeys(HKLM, "Load")).size(), static_cast<size_t>(kKeys));
}

TEST_F(RegistryStoreTest, ThreadsUseTheirOwnConnections) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 50;
    // Has one slot per thread, sized before any thread starts. No two threads touch the same
    // element and the vector never moves, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                failures[t] += !RegistryUtility.WriteDWORD(HKCU, "Threads\\T" + std::to_string(t), name, i);
            }
        });
    }
    // The counts may be read only after the threads have ended, and the destructors of the
    // jthreads would join them too late for that.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    int missing = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string name = std::to_string(t) + "-" + std::to_string(i);
            // The main thread wrote none of these values, so finding them shows that what the
            // other threads wrote is visible outside them.
            missing += RegistryUtility.ReadDWORD(HKCU, "Threads\\T" + std::to_string(t), name, -1) != i;
        }
    }
    EXPECT_EQ(missing, 0);
}

} // namespace
