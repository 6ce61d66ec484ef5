/*
 * Builds the About box in code and answers its clicks. The constructor lays out the texts, fits a
 * fixed size to them and installs the form as event filter on the logo and the two link labels,
 * since a QLabel has no click signal. eventFilter then turns a left-button release into the
 * matching click method, which plays the sound or opens an address or a mail. The addresses and
 * the version are read back from the labels, so their texts are data as well as display. Closing
 * goes through done, which stops the sound first.
 */
#include "server/app/frmAbout.h"

#include "platform/utility/MessageBoxes.h"
#include "platform/utility/RegistryStore.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cApplication.h"
#include "server/app/LogoSound.h"
#include "server/app/ProgramLinks.h"
#include "server/app/Tavona3_Common_FN.h"
#include "server/general/krGeneral.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The store's buffer for a value, its terminating NUL included.
constexpr size_t kValueBuffer = 1024;

// The label only looks like a link: its text holds no anchor, so Qt reports no link activation,
// and the caller must install an event filter to get the clicks.
QLabel* linkLabel(const std::string& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// Hourglass for the length of a step.
class WaitPointer {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; leaving it to
    // the destructor covers early returns and exceptions too.
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

} // namespace

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAbout");
    setWindowTitle("About " + QString::fromStdString(ProductName));
    // CustomizeWindowHint drops the default title-bar buttons, leaving just the hints named here.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    const cApplication& app = App();
    // The sound file is looked for beside the program under its own name: an EXEName of "Server"
    // gives "Server.abt" in App().Path.
    m_sound = std::make_unique<LogoSound>(app.Path + "/" + app.EXEName + ".abt");

    m_picLogo = new QLabel(this);
    m_picLogo->setObjectName("picLogo");
    // Without an owner the application's icon serves as the logo.
    const QIcon logo = owner ? owner->windowIcon() : QApplication::windowIcon();
    m_picLogo->setPixmap(logo.pixmap(twipsToPixels(720), twipsToPixels(720)));
    m_picLogo->setFixedSize(twipsToPixels(720), twipsToPixels(720));
    m_picLogo->installEventFilter(this);
    // The hand pointer marks the logo as clickable only when there is a sound to play.
    if (m_sound->available()) {
        m_picLogo->setCursor(Qt::PointingHandCursor);
    }

    // This text is used again by lblSupportEmail_Click, so a change of wording here also changes
    // the mail it prepares. Major 3, Minor 0 and Revision 12 give "Version 3.0.12".
    m_lblVersion =
        new QLabel(QString("Version %1.%2.%3").arg(app.Major).arg(app.Minor).arg(app.Revision), this);
    m_lblVersion->setObjectName("lblVersion");
    auto* lblCopyright = new QLabel(QString::fromStdString(LegalCopyright), this);
    lblCopyright->setObjectName("lblCopyright");
    lblCopyright->setWordWrap(true);

    auto* picGraphic = new QWidget(this);
    picGraphic->setObjectName("picGraphic");
    auto* support = new QGridLayout(picGraphic);
    support->setContentsMargins(0, 0, 0, 0);
    support->addWidget(new QLabel("Support Website:", picGraphic), 0, 0);
    // The text shown is also the address that the click opens; shortening it for display would
    // break the link.
    m_lblSupportWeb = linkLabel(ProgramLinks::SupportWeb, picGraphic, "lblSupportWeb");
    support->addWidget(m_lblSupportWeb, 0, 1);
    support->addWidget(new QLabel("Support e-mail:", picGraphic), 1, 0);
    m_lblSupportEmail = linkLabel(ProgramLinks::SupportEmail, picGraphic, "lblSupportEmail");
    support->addWidget(m_lblSupportEmail, 1, 1);
    support->setColumnStretch(1, 1);
    m_lblSupportWeb->installEventFilter(this);
    m_lblSupportEmail->installEventFilter(this);

    auto* lineGrey = new QFrame(this);
    lineGrey->setFrameStyle(QFrame::HLine | QFrame::Plain);
    lineGrey->setStyleSheet("color: #808080");
    auto* lineWhite = new QFrame(this);
    lineWhite->setFrameStyle(QFrame::HLine | QFrame::Plain);
    lineWhite->setLineWidth(2);
    lineWhite->setStyleSheet("color: white");

    auto* lblDisclaimer = new QLabel(QString::fromStdString(Disclaimer), this);
    lblDisclaimer->setObjectName("lblDisclaimer");
    lblDisclaimer->setWordWrap(true);

    auto* cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    // Goes through the done override, so OK stops the sound as the close box does.
    connect(cmdOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto* cmdSysInfo = new QPushButton("&System Info...", this);
    cmdSysInfo->setObjectName("cmdSysInfo");
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_lblVersion);
    texts->addWidget(lblCopyright);
    texts->addSpacing(twipsToPixels(240));
    texts->addWidget(picGraphic);
    auto* top = new QHBoxLayout;
    top->addWidget(m_picLogo, 0, Qt::AlignTop);
    top->addSpacing(twipsToPixels(240));
    top->addLayout(texts, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblDisclaimer, 1);
    bottom->addSpacing(twipsToPixels(240));
    bottom->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(twipsToPixels(240), twipsToPixels(240), twipsToPixels(240),
                               twipsToPixels(240));
    layout->addLayout(top);
    // Takes up spare height, so the lines, the disclaimer and the buttons stay at the bottom edge.
    layout->addStretch(1);
    // With no spacing the grey and the white line touch and read as one engraved groove; the gaps
    // wanted elsewhere are added by hand.
    layout->setSpacing(0);
    layout->addWidget(lineGrey);
    layout->addWidget(lineWhite);
    layout->addSpacing(twipsToPixels(120));
    layout->addLayout(bottom);

    // The design's 5760 twips across, or wider where a line that cannot wrap (the support rows) needs it at
    // the desktop's font; as tall as the texts need at that width.
    const int width = std::max(twipsToPixels(5760), layout->minimumSize().width());
    // The wrapped labels make the height depend on the width, so the width is settled first. At 15
    // twips to the pixel 5760 twips are 384 pixels; a layout that needs 410 gets 410, and its
    // height is then measured for 410.
    setFixedSize(width, std::max(layout->heightForWidth(width), layout->sizeHint().height()));
}

