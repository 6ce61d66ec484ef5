// What a new file takes from the file it replaces: owner, group and mode, and word of what it could not take.
#include "platform/utility/ReplacedFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// If the stat fails, the zeroed structure is returned, so a check for a nonzero mode fails instead
// of comparing leftover memory.
struct stat statOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

} // namespace

// Root may give files away, so here the whole adoption can succeed and the problem text must stay
// empty.
TEST(ReplacedFile, TheNewFileTakesTheOwnerGroupAndModeOfTheOneItReplaces) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another account needs root";
    }
    TempFolder dir;
    const std::string old = dir.file("audio.wav");
    const std::string temp = dir.file("audio.wav.abcdef.part");
    touch(old);
    touch(temp);
    // The owner is changed before the mode because chown may clear the set-group-ID bit that 02660
    // contains.
    ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(old.c_str(), 02660), 0);
    std::string problem;
    EXPECT_TRUE(adoptReplacedFile(temp, old, problem));
    EXPECT_EQ(problem, "");
    const struct stat st = statOf(temp);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 02660u) << "set after the owner, which may clear the set-id bits";
}

// An account that may not give a file away: the new file keeps the mode, and the problem names the owner
// and group it could not keep and the ones it has.
TEST(ReplacedFile, AnOwnerThatCannotBeGivenIsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the test makes a file of root's and replaces it as another account";
    }
    TempFolder dir;
    // The child drops to another account and must still be able to create its file in this folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string old = dir.file("audio.wav");
    touch(old);
    ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // Stays as it is if the account cannot be changed, so the parent's comparison then shows
        // where the child stopped.
        std::string problem = "setgid";
        // The group has to change first, since the process loses the right to do so once it is no
        // longer root.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const std::string temp = dir.file("audio.wav.abcdef.part");
            touch(temp);
            // A true result says only that the mode was set. An owner that could not be kept is
            // reported through the problem text alone.
            problem = adoptReplacedFile(temp, old, problem) ? problem : "mode not set";
        }
        [[maybe_unused]] const ssize_t n = ::write(fds[1], problem.data(), problem.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string problem;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        problem.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(problem, "the new " + old +
                           " could not take the owner and group 0:0 of the file it replaces (Operation not "
                           "permitted); it has 65534:65534");
    EXPECT_EQ(statOf(dir.file("audio.wav.abcdef.part")).st_mode & 07777, 0644u);
}

// The name being replaced does not exist, so the mode comes from the umask: 0666 without the bits
// of 027 is 0640. The file starts at 0600, so an untouched mode would fail the check.
TEST(ReplacedFile, ANewNameGetsTheUmasksMode) {
    TempFolder dir;
    const std::string temp = dir.file("new.wav.abcdef.part");
    touch(temp);
    ASSERT_EQ(::chmod(temp.c_str(), 0600), 0);
    // The umask belongs to the whole process, so it is put back right after the call, before the
    // results are checked.
    const mode_t old = ::umask(027);
    std::string problem;
    EXPECT_TRUE(adoptReplacedFile(temp, dir.file("new.wav"), problem));
    ::umask(old);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(statOf(temp).st_mode & 07777, 0640u);
}
