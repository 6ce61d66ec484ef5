#include "server/app/frmCacheSeedCalc.h"

#include "server/app/EventLoopYield.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/TitleBar.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/settings/cHUBServerSettings.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

int px(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

// The three pictures share one place; one shows at a time.
QLabel* picture(QWidget* parent, QGridLayout* place, const char* name, QStyle::StandardPixmap which) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    label->setFixedSize(36, 36);
    label->hide();
    place->addWidget(label, 0, 0, Qt::AlignTop);
    return label;
}

// The longest text the box shows, a result with the widest numbers it writes, to fit the box to at its
// making, so that a result seldom moves it.
QString widestResult() {
    return QStringLiteral(
        "You need 1023.9 MB free to seed this cart range\r\n\r\nThere is 1023.9 MB available");
}

} // namespace

frmCacheSeedCalc::frmCacheSeedCalc(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCacheSeedCalc");
    setWindowTitle("Calculate Seed Size");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* panel = new QFrame(this);
    panel->setObjectName("pnlCalc");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Laid out with the design's gaps (twips): the pictures at the left, the text beside them.
    auto* fields = new QGridLayout(panel);
    fields->setContentsMargins(px(120), px(120), px(120), px(120));
    fields->setHorizontalSpacing(px(120));
    m_imgSearching = picture(panel, fields, "imgSearching", QStyle::SP_FileDialogContentsView);
    m_imgOK = picture(panel, fields, "imgOK", QStyle::SP_DialogApplyButton);
    m_imgFail = picture(panel, fields, "imgFail", QStyle::SP_MessageBoxCritical);
    fields->setColumnMinimumWidth(0, px(540));
    m_lblDiskSpace = new QLabel(panel);
    m_lblDiskSpace->setObjectName("lblDiskSpace");
    m_lblDiskSpace->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_lblDiskSpace->setWordWrap(true);
    m_lblDiskSpace->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblDiskSpace->setStyleSheet("QLabel { background: #9FA8D1; color: white; }");
    m_lblDiskSpace->setMinimumSize(px(3120), px(1440));
    fields->addWidget(m_lblDiskSpace, 0, 1);
    fields->setColumnStretch(1, 1);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("cmdClose");
    close->setDefault(true);
    close->setMinimumSize(px(1320), px(375));
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(px(60), px(60), px(60), px(150));
    form->setSpacing(px(120));
    form->addWidget(panel);
    form->addLayout(buttons);
    fitTexts();
}

// The designed 4140 x 2385 twips, or larger where the text shown, or the widest result, needs it at the
// desktop's font, and wide enough for the title bar to show the title.
void frmCacheSeedCalc::fitTexts() {
    QLayout* form = layout();
    const QString shown = m_lblDiskSpace->text();
    QSize needed(px(4140), px(2385));
    QWidget* panel = m_lblDiskSpace->parentWidget();
    for (const QString& text : {widestResult(), shown}) {
        m_lblDiskSpace->setText(text);
        // The panel's own layout and its size in the form's are measured again now, not at the next event.
        panel->layout()->invalidate();
        panel->updateGeometry();
        const int width = std::max({needed.width(), form->totalMinimumSize().width(), TitleBarWidth(*this)});
        const int height =
            form->hasHeightForWidth() ? form->totalHeightForWidth(width) : form->totalSizeHint().height();
        needed = needed.expandedTo(QSize(width, height));
    }
    setFixedSize(needed);
}

bool frmCacheSeedCalc::okShown() const {
    return !m_imgOK->isHidden();
}

bool frmCacheSeedCalc::failShown() const {
    return !m_imgFail->isHidden();
}

void frmCacheSeedCalc::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_cancel = false;
    if (!m_scanning) {
        QTimer::singleShot(0, this, [this] { scan(); });
    }
}

// Every way of closing stops the scan; the dialog itself lives on until its scan has returned.
void frmCacheSeedCalc::closeEvent(QCloseEvent* event) {
    m_cancel = true;
    QDialog::closeEvent(event);
}

void frmCacheSeedCalc::done(int result) {
    m_cancel = true;
    QDialog::done(result);
}

void frmCacheSeedCalc::scan() {
    if (m_cancel || !isVisible() || !gPlayoutAudio || !Settings) {
        return;
    }
    m_scanning = true;
    PlayoutAudio& audio = *gPlayoutAudio;
    m_imgSearching->show();
    m_imgOK->hide();
    m_imgFail->hide();
    double total = 0;
    // References without an item add nothing: only those that hold one are visited.
    EventLoopYield yield;
    std::string ref = audio.FirstUsedHDRef(StartCart);
    while (!ref.empty() && !m_cancel) {
        if (!audio.IsValidHDRefInRange(ref, StartCart, EndCart)) {
            break;
        }
        m_lblDiskSpace->setText(QString::fromStdString("Scanning cart " + ref));
        yield();
        if (const auto item = audio.GetHDItem(ref, 1)) {
            total += static_cast<double>(item->Length) + item->Intro + (item->Length - item->Extro);
        }
        ref = audio.NextUsedHDRef(ref);
    }
    m_scanning = false;
    if (m_cancel) {
        return;
    }
    const auto format = Settings->SongFormat();
    const double needed = total * ((format ? format->BitRate() : 0) * 1000.0) / 8.0;
    int64_t freeBytes = 0;
    FileUtility.DiskFreeSpace(Settings->CacheFolder, 2, freeBytes);
    const double available = GeneralUtility.LargeToDouble(freeBytes);
    m_lblDiskSpace->setText(QString::fromStdString("You need " + GeneralUtility.FormatSize(needed, 5, 1) +
                                                   " free to seed this cart range\r\n\r\nThere is " +
                                                   GeneralUtility.FormatSize(available, 5, 1) +
                                                   " available"));
    fitTexts();
    m_imgSearching->hide();
    (needed >= available ? m_imgFail : m_imgOK)->show();
}
