// The gallery of krWidgets3: every control built so far, created by ProgID from the library beside this
// program, in one window with a colour-scheme chooser. Run by hand: krwidgets3_gallery
// With --png <folder> it shows nothing: it writes one PNG per control, one of the whole window per colour
// scheme and one of each profile dialog into the folder, and ends with 0 when every control was created and
// every file written.

#include "platform/com/ComHost.h"
#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/utility/cRegistryUtility.h"
#include "widgets/cWidgetFrame.h"
#include "widgets/krWidgets3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace krWidgets3;

namespace {

// Shows hosted controls in one window for a person to try, or pictures them into PNG files. main
// registers the control library first, because the Gallery constructor creates its controls from
// it by ProgID. The add helpers create, set up and place a control, and nearly all of them append
// its host to m_controls, whose order matters because some lines reach back into it by position.
// In picture mode writeGallery walks that list, steps the animated GIF, drives the wizard and the
// profile dialogs from code, and last grabs the window under four schemes. A failed picture does
// not stop most of the later ones, but it shows in the exit code.
const char* const kSchemeNames[] = {"Custom", "Grey",       "Blue",     "Strawberries",
                                    "Banana", "Green leaf", "Oatmeal",  "Chocolate",
                                    "Marine", "Gun metal",  "Tavona v2"};

// Must stay the colour that notePicture fills its ground with, or the ground would show. Red and
// blue are both full, so the number is the same whichever of them is in the low byte.
constexpr int32_t kMagenta = 0xFF00FF;

// A small note picture on a magenta key, drawn here so the gallery needs no files.
ComPtr<_StdPicture> notePicture() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0x00, 0xFF));
    QPainter painter(&image);
    // With no pen a shape covers just its fill, so the stem drawn at 13, 4 is 3 x 21 pixels.
    // QPainter leaves antialiasing off by default, so no edge pixel is blended with magenta and
    // missed by the mask.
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

// A small animated GIF built here: a quarter that turns round a 32 x 32 square in four frames of 100 ms.
// Its codes are written without compression (a clear code before each pixel keeps them 3 bits wide).
std::vector<uint8_t> turningQuarterGif() {
    constexpr int side = 32;
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', side, 0, side, 0, 0x81, 0, 0,
                                255, 255, 255, 200, 40, 40, 40, 160, 40, 40, 40, 200};
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    gif.insert(gif.end(), std::begin(loop), std::end(loop));
    for (int frame = 0; frame < 4; ++frame) {
        const uint8_t control[] = {0x21, 0xF9, 4, 1 << 2, 10, 0, 0, 0};
        gif.insert(gif.end(), std::begin(control), std::end(control));
        const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, side, 0, side, 0, 0, 2};
        gif.insert(gif.end(), std::begin(descriptor), std::end(descriptor));
        std::vector<uint8_t> data;
        uint32_t bits = 0;
        int count = 0;
        // Packs 3-bit codes from the low bit up and moves out whole bytes. Codes 4, 1, 4 make 4 +
        // (1 << 3) + (4 << 6) = 268 in 9 bits: byte 0x0C goes out and one bit, a 1, waits for the
        // next code.
        auto put = [&](int code) {
            bits |= static_cast<uint32_t>(code) << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<uint8_t>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int quarter = (y < side / 2 ? 0 : 2) + ((x < side / 2) == (y < side / 2) ? 0 : 1);
                const int turned[] = {0, 1, 3, 2};
                put(4);
                // The lit quarter takes colour index 1 + frame % 3, so frames 0 to 3 use 1, 2, 3
                // and 1 again; the other three quarters stay at index 0.
                put(turned[quarter] == frame ? 1 + frame % 3 : 0);
            }
        }
        // Code 5, one above the clear code, ends the picture. With two codes for each of 1024
        // pixels that makes 2049 codes or 6147 bits: 768 whole bytes and 3 bits over, which the
        // flush below puts into a last byte.
        put(5);
        if (count > 0) {
            data.push_back(static_cast<uint8_t>(bits & 0xFF));
        }
        // GIF data goes in blocks whose length is a single byte, so none may pass 255. The 769
        // bytes of a frame become blocks of 255, 255, 255 and 4, and the zero length after the
        // loop ends the series.
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            gif.push_back(static_cast<uint8_t>(n));
            gif.insert(gif.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        }
        gif.push_back(0);
    }
    gif.push_back(0x3B);
    return gif;
}

