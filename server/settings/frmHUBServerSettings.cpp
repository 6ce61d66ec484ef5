#include "server/settings/frmHUBServerSettings.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioFormatEditor.h"
#include "platform/playout/PlayoutAudio.h"
#include "platform/playout/PlayoutGlobals.h"
#include "platform/utility/DialogOwner.h"
#include "platform/utility/MessageBoxes.h"
#include "platform/utility/QtColour.h"
#include "platform/utility/cApplication.h"
#include "platform/utility/cControlUtility.h"
#include "platform/utility/cFileUtility.h"
#include "platform/utility/cGeneralUtility.h"
#include "server/settings/cHUBServerSettings.h"
#include "server/settings/uFilePathBrowse.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

// A format label's caption: a blank, then the format. Joined as QStrings: GCC 12 warns falsely (-Wrestrict)
// on " " + std::string&&.
QString formatCaption(const AudioFormat& format) {
    return QStringLiteral(" ") + QString::fromStdString(format.DisplayText());
}

// Positions and sizes of the form are in twips, laid out as its path boxes are.
QRect tw(int left, int top, int width, int height) {
    constexpr auto px = uFilePathBrowse::Pixels;
    return QRect(px(left), px(top), px(width), px(height));
}

constexpr int32_t kWindowBackground = static_cast<int32_t>(0x80000005);
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000F);
constexpr int32_t kFormBackColour = 0x00FFC0C0;
constexpr int32_t kDownloadTypes = 16;
constexpr int32_t kUploadTypes = 18;
constexpr int32_t kEditFlags = 32767;
constexpr double kMaxPort = 32000;
constexpr double kMaxIdleMinutes = 1440;

// A box's background: the window colour while enabled, the button face while disabled.
void setBoxLook(QLineEdit* box) {
    QPalette p = box->palette();
    p.setColor(QPalette::Active, QPalette::Base, QtColour(kWindowBackground));
    p.setColor(QPalette::Inactive, QPalette::Base, QtColour(kWindowBackground));
    p.setColor(QPalette::Disabled, QPalette::Base, QtColour(kButtonFace));
    box->setPalette(p);
}

// The leading number of a text, 0 when there is none (blanks before it are skipped).
double numericValue(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        number += s[i++];
    }
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            number += s[i];
        } else if (s[i] == '.' && !point) {
            point = true;
            number += s[i];
        } else {
            break;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    return end == number.c_str() ? 0.0 : value;
}

