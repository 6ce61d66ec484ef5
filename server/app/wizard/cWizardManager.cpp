/*
 * Runs a wizard inside one widget: built-in welcome and finish pages enclose the frames the host
 * registers, in one stack above shared Back, Next and Cancel buttons. The host registers its pages
 * and then calls StartWizard, which measures the pages in the stack and fixes one size. Forward
 * moves take their target from order(), backward ones follow m_linked. Both go through movePage,
 * where onLeavingPage can refuse the move and onPageShown reports it once showPage has switched
 * the page and reset the buttons. The end, by Finish or Cancel, is reported through onClosed.
 */
#include "server/app/wizard/cWizardManager.h"

#include "platform/utility/cRegistryUtility.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString toDisplay(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.remove(QLatin1Char('\r'));
    return shown;
}

QLabel* wrappedLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The picture down the left of the welcome and finish pages: our own, drawn to the page's height.
class SidePicture : public QWidget {
public:
    explicit SidePicture(QWidget* parent) : QWidget(parent) {
        setObjectName("picSide");
        setFixedWidth(kWidth);
    }
    static constexpr int kWidth = 128;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0.0, QColor(20, 38, 92));
        wash.setColorAt(1.0, QColor(70, 110, 200));
        p.fillRect(rect(), wash);
        // Sound waves rising from a point below the picture, and a level meter over them.
        const QPoint source(width() / 2, height() + height() / 6);
        for (int ring = 1; ring <= 8; ++ring) {
            p.setPen(QPen(QColor(255, 255, 255, std::max(20, 90 - ring * 9)), 2));
            const int r = ring * height() / 9;
            p.drawEllipse(source, r, r);
        }
        const int bars = 7;
        const int barWidth = width() / (bars * 2 + 1);
        const int levels[bars] = {30, 55, 80, 100, 70, 45, 25};
        for (int i = 0; i < bars; ++i) {
            // Dividing by 400 makes the full level a quarter of the height. In a 300-pixel picture
            // that bar is 75 high and spans 25 to 100.
            const int barHeight = levels[i] * height() / 400;
            const QRect bar(barWidth * (2 * i + 1), height() / 3 - barHeight, barWidth, barHeight);
            p.fillRect(bar, QColor(255, 255, 255, 170));
        }
    }
};

QFont scaledFont(const QFont& base, double points, bool bold) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The captions of the welcome and finish pages stand above the page's text as the classic frame's 14.25
// points stand above its 8.25: six points larger, whatever the host's font.
QFont captionFont(const QFont& base) {
    // A font sized in pixels has no point size: the classic body's.
    return scaledFont(base, (base.pointSizeF() > 0 ? base.pointSizeF() : 8.25) + 6, false);
}

} // namespace

