// Interim progress messages on a 400 x 30 status bar (created by ProgID, real text through Qt) against
// QPainter drawing the same texts into a QImage of the same size: 10,000 messages a side, in the same run,
// interleaved (the order swapped every round); prints the medians of both sides and min, median and max of
// the ratio bar / QPainter. Never fails on a time.
// Usage: status_bench [rounds]

#include "bench/BenchRatio.h"
#include "platform/com/ComHost.h"
#include "platform/controlhost/cDrawnControl.h"
#include "platform/controlhost/cHeadlessSite.h"
#include "platform/raster/QtTextEngine.h"
#include "widgets/krWidgets3.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

using namespace krWidgets3;

namespace {

constexpr int kMessages = 10000;
constexpr int kWidth = 400;
constexpr int kHeight = 30;

} // namespace

int main(int argc, char** argv) {
    const int rounds = bench::roundsArgument(argc, argv, 9);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir registry;
    qputenv("TAVONA_REGISTRY_DIR", registry.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    const std::string library = (QCoreApplication::applicationDirPath() + "/krWidgets3.so").toStdString();
    if (Failed(ComHost::RegisterServer(library))) {
        std::fprintf(stderr, "cannot register %s\n", library.c_str());
        return 2;
    }

    std::vector<std::string> texts;
    for (int i = 0; i < kMessages; ++i) {
        texts.push_back("Compressing take " + std::to_string(i % 7 + 1) + ": " + std::to_string(i % 100) +
                        "% done");
    }

    QtTextEngine text;
    cHeadlessSite site(nullptr, &text);
    const auto bar = CreateObject<_uStatus>(StatusProgId);
    cDrawnControl& control = bar.query<IDrawnControl>()->DrawnControl();
    control.SetSite(&site);
    control.InitProperties();
    control.SetSize(kWidth, kHeight);

    auto runBar = [&] {
        for (const std::string& t : texts) {
            tyStatusMessage message{1, t, true};
            bar->AddStatusMessage(message);
        }
    };
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QFont font("Arial");
    font.setPixelSize(16);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    auto runPainter = [&] {
        for (const std::string& t : texts) {
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor(0x70, 0x76, 0x92));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(image.rect(), Qt::AlignCenter, QString::fromStdString(t));
        }
    };

    runBar();
    runPainter();
    const bench::Paired paired = bench::pair(rounds, runBar, runPainter);
    bench::report("an interim message on a 400 x 30 status bar", "QPainter drawing it into a QImage", paired,
                  {}, 1e6 / kMessages, "us");
    control.SetSite(nullptr);
    return 0;
}
