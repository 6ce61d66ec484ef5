/*
 * Plays the part of a host program: it finds the collection classes through the registry, creates
 * them, and watches when their library can be unloaded. The fixture registers the library before
 * the first two tests. The last test does its own registering inside a separate process, where no
 * earlier test has loaded the library.
 */
#include "platform/com/ComRegistration.h"
#include "platform/utility/cRegistryUtility.h"
#include "tests/collections/CollectionsTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace krCollections;

namespace {

// Gives the library path stored for a ProgID, or "" when there is none, which is how the tests
// recognise an unregistered class.
std::string registeredServer(const std::string& progId) {
    return RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + progId, "InprocServer", "");
}

using CollectionsHostTest = CollectionsTest;

TEST_F(CollectionsHostTest, HostRegistersCreatesEachClassByProgIdAndUnregisters) {
    // The registry is expected to hold the resolved absolute path, so a relative path or a
    // symbolic link must be resolved before comparing.
    const std::string library = std::filesystem::canonical(libraryPath).string();
    for (const char* progId : {LinkListProgId, StackProgId, QueueProgId}) {
        EXPECT_EQ(registeredServer(progId), library) << progId;
    }
    EXPECT_EQ(registeredServer("krCollections.clsLinkListNode"), "");

    {
        // The block around these objects releases them before the library is freed at the end of
        // the test; one still alive would keep the library loaded.
        const auto list = NewList();
        list->Add(Variant(int32_t(1)));
        EXPECT_EQ(ValueOf(list->StartNode()), 1);
        const auto stack = NewStack();
        stack->Push(Variant("a"));
        EXPECT_EQ(stack->Pop(), Variant("a"));
        const auto queue = NewQueue();
        queue->Push(Variant(2.5));
        EXPECT_EQ(queue->Pop(), Variant(2.5));
    }

    // Nodes are made only inside the library.
    const auto nodeError = ErrorOf([] { ComHost::CreateObject("krCollections.clsLinkListNode"); });
    ASSERT_TRUE(nodeError);
    EXPECT_EQ(nodeError->Number(), ceCannotCreateObject);

    // Creation must fail from here on even though the library is still in memory, as the last
    // check of this test shows by freeing it.
    ASSERT_EQ(ComHost::UnregisterServer(libraryPath), S_OK);
    for (const char* progId : {LinkListProgId, StackProgId, QueueProgId}) {
        EXPECT_EQ(registeredServer(progId), "") << progId;
        const auto error = ErrorOf([&] { ComHost::CreateObject(progId); });
        ASSERT_TRUE(error) << progId;
        EXPECT_EQ(error->Number(), ceCannotCreateObject);
    }
    EXPECT_GE(ComHost::FreeUnusedLibraries(), 1) << "no object of the library is left";
}

TEST_F(CollectionsHostTest, LibraryStaysLoadedWhileAHostHoldsANodeOnly) {
    // The temporary list ends with this statement, so the node is the only object of the library
    // left, and it alone must prevent the unloading.
    auto node = ListOf({1, 2})->EndNode();
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 0);
    EXPECT_EQ(ValueOf(node), 2);
    node.reset();
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 1);
}

// On Linux, /proc/self/maps lists the files mapped into the process. Only the file name is
// searched for, so the form of the directory does not matter.
bool libraryMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(std::filesystem::path(KRCOLLECTIONS_PATH).filename().string()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Runs in a fresh process: registration on a thread of its own (as by an installer) leaves nothing in this
// process that keeps the library loaded once its last object has gone.
TEST(CollectionsUnloadTest, HandlerConnectionOutlivesTheUnloadedLibrary) {
    // The "threadsafe" style starts the test program anew for the statement below, where a plain
    // fork would inherit libraries loaded by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 or 2, because a failed expectation inside it
    // would not reach the parent. The connection is declared outside the list's block, so
    // Disconnect runs after the library was unmapped and must not need its code. The walk over one
    // node must have called the handler exactly once.
    EXPECT_EXIT(
        {
            // The registry folder goes before the exit, which runs no destructor of this scope.
            bool passed = false;
            {
                TempRegistry registry;
                std::thread([] { ComHost::RegisterServer(KRCOLLECTIONS_PATH); }).join();
                int walked = 0;
                EventConnection connection;
                {
                    const auto list = CreateObject<_clsLinkList>(LinkListProgId);
                    list->Add(Variant(int32_t(1)));
                    connection = list->Events().ListWalk.Connect(
                        [&walked](int32_t, ComPtr<_clsLinkListNode>&, bool&, int16_t) { ++walked; });
                    list->WalkList(lwdForward, 0);
                }
                const bool unloaded = ComHost::FreeUnusedLibraries() == 1 && !libraryMapped();
                connection.Disconnect();
                passed = walked == 1 && unloaded;
            }
            std::exit(passed ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