cWizardManager::cWizardManager(QWidget* parent) : QWidget(parent) {
    setObjectName("ctlWizard");
    m_welcome.m_number = kWelcomePage;
    m_finish.m_number = kFinishPage;

    m_headlineBand = new QWidget(this);
    m_headlineBand->setAutoFillBackground(true);
    m_headlineBand->setBackgroundRole(QPalette::Base);
    m_headline = new QLabel(m_headlineBand);
    m_headline->setFont(scaledFont(font(), font().pointSizeF(), true));
    m_subHeadline = new QLabel(m_headlineBand);
    auto* band = new QVBoxLayout(m_headlineBand);
    band->setContentsMargins(36, 8, 12, 8);
    band->addWidget(m_headline);
    auto* sub = new QHBoxLayout;
    sub->setContentsMargins(16, 0, 0, 0);
    sub->addWidget(m_subHeadline);
    band->addLayout(sub);

    m_stack = new QStackedWidget(this);

    m_welcomeFrame = new QWidget(m_stack);
    m_welcomeFrame->setAutoFillBackground(true);
    m_welcomeFrame->setBackgroundRole(QPalette::Base);
    auto* introCaption = new QLabel(QStringLiteral("Introduction"), m_welcomeFrame);
    introCaption->setFont(captionFont(font()));
    m_welcomeText = wrappedLabel(m_welcomeFrame);
    m_skipIntro =
        new QCheckBox(QStringLiteral("&Skip this page the next time the Wizard is started"), m_welcomeFrame);
    auto* welcomeRow = new QHBoxLayout(m_welcomeFrame);
    welcomeRow->setContentsMargins(0, 0, 0, 0);
    welcomeRow->addWidget(new SidePicture(m_welcomeFrame));
    auto* welcome = new QVBoxLayout;
    welcomeRow->addLayout(welcome, 1);
    welcome->setContentsMargins(12, 8, 12, 8);
    welcome->addWidget(introCaption);
    welcome->addWidget(m_welcomeText, 1);
    welcome->addWidget(m_skipIntro);
    m_stack->addWidget(m_welcomeFrame);
    WelcomeText("An Introduction to Korrin Wizarding");
    QObject::connect(m_skipIntro, &QCheckBox::toggled, this, [this](bool checked) {
        // Saved as soon as the box is toggled, even if the wizard is cancelled later. Without a
        // registry key nothing is stored. StartWizard blocks this signal while it loads the value.
        if (!m_registryKey.empty()) {
            RegistryUtility.WriteDWORD(HKEY_LOCAL_MACHINE, m_registryKey, "SkipIntro", checked ? 1 : 0);
        }
    });

    m_finishFrame = new QWidget(m_stack);
    m_finishFrame->setAutoFillBackground(true);
    m_finishFrame->setBackgroundRole(QPalette::Base);
    m_finishHeadline = wrappedLabel(m_finishFrame);
    m_finishHeadline->setFont(captionFont(font()));
    m_finishText = wrappedLabel(m_finishFrame);
    auto* finishRow = new QHBoxLayout(m_finishFrame);
    finishRow->setContentsMargins(0, 0, 0, 0);
    finishRow->addWidget(new SidePicture(m_finishFrame));
    auto* finish = new QVBoxLayout;
    finishRow->addLayout(finish, 1);
    finish->setContentsMargins(24, 8, 12, 8);
    finish->addWidget(m_finishHeadline);
    finish->addWidget(m_finishText, 1);
    m_stack->addWidget(m_finishFrame);
    FinishHeadline("Finished");
    FinishText("You have completed the Korrin Wizard");

    auto* nav = new QFrame(this);
    nav->setFrameShape(QFrame::NoFrame);
    m_back = new QPushButton(QStringLiteral("< &Back"), nav);
    m_next = new QPushButton(QStringLiteral("&Next >"), nav);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), nav);
    m_next->setDefault(true);
    auto* buttons = new QHBoxLayout(nav);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addSpacing(8);
    buttons->addWidget(m_cancel);
    QObject::connect(m_back, &QPushButton::clicked, this, [this] { MoveBack(); });
    QObject::connect(m_next, &QPushButton::clicked, this, [this] { MoveNext(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { CancelWizard(); });

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* lower = new QFrame(this);
    lower->setFrameShape(QFrame::HLine);
    lower->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_headlineBand);
    layout->addWidget(divider);
    layout->addWidget(m_stack, 1);
    layout->addWidget(lower);
    layout->addWidget(nav);

    Reset();
}

cWizardManager::~cWizardManager() = default;

cWizardManager::PageHeader cWizardManager::MakePageHeader(int32_t pageNumber, const std::string& headline,
                                                          const std::string& subHeadline,
                                                          const std::string& text) {
    return PageHeader{pageNumber, headline, subHeadline, text};
}

void cWizardManager::WelcomeText(const std::string& text) {
    // The text is kept as given, since the label loses the carriage returns and could not give it
    // back unchanged.
    m_welcomeTextValue = text;
    m_welcomeText->setText(toDisplay(text));
}

std::string cWizardManager::WelcomeText() const {
    return m_welcomeTextValue;
}

void cWizardManager::Reset() {
    ClearPages();
    showPage(&m_welcome);
}

// Destroys the Page objects, so pointers to registered pages obtained from NewPage or FindPage end
// here. Afterwards there may be no current page; MoveNext and MoveBack then do nothing until a
// page is shown.
void cWizardManager::ClearPages() {
    // Host frames go back to their owner's care; the stack only borrowed them.
    for (const auto& page : m_pages) {
        if (page->m_frame) {
            // removeWidget takes the frame out of the stack's pages without deleting it or
            // changing its parent.
            m_stack->removeWidget(page->m_frame);
        }
    }
    // m_current would otherwise point to a destroyed page; for the same reason the finish page's
    // link is set back to the welcome page below.
    if (m_current != &m_welcome && m_current != &m_finish) {
        m_current = nullptr;
    }
    m_pages.clear();
    m_handedOut = 0;
    m_finish.m_linked = &m_welcome;
}