int32_t toInt32(double value) {
    const double r = std::nearbyint(value);
    if (r <= std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (r >= std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(r);
}

int16_t toInt16(double value) {
    const int32_t v = toInt32(value);
    return static_cast<int16_t>(
        std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

std::string profileFile() {
    return App().Path + "/hub.prx";
}

// Shows a stored value whole: a box keeps its length limit for typing, but a longer stored value is not cut,
// or OK after some other change would store the cut value in its place.
void showValue(QLineEdit* box, const QString& text) {
    if (text.size() > box->maxLength()) {
        box->setMaxLength(static_cast<int>(text.size()));
    }
    box->setText(text);
}

// Two folder texts name the same folder (after resolving "..", "." and links that exist).
bool sameFolder(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    const auto norm = [](const std::string& text) {
        std::error_code ec;
        fs::path p = fs::weakly_canonical(fs::absolute(fs::path(text), ec), ec);
        if (ec) {
            p = fs::path(text).lexically_normal();
        }
        std::string s = p.string();
        while (s.size() > 1 && s.back() == '/') {
            s.pop_back();
        }
        return s;
    };
    return norm(a) == norm(b);
}

} // namespace

frmHUBServerSettings::frmHUBServerSettings(QWidget* parent) : QDialog(parent) {
    setObjectName("frmHUBServerSettings");
    setWindowTitle("Settings");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    setFixedSize(uFilePathBrowse::Pixels(7095), uFilePathBrowse::Pixels(4710));
    QFont font("Arial");
    font.setPointSizeF(8.25);
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Window, QtColour(kFormBackColour));
    setPalette(p);
    setAutoFillBackground(true);

    tbsSettings = new QTabWidget(this);
    tbsSettings->setObjectName("tbsSettings");
    tbsSettings->setGeometry(tw(120, 120, 6855, 3915));
    auto* network = new QWidget;
    auto* audio = new QWidget;
    auto* other = new QWidget;
    // The pages are button face, as the tab control draws them, not the form's colour.
    for (QWidget* page : {network, audio, other}) {
        QPalette pagePalette = page->palette();
        pagePalette.setColor(QPalette::Window, QtColour(kButtonFace));
        page->setPalette(pagePalette);
        page->setAutoFillBackground(true);
    }
    tbsSettings->addTab(network, "Network");
    tbsSettings->addTab(audio, "Audio");
    tbsSettings->addTab(other, "Other");
    buildNetworkTab(network);
    buildAudioTab(audio);
    buildOtherTab(other);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(tw(4320, 4200, 1215, 375));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setGeometry(tw(5640, 4200, 1215, 375));
    connect(cmdOK, &QPushButton::clicked, this, &frmHUBServerSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmHUBServerSettings::cmdCancel_Click);

    // Form load: the first tab, and cart boxes as long as the audio store's last reference.
    tbsSettings->setCurrentIndex(0);
    const std::string last = gPlayoutAudio ? gPlayoutAudio->LastHDRef("") : std::string();
    if (!last.empty()) {
        txtVoiceLinkStartCart->setMaxLength(static_cast<int>(last.size()));
        txtVoiceLinkEndcart->setMaxLength(static_cast<int>(last.size()));
    }
}

frmHUBServerSettings::~frmHUBServerSettings() = default;

QLineEdit* frmHUBServerSettings::numberBox(QWidget* parent, const char* name, int maxLength) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    if (maxLength > 0) {
        box->setMaxLength(maxLength);
    }
    setBoxLook(box);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, &frmHUBServerSettings::changed);
    return box;
}

QCheckBox* frmHUBServerSettings::checkBox(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    connect(box, &QCheckBox::stateChanged, this, &frmHUBServerSettings::changed);
    return box;
}

void frmHUBServerSettings::buildNetworkTab(QWidget* page) {
    auto* fraConnection = new QGroupBox("Connection:", page);
    fraConnection->setObjectName("fraConnection");
    fraConnection->setGeometry(tw(120, 120, 6495, 1260));
    auto* lblCmdPort = new QLabel("Command Port:", fraConnection);
    lblCmdPort->setObjectName("lblCmdPort");
    lblCmdPort->setGeometry(tw(120, 360, 1335, 255));
    txtCmdPort = numberBox(fraConnection, "txtCmdPort", 5);
    txtCmdPort->setGeometry(tw(1500, 315, 855, 315));
    auto* lblDataPort = new QLabel("Data Port:", fraConnection);
    lblDataPort->setObjectName("lblDataPort");
    lblDataPort->setGeometry(tw(2640, 360, 1095, 255));
    txtDataPort = numberBox(fraConnection, "txtDataPort", 5);
    txtDataPort->setGeometry(tw(3780, 315, 855, 315));
    chkIdleTimeout = checkBox(fraConnection, "chkIdleTimeout", "Close connection when idle for more than");
    chkIdleTimeout->setGeometry(tw(120, 795, 3735, 315));
    txtIdleTimeout = numberBox(fraConnection, "txtIdleTimeout", 3);
    txtIdleTimeout->setGeometry(tw(3900, 795, 615, 315));
    auto* lblIdleTimeout = new QLabel("minutes.", fraConnection);
    lblIdleTimeout->setObjectName("lblIdleTimeout");
    lblIdleTimeout->setGeometry(tw(4575, 840, 1095, 255));
    connect(chkIdleTimeout, &QCheckBox::stateChanged, this, &frmHUBServerSettings::chkIdleTimeout_Click);

    fraCaching = new QGroupBox(page);
    fraCaching->setObjectName("fraCaching");
    fraCaching->setGeometry(tw(120, 1620, 6495, 1740));
    uFilePathBrowse1 = new uFilePathBrowse(fraCaching);
    uFilePathBrowse1->setObjectName("uFilePathBrowse1");
    uFilePathBrowse1->setGeometry(tw(120, 360, 6255, 660));
    uFilePathBrowse1->BrowserType(2);
    uFilePathBrowse1->Caption("Audio Cache Folder:");
    uFilePathBrowse1->layOut();
    chkAllowClientToClearCache =
        checkBox(fraCaching, "chkAllowClientToClearCache", "Allow the client to clear the server cache");
    chkAllowClientToClearCache->setGeometry(tw(120, 1200, 5415, 315));
    // Sits on the frame's top edge, in front of it.
    chkAllowCaching = checkBox(page, "chkAllowCaching", "Keep a local cache of audio files:");
    chkAllowCaching->setGeometry(tw(240, 1500, 3255, 255));
    chkAllowCaching->setAutoFillBackground(true);
    chkAllowCaching->raise();
    connect(chkAllowCaching, &QCheckBox::stateChanged, this, &frmHUBServerSettings::chkAllowCaching_Click);
    connect(uFilePathBrowse1, &uFilePathBrowse::Changed, this, &frmHUBServerSettings::changed);
}

