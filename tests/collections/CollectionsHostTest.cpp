#include "CollectionsTest.h"
#include "ComRegistration.h"
#include "cRegistryUtility.h"

#include <filesystem>

using namespace krCollections;

namespace {

std::string registeredServer(const std::string& progId) {
    return RegistryUtility.ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + progId, "InprocServer", "");
}

using CollectionsHostTest = CollectionsTest;

TEST_F(CollectionsHostTest, HostRegistersCreatesEachClassByProgIdAndUnregisters) {
    const std::string library = std::filesystem::canonical(libraryPath).string();
    for (const char* progId : {LinkListProgId, StackProgId, QueueProgId}) {
        EXPECT_EQ(registeredServer(progId), library) << progId;
    }
    EXPECT_EQ(registeredServer("krCollections.clsLinkListNode"), "");

    {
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
    auto node = ListOf({1, 2})->EndNode();
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 0);
    EXPECT_EQ(ValueOf(node), 2);
    node.reset();
    EXPECT_EQ(ComHost::FreeUnusedLibraries(), 1);
}

} // namespace
