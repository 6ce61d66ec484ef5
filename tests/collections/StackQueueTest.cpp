/*
 * Checks a bounded stack and a ring-buffer queue through their public calls: the order in which
 * items come back, the refusal of a push into a full container, resizing, and how long a slot
 * keeps its value alive. The tests fill a container with pushRange, empty it with popAll and
 * compare the outcome with lists built by range. New containers have room for ten items, and the
 * counts and slot numbers used below depend on that.
 */
#include "tests/collections/CollectionsTest.h"
#include "tests/platform/com/Probe.h"

#include <string>

using namespace krCollections;

namespace {

using StackQueueTest = CollectionsTest;

std::vector<int32_t> popAll(const ComPtr<_clsQueue>& queue) {
    std::vector<int32_t> values;
    while (!queue->IsEmpty()) {
        values.push_back(*queue->Pop().Get<int32_t>());
    }
    return values;
}

// The loop ends with the error that an empty stack throws. Another ComError also ends it, but then
// the check of the number fails the test.
std::vector<int32_t> popAll(const ComPtr<_clsStack>& stack) {
    std::vector<int32_t> values;
    for (;;) {
        try {
            values.push_back(*stack->Pop().Get<int32_t>());
        } catch (const ComError& error) {
            EXPECT_EQ(error.Number(), seNothingToPop);
            return values;
        }
    }
}

// Both ends are included, and a from above to gives an empty list: range(1, 0) holds nothing. The
// resize cases with a count of zero rely on this.
std::vector<int32_t> range(int32_t from, int32_t to) {
    std::vector<int32_t> values;
    for (int32_t i = from; i <= to; ++i) {
        values.push_back(i);
    }
    return values;
}

void pushRange(const auto& container, int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) {
        // The value goes in as an int32_t because popAll reads it back as exactly that type.
        container->Push(Variant(i));
    }
}

