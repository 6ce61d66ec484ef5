#include "widgets/dialogs/cWizardView.h"

#include "platform/controlhost/cControlHostWidget.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/utility/QtColour.h"
#include "platform/utility/Twips.h"
#include "widgets/dialogs/Mirrored.h"
#include "widgets/dialogs/uWizard.h"
#include "widgets/hoverbutton/uHoverButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

namespace krWidgets3 {

namespace {

constexpr int32_t kWindowBackground = static_cast<int32_t>(0x80000005);
constexpr int32_t kWindowText = static_cast<int32_t>(0x80000008);
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000F);
// Where the headline band's two lines start, twips from its top.
constexpr double kHeadlineLinesTop = 825;

int px(double twips) {
    return static_cast<int>(twips / kTwipsPerPixel);
}

// Right to left a part stands at its mirrored place in its parent, which is laid out before it.
void mirror(QWidget* widget) {
    widget->setGeometry(Mirrored(widget->parentWidget(), widget->geometry()));
}

void place(QWidget* widget, const uWizard::Box& box) {
    widget->setGeometry(px(box.Left), px(box.Top), px(box.Width), px(box.Height));
    mirror(widget);
}

// A picture box or frame of the wizard: its own background, and the band's lines drawn over it.
class cBand : public QWidget {
public:
    struct Line {
        double Y;
        int32_t Colour;
    };

    cBand(QWidget* parent, int32_t back, std::vector<Line> lines = {}) : QWidget(parent), m_lines(std::move(lines)) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QtColour(back));
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::WindowText, QtColour(kWindowText));
        }
        setPalette(palette);
    }

    void SetLineEnd(double x2) {
        if (x2 != m_x2) {
            m_x2 = x2;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_lines.empty()) {
            return;
        }
        QPainter painter(this);
        for (const Line& line : m_lines) {
            painter.setPen(QtColour(line.Colour));
            const int y = px(line.Y);
            painter.drawLine(0, y, px(m_x2), y);
        }
    }

private:
    std::vector<Line> m_lines;
    double m_x2 = 7155;
};

// The skip box: the user sets it or clears it; greyed only when the stored value says so.
class cSkipBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// A label of the wizard, its text at the reading start of the window's direction (the right, right to left)
// whatever the text's own direction, so that a page's headline and the text under it stand on one side. A
// label of one line ends a text too long for it with "..." rather than cutting it off; its text stays whole.
class cWizardLabel : public QLabel {
public:
    cWizardLabel(QWidget* parent, bool wrap) : QLabel(parent), m_wrap(wrap) {
        setTextFormat(Qt::PlainText);
        setWordWrap(wrap);
        alignToDirection();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange) {
            alignToDirection();
        }
        QLabel::changeEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        if (m_wrap) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QRect room = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }

private:
    // QLabel would align a text by its own direction: an English text on the left of a right-to-left page.
    void alignToDirection() {
        setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignAbsolute |
                     Qt::AlignTop);
    }

    bool m_wrap;
};

QLabel* label(QWidget* parent, const char* name, const QFont* font, bool wrap) {
    auto* result = new cWizardLabel(parent, wrap);
    result->setObjectName(name);
    if (font) {
        result->setFont(*font);
    }
    return result;
}

// An image control: its picture scaled to fit it with its aspect kept, from the top left corner (a side
// banner stays at the page's edge and top), drawn the same whether its frame takes input or not.
class cImage : public QWidget {
public:
    cImage(QWidget* parent, const char* name) : QWidget(parent) { setObjectName(name); }

    // A metafile is never drawn.
    void Show(const ComPtr<_StdPicture>& picture) {
        if (m_picture.get() == picture.get()) {
            return;
        }
        m_picture = picture;
        m_image = !picture || picture->Type() == vbPicTypeMetafile ? QImage() : picture->Pixels().ToQImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull()) {
            return;
        }
        const QRect target =
            QStyle::visualRect(layoutDirection(), rect(),
                               QRect(QPoint(0, 0), m_image.size().scaled(size(), Qt::KeepAspectRatio)));
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    // Held, so that a new picture at a freed one's address is still seen as new.
    ComPtr<_StdPicture> m_picture;
    QImage m_image;
};

