// The gallery of krWidgets3: every control built so far, created by ProgID from the library beside this
// program, in one window with a colour-scheme chooser. Run by hand: krwidgets3_gallery
// With --png <folder> it shows nothing: it writes one PNG per control and one of the whole window per colour
// scheme into the folder, and ends with 0 when every control was created and every file written.

#include "ComHost.h"
#include "cControlHostWidget.h"
#include "cPropertyBag.h"
#include "krWidgets3.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

using namespace krWidgets3;

namespace {

const char* const kSchemeNames[] = {"Custom", "Grey",       "Blue",     "Strawberries",
                                    "Banana", "Green leaf", "Oatmeal",  "Chocolate",
                                    "Marine", "Gun metal",  "Tavona v2"};

constexpr int32_t kMagenta = 0xFF00FF;

// A small note picture on a magenta key, drawn here so the gallery needs no files.
ComPtr<_StdPicture> notePicture() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0x00, 0xFF));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x20, 0x60));
    painter.drawEllipse(4, 20, 11, 9);
    painter.drawEllipse(17, 16, 11, 9);
    painter.drawRect(13, 4, 3, 21);
    painter.drawRect(26, 2, 3, 19);
    painter.drawRect(13, 2, 16, 4);
    painter.end();
    return cStdPicture::New(vbPicTypeBitmap, RasterImage::FromQImage(image));
}

struct Shown {
    std::string name;
    cControlHostWidget* host;
};

class Gallery : public QWidget {
public:
    Gallery() {
        m_service = CreateObject<_cGraRendSvc>(GraRendSvcProgId);
        m_renderer = m_service->DefaultGraphicsRenderer();
        auto* grid = new QGridLayout(this);
        m_schemes = new QComboBox(this);
        for (const char* name : kSchemeNames) {
            m_schemes->addItem(name);
        }
        connect(m_schemes, &QComboBox::currentIndexChanged, this,
                [this](int index) { m_renderer->UsePresetFactors(index); });
        grid->addWidget(new QLabel("Colour scheme", this), 0, 0);
        grid->addWidget(m_schemes, 0, 1);

        addPanel("uPanel3-panel", grid, 1, 0, [](_uPanel3& p) { p.LetCaption("Plain panel"); });
        addPanel("uPanel3-button", grid, 1, 1, [](_uPanel3& p) {
            p.LetStyle(p3sButton);
            p.LetCaption("Push button");
        });
        addPanel("uPanel3-checkbox", grid, 1, 2, [](_uPanel3& p) {
            p.LetStyle(p3sCheckBox);
            p.LetCaption("Check box");
            p.LetValue(1);
        });
        const char* options[] = {"Option one", "Option two", "Option three"};
        for (int i = 0; i < 3; ++i) {
            addPanel("uPanel3-option-" + std::to_string(i + 1), grid, 2, i, [&, i](_uPanel3& p) {
                p.LetStyle(p3sOption);
                p.LetCaption(options[i]);
            });
        }
        m_controls[3].host->Object().query<_uPanel3>()->LetValue(1);
        addPanel(
            "uPanel3-picture", grid, 3, 0,
            [](_uPanel3& p) {
                p.SetPicture(notePicture());
                p.LetMaskColour(kMagenta);
                p.LetUseMaskColour(true);
                p.LetCaption("With picture");
            },
            120, 80);
        addPanel(
            "uPanel3-curved", grid, 3, 1,
            [](_uPanel3& p) {
                p.LetBoxType(grbtCurvedSmall);
                p.LetCaption("Curved box");
            },
            120, 80);
        addPanel(
            "uPanel3-disabled", grid, 3, 2,
            [](_uPanel3& p) {
                p.LetCaption("Disabled");
                p.LetEnabled(false);
            },
            120, 80);
        addPanel(
            "uPanel3-wrapped", grid, 4, 0,
            [](_uPanel3& p) {
                p.LetCaption("A caption long enough to wrap onto lines");
                p.LetStyle(p3sCheckBox);
            },
            120, 80);
        addPanel(
            "uPanel3-pressed-picture", grid, 4, 1,
            [](_uPanel3& p) {
                p.SetPicture(notePicture());
                p.LetMaskColour(kMagenta);
                p.LetUseMaskColour(true);
                p.LetStyle(p3sCheckBox);
                p.LetValue(1);
            },
            120, 80);

        const auto bar = addStatus("uStatus-normal", grid, 7);
        tyStatusMessage ready{1, "Ready: click the push button for a message"};
        bar->AddStatusMessage(ready);
        const auto caution = addStatus("uStatus-caution", grid, 8);
        tyStatusMessage low{2, "Disk space is low", false, false, cmtCaution};
        caution->AddStatusMessage(low);
        const auto critical = addStatus("uStatus-critical", grid, 9);
        tyStatusMessage lost{3, "Connection to the playout system lost", false, false, cmtCritical};
        critical->AddStatusMessage(lost);

        // The hover button, loaded as a running form loads it.
        addHoverButton("uHoverButton-plain", grid, 20, 0, [](_uHoverButton& b) {
            b.LetBorderPopup(false);
            b.LetCaption("&Next >");
            b.LetAlignTextH(hcaCentre);
        });
        addHoverButton("uHoverButton-flat", grid, 20, 1, [](_uHoverButton& b) {
            const hcBorderStyle flat = hcsFlatBorder;
            b.LetBorderStyle(flat);
            b.LetBorderPopup(false);
            b.LetCaption("Flat border");
            b.LetForeColour(0xFFFFFF);
        });
        addHoverButton("uHoverButton-themed", grid, 20, 2, [](_uHoverButton& b) {
            b.LetXPThemed(true);
            b.LetCaption("&Cancel");
            b.LetAlignTextH(hcaCentre);
        });
        addHoverButton(
            "uHoverButton-checked-picture", grid, 21, 0,
            [](_uHoverButton& b) {
                b.LetStyle(hcCheckbox);
                b.SetPicture(notePicture());
                b.SetDownPicture(notePicture());
                b.LetMaskColour(kMagenta);
                b.LetUseMaskColour(true);
                b.LetCaption("Checked");
                b.LetValue(true);
            },
            120, 50);
        addHoverButton(
            "uHoverButton-disabled-picture", grid, 21, 1,
            [](_uHoverButton& b) {
                b.SetPicture(notePicture());
                b.LetOrientation(hcoVertical);
                b.LetAlignPictureH(hcaCentre);
                b.LetAlignTextH(hcaCentre);
                b.LetCaption("Disabled");
                b.LetEnabled(false);
            },
            120, 70);
        addHoverButton(
            "uHoverButton-wrapped", grid, 21, 2,
            [](_uHoverButton& b) {
                b.LetBorderPopup(false);
                b.LetCaption("A caption long enough to wrap");
                b.LetAlignTextH(hcaCentre);
                b.LetAlphaTransparency(128);
            },
            120, 50);
        addHoverButton("uHoverButton-default", grid, 22, 0, [](_uHoverButton& b) {
            b.LetBorderPopup(false);
            b.LetCaption("Default");
            b.LetShowFocusRect(true);
        });
        m_controls.back().host->Extender()->Default = true;
        m_controls.back().host->Object().query<_uHoverButton>()->Refresh();

        // The push button adds a message that a click on the bar dismisses.
        m_connections.push_back(m_controls[1].host->Object().query<_uPanel3>()->Events().Click.Connect([bar] {
            tyStatusMessage pressed{4, "The button was pressed: click here to dismiss", false, true};
            bar->AddStatusMessage(pressed);
        }));
    }