// Pages run in the order of registration, not of number. A null frame, a reserved number or one
// already taken is ignored without a report, so the earlier page stays.
void cWizardManager::RegisterPage(QWidget* frame, int32_t pageNumber) {
    if (!frame || pageNumber == kWelcomePage || pageNumber == kFinishPage || FindPage(pageNumber)) {
        return;
    }
    auto page = std::make_unique<Page>();
    page->m_number = pageNumber;
    page->m_frame = frame;
    // Builds the way back: after registering 10 and 20, page 20 links to 10, page 10 to the
    // welcome page and the finish page to 20.
    page->m_linked = m_pages.empty() ? &m_welcome : m_pages.back().get();
    m_stack->insertWidget(m_stack->indexOf(m_finishFrame), frame);
    // Has to come before the move below, which leaves page empty. The Page stays at its address as
    // the vector grows, so the link holds.
    m_finish.m_linked = page.get();
    m_pages.push_back(std::move(page));
}

// Creates nothing: hands out the registered pages one by one, in order of registration, and null
// when none is left. ClearPages starts the count again.
cWizardManager::Page* cWizardManager::NewPage() {
    return m_handedOut < m_pages.size() ? m_pages[m_handedOut++].get() : nullptr;
}

void cWizardManager::StartWizard(int32_t firstPage) {
    m_skipIntro->setVisible(!m_registryKey.empty());
    bool skip = false;
    if (!m_registryKey.empty()) {
        const QSignalBlocker block(m_skipIntro);
        skip = RegistryUtility.ReadDWORD(HKEY_LOCAL_MACHINE, m_registryKey, "SkipIntro", 0) == 1;
        m_skipIntro->setChecked(skip);
    }
    Page* first = nullptr;
    // firstPage matters when the introduction is skipped. With pages 10 and 20 in that order, 15
    // selects 20. The finish page is in the list too and can be chosen if its number is high
    // enough.
    for (Page* page : order()) {
        if (page != &m_welcome && page->PageNumber() >= firstPage) {
            first = page;
            break;
        }
    }
    fixSize();
    // Goes straight to showPage, so neither onLeavingPage nor onPageShown is called for the first
    // page.
    showPage(skip && first ? first : &m_welcome);
}

void cWizardManager::fixSize() {
    // One size for every page, so the buttons stay where they are: the widest page's width, and the height
    // of the tallest page at that width under the headline band.
    setMinimumSize(0, 0);
    // Together with the minimum above, this lifts the limits of an earlier setFixedSize, so that a
    // second start can measure afresh.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    int width = kMinimumPageWidth;
    for (int i = 0; i < m_stack->count(); ++i) {
        width = std::max(width, m_stack->widget(i)->minimumSizeHint().width());
    }
    int pageHeight = 0;
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget* page = m_stack->widget(i);
        const int height =
            page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height();
        pageHeight = std::max({pageHeight, height, page->minimumSizeHint().height()});
    }
    // The height of everything but the stack. A hidden band counts for nothing in the layout's
    // hint and is added by hand: with a hint of 400, a stack of 300 and a hidden band of 50,
    // chrome is 150.
    const int chrome = layout()->sizeHint().height() - m_stack->sizeHint().height() +
                       (m_headlineBand->isHidden() ? m_headlineBand->sizeHint().height() : 0);
    setFixedSize(width, std::max(pageHeight + chrome, kMinimumPageHeight));
}

// Jumps without asking onLeavingPage or calling onPageShown. Null is ignored, so the result of a
// failed FindPage can be passed in.
void cWizardManager::CurrentPage(Page* page) {
    if (page) {
        showPage(page);
    }
}

cWizardManager::Page* cWizardManager::FindPage(int32_t pageNumber) const {
    for (Page* page : order()) {
        if (page->PageNumber() == pageNumber) {
            return page;
        }
    }
    return nullptr;
}

