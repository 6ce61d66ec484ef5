// Interim progress messages on a 400 x 30 status bar (created by ProgID, real text through Qt) against
// QPainter drawing the same texts into a QImage of the same size: 10,000 messages a side, in the same run,
// interleaved, with repetitions; prints min, median and max of the ratio bar / QPainter. Never fails on a
// time.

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace krWidgets3;

namespace {

constexpr int kMessages = 10000;
constexpr int kRepetitions = 9;
constexpr int kWidth = 400;
constexpr int kHeight = 30;

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

template <typename Work> double timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return seconds(std::chrono::steady_clock::now() - start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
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
    std::vector<double> ratios, barTimes, painterTimes;
    for (int r = 0; r < kRepetitions; ++r) {
        double b = 0, p = 0;
        if (r % 2 == 0) {
            b = timed(runBar);
            p = timed(runPainter);
        } else {
            p = timed(runPainter);
            b = timed(runBar);
        }
        barTimes.push_back(b);
        painterTimes.push_back(p);
        ratios.push_back(b / p);
    }
    std::printf(
        "status_bench: %d interim messages on a %d x %d status bar vs QPainter into a QImage, %d rounds\n",
        kMessages, kWidth, kHeight, kRepetitions);
    std::printf("  status bar  median %.3f s (%.1f us a message)\n", median(barTimes),
                median(barTimes) / kMessages * 1e6);
    std::printf("  QPainter    median %.3f s (%.1f us a message)\n", median(painterTimes),
                median(painterTimes) / kMessages * 1e6);
    std::printf("  ratio bar / QPainter: min %.2f, median %.2f, max %.2f\n",
                *std::min_element(ratios.begin(), ratios.end()), median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    control.SetSite(nullptr);
    return 0;
}