// A control on show. The name becomes the PNG's file name, so it must be unique, or a later
// picture would overwrite an earlier one. The struct does not own the host; Gallery's destructor
// deletes it.
struct Shown {
    std::string name;
    cControlHostWidget* host;
};

// The wizard in a dialog of its own, as a host builds one: one page of the host's between welcome and finish.
class WizardDialog : public QDialog {
public:
    // The order matters: the control gets its defaults before anything is set on it, the page is
    // added and Finished is connected before StartWizard, and the dialog takes its fixed size from
    // the host at the end, since it has no layout of its own.
    explicit WizardDialog(QWidget* parent) : QDialog(parent) {
        setWindowTitle("uWizard");
        m_host = new cControlHostWidget(ComHost::CreateObject(WizardProgId), this);
        m_host->InitProperties();
        m_wizard = m_host->Object().query<_uWizard>();
        m_wizard->LetFinishSubHeadline("The station is set up. Click Finish to start broadcasting.");

        auto* frame = new QWidget(this);
        // Whole-number division gives a frame of 477 x 200 pixels.
        frame->resize(7155 / 15, 3000 / 15);
        auto* grid = new QGridLayout(frame);
        grid->addWidget(new QLabel("Station name:", frame), 0, 0);
        grid->addWidget(new QLineEdit("Radio Korrin", frame), 0, 1);
        grid->addWidget(new QLabel("Studio:", frame), 1, 0);
        grid->addWidget(new QLineEdit("Studio 1", frame), 1, 1);
        // The empty third row takes the spare height, so the two fields stay together at the top.
        grid->setRowStretch(2, 1);
        m_page = CreateObject<_cWizardPage>(WizardPageProgId);
        m_page->SetPageFrame(MakeObject<cWidgetFrame>(frame));
        m_page->LetHeadline("Your station");
        m_page->LetSubHeadline("The name listeners hear.");
        m_wizard->AddPage(m_page);
        // The welcome page offers to be skipped next time; the choice is kept in the registry store.
        m_wizard->LetSkipIntroRegKey("SOFTWARE\\Korrin\\Gallery\\Wizard");
        // done hides the dialog and ends exec if it is running. The early flag makes the result
        // Rejected; otherwise it is Accepted. writeGallery relies on this closing when it checks
        // that the dialog is no longer visible.
        m_finished = m_wizard->Events().Finished.Connect([this](bool& early) { done(early ? Rejected : Accepted); });
        m_wizard->StartWizard();
        setFixedSize(m_host->size());
    }

    _uWizard& Wizard() { return *m_wizard; }

private:
    cControlHostWidget* m_host = nullptr;
    ComPtr<_uWizard> m_wizard;
    ComPtr<_cWizardPage> m_page;
    // Declared last, so it is destroyed first, before the page and wizard references. The host
    // widget is a child of the dialog and goes after all of these members, in the base class's
    // destructor.
    EventConnection m_finished;
};