void cWizardManager::FinishHeadline(const std::string& text) {
    m_finishHeadline->setText(toDisplay(text));
}

std::string cWizardManager::FinishHeadline() const {
    // Read back from the label, so carriage returns of the original are gone, unlike with
    // FinishText.
    return m_finishHeadline->text().toStdString();
}

void cWizardManager::FinishText(const std::string& text) {
    m_finishTextValue = text;
    m_finishText->setText(toDisplay(text));
}

std::string cWizardManager::FinishText() const {
    return m_finishTextValue;
}

// Holds until the next showPage, which sets the three buttons anew. A host that wants other states
// for a page sets them in onPageShown, which runs after that.
void cWizardManager::BackEnabled(bool enabled) {
    m_back->setEnabled(enabled);
}
bool cWizardManager::BackEnabled() const {
    return m_back->isEnabled();
}
void cWizardManager::NextEnabled(bool enabled) {
    m_next->setEnabled(enabled);
}
bool cWizardManager::NextEnabled() const {
    return m_next->isEnabled();
}
void cWizardManager::CancelEnabled(bool enabled) {
    m_cancel->setEnabled(enabled);
}
bool cWizardManager::CancelEnabled() const {
    return m_cancel->isEnabled();
}

std::string cWizardManager::Headline() const {
    return m_headline->text().toStdString();
}
std::string cWizardManager::SubHeadline() const {
    return m_subHeadline->text().toStdString();
}

void cWizardManager::MoveNext() {
    // isEnabled is also false while a parent widget is disabled, which stops the move as well.
    if (!m_current || !m_next->isEnabled()) {
        return;
    }
    // The finish page is left without asking onLeavingPage, and the current page does not change.
    if (m_current == &m_finish) {
        if (onClosed) {
            onClosed(true);
        }
        return;
    }
    const auto pages = order();
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        if (pages[i] == m_current) {
            movePage(pages[i + 1], Forward);
            return;
        }
    }
}

void cWizardManager::MoveBack() {
    if (m_current && m_back->isEnabled() && m_current->m_linked) {
        movePage(m_current->m_linked, Backward);
    }
}

// Reports false to the host and changes nothing itself. onLeavingPage is not asked.
void cWizardManager::CancelWizard() {
    if (m_cancel->isEnabled() && onClosed) {
        onClosed(false);
    }
}

// Needs a current page, which both callers check. target is a plain pointer to a page, so
// onLeavingPage must not clear the pages.
bool cWizardManager::movePage(Page* target, Direction direction) {
    bool cancel = false;
    if (onLeavingPage) {
        onLeavingPage(m_current->PageNumber(), direction, cancel);
    }
    if (cancel) {
        return false;
    }
    showPage(target);
    if (onPageShown) {
        onPageShown(target->PageNumber(), direction);
    }
    return true;
}

void cWizardManager::showPage(Page* page) {
    m_current = page;
    // The two built-in pages hide the band and have Back switched off; Cancel is off on the finish
    // page, where Next reads Finish.
    const bool own = page == &m_welcome || page == &m_finish;
    m_headlineBand->setVisible(!own);
    m_headline->setText(QString::fromStdString(page->m_header.Headline));
    m_subHeadline->setText(QString::fromStdString(page->m_header.SubHeadline));
    QWidget* frame = page == &m_welcome ? m_welcomeFrame : page == &m_finish ? m_finishFrame : page->m_frame;
    frame->setVisible(true);
    m_stack->setCurrentWidget(frame);
    m_back->setEnabled(!own);
    m_cancel->setEnabled(page != &m_finish);
    m_next->setEnabled(true);
    m_next->setText(page == &m_finish ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
}

std::vector<cWizardManager::Page*> cWizardManager::order() const {
    std::vector<Page*> pages;
    // The cast is needed because this const method hands out changeable pages. The list is built
    // anew on each call and owns nothing; its pointers to registered pages last until ClearPages.
    pages.push_back(const_cast<Page*>(&m_welcome));
    for (const auto& page : m_pages) {
        pages.push_back(page.get());
    }
    pages.push_back(const_cast<Page*>(&m_finish));
    return pages;
}
