/*
 * Asks for a range of audio references and leaves the answer in StartCart, EndCart and
 * DeleteExistingCache for the caller to read after the dialog closes. Each showing runs Form_Load,
 * which fills the boxes from the last confirmed range or the whole store and makes the picker. The
 * browse buttons write a picked reference into a box, while the estimate and OK both pass the
 * boxes through rangeChecked first. Only OK stores the range; any other result empties StartCart.
 * done also disposes of the picker, so the next showing makes a new one.
 */
#include "server/app/frmCacheSeed.h"

#include "platform/playout/ClipdeckInterface.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/playout/QtAudioBrowser.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cControlUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/app/CacheSeedWalk.h"
#include "server/app/frmAudioBrowser.h"
#include "server/app/frmCacheSeedCalc.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest pixel: at 15 twips to the pixel, 170 twips are 11.33 and become 11.
int px(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

} // namespace

frmCacheSeed::frmCacheSeed(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCacheSeed");
    setWindowTitle("Pre-Seed the Audio Cache");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xFF));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* panel = new QFrame(this);
    panel->setObjectName("pnlSeed");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QFont panelFont("Arial", 12);
    panelFont.setBold(true);
    panel->setFont(panelFont);
    // The panel's font is the framed look; its controls keep the program's plain font (set field by field, so
    // that it is not inherited back from the panel).
    QFont plain = QApplication::font();
    plain.setBold(false);
    plain.setPointSizeF(QApplication::font().pointSizeF());
    plain.setFamily(QApplication::font().family());
    // Laid out with the design's gaps (twips), each control as large as its text needs at the desktop's font.
    auto* fields = new QGridLayout(panel);
    fields->setContentsMargins(px(120), px(150), px(150), px(170));
    fields->setHorizontalSpacing(px(60));
    fields->setVerticalSpacing(px(90));
    fields->setColumnStretch(1, 1);
    // Builds one line of the form, label, box and browse button. The box is handed back through
    // the reference, which sets the member, and the button is returned so that the caller can
    // connect its click.
    auto row = [&](const char* caption, int line, const char* boxName, const char* buttonName,
                   QLineEdit*& box) {
        auto* label = new QLabel(caption, panel);
        label->setFont(plain);
        box = new QLineEdit(panel);
        box->setObjectName(boxName);
        // Its access key takes the focus to its box.
        label->setBuddy(box);
        box->setFont(plain);
        box->setMinimumWidth(px(1260));
        // The form's eventFilter selects the text on focus and refuses unwanted keys, so a box
        // without this line would get neither.
        box->installEventFilter(this);
        auto* browse = new QPushButton("...", panel);
        browse->setObjectName(buttonName);
        browse->setFont(plain);
        browse->setMinimumSize(px(390), px(330));
        // Keeps the button about square at larger fonts; the max stops the upper limit from
        // falling below the minimum width just set.
        browse->setMaximumWidth(std::max(px(390), browse->sizeHint().height()));
        fields->addWidget(label, line, 0);
        fields->addWidget(box, line, 1);
        fields->addWidget(browse, line, 2);
        return browse;
    };
    connect(row("&Start Audio Reference", 0, "txtStartRef", "cmdBrowseStart", m_txtStartRef),
            &QPushButton::clicked, this, [this] { cmdBrowseStart_Click(); });
    connect(row("&End Audio Reference", 1, "txtEndRef", "cmdBrowseEnd", m_txtEndRef), &QPushButton::clicked,
            this, [this] { cmdBrowseEnd_Click(); });
    m_chkForceReCache = new QCheckBox("C&lear existing cached items", panel);
    m_chkForceReCache->setObjectName("chkForceReCache");
    m_chkForceReCache->setFont(plain);
    // Spans all three columns, so the long caption does not widen the label column.
    fields->addWidget(m_chkForceReCache, 2, 0, 1, 3);
    auto* calc = new QPushButton("Calculate Required &Disk Space", panel);
    calc->setObjectName("cmdCalcDiskSpace");
    calc->setFont(plain);
    calc->setMinimumHeight(px(400));
    fields->addWidget(calc, 3, 0, 1, 3);
    connect(calc, &QPushButton::clicked, this, [this] { cmdCalcDiskSpace_Click(); });

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("cmdSeed");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { cmdSeed_Click(); });
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cmdClose");
    connect(cancel, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    ok->setMinimumSize(px(1260), px(375));
    cancel->setMinimumSize(px(1260), px(375));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addSpacing(px(120));
    buttons->addWidget(cancel);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(px(60), px(60), px(60), px(120));
    form->setSpacing(px(90));
    form->addWidget(panel);
    form->addLayout(buttons);
    // The designed 4140 x 2655 twips, or larger where the texts need it at the desktop's font.
    setFixedSize(QSize(px(4140), px(2655)).expandedTo(form->sizeHint()));
}

