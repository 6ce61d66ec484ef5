/*
 * Drives the stack, queue and list classes into each misuse of a table and checks the error raised
 * and the state left behind. The objects are built once and shared by the cases, so each check of
 * the state must leave its object as it found it. The loop at the end runs the misuse, compares
 * number, source and text, and then runs the check. Nodes that were removed, copied or outlived
 * their list are prepared beforehand.
 */
#include "tests/collections/CollectionsTest.h"
#include "tests/platform/com/Probe.h"

#include <string>

using namespace krCollections;

namespace {

using CollectionErrorsTest = CollectionsTest;

// Each misuse raises its class's error, with the number, source and fixed text, and changes nothing.
TEST_F(CollectionErrorsTest, EveryMisuseRaisesItsErrorAndChangesNothing) {
    // One row of the table. The misuse must raise the given error; unchanged runs after it and
    // looks at the object that was misused.
    struct Case {
        const char* name;
        std::function<void()> misuse;
        int32_t number;
        const char* source;
        const char* description;
        std::function<void()> unchanged;
    };

    const auto emptyStack = NewStack();
    const auto fullStack = NewStack();
    // Ten items fill a stack of the default size 10, so an eleventh push fails and a size of 9
    // would be too small for the items.
    for (int32_t i = 1; i <= 10; ++i) {
        fullStack->Push(Variant(i));
    }
    // The popped 10 shows that the top item is untouched. It is pushed back because several cases
    // share this stack and need it full.
    const auto checkFullStack = [&] {
        EXPECT_EQ(fullStack->StackSize(), 10);
        EXPECT_EQ(fullStack->Pop(), Variant(int32_t(10)));
        fullStack->Push(Variant(int32_t(10)));
    };
    const auto emptyQueue = NewQueue();
    const auto fullQueue = NewQueue();
    for (int32_t i = 1; i <= 10; ++i) {
        fullQueue->Push(Variant(i));
    }
    // Looks at the counts only, without popping, so that the queue is still full for the next case
    // that uses it.
    const auto checkFullQueue = [&] {
        EXPECT_EQ(fullQueue->QueueSize(), 10);
        EXPECT_EQ(fullQueue->ItemCount(), 10);
    };
    // The size of 10 is the default one, which the refused sizes must not replace.
    const auto checkEmptyQueue = [&] {
        EXPECT_TRUE(emptyQueue->IsEmpty());
        EXPECT_EQ(emptyQueue->QueueSize(), 10);
    };

    // Item counts from 0, so Item(1) is the node with value 2, and its removal leaves 1 and 3. The
    // pointer keeps the removed node alive for the later misuse.
    const auto list = ListOf({1, 2, 3});
    const ComPtr<_clsLinkListNode> removed = list->Item(1);
    removed->Remove();
    // The copy has the links of the start node, but the list does not contain it, so Remove and
    // Insert on it must fail as for a removed node.
    const ComPtr<_clsLinkListNode> copy = list->StartNode()->Copy();
    const auto checkList = [&] { EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3})); };
    // Not const, since the list is released below while orphan still holds its first node. That
    // state has its own error, lleListEnded, distinct from lleNodeNotInList.
    auto endedList = ListOf({1, 2});
    const ComPtr<_clsLinkListNode> orphan = endedList->StartNode();
    endedList.reset();
    const auto probe = MakeObject<Probe>();

    // The lambdas capture the objects above by reference, so the table must stay in the same scope
    // as they are. The checks passed by name, such as checkFullStack, are shared by several rows.
    const Case cases[] = {
        {"pop empty stack", [&] { emptyStack->Pop(); }, seNothingToPop, "clsStack.Pop", "The Stack is Empty",
         [&] { EXPECT_EQ(emptyStack->StackSize(), 10); }},
        {"push full stack", [&] { fullStack->Push(Variant(int32_t(11))); }, seStackFull, "clsStack.Push",
         "The Stack is full", checkFullStack},
        {"stack size 0", [&] { fullStack->LetStackSize(0); }, seStackSizeInvalid, "clsStack.StackSize(Let)",
         "The Stack size is invalid", checkFullStack},
        {"stack size -1", [&] { fullStack->LetStackSize(-1); }, seStackSizeInvalid, "clsStack.StackSize(Let)",
         "The Stack size is invalid", checkFullStack},
        {"stack size 2147483647", [&] { fullStack->LetStackSize(2147483647); }, seStackSizeInvalid,
         "clsStack.StackSize(Let)", "The Stack size is invalid", checkFullStack},
        {"stack size below its items", [&] { fullStack->LetStackSize(9); }, seStackSizeInvalid,
         "clsStack.StackSize(Let)", "The Stack size is invalid", checkFullStack},
        {"pop empty queue", [&] { emptyQueue->Pop(); }, qeQueueEmpty, "clsQueue.Pop", "The Queue is Empty",
         checkEmptyQueue},
        {"push full queue", [&] { fullQueue->Push(Variant(int32_t(11))); }, qeQueueFull, "clsQueue.Push",
         "The Queue is full", checkFullQueue},
        {"queue size 0", [&] { emptyQueue->LetQueueSize(0); }, qeQueueSizeInvalid, "clsQueue.QueueSize(Let)",
         "The Queue size is invalid", checkEmptyQueue},
        {"queue size -5", [&] { emptyQueue->LetQueueSize(-5); }, qeQueueSizeInvalid,
         "clsQueue.QueueSize(Let)", "The Queue size is invalid", checkEmptyQueue},
        {"queue size 2147483647", [&] { emptyQueue->LetQueueSize(2147483647); }, qeQueueSizeInvalid,
         "clsQueue.QueueSize(Let)", "The Queue size is invalid", checkEmptyQueue},
        {"queue size below its items", [&] { fullQueue->LetQueueSize(9); }, qeQueueSizeInvalid,
         "clsQueue.QueueSize(Let)", "The Queue size is invalid", checkFullQueue},
        {"object as node data by value", [&] { list->StartNode()->LetData(Variant(probe)); }, 91,
         "clsLinkListNode.Data(Let)", "Object variable or With block variable not set", checkList},
        {"Nothing as node data by value", [&] { list->StartNode()->LetData(Variant(ComPtr<IUnknown>())); },
         91, "clsLinkListNode.Data(Let)", "Object variable or With block variable not set", checkList},
        {"remove a removed node", [&] { removed->Remove(); }, lleNodeNotInList, "clsLinkListNode.Remove",
         "The node is not in the list", checkList},
        {"insert at a removed node", [&] { removed->Insert(lipAfter, Variant(int32_t(9))); },
         lleNodeNotInList, "clsLinkListNode.Insert", "The node is not in the list", checkList},
        {"remove a copy", [&] { copy->Remove(); }, lleNodeNotInList, "clsLinkListNode.Remove",
         "The node is not in the list", checkList},
        {"insert at a copy", [&] { copy->Insert(lipBefore, Variant(int32_t(9))); }, lleNodeNotInList,
         "clsLinkListNode.Insert", "The node is not in the list", checkList},
        {"remove after the list ended", [&] { orphan->Remove(); }, lleListEnded, "clsLinkListNode.Remove",
         "The node's list has ended", [&] { EXPECT_EQ(ValueOf(orphan), 1); }},
        {"insert after the list ended", [&] { orphan->Insert(lipAfter, Variant(int32_t(9))); }, lleListEnded,
         "clsLinkListNode.Insert", "The node's list has ended", [&] { EXPECT_FALSE(orphan->NextNode()); }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = ErrorOf(c.misuse);
        // Stops the test when nothing was raised, because the lines below read through error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number(), c.number);
        EXPECT_EQ(error->Source(), c.source);
        EXPECT_EQ(error->Description(), c.description);
        // Runs once the error has been caught, so it sees the state that the failed call left.
        c.unchanged();
    }
    // The table compares with the constant by name and would follow a change of its value; this
    // line pins the number itself.
    EXPECT_EQ(seNothingToPop, -2147221503);
}

} // namespace