// Holds the window, the renderer that the scheme chooser acts on, and the list of hosts. The
// constructor does all the building, and writeGallery then needs only the three public accessors.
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
        // The chooser's index goes to the renderer unchanged, so kSchemeNames must stay in the
        // order of the preset numbers. The connection is made after the names are added because
        // the first item added to an empty combo box changes the current index, and that would
        // already apply a preset.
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
            // addPanel runs the setup before it returns, so the captured reference to options is
            // still good when the caption is read.
            addPanel("uPanel3-option-" + std::to_string(i + 1), grid, 2, i, [&, i](_uPanel3& p) {
                p.LetStyle(p3sOption);
                p.LetCaption(options[i]);
            });
        }
        // Index 3 is the first option: the plain panel, push button and check box took 0 to 2. A
        // control added ahead of them would shift this index and the one used for the push
        // button's Click below.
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

        // Kept for later: the auto-play events and the push button also add their messages to this
        // bar, while the caution and critical bars get one message each and are left alone.
        const auto bar = addStatus("uStatus-normal", grid, 7);
        tyStatusMessage ready{1, "Ready: click the push button for a message"};
        bar->AddStatusMessage(ready);
        const auto caution = addStatus("uStatus-caution", grid, 8);
        tyStatusMessage low{2, "Disk space is low", false, false, cmtCaution};
        caution->AddStatusMessage(low);
        const auto critical = addStatus("uStatus-critical", grid, 9);
        tyStatusMessage lost{3, "Connection to the playout system lost", false, false, cmtCritical};
        critical->AddStatusMessage(lost);

        // The tab strip on each of its four edges, and the split panel.
        const std::pair<enTabStripOrientation, const char*> edges[] = {
            {tsoLeft, "left"}, {tsoRight, "right"}, {tsoTop, "top"}, {tsoBottom, "bottom"}};
        for (int i = 0; i < 4; ++i) {
            // True for the left and right edges, which get a tall 90 x 200 strip; top and bottom
            // get a wide 300 x 90 one. This holds as long as tsoTop and tsoBottom are numbered
            // above tsoRight. The grid cells run 10,0 then 10,1 then 11,0 then 11,1.
            const bool across = edges[i].first <= tsoRight;
            addTabStrip(std::string("uTabStrip3-") + edges[i].second, grid, 10 + i / 2, i % 2, edges[i].first,
                        across ? 90 : 300, across ? 200 : 90);
        }
        addSplitPanel("uSplitPanel-panel", grid, 12);

        // The clock strip and its auto-play item.
        addClockStrip("uClockStrip-clock", grid, 13, [](_uClockStrip& s) {
            s.LetCaption("Studio 1: Breakfast");
            s.LetClockDisplayCaption(cdsDate);
        });
        addClockStrip("uClockStrip-countdown", grid, 14, [](_uClockStrip& s) {
            s.LetCaption("Countdown to the hour");
            s.LetDisplayTopEdge(false);
            s.LetClockDisplayMode(cdmCountDown);
        });
        // Created before the strip, whose setup hands it over with SetAutoPlay. Its item is set
        // after that, so the strip is told to update its display once more.
        m_autoPlay = CreateObject<_cAutoPlay>(AutoPlayProgId);
        addClockStrip("uClockStrip-autoplay", grid, 15, [this](_uClockStrip& s) {
            s.LetCaption("Auto-play to the hour");
            s.SetAutoPlay(m_autoPlay);
            s.LetClockDisplayCaption(cdsAutoPlay);
            s.LetClockDisplayMode(cdmAutoPlay);
        });
        m_autoPlay->SetItem("NEWS-01", "News on the hour", 120);
        m_controls.back().host->Object().query<_uClockStrip>()->UpdateDisplay();
        // The host checks its item, as a playout host does, and says what came in the status bar.
        auto* check = new QTimer(this);
        // Four checks a second. The timer is a child of the gallery, so it ends with the window.
        connect(check, &QTimer::timeout, this, [this] { m_autoPlay->Check(); });
        check->start(250);
        for (auto* event : {&m_autoPlay->Events().Cue, &m_autoPlay->Events().NearEnd, &m_autoPlay->Events().Play}) {
            // The event's address tells which of the three it is. The handler copies this pointer,
            // which stays valid because it points to a string literal, and it copies bar as well,
            // so neither depends on the constructor's locals.
            const char* name = event == &m_autoPlay->Events().Cue       ? "Cue"
                               : event == &m_autoPlay->Events().NearEnd ? "Near end"
                                                                        : "Play";
            m_connections.push_back(event->Connect([bar, name](std::string& reference) {
                tyStatusMessage message{5, std::string(name) + ": " + reference, true};
                bar->AddStatusMessage(message);
            }));
        }

        // The date-range picker sizes itself (wider than asked, taller while its calendar is open), so each
        // sits in a box of its own rather than in a layout cell.
        addDateRange("uDateRange-closed", grid, 16, 0, 300, [](_uDateRange& picker, QWidget&) {
            picker.SetEarliestDate({36892, 0});
            tyDateTime start{38421, 9 * 3600};
            picker.SetStartDate(start);
        });
        addDateRange("uDateRange-disabled", grid, 16, 2, 280, [](_uDateRange& picker, QWidget&) {
            picker.LetCaption("Disabled range:");
            picker.LetEnabled(false);
        });
        addDateRange("uDateRange-open", grid, 17, 0, 300, [](_uDateRange& picker, QWidget& host) {
            picker.LetBackColour(0xE0F0FF);
            picker.LetForeColour(0x800000);
            // Clicks the button inside the picker, found by its object name, as a user would. If
            // there is no such child the picker is left closed and nothing is reported.
            if (auto* to = host.findChild<QAbstractButton*>("chkEndDate")) {
                to->click();
            }
        });
        addAnimatedGif(grid);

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
        // Default is set on the host's extender, not on the button's own interface, so the button
        // is refreshed afterwards to draw itself with it. back() is the button added just above;
        // another control added in between would get the setting instead.
        m_controls.back().host->Extender()->Default = true;
        m_controls.back().host->Object().query<_uHoverButton>()->Refresh();

        // The wizard is a dialog's size: it opens in a window of its own.
        auto* openWizard = new QPushButton("Wizard...", this);
        grid->addWidget(openWizard, 23, 0);
        connect(openWizard, &QPushButton::clicked, this, [this] {
            // A new dialog for each click, so the wizard starts afresh. exec blocks until the
            // Finished handler calls done or the user closes the window.
            WizardDialog dialog(this);
            dialog.exec();
        });

        // The push button adds a message that a click on the bar dismisses.
        m_connections.push_back(m_controls[1].host->Object().query<_uPanel3>()->Events().Click.Connect([bar] {
            tyStatusMessage pressed{4, "The button was pressed: click here to dismiss", false, true};
            bar->AddStatusMessage(pressed);
        }));
    }

    ~Gallery() override {
        // Disconnected first, so that no handler can run while the controls are being taken down.
        m_connections.clear();
        // The hosts let go of their controls before the service, so the scheme lives as long as they do.
        for (auto& shown : m_controls) {
            // Deleting a child widget also takes it off its parent's list, so Qt does not delete
            // it a second time. Left to QWidget's destructor, these hosts would go only after the
            // members, the service and renderer references among them.
            delete shown.host;
        }
    }

    // Goes through the chooser, so that the window shows the scheme's name and the connected
    // handler changes the renderer. The handler has run when this returns; choosing the index that
    // is already current does nothing.
    void UseScheme(int index) { m_schemes->setCurrentIndex(index); }
    cControlHostWidget* AnimatedGif() const { return m_animatedGif; }
    const std::vector<Shown>& Controls() const { return m_controls; }

