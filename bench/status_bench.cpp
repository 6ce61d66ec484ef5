// Interim progress messages on a 400 x 30 status bar (created by ProgID, real text through Qt) against
// QPainter drawing the same texts into a QImage of the same size: 10,000 messages a side, in the same run,
// interleaved (the order swapped every round); prints the medians of both sides and min, median and max of
// the ratio bar / QPainter. Beside them, as the limit of a drawing of these texts (no goal): one QPainter
// drawing each text from a QStaticText made before the timing. Never fails on a time; fails when the bar did
// not draw the messages' texts, each once and in order (checked once a run).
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
#include <QStaticText>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

using namespace krWidgets3;

namespace {

constexpr int kMessages = 10000;
constexpr int kWidth = 400;
constexpr int kHeight = 30;

// Qt's text, keeping what it was asked to draw while recording.
class RecordingTextEngine : public QtTextEngine {
public:
    void Draw(RasterImage& target, int32_t x, int32_t y, const TextFont& font, int32_t colour,
              const std::string& text, bool prefix, const tyRECT* clip) override {
        if (Recording) {
            Drawn.push_back(text);
        }
        QtTextEngine::Draw(target, x, y, font, colour, text, prefix, clip);
    }
    bool Recording = false;
    std::vector<std::string> Drawn;
};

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

    RecordingTextEngine text;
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

    // The limit: each text laid out once before the timing, then only drawn.
    std::unordered_map<std::string, QStaticText> staticTexts;
    for (const std::string& t : texts) {
        if (!staticTexts.count(t)) {
            QStaticText prepared(QString::fromStdString(t));
            prepared.setPerformanceHint(QStaticText::AggressiveCaching);
            prepared.prepare(QTransform(), font);
            staticTexts.emplace(t, std::move(prepared));
        }
    }
    std::vector<const QStaticText*> prepared;
    for (const std::string& t : texts) {
        prepared.push_back(&staticTexts.at(t));
    }
    auto runStatic = [&] {
        for (const QStaticText* t : prepared) {
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor(0x70, 0x76, 0x92));
            painter.setFont(font);
            painter.setPen(Qt::white);
            const QSizeF size = t->size();
            painter.drawStaticText(QPointF((kWidth - size.width()) / 2, (kHeight - size.height()) / 2), *t);
        }
    };

    // The bar drew every message's text, once and in that order.
    text.Recording = true;
    runBar();
    text.Recording = false;
    const bool drawn = text.Drawn == texts;
    if (!drawn) {
        std::fprintf(stderr, "the bar drew %zu texts for %zu messages\n", text.Drawn.size(), texts.size());
    }
    if (!bench::check(drawn, "the bar drew the texts of the messages")) {
        return 1;
    }
    runPainter();
    runStatic();
    const bench::Paired paired = bench::pair(rounds, runBar, runPainter);
    bench::report("an interim message on a 400 x 30 status bar", "QPainter drawing it into a QImage", paired,
                  {}, 1e6 / kMessages, "us");
    const bench::Paired limit = bench::pair(rounds, runBar, runStatic);
    bench::report("an interim message on a 400 x 30 status bar", "limit: QPainter, cached QStaticText", limit,
                  {}, 1e6 / kMessages, "us");
    control.SetSite(nullptr);
    return bench::exitCode();
}
