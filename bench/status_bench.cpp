// Interim progress messages on a 400 x 30 status bar (created by ProgID, real text through Qt) against
// QPainter drawing the same look into a QImage of the same size: 10,000 messages a side, in the same run,
// interleaved (the order swapped every round); prints the medians of both sides and min, median and max of
// the ratio bar / QPainter. Both sides do the bar's work for each message: fill the box, draw its bevelled
// frame from the renderer's pieces (corners copied, edges stretched; the QPainter side takes the same pieces,
// cut once before the timing), fit the text to the width, measure it and draw it centred in the bar's font
// and colours; the bar, built on a panel, also copies the panel's picture into its own, at its own cost.
// Beside them, as the limit of that drawing (no goal): the same with each text laid out once before the
// timing as a QStaticText. Never fails on a time; fails when the bar did not draw the messages' texts, each
// once and in order, or when a QPainter side's last picture is not the bar's, pixel for pixel (checked once
// a run).
// Usage: status_bench [rounds]

#include "bench/BenchRatio.h"
#include "platform/com/ComHost.h"
#include "platform/controlhost/cDrawnControl.h"
#include "platform/controlhost/cHeadlessSite.h"
#include "platform/raster/QtTextEngine.h"
#include "platform/raster/RasterImage.h"
#include "platform/raster/TextFont.h"
#include "widgets/krWidgets3.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QTemporaryDir>

#include <cmath>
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

QColor qtColour(int32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The bar's large inner box as the renderer cuts it: its 3-pixel corners copied, its top and bottom edges
// stretched from a 10-pixel slice, its sides from a 3-pixel one. `pieces` is that box drawn at 16 x 9,
// where every piece lands at its own size.
constexpr int kCorner = 3;
constexpr int kEdgeSlice = 10;
constexpr int kSideSlice = 3;
constexpr int kPiecesWidth = 2 * kCorner + kEdgeSlice;
constexpr int kPiecesHeight = 2 * kCorner + kSideSlice;

void drawBox(QPainter& painter, const QImage& pieces, const QColor& fill) {
    constexpr int c = kCorner;
    constexpr int right = kWidth - c;
    constexpr int bottom = kHeight - c;
    constexpr int pr = kPiecesWidth - c;
    constexpr int pb = kPiecesHeight - c;
    painter.fillRect(0, 0, kWidth, kHeight, fill);
    painter.drawImage(QRect(0, 0, c, c), pieces, QRect(0, 0, c, c));
    painter.drawImage(QRect(right, 0, c, c), pieces, QRect(pr, 0, c, c));
    painter.drawImage(QRect(0, bottom, c, c), pieces, QRect(0, pb, c, c));
    painter.drawImage(QRect(right, bottom, c, c), pieces, QRect(pr, pb, c, c));
    painter.drawImage(QRect(c, 0, right - c, c), pieces, QRect(c, 0, kEdgeSlice, c));
    painter.drawImage(QRect(c, bottom, right - c, c), pieces, QRect(c, pb, kEdgeSlice, c));
    painter.drawImage(QRect(0, c, c, bottom - c), pieces, QRect(0, c, c, kSideSlice));
    painter.drawImage(QRect(right, c, c, bottom - c), pieces, QRect(pr, c, c, kSideSlice));
}

// Where the bar puts a line of this width: centred, rounded as the panel rounds.
QPoint centred(int width, const QFontMetrics& metrics) {
    return {static_cast<int>(std::nearbyint((kWidth - width) / 2.0)),
            static_cast<int>(std::nearbyint((kHeight - metrics.height()) / 2.0))};
}

// Pixel for pixel, the colour bytes only.
bool samePicture(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) {
        return false;
    }
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            if ((x.pixel(column, row) & 0xFFFFFF) != (y.pixel(column, row) & 0xFFFFFF)) {
                return false;
            }
        }
    }
    return true;
}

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
    // The bar's look, taken from its renderer and its font as the panel sets it.
    const ComPtr<_cGraphicsRenderer> renderer = bar->GraphicsRenderer();
    const QColor fill = qtColour(renderer->InnerColour());
    const QColor pen = qtColour(renderer->InnerTextColour());
    RasterImage cut(kPiecesWidth, kPiecesHeight);
    renderer->DrawLargeInnerBox(cut, {0, 0, kPiecesWidth, kPiecesHeight}, renderer->InnerColour());
    const QImage pieces = cut.ToQImage().convertToFormat(QImage::Format_RGB32);
    TextFont barFont;
    barFont.Name = "Arial";
    barFont.Size = 12;
    barFont.SetBold(true);
    const QFont font = QtTextEngine::ToQFont(barFont);
    const QFontMetrics metrics(font);
    const int textWidth = kWidth - 8; // the panel's margin for a one-line caption

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    auto runPainter = [&] {
        for (const std::string& t : texts) {
            QPainter painter(&image);
            drawBox(painter, pieces, fill);
            const QString line = metrics.elidedText(QString::fromStdString(t), Qt::ElideRight, textWidth);
            const QPoint at = centred(metrics.horizontalAdvance(line), metrics);
            painter.setFont(font);
            painter.setPen(pen);
            painter.drawText(at.x(), at.y() + metrics.ascent(), line);
        }
    };

    // The limit: each text fitted and laid out once before the timing, then only drawn.
    struct Prepared {
        QStaticText text;
        QPoint at;
    };
    std::unordered_map<std::string, Prepared> staticTexts;
    for (const std::string& t : texts) {
        if (!staticTexts.count(t)) {
            const QString line = metrics.elidedText(QString::fromStdString(t), Qt::ElideRight, textWidth);
            QStaticText prepared(line);
            prepared.setTextFormat(Qt::PlainText);
            prepared.setPerformanceHint(QStaticText::AggressiveCaching);
            prepared.prepare(QTransform(), font);
            staticTexts.emplace(
                t, Prepared{std::move(prepared), centred(metrics.horizontalAdvance(line), metrics)});
        }
    }
    std::vector<const Prepared*> prepared;
    for (const std::string& t : texts) {
        prepared.push_back(&staticTexts.at(t));
    }
    QImage staticImage(kWidth, kHeight, QImage::Format_RGB32);
    auto runStatic = [&] {
        for (const Prepared* t : prepared) {
            QPainter painter(&staticImage);
            drawBox(painter, pieces, fill);
            painter.setFont(font);
            painter.setPen(pen);
            painter.drawStaticText(t->at, t->text);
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
    const QImage barPicture = control.Surface().ToQImage();
    bench::check(samePicture(barPicture, image),
                 "QPainter drew the bar's last picture: its box and its text");
    bench::check(samePicture(barPicture, staticImage), "the QStaticText side drew it too");
    const bench::Paired paired = bench::pair(rounds, runBar, runPainter);
    bench::report("an interim message on a 400 x 30 status bar", "QPainter: its box and text in a QImage",
                  paired, {}, 1e6 / kMessages, "us");
    const bench::Paired limit = bench::pair(rounds, runBar, runStatic);
    bench::report("an interim message on a 400 x 30 status bar", "limit: the same, cached QStaticText", limit,
                  {}, 1e6 / kMessages, "us");
    control.SetSite(nullptr);
    return bench::exitCode();
}