void frmHUBServerSettings::buildAudioTab(QWidget* page) {
    const auto formatRow = [&](QGroupBox* frame, const char* descName, const char* desc, QLabel*& label,
                               const char* labelName, QToolButton*& button, const char* buttonName) {
        auto* lblDesc = new QLabel(desc, frame);
        lblDesc->setObjectName(descName);
        lblDesc->setWordWrap(true);
        lblDesc->setGeometry(tw(120, 270, 6255, 255));
        label = new QLabel(frame);
        label->setObjectName(labelName);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setGeometry(tw(120, 585, 5895, 315));
        button = new QToolButton(frame);
        button->setObjectName(buttonName);
        button->setGeometry(tw(6060, 585, 315, 315));
        button->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        button->setAutoRaise(true);
        ControlUtility.ClickOnEnter(button);
    };

    auto* fraDownloadFormats = new QGroupBox("Download Format:", page);
    fraDownloadFormats->setObjectName("fraDownloadFormats");
    fraDownloadFormats->setGeometry(tw(120, 60, 6495, 1020));
    formatRow(fraDownloadFormats, "lblFormatDesc",
              "Choose the audio format that remote users will hear when previewing segues:",
              lblDownloadFormat, "lblDownloadFormat", cmdEditDLFormat, "cmdEditDLFormat");
    cmdEditDLFormat->setToolTip("Edit an Allowed Download Format");
    connect(cmdEditDLFormat, &QToolButton::clicked, this,
            [this] { editFormat(m_downloadFormat, kDownloadTypes, lblDownloadFormat); });

    auto* fraUploadFormats = new QGroupBox("Upload Format:", page);
    fraUploadFormats->setObjectName("fraUploadFormats");
    fraUploadFormats->setGeometry(tw(120, 1140, 6495, 1380));
    formatRow(fraUploadFormats, "lblUploadFormatDesc",
              "Choose the audio format that links recorded by remote users will be uploaded at:",
              lblUploadFormat, "lblUploadFormat", cmdEditULFormat, "cmdEditULFormat");
    connect(cmdEditULFormat, &QToolButton::clicked, this,
            [this] { editFormat(m_uploadFormat, kUploadTypes, lblUploadFormat); });
    chkNormaliseLink = checkBox(fraUploadFormats, "chkNormaliseLink", "Normalise Links to");
    chkNormaliseLink->setGeometry(tw(120, 990, 1815, 315));
    txtNormalise = numberBox(fraUploadFormats, "txtNormalise", 2);
    txtNormalise->setGeometry(tw(1980, 990, 435, 315));
    auto* lblNormalPercentage = new QLabel("%", fraUploadFormats);
    lblNormalPercentage->setObjectName("lblNormalPercentage");
    lblNormalPercentage->setGeometry(tw(2460, 1035, 255, 255));

    fraLinkRange = new QGroupBox(page);
    fraLinkRange->setObjectName("fraLinkRange");
    fraLinkRange->setGeometry(tw(120, 2700, 6495, 720));
    lblVoiceCartRangeDesc[0] = new QLabel("Store remotely recorded links between cart", fraLinkRange);
    lblVoiceCartRangeDesc[1] = new QLabel("and cart", fraLinkRange);
    lblVoiceCartRangeDesc[0]->setObjectName("lblVoiceCartRangeDesc0");
    lblVoiceCartRangeDesc[1]->setObjectName("lblVoiceCartRangeDesc1");
    lblVoiceCartRangeDesc[0]->setGeometry(tw(120, 300, 3135, 255));
    txtVoiceLinkStartCart = numberBox(fraLinkRange, "txtVoiceLinkStartCart", 0);
    txtVoiceLinkStartCart->setGeometry(tw(3300, 255, 975, 315));
    lblVoiceCartRangeDesc[1]->setGeometry(tw(4380, 300, 735, 255));
    txtVoiceLinkEndcart = numberBox(fraLinkRange, "txtVoiceLinkEndcart", 0);
    txtVoiceLinkEndcart->setGeometry(tw(5160, 255, 975, 315));
    for (QWidget* w : std::initializer_list<QWidget*>{lblVoiceCartRangeDesc[0], lblVoiceCartRangeDesc[1],
                                                      txtVoiceLinkStartCart, txtVoiceLinkEndcart}) {
        w->setEnabled(false);
    }
    chkOverrideVoiceLinkRange = checkBox(page, "chkOverrideVoiceLinkRange",
                                         "Use an alternate cart range for remotely recorded links:");
    chkOverrideVoiceLinkRange->setGeometry(tw(240, 2580, 4935, 255));
    chkOverrideVoiceLinkRange->setAutoFillBackground(true);
    chkOverrideVoiceLinkRange->raise();
    connect(chkOverrideVoiceLinkRange, &QCheckBox::stateChanged, this,
            &frmHUBServerSettings::chkOverrideVoiceLinkRange_Click);
}

