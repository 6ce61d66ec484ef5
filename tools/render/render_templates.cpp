// Writes the renderer's templates, untinted and recoloured, and sample boxes as PNG files for a look.
// Usage: render_templates [folder] [preset 0-10]

#include "platform/raster/RasterImage.h"
#include "platform/raster/RasterOps.h"
#include "widgets/renderer/cGraRendSvc.h"
#include "widgets/renderer/cGraphicsRenderer.h"
#include "widgets/renderer/frmGraphicsHolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Prints the outcome as well as returning it, so a run shows which picture failed while main()
// goes on with the others.
bool save(const RasterImage& image, const std::filesystem::path& path) {
    const bool ok = image.SavePng(path.string());
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

RasterImage sampleBoxes(cGraphicsRenderer& renderer) {
    // Four columns of 130 and two rows of 70 plus a margin of 10 make 530 x 150. A box of 120 x 60
    // therefore leaves a gap of 10 to its neighbour.
    RasterImage sheet(4 * 130 + 10, 2 * 70 + 10, renderer.LightColour());
    const int32_t fill = renderer.MainColour();
    // Turns a cell and a size into edges: at(2, 1, 40, 20) is left 270, top 80, right 310, bottom
    // 100.
    auto at = [](int32_t column, int32_t row, int32_t w, int32_t h) {
        return tyRECT{10 + column * 130, 10 + row * 70, 10 + column * 130 + w, 10 + row * 70 + h};
    };
    renderer.DrawLargeOuterBox(sheet, at(0, 0, 120, 60), fill);
    renderer.DrawLargeInnerBox(sheet, at(1, 0, 120, 60), 0xFFFFFF);
    renderer.DrawCurvedOuterBox(sheet, at(2, 0, 120, 60), fill);
    renderer.DrawSmallInnerBox(sheet, at(3, 0, 120, 60), 0xFFFFFF);
    renderer.DrawTabBox(sheet, at(0, 1, 120, 60));
    renderer.DrawLargeOuterBox(sheet, at(1, 1, 5, 5), fill);
    renderer.DrawCurvedOuterBox(sheet, at(1, 1, 20, 20), fill);
    renderer.DrawSmallInnerBox(sheet, at(2, 1, 40, 20), 0x00FF00);
    const auto holder = renderer.HolderForm();
    // The last cell starts at x = 400. The wave is 47 wide, so the logo at x = 460 stays clear of
    // it.
    Raster::Copy(sheet, 10 + 3 * 130, 80, 47, 28, holder->picRenderWave, 0, 0);
    Raster::KeyedCopy(sheet, 10 + 3 * 130 + 60, 80, 39, 38, holder->picLogo, 0, 0, 39, 38, 0xD0A89F);
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "render-templates";
    // Text that is no number comes out of atoi as 0 and so asks for preset 0.
    const int preset = argc > 2 ? std::atoi(argv[2]) : gcpBlue;
    std::filesystem::create_directories(folder);
    cGraRendSvc service;
    const auto renderer = service.NewGraphicsRenderer();
    // Comes before the pictures are saved, because the tinted ones have to show this preset.
    renderer->UsePresetFactors(preset);
    const auto holder = renderer->HolderForm();
    bool ok = save(holder->picOriginalPanels, folder / "panels.png");
    // The &= does not short-circuit as && would: after a failure the remaining files are still
    // written, and the exit code still becomes 1.
    ok &= save(holder->picRenderPanels, folder / "panels-tinted.png");
    ok &= save(holder->picOriginalTabs[0], folder / "tabs0.png");
    ok &= save(holder->picRenderTabs[0], folder / "tabs0-tinted.png");
    ok &= save(holder->picOriginalTabs[1], folder / "tabs1.png");
    ok &= save(holder->picOriginalWave, folder / "wave.png");
    ok &= save(holder->picRenderWave, folder / "wave-tinted.png");
    ok &= save(holder->picLogo, folder / "logo.png");
    ok &= save(sampleBoxes(*renderer), folder / "boxes.png");
    return ok ? 0 : 1;
}
