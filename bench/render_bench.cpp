// The renderer's boxes at a typical control size (a 200 x 60 panel; the tab box of a 120 x 30 tab) against Qt's
// QPainter filling the same rectangle and drawing a two-pixel outline on an image of the same size; and a
// factor change (which recolours every template sheet) against the same QPainter box, as a yardstick.
// Usage: render_bench [rounds]
#include "bench/BenchRatio.h"
#include "platform/raster/RasterImage.h"
#include "widgets/render/cGraRendSvc.h"
#include "widgets/render/cGraphicsRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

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
    const tyRECT rect{0, 0, 200, 60};
    const char* names[] = {"DrawLargeOuterBox", "DrawLargeInnerBox", "DrawCurvedOuterBox", "DrawSmallInnerBox",
                           "DrawTabBox 120 x 30"};
    for (int kind = 0; kind < 5; ++kind) {
        const QRect qtRect = kind == 4 ? QRect(0, 0, 120, 30) : QRect(0, 0, 200, 60);
        bench::report(std::string(names[kind]) + " x 200", "QPainter fill + outline",
                      bench::pair(
                          rounds,
                          [&] {
                              for (int i = 0; i < kRepeats; ++i) {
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
    return 0;
}
