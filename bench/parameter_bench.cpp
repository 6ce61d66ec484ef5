#include "cGeneralUtility.h"
#include "krGeneral.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A reply shaped like a log section: a count and items whose values are nested quoted lists.
std::string logSection(int items) {
    std::string params = GeneralUtility.AddParameter("", "count", std::to_string(items), "=", true, " ");
    for (int i = 1; i <= items; ++i) {
        std::string item = GeneralUtility.AddParameter("", "ref", "2026-12-17 10:00:00", "=", true, " ");
        item = GeneralUtility.AddParameter(item, "title", "Song \"number\" " + std::to_string(i), "=", true, " ");
        item = GeneralUtility.AddParameter(item, "artist", "Some Artist", "=", true, " ");
        params = GeneralUtility.AddParameter(params, "item" + std::to_string(i), item, "=", true, " ");
    }
    return params;
}

void BM_WriteLogSection(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(logSection(static_cast<int>(state.range(0))));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteLogSection)->Arg(100);

void BM_ReadLogSection(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string params = logSection(items);
    for (auto _ : state) {
        for (int i = 1; i <= items; ++i) {
            const std::string item = GetParameterValue(params, "item" + std::to_string(i), "=", true, " ");
            benchmark::DoNotOptimize(GetParameterValue(item, "title", "=", true, " "));
        }
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(params.size()));
}
BENCHMARK(BM_ReadLogSection)->Arg(100);

} // namespace
