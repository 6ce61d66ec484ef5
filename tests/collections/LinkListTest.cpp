/*
 * Exercises the linked list and its nodes: linking and unlinking, stored values, lifetimes, and
 * the events of a walk. The structure tests change a list through its nodes and read it back in
 * both directions. The lifetime tests give a probe object a shared flag and read the flag to learn
 * when the node holding the probe is gone. For walks, a small helper connects to both events and
 * writes what it sees into a record, which the tests compare with the expected sequence.
 */
#include "tests/collections/CollectionsTest.h"
#include "tests/platform/com/Probe.h"

#include <string>

using namespace krCollections;

namespace {

using LinkListTest = CollectionsTest;
using NodePtr = ComPtr<_clsLinkListNode>;

TEST_F(LinkListTest, AddOnEmptyListMakesTheNodeStartAndEnd) {
    const auto list = NewList();
    // An empty list has null ends, which is what the loops over a list rely on to stop at once.
    EXPECT_FALSE(list->StartNode());
    EXPECT_FALSE(list->EndNode());
    list->Add(Variant(int32_t(7)));
    const NodePtr node = list->StartNode();
    ASSERT_TRUE(node);
    EXPECT_EQ(node, list->EndNode());
    EXPECT_FALSE(node->NextNode());
    EXPECT_FALSE(node->PrevNode());
    list->Add(Variant(int32_t(8)));
    EXPECT_EQ(Values(list), (std::vector<int32_t>{7, 8}));
}

TEST_F(LinkListTest, InsertLinksBeforeOrAfterAndMovesTheEnds) {
    const auto list = ListOf({2, 4});
    // The list goes from 2, 4 to 1, 2, 4 and then to 1, 2, 4, 5. Item(2) is then the node with
    // value 4, and inserting before it puts 3 in place.
    list->StartNode()->Insert(lipBefore, Variant(int32_t(1)));
    list->EndNode()->Insert(lipAfter, Variant(int32_t(5)));
    list->Item(2)->Insert(lipBefore, Variant(int32_t(3)));
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ValueOf(list->StartNode()), 1);
    EXPECT_EQ(ValueOf(list->EndNode()), 5);