private:
    // InitProperties comes before the setup, so the setup's choices are laid over the defaults and
    // not overwritten by them. The setup receives the control's own interface; the host stays with
    // the helper, which places and records it.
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
        // An empty property bag takes the place of InitProperties here: the button goes through
        // its loading path with no saved values, and the setup changes it afterwards.
        host->ReadProperties({});
        host->setFixedSize(width, height);
        setup(*host->Object().query<_uHoverButton>());
        grid->addWidget(host, row, column);
        m_controls.push_back({name, host});
    }

    // Returns the control's interface, because messages are added after the bar is in place. The
    // bar spans the grid's three columns.
    ComPtr<_uStatus> addStatus(const std::string& name, QGridLayout* grid, int row) {
        auto* host = new cControlHostWidget(ComHost::CreateObject(StatusProgId), this);
        host->InitProperties();
        host->setFixedSize(400, 30);
        grid->addWidget(host, row, 0, 1, 3);
        m_controls.push_back({name, host});
        return host->Object().query<_uStatus>();
    }

    void addTabStrip(const std::string& name, QGridLayout* grid, int row, int column,
                     enTabStripOrientation orientation, int width, int height) {
        auto* host = new cControlHostWidget(ComHost::CreateObject(TabStrip3ProgId), this);
        host->InitProperties();
        host->setFixedSize(width, height);
        const auto strip = host->Object().query<_uTabStrip3>();
        strip->LetTabOrientation(orientation);
        // The count comes first, so that tabs 1 to 3 exist before they are given captions and one
        // is selected. Tabs are numbered from 1.
        strip->LetTabs(3);
        strip->LetTabCaption(1, "Log");
        strip->LetTabCaption(2, "Voice");
        strip->LetTabCaption(3, "Files");
        strip->LetSelectedTab(2);
        grid->addWidget(host, row, column);
        m_controls.push_back({name, host});
    }

    void addSplitPanel(const std::string& name, QGridLayout* grid, int row) {
        auto* host = new cControlHostWidget(ComHost::CreateObject(SplitPanelProgId), this);
        // As a form saved it: the separator's place in pixels.
        cPropertyBag layout;
        // The place has to be in the bag before ReadProperties, which is the only way it reaches
        // the control here.
        layout.WriteProperty("SeparatorPosition", int32_t{150});
        host->ReadProperties(layout);
        host->setFixedSize(400, 120);
        grid->addWidget(host, row, 0, 1, 3);
        m_controls.push_back({name, host});
    }

    // The clock strip and its auto-play item.
    template <typename Setup> void addClockStrip(const std::string& name, QGridLayout* grid, int row, Setup setup) {
        auto* host = new cControlHostWidget(ComHost::CreateObject(ClockStripProgId), this);
        host->InitProperties();
        host->setFixedSize(520, 60);
        setup(*host->Object().query<_uClockStrip>());
        grid->addWidget(host, row, 0, 1, 3);
        m_controls.push_back({name, host});
    }

    // Shared by the third clock strip, the timer that checks it and the event handlers that report
    // to the status bar.
    ComPtr<_cAutoPlay> m_autoPlay;

    template <typename Setup>
    void addDateRange(const std::string& name, QGridLayout* grid, int row, int column, int width, Setup setup) {
        auto* box = new QWidget(this);
        // For a width of 300 the box is 310 wide and 3120 / 15 + 4 = 212 high. The host starts at
        // a height of 71 and is resized, not fixed, so it can grow inside the box when the
        // calendar opens.
        box->setFixedSize(width + 10, 3120 / 15 + 4);
        auto* host = new cControlHostWidget(ComHost::CreateObject(DateRangeProgId), box);
        host->InitProperties();
        host->resize(width, 71);
        // The setup gets the host widget too, because one of the pickers has to find a button
        // among its children.
        setup(*host->Object().query<_uDateRange>(), *host);
        grid->addWidget(box, row, column, 1, 2, Qt::AlignLeft | Qt::AlignTop);
        m_controls.push_back({name, host});
    }

    // The animated GIF display, loaded as a form loads it: its GIF bytes from a property bag, scaled to 64 x 64.
    void addAnimatedGif(QGridLayout* grid) {
        // Kept in its own member and not in m_controls, because it is pictured once per frame by
        // stepAnimatedGif and not once like the others.
        m_animatedGif = new cControlHostWidget(ComHost::CreateObject(AnimatedGifProgId), this);
        m_animatedGif->setFixedSize(64, 64);
        cPropertyBag form;
        form.WriteProperty("GIF", PropertyBytes(turningQuarterGif()));
        form.WriteProperty("Delay", int32_t{100});
        m_animatedGif->ReadProperties(form);
        grid->addWidget(m_animatedGif, 5, 0);
    }

    cControlHostWidget* m_animatedGif = nullptr;
    ComPtr<_cGraRendSvc> m_service;
    ComPtr<_cGraphicsRenderer> m_renderer;
    QComboBox* m_schemes = nullptr;
    std::vector<Shown> m_controls;
    std::vector<EventConnection> m_connections;
};

