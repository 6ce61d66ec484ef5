#include "server/app/frmCacheSeedCalc.h"

#include "server/app/EventLoopYield.h"

#include "platform/audio/AudioFormat.h"
#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/settings/cHUBServerSettings.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace {

int px(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QLabel* picture(QWidget* parent, const char* name, QStyle::StandardPixmap which, int left, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    label->setGeometry(px(left), px(top), 36, 36);
    label->hide();
    return label;
}

} // namespace

frmCacheSeedCalc::frmCacheSeedCalc(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCacheSeedCalc");
    setWindowTitle("Calculate Seed Size");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(4140), px(2385));
    auto* panel = new QFrame(this);
    panel->setObjectName("pnlCalc");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(px(60), px(60), px(4020), px(1680));
    m_imgSearching = picture(panel, "imgSearching", QStyle::SP_FileDialogContentsView, 120, 120);
    m_imgOK = picture(panel, "imgOK", QStyle::SP_DialogApplyButton, 120, 120);
    m_imgFail = picture(panel, "imgFail", QStyle::SP_MessageBoxCritical, 120, 120);
    m_lblDiskSpace = new QLabel(panel);
    m_lblDiskSpace->setObjectName("lblDiskSpace");
    m_lblDiskSpace->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_lblDiskSpace->setWordWrap(true);
    m_lblDiskSpace->setStyleSheet("QLabel { background: #9FA8D1; color: white; }");
    m_lblDiskSpace->setGeometry(px(780), px(120), px(3120), px(1440));
    auto* close = new QPushButton("Close", this);
    close->setObjectName("cmdClose");
    close->setDefault(true);
    close->setGeometry(px(2760), px(1860), px(1320), px(375));
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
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
    m_imgSearching->hide();
    (needed >= available ? m_imgFail : m_imgOK)->show();
}
