/*
 * Exercises path splitting, file lengths, folder creation, name searches, file times and free
 * space. The tests that touch the disk work on real files inside a TempFolder. A search follows a
 * fixed order: FindFirst gives a handle and the first name, FindNext gives further names until an
 * empty one, and FindClose ends it.
 */
#include "platform/utility/cFileUtility.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST(FileUtility, NameParts) {
    // Only the last dot splits "song.one.wav". The dot in "/a.dir/file" belongs to the folder, so
    // that file has no extension, and "/top.mp3" has "/" as its folder, not an empty one.
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        const char* title;
        const char* folder;
        const char* withoutExt;
    } cases[] = {
        {"/a/b/song.one.wav", "song.one.wav", "wav", "song.one", "/a/b", "/a/b/song.one"},
        {"song", "song", "", "song", "", "song"},
        {"/a.dir/file", "file", "", "file", "/a.dir", "/a.dir/file"},
        {"/top.mp3", "top.mp3", "mp3", "top", "/", "/top"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtility.FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(FileUtility.FileExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(FileUtility.FileTitleOf(c.path), c.title) << c.path;
        EXPECT_EQ(FileUtility.FolderOf(c.path, 0), c.folder) << c.path;
        EXPECT_EQ(FileUtility.PathWithoutExtension(c.path), c.withoutExt) << c.path;
    }
    EXPECT_EQ(FileUtility.FolderOf("/a/b/c", 1), "/a/b/");
}

TEST(FileUtility, LengthTellsMissingEmptyAndFull) {
    TempFolder dir;
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("full"), "12345");
    // A negative length means there is no file to measure, be it missing or a folder, which keeps
    // 0 for a file that is empty.
    EXPECT_LT(FileUtility.FileLength(dir.file("missing")), 0);
    EXPECT_EQ(FileUtility.FileLength(dir.file("empty")), 0);
    EXPECT_EQ(FileUtility.FileLength(dir.file("full")), 5);
    EXPECT_LT(FileUtility.FileLength(dir.path()), 0);
}

TEST(FileUtility, CreatesFoldersWithParents) {
    TempFolder dir;
    bool ok = false;
    EXPECT_TRUE(FileUtility.CreateFolder(dir.file("x/y/z"), 0, ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(FileUtility.FolderExists(dir.file("x/y/z")));
    // A plain file cannot hold a folder, so creation must fail. The flag is still true from the
    // call above, so finding it false proves that the failing call wrote it.
    writeFile(dir.file("blocker"), "x");
    EXPECT_FALSE(FileUtility.CreateFolder(dir.file("blocker/sub"), 0, ok));
    EXPECT_FALSE(ok);
}

TEST(FileUtility, FindListsMatchingNamesOnce) {
    TempFolder dir;
    for (const char* n : {"a.wav", "b.WAV", "c.mp3", "noext"}) {
        writeFile(dir.file(n), "x");
    }
    const auto list = [&](const std::string& pattern) {
        std::set<std::string> names;
        int32_t handle = 0;
        std::string name;
        if (FileUtility.FindFirst(dir.file(pattern), 0, handle, name)) {
            while (!name.empty()) {
                // insert reports false for a name already in the set, so a name listed twice fails
                // here instead of vanishing into the set.
                EXPECT_TRUE(names.insert(name).second) << name;
                name = FileUtility.FindNext(handle);
            }
            FileUtility.FindClose(handle);
        }
        return names;
    };
    // "*.*" also has to match "noext", which has no dot, and "*.wav" has to ignore case.
    EXPECT_EQ(list("*.*"), (std::set<std::string>{"a.wav", "b.WAV", "c.mp3", "noext"}));
    EXPECT_EQ(list("*.wav"), (std::set<std::string>{"a.wav", "b.WAV"}));
    EXPECT_TRUE(list("*.ogg").empty());
    EXPECT_EQ(FileUtility.FindNext(987654), "");
}

TEST(FileUtility, FileTimesRoundTripAndMissingFileDiffers) {
    TempFolder dir;
    writeFile(dir.file("a"), "x");
    writeFile(dir.file("b"), "y");
    tyFileTimes a;
    ASSERT_TRUE(FileUtility.GetFileTimes(dir.file("a"), a));
    // Times count in units of 100 nanoseconds, so 10000000 make one second. The shift tells the
    // copied time from the one that b got when it was written.
    a.Write -= 10000000ULL * 3600; // an hour earlier
    bool ok = false;
    ASSERT_TRUE(FileUtility.SetFileTimes(dir.file("b"), a, ok));
    tyFileTimes b;
    ASSERT_TRUE(FileUtility.GetFileTimes(dir.file("b"), b));
    EXPECT_EQ(b.Write, a.Write);

    // Zero times leave the file's own times alone.
    FileUtility.SetFileTimes(dir.file("b"), tyFileTimes{}, ok);
    FileUtility.GetFileTimes(dir.file("b"), b);
    EXPECT_EQ(b.Write, a.Write);

    tyFileTimes missing;
    EXPECT_FALSE(FileUtility.GetFileTimes(dir.file("none"), missing));
    EXPECT_EQ(missing.Write, 0u);
    EXPECT_NE(missing.Write, b.Write);
}

TEST(FileUtility, DiskFreeSpaceOfAFolder) {
    TempFolder dir;
    int64_t count = -1;
    EXPECT_TRUE(FileUtility.DiskFreeSpace(dir.path(), 2, count));
    EXPECT_GT(count, 0);
    EXPECT_FALSE(FileUtility.DiskFreeSpace(dir.file("none"), 2, count));
}

} // namespace
