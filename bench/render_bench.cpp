#include "RasterImage.h"
#include "cGraRendSvc.h"
#include "cGraphicsRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::shared_ptr<cGraphicsRenderer> newRenderer() {
    cGraRendSvc service;
    return service.NewGraphicsRenderer();
}

// Each box kind at a typical control size (a 200 x 60 panel; the tab box of a 120 x 30 tab).
void BM_DrawBox(benchmark::State& state) {
    const auto renderer = newRenderer();
    RasterImage surface(200, 60);
    const tyRECT rect{0, 0, 200, 60};
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        switch (kind) {
        case 0:
            renderer->DrawLargeOuterBox(surface, rect, 0xFFFFFF);
            break;
        case 1:
            renderer->DrawLargeInnerBox(surface, rect, 0xFFFFFF);
            break;
        case 2:
            renderer->DrawCurvedOuterBox(surface, rect, 0xFFFFFF);
            break;
        case 3:
            renderer->DrawSmallInnerBox(surface, rect, 0xFFFFFF);
            break;
        default:
            renderer->DrawTabBox(surface, {0, 0, 120, 30});
            break;
        }
        benchmark::DoNotOptimize(surface.Bits());
    }
}
BENCHMARK(BM_DrawBox)->ArgName("kind")->DenseRange(0, 4);

// A factor change recolours every template sheet.
void BM_RecolourAfterFactorChange(benchmark::State& state) {
    const auto renderer = newRenderer();
    int preset = 1;
    for (auto _ : state) {
        renderer->UsePresetFactors(preset);
        preset = preset % 10 + 1;
    }
}
BENCHMARK(BM_RecolourAfterFactorChange);

} // namespace