void frmHUBServerSettings::buildOtherTab(QWidget* page) {
    auto* fraLogin = new QGroupBox("Security Options:", page);
    fraLogin->setObjectName("fraLogin");
    fraLogin->setGeometry(tw(120, 120, 6495, 735));
    chkAllowBlankPasswords =
        checkBox(fraLogin, "chkAllowBlankPasswords", "Allow Users with blank passwords to login");
    chkAllowBlankPasswords->setGeometry(tw(120, 330, 5415, 315));

    auto* fraLogging = new QGroupBox("Logging:", page);
    fraLogging->setObjectName("fraLogging");
    fraLogging->setGeometry(tw(120, 960, 6495, 1095));
    uFilePathBrowse2 = new uFilePathBrowse(fraLogging);
    uFilePathBrowse2->setObjectName("uFilePathBrowse2");
    uFilePathBrowse2->setGeometry(tw(120, 330, 6255, 660));
    uFilePathBrowse2->BrowserType(2);
    uFilePathBrowse2->Caption("Store Log Files here:");
    uFilePathBrowse2->layOut();
    connect(uFilePathBrowse2, &uFilePathBrowse::Changed, this, &frmHUBServerSettings::changed);

    auto* fraOther = new QGroupBox("Other Options:", page);
    fraOther->setObjectName("fraOther");
    fraOther->setGeometry(tw(120, 2160, 6495, 735));
    chkMinimiseToTray = checkBox(fraOther, "chkMinimiseToTray", "Minimise to the System Tray");
    chkMinimiseToTray->setGeometry(tw(120, 330, 5415, 315));
}