// Defined here because the header only declares frmAudioBrowser, which unique_ptr must know in
// full to delete.
frmCacheSeed::~frmCacheSeed() = default;

void frmCacheSeed::showEvent(QShowEvent* event) {
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. Loading again then would overwrite what the operator has typed.
    if (!event->spontaneous()) {
        Form_Load();
    }
    QDialog::showEvent(event);
}

// Prepares the dialog for one showing: length limit, proposed range, then the picker. It runs
// before the base class handles the show event.
void frmCacheSeed::Form_Load() {
    // Without a playout system the boxes stay as they are and no picker is made; browse and
    // rangeChecked each test for this themselves.
    if (!gPlayoutAudio) {
        return;
    }
    PlayoutAudio& audio = *gPlayoutAudio;
    // 1. Digit-only references take no more digits than the highest reference has.
    const bool digits = (audio.ReferenceFlags() & PlayoutAudio::kDigitsOnlyReferences) != 0;
    // The number of digits in the cart count is the limit: 9999 carts allow 4 characters, 10000
    // allow 5. Otherwise 32767 applies, which is QLineEdit's own default.
    const int maxLength = digits && audio.Clipdeck()
                              ? static_cast<int>(std::to_string(audio.Clipdeck()->CartCount()).size())
                              : 32767;
    // Set before the texts are filled in, because a QLineEdit cuts text to its maximum length.
    m_txtStartRef->setMaxLength(maxLength);
    m_txtEndRef->setMaxLength(maxLength);
    // 2 - 4. The last confirmed range while it is valid, else the whole store.
    const std::string first = audio.FirstHDRef("");
    const std::string last = audio.LastHDRef("");
    // The old start must still lie between the store's first reference and the old end; if not,
    // both ends are dropped together, so that no half of a stale range is kept.
    if (!audio.IsValidHDRefInRange(StartCart, first, EndCart)) {
        StartCart.clear();
        EndCart.clear();
    }
    // The empty test comes first, so an end that was cleared falls back to the store's own without
    // a range check.
    auto inStore = [&](const std::string& ref) {
        return !ref.empty() && audio.IsValidHDRefInRange(ref, first, last);
    };
    // Each end is judged alone: with a store of 100 to 500, a remembered 200 to 600 is proposed as
    // 200 to 500.
    m_txtStartRef->setText(QString::fromStdString(inStore(StartCart) ? StartCart : first));
    m_txtEndRef->setText(QString::fromStdString(inStore(EndCart) ? EndCart : last));
    // 5. The picker, for as long as the dialog is open.
    if (!m_browser) {
        // The picker has this dialog as Qt parent and the unique_ptr as owner. That does not
        // delete it twice, since a QObject leaves its parent's list when it is destroyed.
        m_browser = std::make_unique<frmAudioBrowser>(this);
        m_browser->ctlBrowser()->setAudio(gPlayoutAudio.get());
        m_browser->ctlBrowser()->Initialise();
    }
}