QFont tahoma(double points, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void setText(QLabel* target, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (target->text() != value) {
        target->setText(value);
    }
}

} // namespace

// A navigation button's container: the wizard is the button's form.
class cWizardView::ButtonHostWidget : public cControlHostWidget {
public:
    ButtonHostWidget(cWizardView& view, const ComPtr<IUnknown>& object, QWidget* parent)
        : cControlHostWidget(object, parent), m_view(view) {}

    std::vector<cDrawnControl*> FormControls() override {
        std::vector<cDrawnControl*> controls;
        for (const NavButtonParts& button : m_view.m_buttons) {
            if (button.host) {
                controls.push_back(&button.host->Control());
            }
        }
        return controls;
    }

    bool ActiveControlIsButton() override {
        QWidget* focus = QApplication::focusWidget();
        return focus && std::any_of(m_view.m_buttons.begin(), m_view.m_buttons.end(),
                                    [focus](const NavButtonParts& button) { return button.host == focus; });
    }

private:
    cWizardView& m_view;
};

cWizardView::cWizardView(uWizard& wizard, QWidget* host) : m_wizard(wizard), m_host(host) {
    auto* headline = new cBand(host, kWindowBackground, {{kHeadlineLinesTop, 0x808080}, {840, 0xFFFFFF}});
    m_picHeadline = headline;
    m_picHeadline->setObjectName("picHeadline");
    const QFont bold = tahoma(8.25, true);
    m_lblCurrentHeadline = label(m_picHeadline, "lblCurrentHeadline", &bold, false);
    m_lblCurrentSubHeadline = label(m_picHeadline, "lblCurrentSubHeadline", nullptr, false);
    // It takes the host's font, whose line height its box follows.
    m_lblCurrentSubHeadline->installEventFilter(this);
    // Right to left every part takes its mirrored place.
    host->installEventFilter(this);
    m_imgPageIcon = new cImage(m_picHeadline, "imgPageIcon");

    m_picNav = new cBand(host, kButtonFace, {{0, 0x808080}, {15, 0xFFFFFF}});
    m_picNav->setObjectName("picNav");
    makeButton(cmdHelp, "cmdHelp", "Help", 120, 1200, true);
    makeButton(cmdBack, "cmdBack", "< &Back", 3300, 1200, true);
    makeButton(cmdNext, "cmdNext", "&Next >", 4560, 1200, false);
    makeButton(cmdCancel, "cmdCancel", "&Cancel", 5880, 1195, false);

    const QFont large = tahoma(14.25, false);
    auto* first = new cBand(host, kWindowBackground);
    first->setObjectName("fraFirstFrame");
    m_frames[fraFirstFrame] = first;
    m_imgStart = new cImage(first, "imgStart");
    // The welcome and finish headlines are one line each, as the band's: their boxes are a line high.
    m_lblCapIntroduction = label(first, "lblCapIntroduction", &large, false);
    m_lblIntroduction = label(first, "lblIntroduction", nullptr, true);
    m_chkSkipIntro = new cSkipBox(QStringLiteral("&Skip this page the next time the Wizard is started"), first);
    m_chkSkipIntro->setObjectName("chkSkipIntro");
    connect(m_chkSkipIntro, &QCheckBox::clicked, this, [this] {
        if (!m_syncing) {
            const Qt::CheckState state = m_chkSkipIntro->checkState();
            m_wizard.ClickSkipIntro(state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0);
        }
    });

    auto* last = new cBand(host, kWindowBackground);
    last->setObjectName("fraLastFrame");
    m_frames[fraLastFrame] = last;
    m_imgFinish = new cImage(last, "imgFinish");
    m_lblFinishedCap = label(last, "lblFinishedCap", &large, false);
    m_lblFinishedDesc = label(last, "lblFinishedDesc", nullptr, true);
    // Takes no input; its labels still read as on the welcome page.
    last->setEnabled(false);

    for (QWidget* part : {m_picHeadline, m_picNav, m_frames[0], m_frames[1]}) {
        m_parts.emplace_back(part);
    }
}