void frmHUBServerSettings::install() {
    AudioFormatEditor::install();
    cHUBServerSettings::setDialog([](cHUBServerSettings& settings, bool bEnableOK) {
        // Without a widget application (a headless run) there is nothing to show.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return false;
        }
        frmHUBServerSettings form(DialogOwner());
        return form.DisplaySettings(&settings, bEnableOK);
    });
}

bool frmHUBServerSettings::DisplaySettings(cHUBServerSettings* clsSettings, bool bEnableOK) {
    if (!clsSettings) {
        return false;
    }
    fill(*clsSettings, bEnableOK);
    exec();
    const bool result = m_okFlag;
    m_settings = nullptr;
    return result;
}

void frmHUBServerSettings::fill(cHUBServerSettings& s, bool bEnableOK) {
    showValue(txtCmdPort, QString::number(s.ListenPort));
    showValue(txtDataPort, QString::number(s.DataPort));

    chkIdleTimeout->setChecked(s.IdleAllowTimeout);
    showValue(txtIdleTimeout, QString::number(s.IdleTimeoutSecs / 60));
    chkIdleTimeout_Click();

    chkMinimiseToTray->setChecked(s.MinimiseToTray);
    uFilePathBrowse2->FilePath(s.LogsFolder);
    uFilePathBrowse1->FilePath(s.CacheFolder);

    chkAllowCaching->setChecked(s.AllowServerToCacheCarts);
    chkAllowClientToClearCache->setChecked(s.AllowClientToClearCache);
    chkAllowBlankPasswords->setChecked(s.AllowBlankPasswordLogins);
    chkNormaliseLink->setChecked(s.NormaliseUploads);
    showValue(txtNormalise, QString::number(s.NormaliseUploadsPercent));
    chkAllowCaching_Click();

    if (s.SegueLinkLastCart() > 0 || s.SegueLinkFirstCart() > 0) {
        chkOverrideVoiceLinkRange->setChecked(true);
        chkOverrideVoiceLinkRange_Click();
        showValue(txtVoiceLinkStartCart, QString::number(s.SegueLinkFirstCart()));
        showValue(txtVoiceLinkEndcart, QString::number(s.SegueLinkLastCart()));
    }

    m_downloadFormat = s.SongFormat() ? s.SongFormat()->Clone() : std::make_shared<AudioFormat>();
    m_downloadFormat->ProfileFile(profileFile());
    m_uploadFormat = s.LinkFormat() ? s.LinkFormat()->Clone() : std::make_shared<AudioFormat>();
    m_uploadFormat->ProfileFile(profileFile());
    refreshFormatLabels();

    m_settings = &s;
    m_okFlag = false;
    cmdOK->setEnabled(bEnableOK);
}

void frmHUBServerSettings::changed() {
    cmdOK->setEnabled(true);
}

void frmHUBServerSettings::chkIdleTimeout_Click() {
    const bool on = chkIdleTimeout->isChecked();
    txtIdleTimeout->setEnabled(on);
    QPalette p = txtIdleTimeout->palette();
    const QColor colour = QtColour(on ? kWindowBackground : kButtonFace);
    p.setColor(QPalette::Active, QPalette::Base, colour);
    p.setColor(QPalette::Inactive, QPalette::Base, colour);
    p.setColor(QPalette::Disabled, QPalette::Base, colour);
    txtIdleTimeout->setPalette(p);
}

