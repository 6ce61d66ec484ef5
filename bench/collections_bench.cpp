// The library's containers against the standard containers holding the same Variants, side by side in one
// run: the linked list against std::list (add, walk, WalkList, Item, remove of 30,000 nodes), the stack
// against std::vector and the queue against std::deque (a million values each way). Checked once a run, each
// measurement before its timing: both sides hold, or hand out in the same order, the same values; a mismatch
// fails the program.
// Usage: collections_bench [rounds]
#include "bench/BenchRatio.h"
#include "collections/clsLinkList.h"
#include "collections/clsLinkListNode.h"
#include "collections/clsQueue.h"
#include "collections/clsStack.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace krCollections;

// Must stay small enough for a position to fit the int16_t that Item takes here: the highest one
// used is 29,973, under the limit of 32,767.
constexpr int32_t kNodes = 30'000;
constexpr int32_t kValues = 1'000'000;

// Keeps a value alive as far as the optimiser can tell.
volatile int64_t gSink = 0;
// The values consumed, in order: only while a check records them.
std::vector<int32_t>* gRecorded = nullptr;

// Adds an int32 value to the volatile sink, so the read that produced it cannot be optimised away.
// A Variant holding any other type is skipped without a trace, which is why checkSame also insists
// that something was recorded. The sink is 64-bit because one pass over 0 to 999,999 already sums
// to 499,999,500,000.
void consume(const Variant& v) {
    if (const auto* i = v.Get<int32_t>()) {
        gSink = gSink + *i;
        if (gRecorded) {
            gRecorded->push_back(*i);
        }
    }
}

// The values the work consumes, in order.
std::vector<int32_t> consumedBy(const std::function<void()>& work) {
    std::vector<int32_t> values;
    // Recording is a global switch, so calls must not nest: an inner call would set it back to
    // null and the rest of the outer work would go unrecorded. It has to be cleared before the
    // return, since later timed runs call consume too and would otherwise pay for the recording.
    gRecorded = &values;
    work();
    gRecorded = nullptr;
    return values;
}

// Both sides consume the same values in the same order, and at least one.
void checkSame(const std::string& what, const std::function<void()>& ours,
               const std::function<void()>& peer) {
    const std::vector<int32_t> a = consumedBy(ours);
    // An empty recording on our side fails at once, without running the peer, so two sides that
    // both consume nothing do not count as equal.
    bench::check(!a.empty() && a == consumedBy(peer), what);
}

std::vector<int32_t> valuesOf(clsLinkList& list) {
    std::vector<int32_t> values;
    for (auto node = list.StartNode(); node; node = node->NextNode()) {
        const Variant v = node->Data();
        // A value that is not an int32 becomes -1, which no filled list contains, so it keeps its
        // place in the sequence and shows up as a difference instead of being dropped.
        values.push_back(v.Get<int32_t>() ? *v.Get<int32_t>() : -1);
    }
    return values;
}

std::vector<int32_t> valuesOf(const std::list<Variant>& list) {
    std::vector<int32_t> values;
    for (const Variant& v : list) {
        values.push_back(v.Get<int32_t>() ? *v.Get<int32_t>() : -1);
    }
    return values;
}

// Each node's value is its zero-based position, so a node that is lost, repeated or out of order
// changes the sequence the checks compare.
ComPtr<clsLinkList> filledList() {
    auto list = MakeObject<clsLinkList>();
    for (int32_t i = 0; i < kNodes; ++i) {
        list->Add(Variant(i));
    }
    return list;
}

std::list<Variant> filledStdList() {
    std::list<Variant> list;
    for (int32_t i = 0; i < kNodes; ++i) {
        list.emplace_back(i);
    }
    return list;
}

// Positions spread over the whole list, both halves.
std::vector<int16_t> itemPositions() {
    std::vector<int16_t> positions;
    // Gives 0, 97, 194 and so on up to 309 * 97 = 29,973, which is 310 positions. The report title
    // for Item states that count, so it must change along with this step or kNodes.
    for (int32_t p = 0; p < kNodes; p += 97) {
        positions.push_back(static_cast<int16_t>(p));
    }
    return positions;
}