void cWizardView::makeButton(Button which, const char* name, const std::string& caption, double left,
                             double width, bool noMargin) {
    // Loaded as a form loads its controls: the wizard's design settings from a property bag.
    cPropertyBag design;
    design.WriteProperty("Caption", caption);
    design.WriteProperty("BorderStyle", int32_t{hcsThickBorder});
    design.WriteProperty("Popup", false);
    design.WriteProperty("AlignPicH", int32_t{hcaCentre});
    design.WriteProperty("AlignTextH", int32_t{hcaCentre});
    design.WriteProperty("TextSpacing", int32_t{0});
    design.WriteProperty("HighlightTextColour", int32_t{0});
    design.WriteProperty("XPThemed", true);
    TextFont font;
    font.Name = "Arial";
    font.Size = 8.25;
    design.WriteProperty("Font", font);
    if (noMargin) {
        design.WriteProperty("Margin", int32_t{0});
    }
    const ComPtr<uHoverButton> object = MakeObject<uHoverButton>();
    auto* host = new ButtonHostWidget(*this, object.query<IUnknown>(), m_picNav);
    host->setObjectName(name);
    host->Extender()->Name = name;
    host->ReadProperties(design);
    host->Extender()->Move(left, 120, width, 375);
    m_buttons[which] = {host, object};
    m_connections.push_back(object->Events().Click.Connect([this, which] {
        switch (which) {
        case cmdHelp:
            m_wizard.ClickHelp();
            break;
        case cmdBack:
            m_wizard.ClickBack();
            break;
        case cmdNext:
            m_wizard.ClickNext();
            break;
        case cmdCancel:
            m_wizard.ClickCancel();
            break;
        }
    }));
}

cWizardView::~cWizardView() {
    m_connections.clear();
    // The parts go with the view: the wizard may leave a host widget that lives on.
    for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it) {
        delete it->data();
    }
}