bool writePng(QWidget& widget, const QString& path) {
    // grab renders the widget itself, so this works without a visible screen. A failure is
    // reported and returned, which lets the callers note it and go on.
    if (!widget.grab().toImage().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The hosted animated GIF steps through its frames on its own timer: a picture of each frame it shows.
bool stepAnimatedGif(cControlHostWidget& host, const QString& folder) {
    const auto gif = host.Object().query<_uAnimatedGif>();
    std::vector<int32_t> shown;
    // The handler just notes the frame number; the picture is taken in the loop below, outside the
    // control's event. The connection is declared after the list it writes to, so it is destroyed
    // before it.
    auto connection = gif->Events().FrameChanged.Connect([&shown](int32_t k) { shown.push_back(k); });
    QElapsedTimer clock;
    clock.start();
    bool written = true;
    std::vector<int32_t> pictured;
    // Four frames of 100 ms need roughly 400 ms, so three seconds leave room for several rounds on
    // a slow machine.
    while (clock.elapsed() < 3000 && pictured.size() < 4) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Only the latest frame can be pictured, as the control has moved on from earlier ones. If
        // 1 and 2 both arrive in one pass, 2 is written now and 1 has to wait for the next round.
        // Frames already pictured are skipped.
        if (!shown.empty() && std::find(pictured.begin(), pictured.end(), shown.back()) == pictured.end()) {
            pictured.push_back(shown.back());
            written &= writePng(host, folder + QString("/uAnimatedGif-frame%1.png").arg(shown.back()));
        }
    }
    if (pictured.size() < 4) {
        std::fprintf(stderr, "the animated GIF showed %zu of its four frames\n", pictured.size());
        return false;
    }
    return written;
}

// Runs the action on the library's dialog of that name once it shows, from inside its modal loop.
void whenShown(const char* name, std::function<void(QDialog&)> action) {
    // A modal call does not return until its dialog closes, so the caller arms this timer first
    // and the dialog's own event loop then fires it, looking every 10 ms. The timer has no parent
    // and deletes itself once the dialog is found.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, name, action] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog && window->objectName() == name && window->isVisible()) {
                timer->deleteLater();
                // Stopped before the action, because the action may process events and would
                // otherwise be started again by the next tick. The deletion asked for above waits
                // for the event loop, so the captured action still exists while it runs.
                timer->stop();
                action(*dialog);
                return;
            }
        }
    });
    timer->start(10);
}