    ~Gallery() override {
        m_connections.clear();
        // The hosts let go of their controls before the service, so the scheme lives as long as they do.
        for (auto& shown : m_controls) {
            delete shown.host;
        }
    }

    void UseScheme(int index) { m_schemes->setCurrentIndex(index); }
    const std::vector<Shown>& Controls() const { return m_controls; }

private:
    template <typename Setup>
    void addPanel(const std::string& name, QGridLayout* grid, int row, int column, Setup setup,
                  int width = 120, int height = 40) {
        auto* host = new cControlHostWidget(ComHost::CreateObject(Panel3ProgId), this);
        host->InitProperties();
        host->setFixedSize(width, height);
        setup(*host->Object().query<_uPanel3>());
        grid->addWidget(host, row, column);
        m_controls.push_back({name, host});
    }

    // The hover button.
    template <typename Setup>
    void addHoverButton(const std::string& name, QGridLayout* grid, int row, int column, Setup setup,
                        int width = 120, int height = 30) {
        auto* host = new cControlHostWidget(ComHost::CreateObject(HoverButtonProgId), this);
        host->ReadProperties({});
        host->setFixedSize(width, height);
        setup(*host->Object().query<_uHoverButton>());
        grid->addWidget(host, row, column);
        m_controls.push_back({name, host});
    }

    ComPtr<_uStatus> addStatus(const std::string& name, QGridLayout* grid, int row) {
        auto* host = new cControlHostWidget(ComHost::CreateObject(StatusProgId), this);
        host->InitProperties();
        host->setFixedSize(400, 30);
        grid->addWidget(host, row, 0, 1, 3);
        m_controls.push_back({name, host});
        return host->Object().query<_uStatus>();
    }

    ComPtr<_cGraRendSvc> m_service;
    ComPtr<_cGraphicsRenderer> m_renderer;
    QComboBox* m_schemes = nullptr;
    std::vector<Shown> m_controls;
    std::vector<EventConnection> m_connections;
};

bool writePng(QWidget& widget, const QString& path) {
    if (!widget.grab().toImage().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int writeGallery(Gallery& gallery, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    bool written = true;
    for (const Shown& shown : gallery.Controls()) {
        written &= writePng(*shown.host, folder + "/" + QString::fromStdString(shown.name) + ".png");
    }
    const std::pair<int, const char*> schemes[] = {
        {gcpCustom, "custom"}, {gcpGrey, "grey"}, {gcpStrawberries, "strawberries"}, {gcpMarine, "marine"}};
    for (const auto& [scheme, name] : schemes) {
        gallery.UseScheme(scheme);
        QApplication::processEvents();
        written &= writePng(gallery, folder + "/gallery-" + name + ".png");
    }
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QString pngFolder;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--png") {
            pngFolder = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    if (!pngFolder.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const std::string library = (QCoreApplication::applicationDirPath() + "/krWidgets3.so").toStdString();
    if (Failed(ComHost::RegisterServer(library))) {
        std::fprintf(stderr, "cannot register %s\n", library.c_str());
        return 2;
    }
    try {
        Gallery gallery;
        gallery.setWindowTitle("krWidgets3 gallery");
        gallery.show();
        if (!pngFolder.isEmpty()) {
            QApplication::processEvents();
            return writeGallery(gallery, pngFolder);
        }
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