TEST_F(StackQueueTest, NewStackHoldsTenItemsLastInFirstOut) {
    const auto stack = NewStack();
    EXPECT_EQ(stack->StackSize(), 10);
    pushRange(stack, 1, 10);
    EXPECT_THROW(stack->Push(Variant(int32_t(11))), ComError);
    EXPECT_EQ(popAll(stack), (std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(StackQueueTest, NewQueueIsEmptyAndWrapsAroundInOrder) {
    const auto queue = NewQueue();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->ItemCount(), 0);
    EXPECT_EQ(queue->QueueSize(), 10);
    pushRange(queue, 1, 10);
    EXPECT_EQ(queue->ItemCount(), 10);
    for (int32_t expected = 1; expected <= 3; ++expected) {
        EXPECT_EQ(queue->Pop(), Variant(expected));
    }
    // These land in slots 0 to 2.
    pushRange(queue, 11, 13);
    // Seven old items and three new ones fill the queue again, now with the oldest in slot 3, so a
    // full queue must be recognised wherever its first item sits.
    EXPECT_THROW(queue->Push(Variant(int32_t(14))), ComError);
    EXPECT_EQ(popAll(queue), range(4, 13));

    // Many rounds past the end of the buffer.
    for (int32_t round = 0; round < 25; ++round) {
        // If the positions simply run on, each round starts seven slots after the last. Seven and
        // ten share no factor, so the rounds begin at every slot in turn.
        pushRange(queue, round * 7, round * 7 + 6);
        EXPECT_EQ(popAll(queue), range(round * 7, round * 7 + 6)) << round;
    }
}

TEST_F(StackQueueTest, ResizedQueueKeepsItsItemsInOrder) {
    const struct {
        const char* name;
        int32_t pushed; // 1..pushed
        int32_t popped; // then this many popped
        int32_t pushedAgain;
        int32_t newSize;
    } cases[] = {
        {"grow empty", 0, 0, 0, 20},
        {"grow full", 10, 0, 0, 15},
        {"grow full after wrapping", 10, 4, 4, 12},
        {"grow wrapped", 10, 3, 2, 11},
        {"shrink held items in place", 5, 0, 0, 6},
        {"shrink to exactly the held items", 7, 2, 0, 5},
        {"shrink wrapped", 10, 8, 1, 3},
        {"shrink empty with positions past the new end", 9, 9, 0, 4},
        {"one slot", 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto queue = NewQueue();
        pushRange(queue, 1, c.pushed);
        for (int32_t i = 0; i < c.popped; ++i) {
            queue->Pop();
        }
        // Numbers from 100 tell the second batch from the first in the result.
        pushRange(queue, 100, 99 + c.pushedAgain);
        // No case asks for fewer slots than there are items held, so nothing may be lost here.
        queue->LetQueueSize(c.newSize);
        EXPECT_EQ(queue->QueueSize(), c.newSize);

        // The held items come out first and in order; the queue then takes exactly newSize items.
        std::vector<int32_t> expected = range(c.popped + 1, c.pushed);
        const auto again = range(100, 99 + c.pushedAgain);
        expected.insert(expected.end(), again.begin(), again.end());
        // For "grow full after wrapping", 5 to 10 and 100 to 103 are held, which is ten items; a
        // size of 12 leaves two free, filled by 1000 and 1001.
        const int32_t free = c.newSize - static_cast<int32_t>(expected.size());
        pushRange(queue, 1000, 999 + free);
        EXPECT_THROW(queue->Push(Variant(int32_t(0))), ComError);
        const auto extra = range(1000, 999 + free);
        expected.insert(expected.end(), extra.begin(), extra.end());
        EXPECT_EQ(popAll(queue), expected);
    }
}

TEST_F(StackQueueTest, ResizedStackKeepsItsItems) {
    const struct {
        const char* name;
        int32_t pushed;
        int32_t newSize;
    } cases[] = {
        {"grow empty", 0, 20},
        {"grow full", 10, 25},
        {"shrink to exactly the held items", 4, 4},
        {"one slot", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stack = NewStack();
        pushRange(stack, 1, c.pushed);
        stack->LetStackSize(c.newSize);
        EXPECT_EQ(stack->StackSize(), c.newSize);
        // Numbering goes on where the first push stopped, so the stack ends up with 1 to newSize:
        // growing from 10 to 25 adds 11 to 25.
        pushRange(stack, c.pushed + 1, c.newSize);
        EXPECT_THROW(stack->Push(Variant(int32_t(0))), ComError);
        auto expected = range(1, c.newSize);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(popAll(stack), expected);
    }
}

TEST_F(StackQueueTest, ObjectsComeBackAsTheSameObjectAndPlainValuesAsCopies) {
    const auto probe = MakeObject<Probe>(5);
    const auto stack = NewStack();
    const auto queue = NewQueue();
    stack->Push(Variant(probe));
    queue->Push(Variant(probe));
    EXPECT_EQ(stack->Pop().Object().get(), static_cast<IUnknown*>(probe.get()));
    EXPECT_EQ(queue->Pop().Object().get(), static_cast<IUnknown*>(probe.get()));

    std::string text = "value";
    stack->Push(Variant(text));
    text = "changed";
    EXPECT_EQ(stack->Pop(), Variant("value"));
}

TEST_F(StackQueueTest, SlotsHoldValuesUntilOverwrittenDroppedOrTheContainerEnds) {
    auto stackProbe = std::make_shared<bool>(false);
    auto queueProbe = std::make_shared<bool>(false);
    auto stack = NewStack();
    auto queue = NewQueue();
    stack->Push(Variant(MakeObject<Probe>(1, stackProbe)));
    queue->Push(Variant(MakeObject<Probe>(1, queueProbe)));
    // The returned value dies at the end of the statement, so only the slot itself can still keep
    // the probe alive.
    stack->Pop();
    queue->Pop();
    EXPECT_FALSE(*stackProbe) << "the popped slot still holds the object";
    EXPECT_FALSE(*queueProbe);
    // The stack is empty again, so this push reuses the slot of the popped probe.
    stack->Push(Variant(int32_t(2)));
    EXPECT_TRUE(*stackProbe) << "overwritten";

    auto dropped = std::make_shared<bool>(false);
    stack->LetStackSize(20);
    // With the 2 already there, this makes 14 items, more than the first ten slots could take.
    pushRange(stack, 3, 15);
    stack->Push(Variant(MakeObject<Probe>(1, dropped)));
    stack->Pop();
    // 14 items held; the popped probe sits in slot 14.
    stack->LetStackSize(14);
    EXPECT_TRUE(*dropped) << "a resize dropped its slot";

    // Nothing was pushed after the probe, so its slot is released only with the queue.
    queue.reset();
    EXPECT_TRUE(*queueProbe) << "released when the queue ended";
}

} // namespace
