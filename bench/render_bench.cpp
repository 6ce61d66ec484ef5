// The renderer's boxes at a typical control size (a 200 x 60 panel; the tab box of a 120 x 30 tab) against Qt's
// QPainter filling the same rectangle and drawing a two-pixel outline on an image of the same size; and a
// factor change (which recolours every template sheet) against the same QPainter box, as a yardstick. Checked
// once a run, failing the program on a mismatch: each side's box covers its rectangle (its middle and the
// middle of each edge drawn over), and the factor changes change the colours the renderer draws.
// Usage: render_bench [rounds]
#include "bench/BenchRatio.h"
#include "platform/raster/RasterImage.h"
#include "widgets/renderer/cGraRendSvc.h"
#include "widgets/renderer/cGraphicsRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRepeats = 200;

volatile uint32_t gSink = 0;

std::shared_ptr<cGraphicsRenderer> newRenderer() {
    cGraRendSvc service;
    return service.NewGraphicsRenderer();
}

void qtBox(QImage& image, const QRect& rect) {
    QPainter painter(&image);
    painter.fillRect(rect, QColor(0xFF, 0xFF, 0xFF));
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
}

constexpr int32_t kUntouched = 0x010203;

// The middle of the rectangle and the middle of each of its edges, two pixels in, were drawn over (a tab box
// leaves its last column and row to the gap between tabs).
template <typename F>
bool covers(const QRect& r, F pixel) {
    const int cx = r.center().x();
    const int cy = r.center().y();
    for (const QPoint p : {QPoint(cx, cy), QPoint(r.left() + 2, cy), QPoint(r.right() - 2, cy),
                           QPoint(cx, r.top() + 2), QPoint(cx, r.bottom() - 2)}) {
        if (pixel(p.x(), p.y()) == kUntouched) {
            return false;
        }
    }
    return true;
}

void drawBox(cGraphicsRenderer& renderer, RasterImage& surface, int kind) {
    const tyRECT rect{0, 0, 200, 60};
    switch (kind) {
    case 0:
        renderer.DrawLargeOuterBox(surface, rect, 0xFFFFFF);
        break;
    case 1:
        renderer.DrawLargeInnerBox(surface, rect, 0xFFFFFF);
        break;
    case 2:
        renderer.DrawCurvedOuterBox(surface, rect, 0xFFFFFF);
        break;
    case 3:
        renderer.DrawSmallInnerBox(surface, rect, 0xFFFFFF);
        break;
    default:
        renderer.DrawTabBox(surface, {0, 0, 120, 30});
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    const int rounds = bench::roundsArgument(argc, argv, 21, 3);
    const auto renderer = newRenderer();
    RasterImage surface(200, 60);
    QImage image(200, 60, QImage::Format_RGB32);
    const char* names[] = {"DrawLargeOuterBox", "DrawLargeInnerBox", "DrawCurvedOuterBox", "DrawSmallInnerBox",
                           "DrawTabBox 120 x 30"};
    for (int kind = 0; kind < 5; ++kind) {
        const QRect qtRect = kind == 4 ? QRect(0, 0, 120, 30) : QRect(0, 0, 200, 60);
        {
            RasterImage ours(200, 60, kUntouched);
            drawBox(*renderer, ours, kind);
            QImage peer(200, 60, QImage::Format_RGB32);
            peer.fill(QColor::fromRgb(static_cast<QRgb>(kUntouched)));
            qtBox(peer, qtRect);
            const bool oursCovers = covers(qtRect, [&](int x, int y) { return ours.Pixel(x, y); });
            const auto peerPixel = [&](int x, int y) { return static_cast<int32_t>(peer.pixel(x, y) & 0xFFFFFF); };
            const bool peerCovers = covers(qtRect, peerPixel);
            bench::check(oursCovers && peerCovers,
                         std::string(names[kind]) + " and the QPainter box cover the same rectangle");
        }
        bench::report(std::string(names[kind]) + " x 200", "QPainter fill + outline",
                      bench::pair(
                          rounds,
                          [&] {
                              for (int i = 0; i < kRepeats; ++i) {
                                  drawBox(*renderer, surface, kind);
                                  gSink = surface.Bits()[0];
                              }
                          },
                          [&] {
                              for (int i = 0; i < kRepeats; ++i) {
                                  qtBox(image, qtRect);
                                  gSink = image.pixel(0, 0);
                              }
                          }));
    }
    {
        // Each preset's colours on the edge of the same box: the factor changes recolour the templates.
        std::vector<int32_t> edges;
        for (int p = 1; p <= 10; ++p) {
            renderer->UsePresetFactors(p);
            RasterImage ours(200, 60, kUntouched);
            renderer->DrawLargeOuterBox(ours, {0, 0, 200, 60}, 0xFFFFFF);
            edges.push_back(ours.Pixel(0, 30));
        }
        std::sort(edges.begin(), edges.end());
        bench::check(std::unique(edges.begin(), edges.end()) - edges.begin() > 1,
                     "the preset factors change the colours drawn");
    }
    int preset = 1;
    bench::report("UsePresetFactors (recolour) x 20", "QPainter box x 20",
                  bench::pair(
                      rounds,
                      [&] {
                          for (int i = 0; i < 20; ++i) {
                              renderer->UsePresetFactors(preset);
                              preset = preset % 10 + 1;
                          }
                      },
                      [&] {
                          for (int i = 0; i < 20; ++i) {
                              qtBox(image, QRect(0, 0, 200, 60));
                          }
                      }));
    return bench::exitCode();
}