void cWizardView::Sync() {
    if (!m_host || m_syncing) {
        return;
    }
    m_syncing = true;
    const uWizard::Places& p = m_wizard.Place();

    place(m_picHeadline, p.picHeadline);
    static_cast<cBand*>(m_picHeadline)->SetLineEnd(p.lineTopX2);
    m_picHeadline->setVisible(m_wizard.HeadlineVisible());
    place(m_lblCurrentHeadline, p.lblCurrentHeadline);
    place(m_lblCurrentSubHeadline, p.lblCurrentSubHeadline);
    // Its box is a line of the design font high; a larger host font's line takes more, down to the band's
    // lines.
    const int lineHeight = std::min(m_lblCurrentSubHeadline->fontMetrics().height(),
                                    px(kHeadlineLinesTop) - m_lblCurrentSubHeadline->y());
    if (lineHeight > m_lblCurrentSubHeadline->height()) {
        m_lblCurrentSubHeadline->resize(m_lblCurrentSubHeadline->width(), lineHeight);
    }
    place(m_imgPageIcon, p.imgPageIcon);
    setText(m_lblCurrentHeadline, m_wizard.CurrentHeadline());
    setText(m_lblCurrentSubHeadline, m_wizard.CurrentSubHeadline());
    static_cast<cImage*>(m_imgPageIcon)->Show(m_wizard.ShownPageIcon());

    place(m_picNav, p.picNav);
    static_cast<cBand*>(m_picNav)->SetLineEnd(p.lineBottomX2);
    const uWizard::NavButton* states[] = {&m_wizard.CmdHelp(), &m_wizard.CmdBack(), &m_wizard.CmdNext(),
                                          &m_wizard.CmdCancel()};
    // A wizard its container disabled shows and takes its parts disabled, whatever its pages say of them.
    const bool wizardEnabled = m_wizard.Enabled();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const uWizard::NavButton& state = *states[i];
        const bool enabled = state.Enabled && wizardEnabled;
        cControlHostWidget* host = m_buttons[i].host;
        const ComPtr<_uHoverButton>& button = m_buttons[i].object;
        if (button->Caption() != state.Caption) {
            button->LetCaption(state.Caption);
        }
        cExtender* extender = host->Extender();
        const bool roleChanged = extender->Default != state.Default || extender->Cancel != state.Cancel;
        extender->Default = state.Default;
        extender->Cancel = state.Cancel;
        extender->Move(state.Left, 120, state.Width, 375);
        mirror(host);
        if (button->Enabled() != enabled) {
            button->LetEnabled(enabled);
        }
        host->setEnabled(enabled);
        host->setVisible(state.Visible);
        if (roleChanged) {
            button->Refresh();
        }
    }

    for (int which : {fraFirstFrame, fraLastFrame}) {
        const ComPtr<_WizardFrame> frame = which == fraFirstFrame ? m_wizard.FirstFrame() : m_wizard.LastFrame();
        m_frames[which]->setGeometry(px(frame->Left()), px(frame->Top()), px(frame->Width()), px(frame->Height()));
        mirror(m_frames[which]);
        m_frames[which]->setVisible(frame->Visible());
    }
    const uWizard::FrameTexts& texts = m_wizard.FrameCaptions();
    place(m_imgStart, p.imgStart);
    static_cast<cImage*>(m_imgStart)->Show(m_wizard.StartSideBanner());
    place(m_lblCapIntroduction, p.lblCapIntroduction);
    setText(m_lblCapIntroduction, texts.lblCapIntroduction);
    place(m_lblIntroduction, p.lblIntroduction);
    setText(m_lblIntroduction, texts.lblIntroduction);
    // The box was designed for narrower type: it widens to its caption as far as the labels' right margin.
    const int room = m_frames[fraFirstFrame]->width() - px(p.chkSkipIntro.Left + 120);
    const uWizard::Box& box = p.chkSkipIntro;
    m_chkSkipIntro->setGeometry(px(box.Left), px(box.Top),
                                std::max(px(box.Width), std::min(m_chkSkipIntro->sizeHint().width(), room)),
                                px(box.Height));
    mirror(m_chkSkipIntro);
    m_chkSkipIntro->setVisible(m_wizard.SkipIntroVisible());
    m_chkSkipIntro->setEnabled(wizardEnabled);
    const int32_t skip = m_wizard.SkipIntroValue();
    m_chkSkipIntro->setCheckState(skip == 1 ? Qt::Checked : skip == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    place(m_imgFinish, p.imgFinish);
    static_cast<cImage*>(m_imgFinish)->Show(m_wizard.FinishSideBanner());
    place(m_lblFinishedCap, p.lblFinishedCap);
    setText(m_lblFinishedCap, texts.lblFinishedCap);
    place(m_lblFinishedDesc, p.lblFinishedDesc);
    setText(m_lblFinishedDesc, texts.lblFinishedDesc);
    m_syncing = false;
}

bool cWizardView::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::FontChange && watched == m_lblCurrentSubHeadline) ||
        (event->type() == QEvent::LayoutDirectionChange && watched == m_host)) {
        Sync();
    }
    return false;
}

void cWizardView::Focus(const std::string& button) {
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].host->objectName().toStdString() == button) {
            m_buttons[i].host->setFocus(Qt::OtherFocusReason);
        }
    }
}

void cWizardView::Raise(Frame frame) {
    m_frames[frame]->raise();
}

bool cWizardView::Visible() const {
    return m_host && m_host->isVisible();
}

} // namespace krWidgets3
