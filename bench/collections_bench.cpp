// Push/pop and enqueue/dequeue of a million values through the library's stack and queue, against the
// standard containers holding the same values.
#include "clsQueue.h"
#include "clsStack.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace {

using namespace krCollections;

constexpr int32_t kValues = 1'000'000;

void BM_clsStack_PushPop(benchmark::State& state) {
    const auto stack = MakeObject<clsStack>();
    stack->LetStackSize(kValues);
    for (auto _ : state) {
        for (int32_t i = 0; i < kValues; ++i) {
            stack->Push(Variant(i));
        }
        for (int32_t i = 0; i < kValues; ++i) {
            benchmark::DoNotOptimize(stack->Pop());
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_clsStack_PushPop)->Unit(benchmark::kMillisecond);

void BM_vector_PushPop(benchmark::State& state) {
    std::vector<Variant> stack;
    stack.reserve(kValues);
    for (auto _ : state) {
        for (int32_t i = 0; i < kValues; ++i) {
            stack.emplace_back(i);
        }
        for (int32_t i = 0; i < kValues; ++i) {
            Variant value = std::move(stack.back());
            stack.pop_back();
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_vector_PushPop)->Unit(benchmark::kMillisecond);

void BM_vector_PushPop_PlainInt(benchmark::State& state) {
    std::vector<int32_t> stack;
    stack.reserve(kValues);
    for (auto _ : state) {
        for (int32_t i = 0; i < kValues; ++i) {
            stack.push_back(i);
        }
        for (int32_t i = 0; i < kValues; ++i) {
            benchmark::DoNotOptimize(stack.back());
            stack.pop_back();
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_vector_PushPop_PlainInt)->Unit(benchmark::kMillisecond);

void BM_clsQueue_EnqueueDequeue(benchmark::State& state) {
    const auto queue = MakeObject<clsQueue>();
    queue->LetQueueSize(kValues);
    for (auto _ : state) {
        for (int32_t i = 0; i < kValues; ++i) {
            queue->Push(Variant(i));
        }
        for (int32_t i = 0; i < kValues; ++i) {
            benchmark::DoNotOptimize(queue->Pop());
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_clsQueue_EnqueueDequeue)->Unit(benchmark::kMillisecond);

void BM_deque_EnqueueDequeue(benchmark::State& state) {
    std::deque<Variant> queue;
    for (auto _ : state) {
        for (int32_t i = 0; i < kValues; ++i) {
            queue.emplace_back(i);
        }
        for (int32_t i = 0; i < kValues; ++i) {
            Variant value = std::move(queue.front());
            queue.pop_front();
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_deque_EnqueueDequeue)->Unit(benchmark::kMillisecond);

void BM_deque_EnqueueDequeue_PlainInt(benchmark::State& state) {
    std::deque<int32_t> queue;
    for (auto _ : state) {
        for (int32_t i = 0; i < kValues; ++i) {
            queue.push_back(i);
        }
        for (int32_t i = 0; i < kValues; ++i) {
            benchmark::DoNotOptimize(queue.front());
            queue.pop_front();
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_deque_EnqueueDequeue_PlainInt)->Unit(benchmark::kMillisecond);

} // namespace