void listBenches(int rounds) {
    // Each side's figure in a round is the best of three runs.
    const auto pairTimed = [](int n, const std::function<double()>& ours, const std::function<double()>& peer) {
        // Both callables return their own seconds instead of being timed from outside, so each can
        // build its lists first and leave that work out of its figure.
        return bench::pairTimed(
            n, [&] { return bench::bestOf(3, ours); }, [&] { return bench::bestOf(3, peer); });
    };
    using bench::report;
    using bench::secondsOf;
    const std::string peer = "std::list<Variant>";
    const std::string goal = "<= 2.5";

    // The temporary list lives until the end of the whole expression, so the reference valuesOf
    // takes stays valid while it walks.
    bench::check(valuesOf(*filledList()) == valuesOf(filledStdList()),
                 "the lists built hold the same values");
    report("clsLinkList add 30,000", peer + " push_back",
           pairTimed(
               rounds,
               [] {
                   // Declared outside the timed lambda so that the finished list is destroyed only
                   // after the seconds are taken; the figure covers building alone.
                   ComPtr<clsLinkList> list;
                   const double s = secondsOf([&] { list = filledList(); });
                   return s;
               },
               [] {
                   std::list<Variant> list;
                   return secondsOf([&] { list = filledStdList(); });
               }),
           goal);

    // The walk, WalkList and Item measurements share these two lists and only read them, so
    // nothing before the removal tests may add or remove nodes.
    const auto list = filledList();
    const auto stdList = filledStdList();
    const auto walk = [&] {
        for (auto node = list->StartNode(); node; node = node->NextNode()) {
            consume(node->Data());
        }
    };
    const auto stdWalk = [&] {
        for (const Variant& v : stdList) {
            const Variant copy = v;
            consume(copy);
        }
    };
    checkSame("the walks consume the same values", walk, stdWalk);
    report("clsLinkList walk NextNode/Data", peer + " iteration",
           pairTimed(
               rounds, [&] { return secondsOf(walk); }, [&] { return secondsOf(stdWalk); }),
           goal);

    {
        // The connection is held for the whole block, so the same single handler serves both the
        // check and the timing.
        auto connection = list->Events().ListWalk.Connect(
            [](int32_t, ComPtr<_clsLinkListNode>& node, bool&, int16_t) { consume(node->Data()); });
        // The peer's handler copies the value as a ListWalk handler reading Data does.
        const std::function<void(const Variant&)> handler = [](const Variant& v) {
            const Variant copy = v;
            consume(copy);
        };
        const auto walkList = [&] { list->WalkList(lwdForward, 0); };
        const auto stdWalkList = [&] {
            for (const Variant& v : stdList) {
                handler(v);
            }
        };
        checkSame("WalkList hands the handler the values the peer's does", walkList, stdWalkList);
        report("clsLinkList WalkList (1 handler)", peer + " + std::function",
               pairTimed(
                   rounds, [&] { return secondsOf(walkList); }, [&] { return secondsOf(stdWalkList); }),
               goal);
    }

    const auto positions = itemPositions();
    const auto items = [&] {
        for (const int16_t p : positions) {
            consume(list->Item(p)->Data());
        }
    };
    const auto stdItems = [&] {
        const auto size = static_cast<int32_t>(stdList.size());
        for (const int16_t p : positions) {
            // Takes the shorter way, as the report title says: position 14,938 is reached by that
            // many steps from the front, while 29,973 is reached by 27 steps back from the end.
            const auto it = p < size / 2 ? std::next(stdList.begin(), p) : std::prev(stdList.end(), size - p);
            const Variant copy = *it;
            consume(copy);
        }
    };
    checkSame("Item(i) gives the peer's values", items, stdItems);
    report("clsLinkList Item(i), 310 positions", peer + " std::next, nearer end",
           pairTimed(
               rounds, [&] { return secondsOf(items); }, [&] { return secondsOf(stdItems); }),
           goal);

    {
        // Removing every node empties both.
        auto fresh = filledList();
        // All nodes are collected before the first removal, so the loop never has to ask a removed
        // node for its successor. The size check below then proves that the list really held
        // 30,000 nodes before it was found empty.
        std::vector<ComPtr<_clsLinkListNode>> nodes;
        for (auto node = fresh->StartNode(); node; node = node->NextNode()) {
            nodes.push_back(node);
        }
        for (auto& node : nodes) {
            node->Remove();
        }
        auto stdFresh = filledStdList();
        while (!stdFresh.empty()) {
            stdFresh.erase(stdFresh.begin());
        }
        bench::check(nodes.size() == static_cast<size_t>(kNodes) && valuesOf(*fresh).empty(),
                     "removing every node empties the list, as erase does");
    }
    report("clsLinkList Remove every node", peer + " erase",
           pairTimed(
               rounds,
               [] {
                   auto fresh = filledList();
                   std::vector<ComPtr<_clsLinkListNode>> nodes;
                   nodes.reserve(kNodes);
                   for (auto node = fresh->StartNode(); node; node = node->NextNode()) {
                       nodes.push_back(node);
                   }
                   // Filling the list and collecting its nodes are finished by now; only the
                   // removals are timed.
                   return secondsOf([&] {
                       for (auto& node : nodes) {
                           node->Remove();
                           // Drops this vector's reference inside the timing, so any freeing it
                           // causes is counted, just as erase destroys its element on the other
                           // side.
                           node = nullptr;
                       }
                   });
               },
               [] {
                   auto fresh = filledStdList();
                   std::vector<std::list<Variant>::iterator> nodes;
                   nodes.reserve(kNodes);
                   for (auto it = fresh.begin(); it != fresh.end(); ++it) {
                       // Erasing from a std::list invalidates only the iterator of the erased
                       // element, so the ones collected here remain usable until their turn.
                       nodes.push_back(it);
                   }
                   return secondsOf([&] {
                       for (auto it : nodes) {
                           fresh.erase(it);
                       }
                   });
               }),
           goal);

    report("clsLinkList end of a full list", peer + " destructor",
           pairTimed(
               rounds,
               [] {
                   auto fresh = filledList();
                   // No node pointers are kept in this test, so giving up the list is the whole of
                   // the timed work.
                   return secondsOf([&] { fresh = nullptr; });
               },
               [] {
                   // Held through a pointer so that the destructor can be run inside the timing;
                   // the list is moved in, which takes over its nodes without copying them.
                   auto fresh = std::make_unique<std::list<Variant>>(filledStdList());
                   return secondsOf([&] { fresh.reset(); });
               }),
           goal);
}