// Defined here, where LogoSound is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
frmAbout::~frmAbout() = default;

// Acts on the release and still hands the event to the base class, so the labels go on receiving
// their mouse events.
bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_picLogo) {
            picLogo_Click();
        } else if (watched == m_lblSupportWeb) {
            lblSupportWeb_Click();
        } else if (watched == m_lblSupportEmail) {
            lblSupportEmail_Click();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::picLogo_Click() {
    m_sound->play();
}

bool frmAbout::logoSoundPlaying() const {
    return m_sound->playing();
}

void frmAbout::lblSupportWeb_Click() {
    WaitPointer wait;
    // The scheme is put in front here, so the label's text has to come without one.
    ProgramLinks::openAddress("http://" + m_lblSupportWeb->text().toStdString());
}

void frmAbout::lblSupportEmail_Click() {
    WaitPointer wait;
    // The second argument joins the product name and the version label's text, as in "Name Version
    // 3.0.12".
    ProgramLinks::openUrl(ProgramLinks::mailUrl(m_lblSupportEmail->text().toStdString(),
                                                ProductName + " " + m_lblVersion->text().toStdString()));
}

// No system-information tool is started here: a command read from the store is never run.
void frmAbout::StartSysInfo() {
    {
        // The inner block ends the hourglass before the message box opens; otherwise it would stay
        // up while the box waits for an answer.
        WaitPointer wait;
        DebugLog("No system information tool on this platform", dbmDefault, krNoIndent);
    }
    MsgBox("System Information Is Unavailable At This Time", MsgBoxStyle::vbOKOnly, App().Title);
}

// Reads through RegistryStore and writes KeyVal in every case, so a caller never keeps an older
// value after a false.
bool frmAbout::GetKeyValue(RegistryHive KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                           std::string& KeyVal) {
    // Any root other than HKEY_CURRENT_USER is read from the local-machine hive.
    const auto hive =
        KeyRoot == HKEY_CURRENT_USER ? RegistryStore::Hive::CurrentUser : RegistryStore::Hive::LocalMachine;
    std::optional<std::string> value = RegistryStore::readString(hive, KeyName, SubKeyRef);
    // One terminating NUL stored with the value is dropped before the length is checked, so it
    // does not count as a character.
    if (value && !value->empty() && value->back() == '\0') {
        value->pop_back();
    }
    // The buffer of 1024 includes the NUL: 1023 characters pass and 1024 are refused, not cut
    // short.
    if (!value || value->size() >= kValueBuffer) {
        KeyVal.clear();
        return false;
    }
    KeyVal = *value;
    return true;
}

// The close box and Esc arrive here as well, through QDialog's reject, so this one place ends the
// sound for each way out.
void frmAbout::done(int result) {
    m_sound->stop();
    QDialog::done(result);
}
