#include "server/app/frmAudioBrowser.h"

#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/PlayoutInterface.h"
#include "platform/playout/QtAudioBrowser.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cGeneralUtility.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {

int px(int32_t twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

// The program's key hook for the browser: it leaves every key as it is.
int ProcessBrowserKeyDown(int keyCode, Qt::KeyboardModifiers /*shift*/, const std::string& /*reference*/,
                          bool /*flag*/) {
    return keyCode;
}

} // namespace

frmAudioBrowser::frmAudioBrowser(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAudioBrowser");
    setWindowTitle("Audio Browser");
    setWindowFlags((windowFlags() | Qt::WindowMinimizeButtonHint) & ~Qt::WindowMaximizeButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xFF));
    setPalette(palette);
    setAutoFillBackground(true);
    resize(px(5430), px(5535));

    m_browser = new QtAudioBrowser(this);
    connect(m_browser, &QtAudioBrowser::closeRequested, this, [this] { cancel(); });
    connect(m_browser, &QtAudioBrowser::referenceChosen, this, [this] {
        Cancelled = false;
        hide();
    });
    connect(m_browser, &QtAudioBrowser::layoutChanged, this, [this](int layout) { layoutChanged(layout); });
    // The program has no player: a play request is not acted on.

    // Load: the window starts at its narrowest; the browser lists the playout system's store.
    applyLimits();
    resize(px(m_minWidth), height());
    m_browser->setAudio(gPlayoutAudio.get());
    m_browser->UsedOnly = true;
    m_browser->ChooseOnDoubleClick = true;
    m_browser->StartLayout = 2;
    // Key preview: the window sees every key before its controls.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    installEventFilter(this);
}

frmAudioBrowser::~frmAudioBrowser() = default;

void frmAudioBrowser::description(const std::string& text) {
    m_description = text;
    setWindowTitle(text.empty() ? QString("Audio Browser") : QString::fromStdString(text));
}

std::string frmAudioBrowser::HDReference() const {
    return m_browser->CurrentReference();
}

void frmAudioBrowser::HDReference(const std::string& reference) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string wanted = reference;
    m_browser->setCurrentReference(wanted);
    QApplication::restoreOverrideCursor();
}

void frmAudioBrowser::layoutChanged(int32_t layout) {
    switch (layout) {
    case 1:
        m_minWidth = m_maxWidth = 10950;
        m_minHeight = m_maxHeight = 9000;
        break;
    case 2:
        m_minWidth = 5610;
        m_maxWidth = 90000;
        m_minHeight = m_maxHeight = 7060;
        break;
    case 3:
        m_minWidth = 5610;
        m_maxWidth = 90000;
        m_minHeight = 2000;
        m_maxHeight = 90000;
        break;
    default:
        return;
    }
    // A shown window changes size about its centre, so it stays where the operator looks.
    const QPoint centre = geometry().center();
    applyLimits();
    const int32_t w =
        GeneralUtility.Limit(static_cast<int32_t>(width() * kTwipsPerPixel), m_minWidth, m_maxWidth);
    const int32_t h =
        GeneralUtility.Limit(static_cast<int32_t>(height() * kTwipsPerPixel), m_minHeight, m_maxHeight);
    resize(px(w), px(h));
    if (isVisible()) {
        move(pos() + centre - geometry().center());
    }
}

// The layout's limits, and no narrower than the browser's controls need at the desktop's font (its search
// box's placeholder whole).
void frmAudioBrowser::applyLimits() {
    const int minWidth = std::max(px(m_minWidth), m_browser->minimumSizeHint().width());
    setMinimumSize(minWidth, px(m_minHeight));
    setMaximumSize(std::max(minWidth, px(m_maxWidth)), px(m_maxHeight));
}

void frmAudioBrowser::cancel() {
    Cancelled = true;
    hide();
}

bool frmAudioBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code =
            ProcessBrowserKeyDown(key->key(), key->modifiers(), m_browser->CurrentReference(), false);
        if (code == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAudioBrowser::showEvent(QShowEvent* event) {
    Cancelled = false;
    QDialog::showEvent(event);
}

void frmAudioBrowser::closeEvent(QCloseEvent* event) {
    if (m_browser->Busy()) {
        m_browser->Stop();
    }
    if (!m_unloading) {
        // The close box: a cancel that keeps the instance for the next use.
        event->ignore();
        cancel();
        return;
    }
    Cancelled = false;
    QDialog::closeEvent(event);
}

void frmAudioBrowser::Unload() {
    m_unloading = true;
    close();
}

void frmAudioBrowser::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_browser->setGeometry(0, 0, width(), height());
}