void frmHUBServerSettings::chkAllowCaching_Click() {
    const bool on = chkAllowCaching->isChecked();
    // The cache folder is needed even while caching is off (the settings load only when it exists): its box
    // stays open while it is empty and once OK has refused it, so no message points at a closed box.
    const bool folderOpen = on || m_cacheFolderNeeded || uFilePathBrowse1->FilePath().empty();
    uFilePathBrowse1->Enabled(folderOpen);
    chkAllowClientToClearCache->setEnabled(on);
    fraCaching->setEnabled(folderOpen);
}

void frmHUBServerSettings::chkOverrideVoiceLinkRange_Click() {
    const bool on = chkOverrideVoiceLinkRange->checkState() != Qt::Unchecked;
    fraLinkRange->setEnabled(on);
    lblVoiceCartRangeDesc[0]->setEnabled(on);
    lblVoiceCartRangeDesc[1]->setEnabled(on);
    ControlUtility.EnableControl(txtVoiceLinkStartCart, on);
    ControlUtility.EnableControl(txtVoiceLinkEndcart, on);
}

void frmHUBServerSettings::editFormat(std::shared_ptr<AudioFormat>& copy, int32_t typeMask, QLabel* label) {
    if (!copy || !copy->EditFormat(typeMask, kEditFlags)) {
        return;
    }
    copy->ProfileFile(profileFile());
    label->setText(formatCaption(*copy));
    changed();
}

void frmHUBServerSettings::refreshFormatLabels() {
    lblDownloadFormat->setText(formatCaption(*m_downloadFormat));
    lblUploadFormat->setText(formatCaption(*m_uploadFormat));
}

bool frmHUBServerSettings::refuse(const char* message, int tab, QWidget* focus) {
    MsgBox(message, MsgBoxStyle::vbExclamation | MsgBoxStyle::vbOKOnly, App().Title);
    if (tab >= 0) {
        tbsSettings->setCurrentIndex(tab);
    }
    if (focus == uFilePathBrowse1 && !m_cacheFolderNeeded) {
        m_cacheFolderNeeded = true;
        chkAllowCaching_Click();
    }
    if (focus) {
        focus->setFocus();
    }
    return false;
}

bool frmHUBServerSettings::checkFolder(uFilePathBrowse* path, int tab, const char* missing,
                                       const char* uncreatable) {
    const std::string folder = path->FilePath();
    if (folder.empty()) {
        return refuse(missing, tab, path);
    }
    if (!FileUtility.FolderExists(folder)) {
        bool created = false;
        FileUtility.CreateFolder(folder, true, created);
        if (!FileUtility.FolderExists(folder)) {
            return refuse(uncreatable, tab, path);
        }
    }
    return true;
}