// Serves both reference boxes; returning true swallows an event, and everything not refused goes
// on to the base class.
bool frmCacheSeed::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_txtStartRef || watched == m_txtEndRef) {
        auto* box = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, box, [box] { ControlUtility.SelectAllText(box); });
        } else if (event->type() == QEvent::KeyPress && gPlayoutAudio &&
                   (gPlayoutAudio->ReferenceFlags() & PlayoutAudio::kDigitsOnlyReferences) != 0) {
            // Keys that yield no text, such as the arrows, are not put to the filter and keep
            // working. For a single character, a result of 0 from the filter means the key is
            // refused.
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (text.size() == 1 && GeneralUtility.FilterKeyAscii(text.at(0).unicode(), 1) == 0) {
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmCacheSeed::browse(QLineEdit* box) {
    if (!m_browser) {
        return;
    }
    // Runs until the picker hides itself, which it does both for a choice and for a cancel. The
    // result of exec therefore tells nothing, and Cancelled is asked instead.
    m_browser->exec();
    // After a cancel the box keeps its text.
    if (!m_browser->Cancelled) {
        box->setText(QString::fromStdString(m_browser->HDReference()));
    }
}

void frmCacheSeed::cmdBrowseStart_Click() {
    browse(m_txtStartRef);
}

void frmCacheSeed::cmdBrowseEnd_Click() {
    browse(m_txtEndRef);
}

// True when the range may be used. A refusal has already been shown to the operator, so callers
// simply return; without a playout system the answer is false and no message appears.
bool frmCacheSeed::rangeChecked(const std::string& start, const std::string& end) {
    if (!gPlayoutAudio) {
        return false;
    }
    // An empty string means the range is accepted; anything else is the message to show.
    const std::string refused = CacheSeedWalk::RangeError(*gPlayoutAudio, start, end);
    if (!refused.empty()) {
        MsgBox(refused, MsgBoxStyle::vbExclamation, App().Title);
        return false;
    }
    return true;
}

// Works on copies of the box texts and leaves StartCart and EndCart alone, so an estimate never
// counts as a confirmed range.
void frmCacheSeed::cmdCalcDiskSpace_Click() {
    const std::string start = m_txtStartRef->text().toStdString();
    const std::string end = m_txtEndRef->text().toStdString();
    if (!rangeChecked(start, end)) {
        return;
    }
    frmCacheSeedCalc calc(this);
    calc.StartCart = start;
    calc.EndCart = end;
    // The estimate needs these settings for the bit rate and the cache folder; with a null pointer
    // its scan returns at once.
    calc.Settings = Settings;
    calc.exec();
}

// A refused range leaves the dialog open with the texts as typed, and nothing is stored.
void frmCacheSeed::cmdSeed_Click() {
    const std::string start = m_txtStartRef->text().toStdString();
    const std::string end = m_txtEndRef->text().toStdString();
    if (!rangeChecked(start, end)) {
        return;
    }
    // The results are stored before done, so they are complete when the caller's exec returns.
    StartCart = start;
    EndCart = end;
    DeleteExistingCache = m_chkForceReCache->isChecked();
    done(Accepted);
}

// The Cancel button and reject both end here. EndCart is not cleared: the empty StartCart alone
// tells the caller to start nothing.
void frmCacheSeed::cmdClose_Click() {
    StartCart.clear();
    done(Rejected);
}

// Every way of closing other than OK (the close box, Esc, a closing program) is a Cancel; the picker goes
// with the dialog.
void frmCacheSeed::done(int result) {
    // Repeats the clearing of cmdClose_Click for callers that reach done directly with another
    // result.
    if (result != Accepted) {
        StartCart.clear();
    }
    QDialog::done(result);
    // The pointer is null when Form_Load made no picker or an earlier done has already released
    // it, so a repeated close does no harm here.
    if (m_browser) {
        // Later, in case a picker's own modal loop is still on the stack.
        frmAudioBrowser* browser = m_browser.release();
        // Unload marks the picker as ending, so its close event is accepted instead of being
        // turned into a cancel that merely hides it.
        browser->Unload();
        browser->deleteLater();
    }
}