    // The cast passes a position that Insert must refuse; the five values afterwards show that no
    // node was linked.
    const auto error = ErrorOf([&] { list->StartNode()->Insert(static_cast<enLLInsertPos>(2), Variant()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), ceInvalidCall);
    EXPECT_EQ(Values(list).size(), 5u);
}

TEST_F(LinkListTest, RemovingNodesMovesTheEnds) {
    const struct {
        const char* name;
        std::initializer_list<int32_t> values;
        int16_t position;
        std::vector<int32_t> left;
    } cases[] = {
        {"only", {1}, 0, {}},
        {"start", {1, 2, 3}, 0, {2, 3}},
        {"end", {1, 2, 3}, 2, {1, 2}},
        {"middle", {1, 2, 3}, 1, {1, 3}},
    };
    for (const auto& c : cases) {
        const auto list = ListOf(c.values);
        const NodePtr removed = list->Item(c.position);
        // The neighbours are read before the removal, to be compared with the links that the node
        // still has after it.
        const NodePtr before = removed->PrevNode();
        const NodePtr after = removed->NextNode();
        removed->Remove();
        EXPECT_EQ(Values(list), c.left) << c.name;
        // The removed node keeps its own links and value.
        EXPECT_EQ(removed->PrevNode(), before) << c.name;
        EXPECT_EQ(removed->NextNode(), after) << c.name;
        // Values start at 1 and positions at 0, so the node from position 2 must still hold 3.
        EXPECT_EQ(ValueOf(removed), static_cast<int32_t>(c.position) + 1) << c.name;
        // With its only node gone, the list must clear both ends and not keep one pointing at the
        // removed node.
        if (c.left.empty()) {
            EXPECT_FALSE(list->StartNode());
            EXPECT_FALSE(list->EndNode());
        }
    }
}

TEST_F(LinkListTest, ItemWalksFromTheNearerEnd) {
    const auto list = ListOf({0, 1, 2, 3, 4});
    // Direct pointers to the nodes, needed because after the cut no single walk reaches all five.
    std::vector<NodePtr> nodes;
    for (auto node = list->StartNode(); node; node = node->NextNode()) {
        nodes.push_back(node);
    }
    // Cut the chain between the third and fourth node: positions up to 2 are found only from the start,
    // positions from 3 only from the end.
    nodes[2]->SetNextNode(nullptr);
    // Each side of the cut loses its link, so a walk from the start sees positions 0 to 2 and one
    // from the end sees 4 and 3. Position 2 is equally far from both ends and must be reached from
    // the start.
    nodes[3]->SetPrevNode(nullptr);
    for (int16_t position = 0; position < 5; ++position) {
        EXPECT_EQ(list->Item(position), nodes[static_cast<size_t>(position)]) << position;
    }
    // Five nodes end at position 4, so 5 gives null. A negative position gives the start node,
    // which is null in an empty list.
    EXPECT_FALSE(list->Item(5));
    EXPECT_EQ(list->Item(-1), nodes[0]) << "a negative position makes no step";
    EXPECT_FALSE(NewList()->Item(0));
    EXPECT_FALSE(NewList()->Item(-1));
}

TEST_F(LinkListTest, DataHoldsCopiesOfValuesAndObjectsByReference) {
    const auto list = ListOf({1});
    const NodePtr node = list->StartNode();
    const auto probe = MakeObject<Probe>(9);

    // LetData stores plain values and refuses an object; SetData below is the call that takes one.
    const auto error = ErrorOf([&] { node->LetData(Variant(probe)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 91);
    EXPECT_EQ(error->Source(), "clsLinkListNode.Data(Let)");
    EXPECT_EQ(error->Description(), "Object variable or With block variable not set");
    EXPECT_EQ(ValueOf(node), 1) << "the stored value is unchanged";

    node->SetData(probe);
    // Compares the addresses, so an equal but separate object would not pass.
    EXPECT_EQ(node->Data().Object().get(), static_cast<IUnknown*>(probe.get()));

    const NodePtr copy = node->Copy();
    EXPECT_EQ(copy->Data().Object(), node->Data().Object()) << "the copy shares the object";
    // Writing to the copy must replace only the copy's value; the node keeps its object.
    copy->LetData(Variant("text"));
    EXPECT_EQ(node->Data().Object().get(), static_cast<IUnknown*>(probe.get()));
    EXPECT_EQ(copy->Data(), Variant("text"));

    list->Add(Variant(probe));
    EXPECT_EQ(list->EndNode()->Data().Object().get(), static_cast<IUnknown*>(probe.get()))
        << "Add keeps an object by reference";
}

// Every kind of value comes back of the same kind and value: stored by Add, by a write of Data, and in a copy.
TEST_F(LinkListTest, EveryKindOfValueComesBackAsItWasStored) {
    const auto probe = MakeObject<Probe>(3);
    // One value of each kind, with the cases that are easily lost: 70000 does not fit in 16 bits,
    // and the empty string and the null object must not turn into an empty Variant.
    const std::vector<Variant> values = {Variant(),
                                         Variant(NullValue{}),
                                         Variant(true),
                                         Variant(int16_t(-12)),
                                         Variant(int32_t(70000)),
                                         Variant(2.5),
                                         Variant(""),
                                         Variant(std::string(300, 'x')),
                                         Variant(ComPtr<IUnknown>()),
                                         Variant(probe)};
    const auto list = NewList();
    const auto other = ListOf({0});
    for (const Variant& value : values) {
        // Names the failing value by its type number, since the loop would otherwise not show
        // which one it was.
        SCOPED_TRACE(static_cast<int>(value.Type()));
        list->Add(value);
        const NodePtr added = list->EndNode();
        EXPECT_EQ(added->Data(), value);
        EXPECT_EQ(added->Copy()->Data(), value);
        // An object, even a null one, has to go through SetData, because LetData raises error 91
        // for it.
        if (value.IsObject()) {
            other->StartNode()->SetData(value.Object());
        } else {
            other->StartNode()->LetData(value);
        }
        EXPECT_EQ(other->StartNode()->Data(), value);
    }
}

TEST_F(LinkListTest, CopyHasTheSameLinksButIsLinkedIntoNothing) {
    const auto list = ListOf({1, 2, 3});
    const NodePtr middle = list->Item(1);
    const NodePtr copy = middle->Copy();
    // A different node with equal links: the copy points at its neighbours, but they still point
    // at the original.
    EXPECT_NE(copy, middle);
    EXPECT_EQ(copy->NextNode(), middle->NextNode());
    EXPECT_EQ(copy->PrevNode(), middle->PrevNode());
    EXPECT_EQ(ValueOf(copy), 2);
    EXPECT_EQ(list->Item(0)->NextNode(), middle) << "no node refers to the copy";
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(LinkListTest, NodeEndsWhenNothingHoldsIt) {
    // The probe sets this flag when it ends. The flag is shared, so it can still be read after the
    // probe is gone.
    auto ended = std::make_shared<bool>(false);
    const auto list = NewList();
    list->Add(Variant(MakeObject<Probe>(1, ended)));
    list->Add(Variant(int32_t(2)));
    // The temporary pointer is the last holder of the node once it is unlinked, so node and value
    // end with this statement.
    list->StartNode()->Remove();
    EXPECT_TRUE(*ended) << "the removed node and its value ended";
}

TEST_F(LinkListTest, ListEndBreaksTheLinksAndReleasesNodesNobodyHolds) {
    auto list = NewList();
    std::vector<std::shared_ptr<bool>> ended;
    for (int i = 0; i < 4; ++i) {
        ended.push_back(std::make_shared<bool>(false));
        list->Add(Variant(MakeObject<Probe>(i, ended.back())));
    }
    // The kept node is linked to nodes 0 and 2. They must end all the same, so the end of the list
    // has to cut the links of a node that somebody still holds.
    const NodePtr kept = list->Item(1);
    list.reset();
    EXPECT_TRUE(*ended[0]);
    EXPECT_FALSE(*ended[1]) << "values are not touched";
    EXPECT_TRUE(*ended[2]);
    EXPECT_TRUE(*ended[3]);
    EXPECT_FALSE(kept->NextNode());
    EXPECT_FALSE(kept->PrevNode());
    EXPECT_EQ(kept->Data().Object().query<IProbe>()->Value(), 1);
    // Remove and Insert raise lleListEnded on such a node, while Copy must keep working.
    EXPECT_TRUE(kept->Copy()) << "Copy never reaches the list";
}

TEST_F(LinkListTest, ALongListEndsWithoutDeepRecursion) {
    auto list = NewList();
    for (int32_t i = 0; i < 200000; ++i) {
        list->Add(Variant(i));
    }
    // 32767 is the largest position that an int16_t can hold, although the list is longer.
    EXPECT_EQ(ValueOf(list->Item(32767)), 32767);
    // The release itself is the test: if each node released the next from within its own end,
    // 200000 nested calls could exhaust the stack.
    list.reset();
}

// A removed node keeps its links, so releasing the first of many removed nodes frees the whole chain behind
// it, however long; so does a chain of nodes held as each other's values.
TEST_F(LinkListTest, AMillionRemovedNodesEndWithoutDeepRecursion) {
    constexpr int32_t count = 1000000;
    // Both directions are needed because nodes removed from the start hang together by their next
    // links, and those removed from the end by their previous links.
    for (const bool fromStart : {true, false}) {
        auto list = NewList();
        auto ended = std::make_shared<bool>(false);
        for (int32_t i = 0; i < count; ++i) {
            // The farthest node of the chain holds the probe.
            const bool farthest = fromStart ? i == count - 2 : i == 1;
            // Removing from the start takes 0 to 999998 and leaves 999999, so the last node of the
            // chain is count - 2. Removing from the end takes 999999 down to 1 and leaves 0, so it
            // is 1.
            list->Add(farthest ? Variant(MakeObject<Probe>(i, ended)) : Variant(i));
        }
        // This is the first node to be removed. It holds its neighbour through its own link, that
        // one holds the next, and so on to the probe.
        NodePtr kept = fromStart ? list->StartNode() : list->EndNode();
        // Stops at one node, so that the list is still in use when the chain is freed.
        for (int32_t left = count; left > 1; --left) {
            (fromStart ? list->StartNode() : list->EndNode())->Remove();
        }
        EXPECT_EQ(ValueOf(list->StartNode()), fromStart ? count - 1 : 0);
        EXPECT_FALSE(*ended) << "the kept node holds the chain";
        kept.reset();
        EXPECT_TRUE(*ended) << "the whole chain ended";
        // The survivor must be readable in both directions, so freeing the chain may not disturb
        // the list it came from.
        EXPECT_EQ(Values(list), (std::vector<int32_t>{fromStart ? count - 1 : 0}));
    }

    auto ended = std::make_shared<bool>(false);
    const auto list = NewList();
    list->Add(Variant(MakeObject<Probe>(0, ended)));
    NodePtr held = list->StartNode();
    held->Remove();
    for (int32_t i = 1; i < count; ++i) {
        // The new node takes the previous one as its value. Once held moves on, that value is all
        // that keeps the previous node alive, which nests the nodes a million deep with the probe
        // innermost.
        list->Add(Variant(ComPtr<IUnknown>(held)));
        held = list->StartNode();
        held->Remove();
    }
    EXPECT_FALSE(*ended);
    // Only the outermost node is released here, and the rest must follow without one nested call
    // for each level.
    held.reset();
    EXPECT_TRUE(*ended) << "the chain of values ended";
}

// Walking events.

struct WalkRecord {
    std::vector<std::pair<int32_t, int32_t>> walked; // node number, value
    // The user data of each completion event, so the size tells how often the event was raised.
    std::vector<int16_t> completed;
};

// Connects to both walk events and logs them. The record is captured by reference and must outlive
// the connections; onNode is copied into the handler and lets a test interfere with the walk.
class Walker {
public:
    Walker(const ComPtr<_clsLinkList>& list, WalkRecord& record,
           std::function<void(int32_t, NodePtr&, bool&)> onNode = {}) {
        m_walk = list->Events().ListWalk.Connect(
            [&record, onNode](int32_t number, NodePtr& node, bool& cancel, int16_t userData) {
                // The walks in these tests pass 77, so another number would mean that the argument
                // was lost on its way to the handler.
                EXPECT_EQ(userData, 77);
                // Logged before onNode runs, so the record shows the node as it was handed over,
                // and also the visit in which a handler throws.
                record.walked.emplace_back(number, CollectionsTest::ValueOf(node));
                if (onNode) {
                    onNode(number, node, cancel);
                }
            });
        m_complete = list->Events().ListWalkComplete.Connect(
            [&record](int16_t userData) { record.completed.push_back(userData); });
    }

private:
    EventConnection m_walk;
    EventConnection m_complete;
};

using Walked = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(LinkListTest, WalkNumbersNodesInItsDirection) {
    const auto list = ListOf({10, 20, 30});
    WalkRecord record;
    Walker walker(list, record);
    list->WalkList(lwdForward, 77);
    EXPECT_EQ(record.walked, (Walked{{1, 10}, {2, 20}, {3, 30}}));
    // Empties the record in place; the connected handlers refer to this same object and go on
    // filling it.
    record = {};
    list->WalkList(lwdBackward, 77);
    // The number counts the steps of the walk and not the position in the list, so going backward
    // the last node is number 1.
    EXPECT_EQ(record.walked, (Walked{{1, 30}, {2, 20}, {3, 10}}));
    EXPECT_EQ(record.completed, (std::vector<int16_t>{77}));

    record = {};
    const auto empty = NewList();
    Walker emptyWalker(empty, record);
    // A walk over no nodes raises no node event but still reports its completion.
    empty->WalkList(lwdForward, 77);
    EXPECT_TRUE(record.walked.empty());
    EXPECT_EQ(record.completed, (std::vector<int16_t>{77}));
}

TEST_F(LinkListTest, HandlersSteerTheWalkThroughItsArguments) {
    // Each row lets the handler change one thing and gives the visits expected for the list 1, 2,
    // 3, 4 as pairs of number and value.
    const struct {
        const char* name;
        std::function<void(int32_t, NodePtr&, bool&)> onNode;
        Walked walked;
    } cases[] = {
        {"cancel at the first node", [](int32_t, NodePtr&, bool& cancel) { cancel = true; }, {{1, 1}}},
        {"remove the current node",
         [](int32_t number, NodePtr& node, bool&) {
             if (number == 2) {
                 // The removed node keeps its next link, so the walk finds its way on to 3.
                 node->Remove();
             }
         },
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"remove the next node",
         [](int32_t number, NodePtr& node, bool&) {
             if (number == 1) {
                 // Node 2 is gone before the walk steps on, so the second visit is to value 3:
                 // numbers stay consecutive when nodes drop out.
                 node->NextNode()->Remove();
             }
         },
         {{1, 1}, {2, 3}, {3, 4}}},
        {"jump to the end",
         [](int32_t number, NodePtr& node, bool&) {
             if (number == 1) {
                 // The node argument is passed by reference. The handler sets it to node 3, and
                 // the walk steps on from there, so visit 2 has value 4.
                 node = node->NextNode()->NextNode();
             }
         },
         {{1, 1}, {2, 4}}},
        {"leave no node", [](int32_t, NodePtr& node, bool&) { node = nullptr; }, {{1, 1}}},
    };
    for (const auto& c : cases) {
        const auto list = ListOf({1, 2, 3, 4});
        WalkRecord record;
        Walker walker(list, record, c.onNode);
        list->WalkList(lwdForward, 77);
        EXPECT_EQ(record.walked, c.walked) << c.name;
        EXPECT_EQ(record.completed, (std::vector<int16_t>{77})) << c.name << ": complete is always raised";
    }
}

TEST_F(LinkListTest, LaterHandlersSeeWhatEarlierHandlersChanged) {
    const auto list = ListOf({1, 2, 3});
    WalkRecord record;
    // Connected before the recording handler and therefore called first. At node 1 it moves the
    // argument to 2, which the second handler logs as visit 1. The walk goes on to 3, which has no
    // next node and is logged unchanged as visit 2.
    auto first = list->Events().ListWalk.Connect([](int32_t, NodePtr& node, bool&, int16_t) {
        if (node->NextNode()) {
            node = node->NextNode();
        }
    });
    Walker second(list, record);
    list->WalkList(lwdForward, 77);
    EXPECT_EQ(record.walked, (Walked{{1, 2}, {2, 3}}));
}

TEST_F(LinkListTest, HandlerErrorEndsTheWalkAndReachesTheCaller) {
    const auto list = ListOf({1, 2, 3});
    WalkRecord record;
    Walker walker(list, record, [](int32_t number, NodePtr&, bool&) {
        // The second visit was already logged when this throws, hence two records below.
        if (number == 2) {
            throw ComError(1000, "host.ListWalk", "stop");
        }
    });
    const auto error = ErrorOf([&] { list->WalkList(lwdForward, 77); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 1000);
    EXPECT_EQ(error->Source(), "host.ListWalk");
    EXPECT_EQ(record.walked.size(), 2u);
    // Unlike a cancelled walk, one that ends by an error raises no completion event.
    EXPECT_TRUE(record.completed.empty());
}

TEST_F(LinkListTest, WalkSurvivesAHandlerThatReleasesTheList) {
    auto list = ListOf({1, 2, 3});
    // A plain pointer adds no reference, so the reset in the handler gives up the caller's last
    // one while the walk is running.
    _clsLinkList* raw = list.get();
    WalkRecord record;
    Walker walker(list, record, [&list](int32_t number, NodePtr&, bool&) {
        if (number == 1) {
            list.reset();
        }
    });
    raw->WalkList(lwdForward, 77);
    // The end of a list breaks its links, so three visits show that the walk kept the list alive
    // until it was done.
    EXPECT_EQ(record.walked, (Walked{{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(record.completed, (std::vector<int16_t>{77}));
    EXPECT_FALSE(list);
}

} // namespace