void stackAndQueueBenches(int rounds) {
    using bench::pair;
    using bench::report;
    const auto stack = MakeObject<clsStack>();
    stack->LetStackSize(kValues);
    std::vector<Variant> vector;
    vector.reserve(kValues);
    // Pushes and pops the same number of values, so the stack is empty again after each run and
    // one object can serve the check and every round. The values come out from 999,999 down to 0.
    const auto stackWork = [&] {
        for (int32_t i = 0; i < kValues; ++i) {
            stack->Push(Variant(i));
        }
        for (int32_t i = 0; i < kValues; ++i) {
            consume(stack->Pop());
        }
    };
    const auto vectorWork = [&] {
        for (int32_t i = 0; i < kValues; ++i) {
            vector.emplace_back(i);
        }
        for (int32_t i = 0; i < kValues; ++i) {
            // pop_back returns nothing and destroys the element, so the value has to be moved out
            // first.
            const Variant value = std::move(vector.back());
            vector.pop_back();
            consume(value);
        }
    };
    checkSame("the stack pops the values the vector does", stackWork, vectorWork);
    report("clsStack push/pop 1,000,000", "std::vector<Variant>", pair(rounds, stackWork, vectorWork));

    const auto queue = MakeObject<clsQueue>();
    queue->LetQueueSize(kValues);
    // A std::deque has no reserve, so unlike the vector above it is not sized in advance. The
    // check below fills and empties both sides once before any timing.
    std::deque<Variant> deque;
    // Balanced like the stack's work, but the values come out in the order they went in, from 0 to
    // 999,999.
    const auto queueWork = [&] {
        for (int32_t i = 0; i < kValues; ++i) {
            queue->Push(Variant(i));
        }
        for (int32_t i = 0; i < kValues; ++i) {
            consume(queue->Pop());
        }
    };
    const auto dequeWork = [&] {
        for (int32_t i = 0; i < kValues; ++i) {
            deque.emplace_back(i);
        }
        for (int32_t i = 0; i < kValues; ++i) {
            const Variant value = std::move(deque.front());
            deque.pop_front();
            consume(value);
        }
    };
    checkSame("the queue hands out the values the deque does", queueWork, dequeWork);
    report("clsQueue enqueue/dequeue 1,000,000", "std::deque<Variant>", pair(rounds, queueWork, dequeWork));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 21, 3);
    listBenches(rounds);
    // Runs a third of the rounds, because each one moves a million values in and out on both
    // sides, but never fewer than three: 21 rounds become 7, while 8 would give 2 and is raised to
    // 3.
    stackAndQueueBenches(std::max(3, rounds / 3));
    return bench::exitCode();
}