// The profile chooser and manager over six profiles of the gallery's own registry store: icons of every
// kind, and descriptions short and long.
bool writeProfileDialogs(const QString& folder) {
    const std::string profiles = "SOFTWARE\\Korrin\\Profiles";
    const std::pair<const char*, const char*> described[] = {
        {"Profile1", "Standard Profile"},
        {"Studio2", "Studio 2"},
        {"LateShow", "The late show: phone-ins, requests and the overnight news bulletins"},
        {"Network", "Shared network studio"},
        {"Production", "Production"},
        {"Weekend", "Weekend"}};
    for (const auto& [name, description] : described) {
        RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profiles + "\\" + name, "ProfileDescription", description);
    }
    // Network and Production also get a database setting; the other four profiles have a
    // description alone.
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profiles + "\\Network", "DatabasePath", "\\\\studio\\tavona");
    RegistryUtility.WriteString(HKEY_LOCAL_MACHINE, profiles + "\\Production", "DatabaseConnect",
                                "DRIVER={SQL Server};SERVER=production");
    const auto object = CreateObject<_cProfiles>(ProfilesProgId);
    object->LetMultipleProfilesEnabled(true);
    object->LetProfileName("LateShow");
    bool written = false;
    for (const char* name : {"frmProfiles", "frmProfileManagement"}) {
        // Armed before the modal call below, which blocks until reject closes the dialog. That is
        // why written can be captured by reference and read straight after the call. The name must
        // equal the dialog's object name.
        whenShown(name, [&written, folder, name](QDialog& dialog) {
            QApplication::processEvents();
            written = writePng(dialog, folder + "/" + name + ".png");
            dialog.reject();
        });
        if (std::string(name) == "frmProfiles") {
            object->GetProfileName();
        } else {
            object->ManageProfiles();
        }
        // Still false if the picture failed or the action never ran. It is cleared again at the
        // end of the round, so the second dialog cannot pass on the first one's success.
        if (!written) {
            std::fprintf(stderr, "%s was not pictured\n", name);
            return false;
        }
        written = false;
    }
    return true;
}

