// A window of drawn controls that share the thread's renderer. Click a control to move every control to the
// next colour preset. Run by hand: render_demo

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cDrawnControl.h"
#include "platform/raster/RasterOps.h"
#include "platform/raster/TextEngine.h"
#include "widgets/renderer/cGraphicsRenderer.h"
#include "widgets/renderer/frmGraphicsHolder.h"
#include "widgets/renderer/modGraphicsRenderer.h"

#include <QApplication>
#include <QGridLayout>
#include <QWidget>

#include <memory>
#include <string>

namespace {

// Looked up with the renderer's ColourSet(), so the order of the names has to follow the preset
// numbers. Entry 0 has a name although Click() never moves to it.
const char* const kPresetNames[] = {"Custom", "Grey",       "Blue",     "Strawberries",
                                    "Banana", "Green leaf", "Oatmeal",  "Chocolate",
                                    "Marine", "Gun metal",  "Tavona v2"};

// A drawn control that shows one box kind of the shared renderer.
class BoxDemoControl : public cDrawnControl {
public:
    // Shares the renderer and listens to its factor changes, so a preset picked in one control
    // repaints this one too. The connection is kept because the destructor has to cut it.
    explicit BoxDemoControl(int kind) : cDrawnControl("BoxDemoControl"), m_kind(kind) {
        m_renderer = AcquireGlobalRenderer();
        m_repaint = m_renderer->FactorsChanged.Connect([this] { Refresh(); });
    }
    // The order matters. The callback holds this, so it is cut first; then the control's own
    // reference goes, and only then is the AcquireGlobalRenderer() of the constructor balanced.
    ~BoxDemoControl() override {
        m_repaint.Disconnect();
        m_renderer.reset();
        ReleaseGlobalRenderer();
    }

    void Paint() override {
        RasterImage& surface = Surface();
        // Covers the last paint, so whatever the box leaves undrawn shows the current preset's
        // light colour.
        surface.Fill(m_renderer->LightColour());
        const tyRECT all{0, 0, ScaleWidth(), ScaleHeight()};
        const int32_t fill = m_renderer->MainColour();
        std::string caption;
        switch (m_kind) {
        case 0:
            m_renderer->DrawLargeOuterBox(surface, all, fill);
            caption = "Large outer";
            break;
        case 1:
            m_renderer->DrawLargeInnerBox(surface, all, 0xFFFFFF);
            caption = "Large inner";
            break;
        case 2:
            m_renderer->DrawCurvedOuterBox(surface, all, fill);
            caption = "Curved outer";
            break;
        case 3:
            m_renderer->DrawSmallInnerBox(surface, all, 0xFFFFFF);
            caption = "Small inner";
            break;
        case 4:
            m_renderer->DrawTabBox(surface, all);
            caption = "Tab box";
            break;
        // Kind 5 of main() ends up here and adds the holder's wave and logo pictures to an outer
        // box.
        default: {
            m_renderer->DrawLargeOuterBox(surface, all, fill);
            const auto holder = m_renderer->HolderForm();
            Raster::Copy(surface, 10, 10, 47, 28, holder->picRenderWave, 0, 0);
            Raster::KeyedCopy(surface, 70, 6, 39, 38, holder->picLogo, 0, 0, 39, 38, 0xD0A89F);
            caption = kPresetNames[m_renderer->ColourSet()];
        }
        }
        // Text is measured and drawn by the site's engine, so a control without a site gets no
        // caption.
        if (Site()) {
            TextFont font;
            font.Size = 10;
            font.SetBold(true);
            // Kinds 1 and 3 are filled with white, hence the black caption; the other kinds take
            // the preset's text colour.
            const bool inner = m_kind == 1 || m_kind == 3;
            const int32_t colour = inner ? 0x000000 : m_renderer->TextColour();
            const TextSize size = Site()->Text().Measure(font, caption);
            // Centred across, 10 above the lower edge: in a control of 200 x 100, a caption of 80
            // x 16 starts at 60, 74.
            Site()->Text().Draw(surface, (ScaleWidth() - size.Width) / 2, ScaleHeight() - size.Height - 10,
                                font, colour, caption);
        }
    }

    void Click() override {
        // Runs from 1 to gcpTavonav2 and round again: 0 gives 1, and gcpTavonav2 gives 1 as well.
        const int next = m_renderer->ColourSet() % gcpTavonav2 + 1;
        m_renderer->UsePresetFactors(next);
    }

private:
    int m_kind;
    std::shared_ptr<cGraphicsRenderer> m_renderer;
    ControlEventConnection m_repaint;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Renderer boxes (click to change the colour scheme)");
    auto* grid = new QGridLayout(&window);
    for (int kind = 0; kind < 6; ++kind) {
        auto* host = new cControlHostWidget(std::make_unique<BoxDemoControl>(kind), &window);
        host->setMinimumSize(200, 100);
        // Three to a row: kind 4 goes to row 1, column 1.
        grid->addWidget(host, kind / 3, kind % 3);
    }
    window.resize(680, 240);
    window.show();
    return app.exec();
}
