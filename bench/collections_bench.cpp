// The library's containers against the standard containers holding the same Variants, side by side in one
// run: the linked list against std::list (add, walk, WalkList, Item, remove of 30,000 nodes), the stack
// against std::vector and the queue against std::deque (a million values each way).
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
#include <vector>

namespace {

using namespace krCollections;

constexpr int32_t kNodes = 30'000;
constexpr int32_t kValues = 1'000'000;

// Keeps a value alive as far as the optimiser can tell.
volatile int64_t gSink = 0;

void consume(const Variant& v) {
    if (const auto* i = v.Get<int32_t>()) {
        gSink = gSink + *i;
    }
}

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
    for (int32_t p = 0; p < kNodes; p += 97) {
        positions.push_back(static_cast<int16_t>(p));
    }
    return positions;
}

void listBenches(int rounds) {
    // Each side's figure in a round is the best of three runs.
    const auto pairTimed = [](int n, const std::function<double()>& ours, const std::function<double()>& peer) {
        return bench::pairTimed(
            n, [&] { return bench::bestOf(3, ours); }, [&] { return bench::bestOf(3, peer); });
    };
    using bench::report;
    using bench::secondsOf;
    const std::string peer = "std::list<Variant>";
    const std::string goal = "<= 2.5";

    report("clsLinkList add 30,000", peer + " push_back",
           pairTimed(
               rounds,
               [] {
                   ComPtr<clsLinkList> list;
                   const double s = secondsOf([&] { list = filledList(); });
                   return s;
               },
               [] {
                   std::list<Variant> list;
                   return secondsOf([&] { list = filledStdList(); });
               }),
           goal);

    const auto list = filledList();
    const auto stdList = filledStdList();
    report("clsLinkList walk NextNode/Data", peer + " iteration",
           pairTimed(
               rounds,
               [&] {
                   return secondsOf([&] {
                       for (auto node = list->StartNode(); node; node = node->NextNode()) {
                           consume(node->Data());
                       }
                   });
               },
               [&] {
                   return secondsOf([&] {
                       for (const Variant& v : stdList) {
                           const Variant copy = v;
                           consume(copy);
                       }
                   });
               }),
           goal);

    {
        auto connection = list->Events().ListWalk.Connect(
            [](int32_t, ComPtr<_clsLinkListNode>& node, bool&, int16_t) { consume(node->Data()); });
        // The peer's handler copies the value as a ListWalk handler reading Data does.
        const std::function<void(const Variant&)> handler = [](const Variant& v) {
            const Variant copy = v;
            consume(copy);
        };
        report("clsLinkList WalkList (1 handler)", peer + " + std::function",
               pairTimed(
                   rounds, [&] { return secondsOf([&] { list->WalkList(lwdForward, 0); }); },
                   [&] {
                       return secondsOf([&] {
                           for (const Variant& v : stdList) {
                               handler(v);
                           }
                       });
                   }),
               goal);
    }

    const auto positions = itemPositions();
    report("clsLinkList Item(i), 310 positions", peer + " std::next, nearer end",
           pairTimed(
               rounds,
               [&] {
                   return secondsOf([&] {
                       for (const int16_t p : positions) {
                           consume(list->Item(p)->Data());
                       }
                   });
               },
               [&] {
                   return secondsOf([&] {
                       const auto size = static_cast<int32_t>(stdList.size());
                       for (const int16_t p : positions) {
                           const auto it = p < size / 2 ? std::next(stdList.begin(), p)
                                                        : std::prev(stdList.end(), size - p);
                           const Variant copy = *it;
                           consume(copy);
                       }
                   });
               }),
           goal);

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
                   return secondsOf([&] {
                       for (auto& node : nodes) {
                           node->Remove();
                           node = nullptr;
                       }
                   });
               },
               [] {
                   auto fresh = filledStdList();
                   std::vector<std::list<Variant>::iterator> nodes;
                   nodes.reserve(kNodes);
                   for (auto it = fresh.begin(); it != fresh.end(); ++it) {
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
                   return secondsOf([&] { fresh = nullptr; });
               },
               [] {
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
    report("clsStack push/pop 1,000,000", "std::vector<Variant>",
           pair(
               rounds,
               [&] {
                   for (int32_t i = 0; i < kValues; ++i) {
                       stack->Push(Variant(i));
                   }
                   for (int32_t i = 0; i < kValues; ++i) {
                       consume(stack->Pop());
                   }
               },
               [&] {
                   for (int32_t i = 0; i < kValues; ++i) {
                       vector.emplace_back(i);
                   }
                   for (int32_t i = 0; i < kValues; ++i) {
                       const Variant value = std::move(vector.back());
                       vector.pop_back();
                       consume(value);
                   }
               }));

    const auto queue = MakeObject<clsQueue>();
    queue->LetQueueSize(kValues);
    std::deque<Variant> deque;
    report("clsQueue enqueue/dequeue 1,000,000", "std::deque<Variant>",
           pair(
               rounds,
               [&] {
                   for (int32_t i = 0; i < kValues; ++i) {
                       queue->Push(Variant(i));
                   }
                   for (int32_t i = 0; i < kValues; ++i) {
                       consume(queue->Pop());
                   }
               },
               [&] {
                   for (int32_t i = 0; i < kValues; ++i) {
                       deque.emplace_back(i);
                   }
                   for (int32_t i = 0; i < kValues; ++i) {
                       const Variant value = std::move(deque.front());
                       deque.pop_front();
                       consume(value);
                   }
               }));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 21, 3);
    listBenches(rounds);
    stackAndQueueBenches(std::max(3, rounds / 3));
    return 0;
}