// Returns 0 when everything was written and 1 otherwise. The results are gathered with &=, which,
// unlike &&, still makes the call after an earlier failure. The controls are pictured before the
// schemes are changed, so their PNGs show the scheme the window started with.
int writeGallery(Gallery& gallery, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    bool written = true;
    for (const Shown& shown : gallery.Controls()) {
        written &= writePng(*shown.host, folder + "/" + QString::fromStdString(shown.name) + ".png");
    }
    written &= stepAnimatedGif(*gallery.AnimatedGif(), folder);
    {
        WizardDialog wizard(&gallery);
        // Shown with show and not exec, so that the code here goes on and can turn the pages
        // itself.
        wizard.show();
        for (const char* page : {"welcome", "page", "finish"}) {
            QApplication::processEvents();
            written &= writePng(wizard, folder + "/uWizard-" + page + ".png");
            // Moves on after each picture: welcome to the host's page, that to the finish page,
            // and the third call finishes the wizard, which should have hidden the dialog by the
            // check below.
            wizard.Wizard().MoveNextPage();
        }
        if (wizard.isVisible()) {
            std::fprintf(stderr, "Finish did not end the wizard's dialog\n");
            written = false;
        }
    }
    written &= writeProfileDialogs(folder);
    const std::pair<int, const char*> schemes[] = {
        {gcpCustom, "custom"}, {gcpGrey, "grey"}, {gcpStrawberries, "strawberries"}, {gcpMarine, "marine"}};
    for (const auto& [scheme, name] : schemes) {
        // Works through the chooser, so each picture of the window also shows which scheme was
        // chosen.
        gallery.UseScheme(scheme);
        QApplication::processEvents();
        written &= writePng(gallery, folder + "/gallery-" + name + ".png");
    }
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QString pngFolder;
    // The bound leaves out the last argument, so --png without a folder after it is ignored and
    // the window opens as usual. If --png is given twice, the later folder counts.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--png") {
            pngFolder = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    // Has to be set before the QApplication is constructed, since that is when Qt picks its
    // platform plugin. A platform already chosen in the environment is kept.
    if (!pngFolder.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The pictures' profiles go into a registry store of their own, never the user's.
    if (!pngFolder.isEmpty() && qEnvironmentVariableIsEmpty("TAVONA_REGISTRY_DIR")) {
        qputenv("TAVONA_REGISTRY_DIR", (pngFolder + "/registry").toLocal8Bit());
    }
    QApplication app(argc, argv);
    // applicationDirPath needs the QApplication, so the path is worked out after it.
    const std::string library = (QCoreApplication::applicationDirPath() + "/krWidgets3.so").toStdString();
    // Comes before the Gallery, whose constructor already creates controls by ProgID. Exit code 2
    // means that the gallery could not run, against 1 for a picture that failed.
    if (Failed(ComHost::RegisterServer(library))) {
        std::fprintf(stderr, "cannot register %s\n", library.c_str());
        return 2;
    }
    try {
        // Declared after the application object, so the widgets are gone before it is destroyed.
        Gallery gallery;
        gallery.setWindowTitle("krWidgets3 gallery");
        gallery.show();
        if (!pngFolder.isEmpty()) {
            // Lets the window lay itself out and paint before the first picture is taken.
            QApplication::processEvents();
            return writeGallery(gallery, pngFolder);
        }
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