void frmHUBServerSettings::cmdOK_Click() {
    if (!m_settings) {
        return;
    }
    // The cache folder is checked (and made) even while caching is off: the settings load only when it
    // exists, so an empty or missing one would bring this dialog back at every start.
    if (!checkFolder(
            uFilePathBrowse1, 0, "You must enter an audio cache folder!",
            "Unable to create the cache folder you specified!\r\nPlease choose a different folder.")) {
        return;
    }
    if (uFilePathBrowse2->FilePath().empty()) {
        refuse("You must enter a Logs folder!", 2, uFilePathBrowse2);
        return;
    }
    if (sameFolder(uFilePathBrowse1->FilePath(), uFilePathBrowse2->FilePath())) {
        refuse("The audio cache folder and the Logs folder must be different!", 2, uFilePathBrowse2);
        return;
    }
    if (!checkFolder(
            uFilePathBrowse2, 2, "You must enter a Logs folder!",
            "Unable to create the logs folder you specified!\r\nPlease choose a different folder.")) {
        return;
    }
    // Clearing the cache deletes its names in that folder: it must not be, nor hold, a folder of the
    // station's or the program's own.
    const std::string cacheFolder = uFilePathBrowse1->FilePath();
    const std::string conflict =
        cHUBServerSettings::CacheFolderConflict(cacheFolder, uFilePathBrowse2->FilePath());
    if (!cacheFolder.empty() && !conflict.empty()) {
        refuse(cHUBServerSettings::CacheFolderMessage(conflict).c_str(), 0, uFilePathBrowse1);
        return;
    }
    const double cmdPort = numericValue(txtCmdPort->text());
    if (cmdPort <= 0 || cmdPort > kMaxPort) {
        refuse("The Command Port number must be between 1 and 32000 inclusive!", 0, txtCmdPort);
        return;
    }
    const double dataPort = numericValue(txtDataPort->text());
    if (dataPort <= 0 || dataPort > kMaxPort) {
        refuse("The Data Port number must be between 1 and 32000 inclusive!", 0, txtDataPort);
        return;
    }
    if (toInt32(cmdPort) == toInt32(dataPort)) {
        refuse("The Command Port and Data Port must be different!", 0, txtDataPort);
        return;
    }
    const double idleMinutes = numericValue(txtIdleTimeout->text());
    if (chkIdleTimeout->isChecked() && (idleMinutes <= 0 || idleMinutes > kMaxIdleMinutes)) {
        refuse("The Idle Timeout must be between 1 and 1440 minutes inclusive!", 0, txtIdleTimeout);
        return;
    }
    const bool range = chkOverrideVoiceLinkRange->checkState() != Qt::Unchecked;
    const std::string startCart = txtVoiceLinkStartCart->text().toStdString();
    const std::string endCart = txtVoiceLinkEndcart->text().toStdString();
    if (range) {
        const bool valid =
            gPlayoutAudio && gPlayoutAudio->IsValidHDRef(startCart) && gPlayoutAudio->IsValidHDRef(endCart) &&
            numericValue(txtVoiceLinkEndcart->text()) >= numericValue(txtVoiceLinkStartCart->text());
        if (!valid) {
            refuse("You must enter a valid Cart Range for remotely recorded links", -1, nullptr);
            return;
        }
    }

    cHUBServerSettings& s = *m_settings;
    s.ListenPort = toInt32(cmdPort);
    s.DataPort = toInt32(dataPort);
    s.IdleAllowTimeout = chkIdleTimeout->isChecked();
    s.IdleTimeoutSecs = toInt32(idleMinutes * 60);
    s.MinimiseToTray = chkMinimiseToTray->isChecked();
    s.AllowServerToCacheCarts = chkAllowCaching->isChecked();
    s.LogsFolder = uFilePathBrowse2->FilePath();
    s.CacheFolder = uFilePathBrowse1->FilePath();
    s.AllowClientToClearCache = chkAllowClientToClearCache->isChecked();
    s.AllowBlankPasswordLogins = chkAllowBlankPasswords->isChecked();
    s.SegueLinkFirstCart(range ? toInt32(numericValue(txtVoiceLinkStartCart->text())) : 0);
    s.SegueLinkLastCart(range ? toInt32(numericValue(txtVoiceLinkEndcart->text())) : 0);
    s.SongFormat(m_downloadFormat);
    s.LinkFormat(m_uploadFormat);
    s.NormaliseUploads = chkNormaliseLink->isChecked();
    s.NormaliseUploadsPercent = toInt16(numericValue(txtNormalise->text()));
    m_okFlag = true;
    done(QDialog::Accepted);
}

void frmHUBServerSettings::cmdCancel_Click() {
    m_okFlag = false;
    done(QDialog::Rejected);
}

void frmHUBServerSettings::reject() {
    // Escape and the close box both act as Cancel.
    cmdCancel_Click();
}

bool frmHUBServerSettings::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        ControlUtility.SelectAllText(box);
    } else if (box && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1) {
            const char16_t c = text.at(0).unicode();
            // Keys outside ASCII are never digits.
            if (c >= 128 || GeneralUtility.FilterKeyAscii(c, 1) == 0) {
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
